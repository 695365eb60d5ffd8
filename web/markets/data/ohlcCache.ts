// The trading view's candle cache: series of bars keyed by symbol and timeframe, its writers, and its
// footprint, which the frame's memory view shows. Every series is kept ascending and unique by its time
// in chart seconds, since the chart refuses unordered or repeated times; only loads from the engine mark
// an entry as fetched, so a streamed bar never hides the history from the next load.

import { create } from 'zustand';
import { isObject, type CacheFootprint, type CacheFootprintEntry } from '../../frame';
import { toUnixSeconds } from '../chart/chartTime';
import { recordBarListEndChange } from './barListChanges';
import { isWithinMaxAge } from './freshness';
import { carryListBytes, jsonListBytes } from './jsonBytes';
import { ohlcCacheKey } from './timeframes';

export interface OhlcBar {
  t: string | number;
  o: number;
  h: number;
  l: number;
  c: number;
  v: number;
}

export interface OhlcCacheEntry {
  bars?: OhlcBar[];
  /** When the entry was last filled from the engine; absent for an entry only the live stream made. */
  fetched_at?: string;
}

export interface OhlcCacheState {
  cache: Record<string, OhlcCacheEntry>;
  getKey(symbol: unknown, timeframe?: unknown): string | undefined;
  getOHLC(symbol: unknown, timeframe?: unknown): OhlcCacheEntry | undefined;
  setOHLC(symbol: unknown, timeframe: unknown, bars: unknown): void;
  upsertBar(symbol: unknown, timeframe: unknown, bar: unknown): void;
  updateLastBarFromTick(symbol: unknown, timeframe: unknown, price: unknown): void;
  prependOHLC(symbol: unknown, timeframe: unknown, bars: unknown): void;
  isFresh(symbol: unknown, timeframe?: unknown, maxAgeMs?: number): boolean;
  invalidateOHLC(symbol: unknown, timeframe?: unknown): void;
  clearCache(): void;
  getCacheFootprint(): OhlcCacheFootprint;
}

const nowIso = () => new Date().toISOString();

function barSeconds(bar: unknown): number | null {
  return isObject(bar) ? toUnixSeconds(bar.t) : null;
}

/**
 * The bars ascending and unique by chart time; of bars with one time the later in the list stays, and
 * bars whose time does not parse are dropped. A list already in that form is returned as it is.
 */
export function orderedUniqueBars(bars: readonly unknown[]): OhlcBar[] {
  let previous = -Infinity;
  let clean = true;
  for (const bar of bars) {
    const seconds = barSeconds(bar);
    if (seconds === null || seconds <= previous) {
      clean = false;
      break;
    }
    previous = seconds;
  }
  if (clean) return bars as OhlcBar[];
  const timed: { seconds: number; bar: OhlcBar }[] = [];
  for (const bar of bars) {
    const seconds = barSeconds(bar);
    if (seconds !== null) timed.push({ seconds, bar: bar as OhlcBar });
  }
  timed.sort((a, b) => a.seconds - b.seconds); // stable: equal times keep their list order
  const out: OhlcBar[] = [];
  for (let i = 0; i < timed.length; i++) {
    const next = timed[i + 1];
    if (next === undefined || next.seconds !== timed[i]!.seconds) out.push(timed[i]!.bar);
  }
  return out;
}

