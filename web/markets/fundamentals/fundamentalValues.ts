// Reading, formatting and labelling the figures of fundamentals rows, shared by the quote panel's
// pinned strip and the fundamentals views. Number texts use the en-US locale; "—" marks no value.

import { formatCompact, formatCount, isObject } from '../../frame';

export const EM_DASH = '—';

/** Row fields that are bookkeeping, never offered or shown as metrics. */
export const FUNDAMENTALS_EXCLUDED_KEYS: readonly string[] = [
  'dateKey',
  'periodType',
  'date',
  'filing_date',
  'currency_symbol',
  'fiscalYear',
  'fiscalPeriod',
  'accessionNumber',
];

const NUMERIC_TEXT = /^-?\d+(\.\d+)?$/;
const LOCALE = 'en-US';

/** Decimals a numeric text was written with (null for anything else). */
function writtenDecimals(value: unknown): number | null {
  if (typeof value !== 'string') return null;
  const match = NUMERIC_TEXT.exec(value.trim());
  if (!match) return null;
  return match[1] ? match[1].length - 1 : 0;
}

/** A finite number, or a plain decimal text (no exponent, plus sign, grouping or leading point), as a number. */
export function parseNumeric(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value !== 'string') return null;
  const trimmed = value.trim();
  if (!NUMERIC_TEXT.test(trimmed)) return null;
  const parsed = Number(trimmed);
  return Number.isFinite(parsed) ? parsed : null;
}

function isBlank(value: unknown): boolean {
  return value === null || value === undefined || value === '';
}

function plainText(value: unknown): string {
  if (typeof value === 'string') return value.trim() === '' ? EM_DASH : value.trim();
  return String(value);
}

function withDecimals(value: number, decimals: number): string {
  const digits = Math.min(decimals, 20);
  return value.toLocaleString(LOCALE, { minimumFractionDigits: digits, maximumFractionDigits: digits });
}

const SCALES: readonly [number, string][] = [
  [1e12, 'trillion'],
  [1e9, 'billion'],
  [1e6, 'million'],
];

function scaledText(value: number): string {
  const magnitude = Math.abs(value);
  const [scale, word] = SCALES.find(([limit]) => magnitude >= limit)!;
  const quotient = magnitude / scale;
  const decimals = quotient >= 100 ? 0 : quotient >= 10 ? 1 : 2;
  const text = quotient.toLocaleString(LOCALE, { maximumFractionDigits: decimals });
  return `${value < 0 ? '-' : ''}${text} ${word}`;
}

/** A figure for a compact display: large magnitudes in million, billion or trillion. */
export function formatFundamentalValue(value: unknown): string {
  if (isBlank(value)) return EM_DASH;
  const number = parseNumeric(value);
  if (number === null) return plainText(value);
  if (Math.abs(number) >= 1e6) return scaledText(number);
  const decimals = writtenDecimals(value);
  if (decimals !== null) return withDecimals(number, decimals);
  return number.toLocaleString(LOCALE, { maximumFractionDigits: 3 });
}

/** Share counts and other counts are whole; a key names one when it speaks of shares or a count. */
const countKey = /shares|count|employees/i;

/**
 * A figure for a statement cell: large values compact (3.96B), counts whole, others as written. The key
 * of the metric, when given, tells a count from an amount.
 */
export function formatFundamentalCell(value: unknown, metricKey?: string): string {
  if (isBlank(value)) return EM_DASH;
  const number = parseNumeric(value);
  if (number !== null && (typeof value === 'number' || writtenDecimals(value) !== null)) {
    if (Math.abs(number) >= 1e6) return formatCompact(number);
    if (metricKey !== undefined && countKey.test(metricKey)) return formatCount(number);
  }
  if (typeof value === 'number' && Number.isFinite(value)) return value.toLocaleString(LOCALE);
  const decimals = writtenDecimals(value);
  if (decimals !== null) return withDecimals(Number((value as string).trim()), decimals);
  if (typeof value === 'string') return value.trim();
  return String(value);
}

