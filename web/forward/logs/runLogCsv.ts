// Saving the log lines of a run as a CSV file: the save dialog and file writer inside the shell, else the web
// view's save picker, else a download.

import { isInsideShell, saveDialog, writeFile } from '../../frame';

export const runLogCsvColumns = [
  'timestamp_utc',
  'level',
  'event_type',
  'symbol',
  'summary',
  'detail',
  'log_id',
  'run_id',
] as const;

const rowFields = ['at', 'level', 'eventType', 'symbol', 'summary', 'detail', 'id', 'runId'] as const;

export const runLogCsvMediaType = 'text/csv;charset=utf-8;';
const byteOrderMark = '\uFEFF';
const plainDecimal = /^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/;
const needsQuotes = /["\n\r,]/;

/**
 * One cell. A text that a spreadsheet would read as a formula gets a leading apostrophe, unless it reads as a
 * plain number; then quoting when the text holds a quote, a comma or a line break.
 */
export function csvCell(value: unknown): string {
  if (value === undefined || value === null || value === '') return '';
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  let text = (typeof value === 'string' ? value : String(value)).trim();
  const lead = text.charCodeAt(0);
  // "=", "+", "-", "@"
  if ((lead === 61 || lead === 43 || lead === 45 || lead === 64) && !plainDecimal.test(text)) text = `'${text}`;
  return needsQuotes.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

function timeKey(row: Record<string, unknown>): number {
  const at = row.at;
  const ms = typeof at === 'string' ? Date.parse(at) : typeof at === 'number' ? Date.parse(String(at)) : Number.NaN;
  return Number.isFinite(ms) ? ms : 0;
}

const asRecord = (row: unknown): Record<string, unknown> =>
  typeof row === 'object' && row !== null ? (row as Record<string, unknown>) : {};

/** The file's text without its byte-order mark: the header, then the rows oldest first (a stable sort). */
export function runLogsToCsv(rows: readonly unknown[]): string {
  const keyed = rows.map((row, index) => {
    const record = asRecord(row);
    return { row: record, key: timeKey(record), index };
  });
  // Logs come mostly in order: a sorted list skips the sort.
  let sorted = true;
  for (let i = 1; i < keyed.length && sorted; i++) sorted = keyed[i - 1]!.key <= keyed[i]!.key;
  if (!sorted) keyed.sort((a, b) => a.key - b.key || a.index - b.index);
  const lines = new Array<string>(keyed.length + 1);
  lines[0] = runLogCsvColumns.join(',');
  for (let i = 0; i < keyed.length; i++) {
    const row = keyed[i]!.row;
    let line = csvCell(row[rowFields[0]]);
    for (let f = 1; f < rowFields.length; f++) line += `,${csvCell(row[rowFields[f]!])}`;
    lines[i + 1] = line;
  }
  return lines.join('\r\n');
}

/** The label part of a file name: unsafe runs become one "-", at most 48 characters. */
export function runLogCsvLabel(label: string): string {
  return label
    .trim()
    .replace(/[^A-Za-z0-9._-]+/g, '-')
    .slice(0, 48);
}

/** prefix-logs[-label]-timestamp.csv, the time in UTC with ":" and "." as "-". */
export function runLogCsvFileName(label = '', prefix = 'bulk-forward', now: Date = new Date()): string {
  const head = prefix.trim() === '' ? 'bulk-forward' : prefix.trim();
  const safeLabel = runLogCsvLabel(label);
  const stamp = now.toISOString().replace(/[:.]/g, '-');
  return `${head}-logs${safeLabel === '' ? '' : `-${safeLabel}`}-${stamp}.csv`;
}

/** Starts a browser download of the contents under the name; the object URL is revoked right after the click. */
export function downloadBlobViaLink(contents: Blob, fileName: string): void {
  const url = URL.createObjectURL(contents);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.rel = 'noopener';
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    URL.revokeObjectURL(url);
  }
}

interface SaveFilePickerWindow {
  showSaveFilePicker?(options: {
    suggestedName: string;
    types: { description: string; accept: Record<string, string[]> }[];
  }): Promise<{ createWritable(): Promise<{ write(data: Blob): Promise<void>; close(): Promise<void> }> }>;
}

const isAbort = (error: unknown) =>
  typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'AbortError';

async function saveInShell(bytes: Uint8Array, fileName: string): Promise<void> {
  const chosen = await saveDialog({
    defaultPath: fileName,
    filters: [{ name: 'Comma-separated values', extensions: ['csv'] }],
  });
  if (chosen === null || chosen === '') return;
  await writeFile(chosen, bytes);
}

/**
 * Saves the rows as a CSV file. Nothing happens without rows; a cancelled dialog or picker ends quietly; any
 * other failure of the picker falls back to a download. Never rejects.
 */
export async function downloadRunLogsCsv(rows: readonly unknown[], label = '', prefix = 'bulk-forward'): Promise<void> {
  if (!Array.isArray(rows) || rows.length === 0) return;
  const text = byteOrderMark + runLogsToCsv(rows);
  const fileName = runLogCsvFileName(label, prefix);
  if (isInsideShell()) {
    try {
      await saveInShell(new TextEncoder().encode(text), fileName);
    } catch (error) {
      console.error('[run-logs] CSV export failed:', error instanceof Error ? error.message : String(error));
    }
    return;
  }
  const blob = new Blob([text], { type: runLogCsvMediaType });
  const picker = (window as unknown as SaveFilePickerWindow).showSaveFilePicker;
  if (typeof picker === 'function') {
    try {
      const handle = await picker.call(window, {
        suggestedName: fileName,
        types: [{ description: 'Comma-separated values', accept: { 'text/csv': ['.csv'] } }],
      });
      const writable = await handle.createWritable();
      await writable.write(blob);
      await writable.close();
      return;
    } catch (error) {
      if (isAbort(error)) return;
    }
  }
  downloadBlobViaLink(blob, fileName);
}

/** The local bulk card's export. */
export const downloadBulkRunLogsCsv = (rows: readonly unknown[], label: string): Promise<void> =>
  downloadRunLogsCsv(rows, label, 'bulk-forward');
