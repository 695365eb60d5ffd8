// The trading view's candle cache: series of bars keyed by symbol and timeframe.

import { create } from 'zustand';

export { ohlcCacheFootprint } from '../frame/charts/chartTabs';
export type { OhlcCacheEntryFootprint as OhlcCacheFootprintEntry, OhlcCacheFootprint } from '../frame/charts/chartTabs';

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