/** A field name as words: totalRevenue reads Total Revenue, net_income reads Net Income. */
export function fundamentalKeyLabel(key: unknown): string {
  const trimmed = String(key ?? '').trim();
  if (trimmed === '') return '';
  const spaced = trimmed.includes('_') ? trimmed.replace(/_+/g, ' ') : trimmed.replace(/([a-z0-9])([A-Z])/g, '$1 $2');
  return spaced
    .split(' ')
    .filter((word) => word !== '')
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .join(' ');
}

/** "+", "-" or nothing by the sign, then the magnitude with exactly `decimals` decimals; null when not finite. */
export function formatSignedNumber(value: unknown, decimals = 2): string | null {
  if (typeof value !== 'number' || !Number.isFinite(value)) return null;
  const sign = value > 0 ? '+' : value < 0 ? '-' : '';
  return sign + withDecimals(Math.abs(value), decimals);
}

export type ChangeDirection = 'up' | 'down' | 'flat';

export interface MetricChange {
  amount: number;
  pct: number | null;
  direction: ChangeDirection;
}

/** The change from `previous` to `current`; the percent is of the previous value's magnitude. */
export function metricChange(current: unknown, previous: unknown): MetricChange | null {
  const now = parseNumeric(current);
  const before = parseNumeric(previous);
  if (now === null || before === null) return null;
  const amount = now - before;
  return {
    amount,
    pct: before === 0 ? null : (amount / Math.abs(before)) * 100,
    direction: amount > 0 ? 'up' : amount < 0 ? 'down' : 'flat',
  };
}

export interface PinnedChange {
  text: string | null;
  pct: number | null;
}

/** The percent change shown beside a pinned metric, e.g. "(+12.50%)". */
export function pinnedMetricChange(current: unknown, previous: unknown): PinnedChange {
  const now = parseNumeric(current);
  const before = parseNumeric(previous);
  if (now === null || before === null || before === 0) return { text: null, pct: null };
  const pct = ((now - before) / Math.abs(before)) * 100;
  const sign = pct > 0 ? '+' : pct < 0 ? '-' : '';
  return { text: `(${sign}${Math.abs(pct).toFixed(2)}%)`, pct };
}

export function hasFundamentalValue(value: unknown): boolean {
  if (value === null || value === undefined) return false;
  return !(typeof value === 'string' && value.trim() === '');
}

export interface ExcludedKeysOptions {
  extraExcludedKeys?: readonly string[];
}

function excludedSet(options: ExcludedKeysOptions | undefined): Set<string> {
  return new Set([...FUNDAMENTALS_EXCLUDED_KEYS, ...(options?.extraExcludedKeys ?? [])]);
}

export type FundamentalEntry = [string, unknown];

/** The record's metric fields, without the bookkeeping keys and the extra ones. */
export function fundamentalEntries(record: unknown, options?: ExcludedKeysOptions): FundamentalEntry[] {
  if (!isObject(record)) return [];
  const excluded = excludedSet(options);
  return Object.entries(record).filter(([key]) => !excluded.has(key));
}

const byLabel = (a: string, b: string) => fundamentalKeyLabel(a).localeCompare(fundamentalKeyLabel(b));

/** The numeric fields of the list's last row, sorted by label. */
export function numericMetricKeys(rows: unknown, options?: ExcludedKeysOptions): string[] {
  if (!Array.isArray(rows) || rows.length === 0) return [];
  const last: unknown = rows[rows.length - 1];
  return fundamentalEntries(last, options)
    .filter(([, value]) => parseNumeric(value) !== null)
    .map(([key]) => key)
    .sort(byLabel);
}

/** Entries with a value first, each group by label. */
export function sortFundamentalEntries(entries: readonly FundamentalEntry[]): FundamentalEntry[] {
  const sorted = [...entries].sort(([a], [b]) => byLabel(a, b));
  return [...sorted.filter(([, v]) => hasFundamentalValue(v)), ...sorted.filter(([, v]) => !hasFundamentalValue(v))];
}

/** "+" for 0 and above (negatives carry their "-"), exactly 2 decimals; null when not a number. */
export function formatSignedChange(value: unknown): string | null {
  if (typeof value !== 'number' || Number.isNaN(value)) return null;
  return (value >= 0 ? '+' : '') + value.toFixed(2);
}

export function formatSignedChangePercent(value: unknown): string | null {
  const text = formatSignedChange(value);
  return text === null ? null : `${text}%`;
}
