// The size of a value's compact JSON in UTF-8 bytes, worked out without writing the text. Candle series run
// to hundreds of thousands of full-precision prices, and writing each one out as text to measure it is the
// slow part, so numbers are measured by arithmetic.

import { utf8Length } from '../../frame';

// Powers of ten held exactly by a double (up to 1e22), so that one multiplication or division by them is
// rounded once, as the reading of a decimal text is.
const exactPowersOfTen = Array.from({ length: 23 }, (_, i) => Number(`1e${i}`));
// Where each decade from 1e-8 to 1e41 starts, near enough to guess the exponent from.
const decadeStarts = Array.from({ length: 50 }, (_, i) => Number(`1e${i - 8}`));
let lastExponent = 0;
const maxSafePlusOne = 2 ** 53;
const bits = new DataView(new ArrayBuffer(8));

const scaleByPowerOfTen = (a: number, j: number) => (j >= 0 ? a * exactPowersOfTen[j]! : a / exactPowersOfTen[-j]!);

/** Whether the decimal `digits` × 10^-j reads back as `a` (`digits` an integer below 2^53, |j| ≤ 22). */
const readsBackAs = (digits: number, j: number, a: number) =>
  (j >= 0 ? digits / exactPowersOfTen[j]! : digits * exactPowersOfTen[-j]!) === a;

function integerDigits(a: number): number {
  let digits = 1;
  while (digits < 22 && a >= exactPowersOfTen[digits]!) digits++;
  return digits;
}

/**
 * The length of `String(value)`, which is also how JSON writes a finite number (NaN and the infinities are
 * written null). JavaScript writes the fewest significant digits that read back as the same double, at most
 * 17; the count of those digits and the decimal exponent give the length. No two 15-digit decimals read back
 * as one double, so a price of at most 15 digits is found by rounding once to 15 digits and checking that
 * the result reads back; otherwise the 16-digit neighbours are checked the same way, and failing those it
 * takes 17. Values outside the range where this holds are written out.
 */
export function jsonNumberLength(value: number): number {
  if (!Number.isFinite(value)) return 4;
  if (value === 0) return 1; // -0 is written 0 as well
  const sign = value < 0 ? 1 : 0;
  const a = sign ? -value : value;
  if (a < 1e21 && Number.isInteger(a)) return sign + integerDigits(a);
  // The decimal exponent: a = d.ddd × 10^e. The previous number's is tried first, as the prices of a series
  // mostly share it. Neither that test nor Math.log10 is exact next to a power of ten; the range check on
  // the 16-digit scaling below sends those cases to the written form.
  let e = lastExponent;
  if (!(a >= decadeStarts[e + 8]! && a < decadeStarts[e + 9]!)) {
    e = Math.floor(Math.log10(a));
    if (e >= -8 && e <= 40) lastExponent = e; // so that the guess always has its decade in the table
  }
  const j16 = 15 - e;
  if (j16 > 22 || j16 < -21) return String(value).length;
  const p16 = scaleByPowerOfTen(a, j16);
  if (!(p16 >= 1e15 + 16 && p16 <= 1e16 - 16)) return String(value).length;
  let k = 17;
  const j15 = j16 - 1;
  let s = Math.round(scaleByPowerOfTen(a, j15));
  if (readsBackAs(s, j15, a)) {
    for (k = 15; s % 10 === 0; k--) s /= 10;
  } else if (p16 >= maxSafePlusOne + 4) {
    // Here a double's rounding interval is wider than one unit of the 16th digit, so a 16-digit decimal
    // always lies inside it; except at a power of two, whose interval is narrower below.
    bits.setFloat64(0, a);
    if (bits.getUint32(4) === 0 && (bits.getUint32(0) & 0xfffff) === 0) return String(value).length;
    k = 16;
  } else if (p16 > maxSafePlusOne - 4) return String(value).length;
  else {
    const r = Math.round(p16);
    if (readsBackAs(r, j16, a) || readsBackAs(r - 1, j16, a) || readsBackAs(r + 1, j16, a)) k = 16;
  }
  // JavaScript's layout of k digits with the decimal point n places from the left.
  const n = e + 1;
  let length: number;
  if (k <= n && n <= 21) length = n;
  else if (0 < n && n <= 21) length = k + 1;
  else if (-6 < n && n <= 0) length = 2 - n + k;
  else {
    // An exponent of one or two digits here (e runs from -7 to 36), after "e" and its sign.
    length = (k === 1 ? 1 : k + 1) + 2 + (Math.abs(n - 1) >= 10 ? 2 : 1);
  }
  return sign + length;
}

