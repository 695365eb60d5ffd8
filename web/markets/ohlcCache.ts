// The trading view's candle cache: series of bars keyed by symbol and timeframe, and how much room they
// take as JSON.

import { create } from 'zustand';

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
  fetched_at?: string;
}

export interface OhlcCacheState {
  cache: Record<string, OhlcCacheEntry>;
}

/** The global store of cached candle series. */
export const OhlcCacheStore = create<OhlcCacheState>()(() => ({ cache: {} }));

export interface OhlcCacheFootprintEntry {
  key: string;
  barCount: number;
  bytes: number;
}

export interface OhlcCacheFootprint {
  totalBytes: number;
  totalBars: number;
  keyCount: number;
  entries: OhlcCacheFootprintEntry[];
}

const encoder = new TextEncoder();

/** The size of each cached series as UTF-8 JSON of its bars, largest first (ties in key order). */
export function ohlcCacheFootprint(cache: unknown): OhlcCacheFootprint {
  if (typeof cache !== 'object' || cache === null) return { totalBytes: 0, totalBars: 0, keyCount: 0, entries: [] };
  const entries = Object.entries(cache as Record<string, unknown>).map(([key, entry]) => {
    const raw = typeof entry === 'object' && entry !== null ? (entry as OhlcCacheEntry).bars : undefined;
    const bars = Array.isArray(raw) ? raw : [];
    return { key, barCount: bars.length, bytes: encoder.encode(JSON.stringify(bars)).length };
  });
  entries.sort((a, b) => b.bytes - a.bytes);
  return {
    totalBytes: entries.reduce((sum, entry) => sum + entry.bytes, 0),
    totalBars: entries.reduce((sum, entry) => sum + entry.barCount, 0),
    keyCount: entries.length,
    entries,
  };
}
