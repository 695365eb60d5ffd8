// The trading view's candle cache: series of bars keyed by symbol and timeframe, and its footprint, which
// the frame's memory view shows.

import { create } from 'zustand';
import { isObject, type CacheFootprint, type CacheFootprintEntry } from '../../frame';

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

export type OhlcCacheEntryFootprint = CacheFootprintEntry;
export type OhlcCacheFootprintEntry = CacheFootprintEntry;
export type OhlcCacheFootprint = CacheFootprint;

/** Length in UTF-8 bytes, counted without building the encoded bytes. */
function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i++;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

/** How much the candle cache holds: per series the UTF-8 size of its bars as JSON, largest first. */
export function ohlcCacheFootprint(cache: unknown): OhlcCacheFootprint {
  const result: OhlcCacheFootprint = { totalBytes: 0, totalBars: 0, keyCount: 0, entries: [] };
  if (!isObject(cache)) return result;
  for (const [key, entry] of Object.entries(cache)) {
    const bars = isObject(entry) && Array.isArray(entry.bars) ? entry.bars : [];
    const bytes = utf8Length(JSON.stringify(bars));
    result.entries.push({ key, barCount: bars.length, bytes });
    result.totalBytes += bytes;
    result.totalBars += bars.length;
    result.keyCount += 1;
  }
  // Array.prototype.sort is stable, so equal sizes keep the cache's key order.
  result.entries.sort((a, b) => b.bytes - a.bytes);
  return result;
}
