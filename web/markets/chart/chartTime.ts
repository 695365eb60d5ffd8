// Chart time: every point on a chart is in whole seconds since the Unix epoch (UTC).

// ISO-8601 dates and date-times only; other forms some parsers accept (month names, bare numbers) are refused.
const isoPattern = /^\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}(?::?\d{2})?)?)?$/i;

const daysInMonth = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

/** The number of the digits at [from, to), or -1 when one is not a digit. */
function digitsAt(text: string, from: number, to: number): number {
  let value = 0;
  for (let i = from; i < to; i++) {
    const code = text.charCodeAt(i) - 48;
    if (code < 0 || code > 9) return -1;
    value = value * 10 + code;
  }
  return value;
}

/**
 * The engine's usual forms read without the general parser, which a 50,000-bar series would otherwise call
 * for every bar: "YYYY-MM-DD", and "YYYY-MM-DDTHH:MM:SS" with an optional fraction and "Z" or "±HH:MM".
 * Anything else, and any field out of its range, is left to the general parser (undefined).
 */
function commonIsoSeconds(text: string): number | undefined {
  const n = text.length;
  if (n < 10 || text.charCodeAt(4) !== 45 || text.charCodeAt(7) !== 45) return undefined;
  const year = digitsAt(text, 0, 4);
  const month = digitsAt(text, 5, 7);
  const day = digitsAt(text, 8, 10);
  if (year < 0 || month < 1 || month > 12 || day < 1) return undefined;
  if (
    day > daysInMonth[month - 1]! ||
    (month === 2 && day === 29 && (year % 4 !== 0 || (year % 100 === 0 && year % 400 !== 0)))
  )
    return undefined;
  if (n === 10) return Date.UTC(year, month - 1, day) / 1000;
  const separator = text.charCodeAt(10);
  if (n < 20 || (separator !== 84 && separator !== 32) || text.charCodeAt(13) !== 58 || text.charCodeAt(16) !== 58)
    return undefined;
  const hour = digitsAt(text, 11, 13);
  const minute = digitsAt(text, 14, 16);
  const second = digitsAt(text, 17, 19);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return undefined;
  let end = n;
  let offsetMinutes = 0;
  if (text.charCodeAt(n - 1) === 90) end = n - 1;
  else if (n >= 25 && text.charCodeAt(n - 3) === 58 && (text.charCodeAt(n - 6) === 43 || text.charCodeAt(n - 6) === 45)) {
    const oh = digitsAt(text, n - 5, n - 3);
    const om = digitsAt(text, n - 2, n);
    if (oh < 0 || oh > 23 || om < 0 || om > 59) return undefined;
    offsetMinutes = (text.charCodeAt(n - 6) === 45 ? -1 : 1) * (oh * 60 + om);
    end = n - 6;
  } else return undefined;
  if (end > 19) {
    // A fraction: a point and at least one digit; whole seconds are kept (the fraction only floors away).
    if (text.charCodeAt(19) !== 46 || end === 20 || digitsAt(text, 20, Math.min(end, 29)) < 0) return undefined;
    for (let i = 29; i < end; i++) if (text.charCodeAt(i) < 48 || text.charCodeAt(i) > 57) return undefined;
  }
  return Date.UTC(year, month - 1, day, hour, minute, second) / 1000 - offsetMinutes * 60;
}

/**
 * A bar's time text (or value) as chart time: a date alone is midnight UTC, a date-time with "Z" or an
 * offset is that instant, one without an offset is local time. Null when empty or unreadable.
 */
export function toUnixSeconds(t: unknown): number | null {
  if (t === null || t === undefined) return null;
  const text = String(t).trim();
  if (text === '') return null;
  const common = commonIsoSeconds(text);
  if (common !== undefined) return common;
  if (!isoPattern.test(text)) return null;
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? Math.floor(ms / 1000) : null;
}
