// Saving the log lines of a run as a CSV file: the save dialog and file writer inside the shell, else the web
// view's save picker, else a download.

import { csvCell, saveExportFile } from '../../frame';
import { foldedSummary } from '../../workspace';

/** A folded entry's last time in the file: the same ISO form as its `at`. */
const isoTime = (ms: number) => new Date(ms).toISOString();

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

export const runLogCsvMediaType = 'text/csv;charset=utf-8;';
const byteOrderMark = '\uFEFF';
const header = runLogCsvColumns.join(',');

const daysInMonth = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

/** The number written in `count` decimal digits from `from`; -1 when one is not a digit. */
function digitsAt(text: string, from: number, count: number): number {
  let value = 0;
  for (let i = from; i < from + count; i++) {
    const digit = text.charCodeAt(i) - 48;
    if (digit < 0 || digit > 9) return -1;
    value = value * 10 + digit;
  }
  return value;
}

/**
 * `Date.parse` of a time text. The form the logs carry ("2026-03-05T14:07:09.250Z") is read digit by digit:
 * parsing dominates a long export otherwise. Anything else, or an impossible date, goes to `Date.parse`.
 */
function parseTime(text: string): number {
  if (
    text.length !== 24 ||
    text.charCodeAt(4) !== 45 || // -
    text.charCodeAt(7) !== 45 ||
    text.charCodeAt(10) !== 84 || // T
    text.charCodeAt(13) !== 58 || // :
    text.charCodeAt(16) !== 58 ||
    text.charCodeAt(19) !== 46 || // .
    text.charCodeAt(23) !== 90 // Z
  )
    return Date.parse(text);
  const year = digitsAt(text, 0, 4);
  const month = digitsAt(text, 5, 2);
  const day = digitsAt(text, 8, 2);
  const hour = digitsAt(text, 11, 2);
  const minute = digitsAt(text, 14, 2);
  const second = digitsAt(text, 17, 2);
  const milli = digitsAt(text, 20, 3);
  const leapDay = month === 2 && year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0) ? 1 : 0;
  // Date.UTC reads years below 100 as 19xx.
  if (
    year < 100 ||
    month < 1 ||
    month > 12 ||
    day < 1 ||
    day > daysInMonth[month - 1]! + leapDay ||
    hour < 0 ||
    hour > 23 ||
    minute < 0 ||
    minute > 59 ||
    second < 0 ||
    second > 59 ||
    milli < 0
  )
    return Date.parse(text);
  return Date.UTC(year, month - 1, day, hour, minute, second, milli);
}

function timeKey(row: unknown): number {
  if (typeof row !== 'object' || row === null) return 0;
  const at = (row as { at?: unknown }).at;
  const ms = typeof at === 'string' ? parseTime(at) : typeof at === 'number' ? Date.parse(String(at)) : Number.NaN;
  return Number.isFinite(ms) ? ms : 0;
}

interface LogRecord {
  at?: unknown;
  level?: unknown;
  eventType?: unknown;
  symbol?: unknown;
  summary?: unknown;
  detail?: unknown;
  id?: unknown;
  runId?: unknown;
  count?: unknown;
  lastAt?: unknown;
}

const isFolded = (row: LogRecord) => typeof row.count === 'number' && row.count > 1;

const noRecord: LogRecord = {};

/** Lines joined per chunk, then the chunks: one join over 100,000 lines costs several times as much. */
const linesPerChunk = 1024;

/** The file's text without its byte-order mark: the header, then the rows oldest first (a stable sort). */
export function runLogsToCsv(rows: readonly unknown[]): string {
  const count = rows.length;
  const keys = new Float64Array(count);
  // Logs come mostly in order: a sorted list skips the sort.
  let sorted = true;
  for (let i = 0; i < count; i++) {
    keys[i] = timeKey(rows[i]);
    if (i > 0 && keys[i - 1]! > keys[i]!) sorted = false;
  }
  let order: Uint32Array | null = null;
  if (!sorted) {
    order = new Uint32Array(count);
    for (let i = 0; i < count; i++) order[i] = i;
    order.sort((a, b) => keys[a]! - keys[b]! || a - b);
  }
  const chunks = [header];
  let lines: string[] = [];
  for (let i = 0; i < count; i++) {
    const given = rows[order === null ? i : order[i]!];
    const row: LogRecord = typeof given === 'object' && given !== null ? given : noRecord;
    lines.push(
      `${csvCell(row.at)},${csvCell(row.level)},${csvCell(row.eventType)},${csvCell(row.symbol)},${csvCell(isFolded(row) ? foldedSummary(row, isoTime) : row.summary)},${csvCell(row.detail)},${csvCell(row.id)},${csvCell(row.runId)}`,
    );
    if (lines.length === linesPerChunk) {
      chunks.push(lines.join('\r\n'));
      lines = [];
    }
  }
  if (lines.length > 0) chunks.push(lines.join('\r\n'));
  return chunks.join('\r\n');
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
