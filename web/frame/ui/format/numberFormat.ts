// Numbers as the markets views show them to people: prices at their symbol's precision, percentages with two
// decimals, large values compact (3.96B), counts whole, ages never negative.

const formatters = new Map<number, Intl.NumberFormat>();

function formatterFor(digits: number): Intl.NumberFormat {
  let formatter = formatters.get(digits);
  if (!formatter) {
    formatter = new Intl.NumberFormat('en-US', { minimumFractionDigits: digits, maximumFractionDigits: digits });
    formatters.set(digits, formatter);
  }
  return formatter;
}

const DASH = '—';

/** A finite number from a number or a numeric text, else null. */
export function numberOf(value: unknown): number | null {
  if (value === null || value === undefined || value === '') return null;
  const n = typeof value === 'number' ? value : typeof value === 'string' ? Number(value.trim()) : NaN;
  return Number.isFinite(n) ? n : null;
}

/** Fraction digits of a price of this size: cents from $1 up, then 4, then 6 for the smallest (crypto) prices. */
export function priceDigits(reference: number): number {
  const size = Math.abs(reference);
  return size >= 1 || size === 0 ? 2 : size >= 0.01 ? 4 : 6;
}

/**
 * En-US grouping and the fraction digits of a price of the value's size (or of `reference`, the price a
 * change belongs to, so a change of a $293 stock shows cents); "—" for anything not a finite number.
 */
export function formatAdaptiveDecimal(
  value: unknown,
  options: { withDollarPrefix?: boolean; reference?: unknown } = {},
): string {
  const n = numberOf(value);
  if (n === null) return DASH;
  const text = formatterFor(priceDigits(numberOf(options.reference) ?? n)).format(n);
  return options.withDollarPrefix ? `$${text}` : text;
}

/** A percentage in points with two decimals and "%"; with `signed` a "+" before gains. */
export function formatPercentPoints(value: unknown, options: { signed?: boolean } = {}): string {
  const n = numberOf(typeof value === 'string' ? value.replace(/%$/, '') : value);
  if (n === null) return DASH;
  return `${options.signed && n > 0 ? '+' : ''}${formatterFor(2).format(n)}%`;
}

const compactSteps: ReadonlyArray<[number, string]> = [
  [1e12, 'T'],
  [1e9, 'B'],
  [1e6, 'M'],
  [1e3, 'K'],
];

/** A large value in compact form with two decimals (3.96B, -12.50M); below a thousand with two decimals. */
export function formatCompact(value: unknown): string {
  const n = numberOf(value);
  if (n === null) return DASH;
  for (const [size, suffix] of compactSteps) {
    if (Math.abs(n) >= size) return `${formatterFor(2).format(n / size)}${suffix}`;
  }
  return formatterFor(2).format(n);
}

/** A count as a whole number with grouping. */
export function formatCount(value: unknown): string {
  const n = numberOf(value);
  return n === null ? DASH : formatterFor(0).format(Math.round(n));
}

/** Seconds since a moment, never below zero (clocks of two machines may disagree a little). */
export function formatAgeSeconds(ms: number, digits = 2): string {
  return (Math.max(0, Number.isFinite(ms) ? ms : 0) / 1000).toFixed(digits);
}

export const formatDecimal = (value: unknown): string => formatAdaptiveDecimal(value);
export const formatDollarDecimal = (value: unknown): string => formatAdaptiveDecimal(value, { withDollarPrefix: true });
