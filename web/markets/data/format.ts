// The adaptive decimal formatter shared by the symbol rows, quote panel and order ticket.

const formatters = new Map<number, Intl.NumberFormat>();

function formatterFor(digits: number): Intl.NumberFormat {
  let formatter = formatters.get(digits);
  if (!formatter) {
    formatter = new Intl.NumberFormat('en-US', { minimumFractionDigits: digits, maximumFractionDigits: digits });
    formatters.set(digits, formatter);
  }
  return formatter;
}

/** En-US grouping and 2, 4 or 6 fraction digits by the signed value; "—" for anything not a finite number. */
export function formatAdaptiveDecimal(value: unknown, options: { withDollarPrefix?: boolean } = {}): string {
  if (value === null || value === undefined || value === '') return '—';
  const n = typeof value === 'number' ? value : typeof value === 'string' ? Number(value) : NaN;
  if (!Number.isFinite(n)) return '—';
  const digits = n >= 1 ? 2 : n >= 0.01 ? 4 : 6;
  const text = formatterFor(digits).format(n);
  return options.withDollarPrefix ? `$${text}` : text;
}

export const formatDecimal = (value: unknown): string => formatAdaptiveDecimal(value);
export const formatDollarDecimal = (value: unknown): string => formatAdaptiveDecimal(value, { withDollarPrefix: true });
