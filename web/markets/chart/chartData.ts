// OHLC bars as the chart library's points, and how a new bar list differs from the one last drawn, so that a
// chart fed on every live tick updates one point instead of replacing its whole data.

import type { CandlestickData, HistogramData, UTCTimestamp } from 'lightweight-charts';
import { barListEndChange } from '../data/barListChanges';
import type { OhlcBar } from '../data/ohlcCache';
import { toUnixSeconds } from './chartTime';

/** Colours a chart takes from the theme in force when it is created. */
export interface ChartThemeColors {
  up: string;
  down: string;
  text: string;
  grid: string;
}

export type BarUpdateKind = 'full' | 'append' | 'lastBar' | 'none';

/** One bar as a candle; null when its time is unusable. */
export function barToCandle(bar: OhlcBar | null | undefined): CandlestickData<UTCTimestamp> | null {
  const time = bar ? toUnixSeconds(bar.t) : null;
  if (time === null || !bar) return null;
  return { time: time as UTCTimestamp, open: Number(bar.o), high: Number(bar.h), low: Number(bar.l), close: Number(bar.c) };
}

/** One bar as a volume bar, in the up colour when it closed at or above its open; null without a usable time. */
export function barToVolume(
  bar: OhlcBar | null | undefined,
  colors: Pick<ChartThemeColors, 'up' | 'down'>,
): HistogramData<UTCTimestamp> | null {
  const time = bar ? toUnixSeconds(bar.t) : null;
  if (time === null || !bar) return null;
  return {
    time: time as UTCTimestamp,
    value: Number(bar.v),
    color: Number(bar.c) >= Number(bar.o) ? colors.up : colors.down,
  };
}

/** The bars as candles, in their order; bars without a usable time are left out. */
export function barsToCandles(bars: readonly OhlcBar[]): CandlestickData<UTCTimestamp>[] {
  const out: CandlestickData<UTCTimestamp>[] = [];
  for (const bar of bars) {
    const candle = barToCandle(bar);
    if (candle) out.push(candle);
  }
  return out;
}

export function barsToVolume(
  bars: readonly OhlcBar[],
  colors: Pick<ChartThemeColors, 'up' | 'down'>,
): HistogramData<UTCTimestamp>[] {
  const out: HistogramData<UTCTimestamp>[] = [];
  for (const bar of bars) {
    const point = barToVolume(bar, colors);
    if (point) out.push(point);
  }
  return out;
}

/** Candles and volume of a series in one pass (one time conversion per bar), for a chart that sets both. */
export function barsToSeriesData(
  bars: readonly OhlcBar[],
  colors: Pick<ChartThemeColors, 'up' | 'down'>,
): { candles: CandlestickData<UTCTimestamp>[]; volume: HistogramData<UTCTimestamp>[] } {
  const candles: CandlestickData<UTCTimestamp>[] = [];
  const volume: HistogramData<UTCTimestamp>[] = [];
  for (const bar of bars) {
    const time = bar ? toUnixSeconds(bar.t) : null;
    if (time === null) continue;
    const open = Number(bar.o);
    const close = Number(bar.c);
    candles.push({ time: time as UTCTimestamp, open, high: Number(bar.h), low: Number(bar.l), close });
    volume.push({ time: time as UTCTimestamp, value: Number(bar.v), color: close >= open ? colors.up : colors.down });
  }
  return { candles, volume };
}

const sameNumber = (a: unknown, b: unknown) => {
  const x = Number(a);
  return Number.isFinite(x) && x === Number(b);
};

const finiteField = (value: unknown) => Number.isFinite(typeof value === 'number' ? value : Number(value));

/** Equal time texts and equal numbers; a field that is not a number never compares equal. */
export function sameBar(a: OhlcBar | null | undefined, b: OhlcBar | null | undefined): boolean {
  if (!a || !b) return false;
  // The cache hands the same bar objects on from list to list: one object equals itself when its numbers are.
  if (a === b) return finiteField(a.o) && finiteField(a.h) && finiteField(a.l) && finiteField(a.c) && finiteField(a.v);
  return (
    String(a.t) === String(b.t) &&
    sameNumber(a.o, b.o) &&
    sameNumber(a.h, b.h) &&
    sameNumber(a.l, b.l) &&
    sameNumber(a.c, b.c) &&
    sameNumber(a.v, b.v)
  );
}