// Text that JSON writes as itself between quotes: printable ASCII without '"' and '\\'.
const plainJsonText = /^[\x20\x21\x23-\x5b\x5d-\x7e]*$/;

/** UTF-8 bytes of the compact JSON of a value that is not an object. */
function scalarJsonBytes(value: unknown): number | undefined {
  switch (typeof value) {
    case 'number':
      return jsonNumberLength(value);
    case 'string':
      return plainJsonText.test(value) ? value.length + 2 : utf8Length(JSON.stringify(value));
    case 'boolean':
      return value ? 4 : 5;
    default:
      return value === null ? 4 : undefined;
  }
}

// Bars repeat the same few field names; their sizes are worked out once.
const keySizes = new Map<string, number>();

function keyJsonBytes(key: string): number {
  let size = keySizes.get(key);
  if (size === undefined) {
    size = plainJsonText.test(key) ? key.length + 2 : utf8Length(JSON.stringify(key));
    if (keySizes.size < 1024) keySizes.set(key, size);
  }
  return size;
}

/**
 * UTF-8 bytes of the compact JSON of one list entry. A bar (a plain object of numbers and texts) is
 * counted field by field, so that a long series is measured without writing it out as one large text.
 */
function entryJsonBytes(entry: unknown): number {
  const scalar = scalarJsonBytes(entry);
  if (scalar !== undefined) return scalar;
  if (entry === undefined || typeof entry === 'function' || typeof entry === 'symbol') return 4; // null in a list
  const proto = Object.getPrototypeOf(entry) as unknown;
  if (Array.isArray(entry) || (proto !== Object.prototype && proto !== null)) return utf8Length(JSON.stringify(entry));
  let bytes = 2;
  let fields = 0;
  for (const key of Object.keys(entry as object)) {
    const value = (entry as Record<string, unknown>)[key];
    if (key === 'toJSON' && typeof value === 'function') return utf8Length(JSON.stringify(entry));
    if (value === undefined || typeof value === 'function' || typeof value === 'symbol') continue;
    const valueBytes = scalarJsonBytes(value);
    if (valueBytes === undefined) return utf8Length(JSON.stringify(entry));
    bytes += keyJsonBytes(key) + 1 + valueBytes + (fields > 0 ? 1 : 0);
    fields += 1;
  }
  return bytes;
}

// Sizes of lists already counted, with the length they had. Lists of the candle cache are never changed in
// place (every change puts a new list in the entry), so a size holds as long as its list lives; a writer
// that makes a list from a counted one by one change carries the size over, so a series that streams is
// not read again. A list whose length no longer matches is counted afresh.
const countedLists = new WeakMap<readonly unknown[], { length: number; bytes: number }>();

/** UTF-8 bytes of the compact JSON of a list. */
export function jsonListBytes(list: readonly unknown[]): number {
  const counted = countedLists.get(list);
  if (counted !== undefined && counted.length === list.length) return counted.bytes;
  let bytes = 2 + Math.max(0, list.length - 1);
  for (const entry of list) bytes += entryJsonBytes(entry);
  countedLists.set(list, { length: list.length, bytes });
  return bytes;
}

/**
 * Records the size of `next`, made from the list `previous` by putting `added` in: in place of `replaced`
 * when one is given, else as one more entry. Nothing happens while `previous` has not been counted.
 */
export function carryListBytes(
  previous: readonly unknown[],
  next: readonly unknown[],
  added: unknown,
  replaced?: { entry: unknown },
): void {
  const counted = countedLists.get(previous);
  if (counted === undefined || counted.length !== previous.length) return;
  const length = replaced ? previous.length : previous.length + 1;
  if (next.length !== length) return;
  const change = replaced
    ? entryJsonBytes(added) - entryJsonBytes(replaced.entry)
    : entryJsonBytes(added) + (previous.length > 0 ? 1 : 0);
  countedLists.set(next, { length, bytes: counted.bytes + change });
}
