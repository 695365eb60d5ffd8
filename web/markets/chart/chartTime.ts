// Chart time: every point on a chart is in whole seconds since the Unix epoch (UTC).

// ISO-8601 dates and date-times only; other forms some parsers accept (month names, bare numbers) are refused.
const isoPattern = /^\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}(?::?\d{2})?)?)?$/i;

/**
 * A bar's time text (or value) as chart time: a date alone is midnight UTC, a date-time with "Z" or an
 * offset is that instant, one without an offset is local time. Null when empty or unreadable.
 */
export function toUnixSeconds(t: unknown): number | null {
  if (t === null || t === undefined) return null;
  const text = String(t).trim();
  if (text === '' || !isoPattern.test(text)) return null;
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? Math.floor(ms / 1000) : null;
}
