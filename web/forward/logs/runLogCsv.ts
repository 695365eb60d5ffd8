// Saving the log lines of a run as a CSV file: the save dialog and file writer inside the shell, else the web
// view's save picker, else a download.

import { csvCell, downloadBlob, saveExportFile } from '../../frame';

export { csvCell };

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
export const downloadBlobViaLink = downloadBlob;

const csvFileType = { description: 'Comma-separated values', mediaType: runLogCsvMediaType, extension: '.csv' };

/**
 * Saves the rows as a CSV file. Nothing happens without rows; a cancelled dialog or picker ends quietly; any
 * other failure of the picker falls back to a download. Never rejects.
 */
export async function downloadRunLogsCsv(rows: readonly unknown[], label = '', prefix = 'bulk-forward'): Promise<void> {
  if (!Array.isArray(rows) || rows.length === 0) return;
  try {
    await saveExportFile(byteOrderMark + runLogsToCsv(rows), runLogCsvFileName(label, prefix), csvFileType);
  } catch (error) {
    console.error('[run-logs] CSV export failed:', error instanceof Error ? error.message : String(error));
  }
}

/** The local bulk card's export. */
export const downloadBulkRunLogsCsv = (rows: readonly unknown[], label: string): Promise<void> =>
  downloadRunLogsCsv(rows, label, 'bulk-forward');