/** The first index whose bar is at or after the time (the series is ascending by chart time). */
function lowerBound(bars: readonly OhlcBar[], seconds: number): number {
  let lo = 0;
  let hi = bars.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if ((barSeconds(bars[mid]) ?? -Infinity) < seconds) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

const finite = (value: unknown): number | null => {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? n : null;
};

/** The shared empty series: selecting it leaves a component's selection unchanged while there is no entry. */
export const emptyBars: readonly OhlcBar[] = Object.freeze([]);

/** The global store of cached candle series. */
export const OhlcCacheStore = create<OhlcCacheState>()((set, get) => {
  const put = (key: string, entry: OhlcCacheEntry) => set({ cache: { ...get().cache, [key]: entry } });

  function setOHLC(symbol: unknown, timeframe: unknown, bars: unknown): void {
    const key = ohlcCacheKey(symbol, timeframe);
    if (key === undefined) return;
    put(key, { bars: orderedUniqueBars(Array.isArray(bars) ? bars : []), fetched_at: nowIso() });
  }

  return {
    cache: {},
    getKey: (symbol, timeframe) => ohlcCacheKey(symbol, timeframe),
    getOHLC: (symbol, timeframe) => {
      const key = ohlcCacheKey(symbol, timeframe);
      return key === undefined ? undefined : get().cache[key];
    },
    setOHLC,

    upsertBar: (symbol, timeframe, bar) => {
      const key = ohlcCacheKey(symbol, timeframe);
      if (key === undefined || !isObject(bar) || bar.t === undefined || bar.t === null) return;
      const t = String(bar.t);
      const seconds = toUnixSeconds(t);
      if (seconds === null) return;
      const next: OhlcBar = { t, o: Number(bar.o), h: Number(bar.h), l: Number(bar.l), c: Number(bar.c), v: Number(bar.v) };
      const entry = get().cache[key];
      const bars = entry?.bars ?? [];
      const at = lowerBound(bars, seconds);
      let copy: OhlcBar[];
      if (at === bars.length) {
        copy = bars.concat([next]); // the usual case, a new live bar: one copy of exact size
        carryListBytes(bars, copy, next);
        recordBarListEndChange(bars, copy, 'append');
      } else if (barSeconds(bars[at]) === seconds) {
        copy = bars.slice();
        copy[at] = next;
        carryListBytes(bars, copy, next, { entry: bars[at] });
        if (at === bars.length - 1) recordBarListEndChange(bars, copy, 'lastBar');
      } else {
        copy = bars.slice();
        copy.splice(at, 0, next);
        carryListBytes(bars, copy, next);
      }
      put(key, entry?.fetched_at === undefined ? { bars: copy } : { bars: copy, fetched_at: entry.fetched_at });
    },

    updateLastBarFromTick: (symbol, timeframe, price) => {
      const key = ohlcCacheKey(symbol, timeframe);
      const p = finite(price);
      if (key === undefined || p === null) return;
      const entry = get().cache[key];
      const bars = entry?.bars;
      if (!entry || !bars || bars.length === 0) return;
      const last = bars[bars.length - 1]!;
      const open = finite(last.o);
      const high = finite(last.h);
      const low = finite(last.l);
      const volume = finite(last.v);
      const updated: OhlcBar = {
        t: String(last.t),
        o: open ?? p,
        h: high !== null && high > 0 ? Math.max(p, high) : p,
        l: low !== null && low > 0 ? Math.min(p, low) : p,
        c: p,
        v: volume ?? 0,
      };
      const copy = bars.slice();
      copy[copy.length - 1] = updated;
      carryListBytes(bars, copy, updated, { entry: last });
      recordBarListEndChange(bars, copy, 'lastBar');
      put(key, { ...entry, bars: copy });
    },

    prependOHLC: (symbol, timeframe, bars) => {
      const key = ohlcCacheKey(symbol, timeframe);
      if (key === undefined || !Array.isArray(bars) || bars.length === 0) return;
      const entry = get().cache[key];
      if (!entry || !entry.bars || entry.bars.length === 0) {
        setOHLC(symbol, timeframe, bars);
        return;
      }
      // Fetched bars come later in the list, so they replace cached bars of the same time.
      const merged = orderedUniqueBars([...entry.bars, ...bars.filter((bar) => isObject(bar) && bar.t !== undefined)]);
      put(key, { ...entry, bars: merged });
    },

    isFresh: (symbol, timeframe, maxAgeMs = 60_000) => {
      const key = ohlcCacheKey(symbol, timeframe);
      const entry = key === undefined ? undefined : get().cache[key];
      return entry !== undefined && isWithinMaxAge(entry.fetched_at, maxAgeMs);
    },

    invalidateOHLC: (symbol, timeframe) => {
      const key = ohlcCacheKey(symbol, timeframe);
      if (key === undefined || !(key in get().cache)) return;
      const next = { ...get().cache };
      delete next[key];
      set({ cache: next });
    },

    clearCache: () => set({ cache: {} }),
    getCacheFootprint: () => ohlcCacheFootprint(get().cache),
  };
});

/** The bars of one entry, or the shared `emptyBars` when there is none. */
export function selectCachedBars(
  state: Pick<OhlcCacheState, 'cache'>,
  symbol: unknown,
  timeframe?: unknown,
): readonly OhlcBar[] {
  const key = ohlcCacheKey(symbol, timeframe);
  const bars = key === undefined ? undefined : state.cache[key]?.bars;
  return Array.isArray(bars) ? bars : emptyBars;
}

export type OhlcCacheEntryFootprint = CacheFootprintEntry;
export type OhlcCacheFootprintEntry = CacheFootprintEntry;
export type OhlcCacheFootprint = CacheFootprint;

/** How much the candle cache holds: per series the UTF-8 size of its bars as JSON, largest first. */
export function ohlcCacheFootprint(cache: unknown): OhlcCacheFootprint {
  const result: OhlcCacheFootprint = { totalBytes: 0, totalBars: 0, keyCount: 0, entries: [] };
  if (!isObject(cache)) return result;
  for (const [key, entry] of Object.entries(cache)) {
    const bars = isObject(entry) && Array.isArray(entry.bars) ? entry.bars : [];
    const bytes = jsonListBytes(bars);
    result.entries.push({ key, barCount: bars.length, bytes });
    result.totalBytes += bytes;
    result.totalBars += bars.length;
    result.keyCount += 1;
  }
  // Array.prototype.sort is stable, so equal sizes keep the cache's key order.
  result.entries.sort((a, b) => b.bytes - a.bytes);
  return result;
}