// How many bars from the start of a list equal themselves (all five numbers usable), with the length the list
// had. Worked out once per list and carried from a list to the one the cache made from it, so that a bar
// streamed onto a long series is not preceded by a pass over all the others.
const selfSamePrefixes = new WeakMap<readonly OhlcBar[], { length: number; prefix: number }>();

function selfSamePrefix(bars: readonly OhlcBar[]): number {
  const known = selfSamePrefixes.get(bars);
  if (known !== undefined && known.length === bars.length) return known.prefix;
  let prefix = 0;
  while (prefix < bars.length && sameBar(bars[prefix], bars[prefix])) prefix++;
  selfSamePrefixes.set(bars, { length: bars.length, prefix });
  return prefix;
}

/**
 * The kind for a list the cache made from `prev` by adding a bar after its last or replacing its last: the
 * bars before the end are the very objects of `prev`, so comparing them is asking whether they equal
 * themselves, which `selfSamePrefix` knows.
 */
function endChangeKind(prev: readonly OhlcBar[], next: readonly OhlcBar[], change: 'append' | 'lastBar'): BarUpdateKind {
  const shared = change === 'append' ? prev.length : prev.length - 1;
  const prefix = selfSamePrefix(prev);
  const end = next[next.length - 1];
  selfSamePrefixes.set(next, {
    length: next.length,
    prefix: prefix < shared ? prefix : shared + (sameBar(end, end) ? 1 : 0),
  });
  if (prefix < shared) return 'full';
  if (change === 'append') return 'append';
  return sameBar(prev[shared], end) ? 'none' : 'lastBar';
}

/**
 * How the next list differs from the previous one: "lastBar" when only the forming bar changed, "append"
 * for exactly one new bar at the end, "none" when nothing changed, else "full" (prepended history, an older
 * bar changed, a shorter list).
 */
export function barUpdateKind(previous: unknown, next: unknown): BarUpdateKind {
  if (!Array.isArray(next) || next.length === 0 || !Array.isArray(previous) || previous.length === 0) return 'full';
  if (next.length < previous.length) return 'full';
  const prev = previous as OhlcBar[];
  const nxt = next as OhlcBar[];
  const change = barListEndChange(prev, nxt);
  if (change !== undefined) return endChangeKind(prev, nxt, change);
  if (nxt.length > prev.length) {
    if (nxt.length !== prev.length + 1 || String(prev[0]!.t) !== String(nxt[0]!.t)) return 'full';
    for (let i = 0; i < prev.length; i++) if (!sameBar(prev[i], nxt[i])) return 'full';
    return 'append';
  }
  const last = prev.length - 1;
  for (let i = 0; i < last; i++) if (!sameBar(prev[i], nxt[i])) return 'full';
  return sameBar(prev[last], nxt[last]) ? 'none' : 'lastBar';
}

const field = (value: unknown) => (value === undefined || value === null ? '' : String(value));

/** A change key of a bar list: its count and its last bar's fields ("0" for no bars). */
export function lastBarSignature(bars: unknown): string {
  if (!Array.isArray(bars) || bars.length === 0) return '0';
  const last = (bars[bars.length - 1] ?? {}) as Partial<OhlcBar>;
  return [bars.length, field(last.t), field(last.o), field(last.h), field(last.l), field(last.c), field(last.v)].join('|');
}

const suffixes: ReadonlyArray<[number, string]> = [
  [1e9, 'B'],
  [1e6, 'M'],
  [1e3, 'K'],
];

/** A volume with a B, M or K suffix and two decimals; below a thousand in the user's locale; "—" for no number. */
export function formatVolume(value: unknown): string {
  if (typeof value !== 'number' || !Number.isFinite(value)) return '—';
  for (const [size, suffix] of suffixes) if (value >= size) return `${(value / size).toFixed(2)}${suffix}`;
  return value.toLocaleString();
}
