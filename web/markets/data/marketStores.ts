// The broker's symbol lists, the last quotes and the quote panel's two timings, each a global store that
// lives as long as the page.

import { create } from 'zustand';
import { isObject } from '../../frame';

/** One entry of a broker symbol list, kept as the engine returned it. */
export interface SymbolEntry {
  symbol: string;
  name?: string;
  [field: string]: unknown;
}

export type AssetType = 'equity' | 'crypto';

/** "crypto" stays crypto; every other type means the equity list. */
export const listTypeOf = (type: unknown): AssetType => (type === 'crypto' ? 'crypto' : 'equity');

export interface SymbolListState {
  equitySymbols: SymbolEntry[];
  cryptoSymbols: SymbolEntry[];
  loading: Record<AssetType, boolean>;
  error: Record<AssetType, string | null>;
  getSymbols(type: unknown): SymbolEntry[];
  setSymbols(type: unknown, list: unknown): void;
  setLoading(type: unknown, flag: boolean): void;
  setError(type: unknown, text: string | null): void;
  hasSymbols(type: unknown): boolean;
}

export const SymbolListStore = create<SymbolListState>()((set, get) => ({
  equitySymbols: [],
  cryptoSymbols: [],
  loading: { equity: false, crypto: false },
  error: { equity: null, crypto: null },
  getSymbols: (type) => (listTypeOf(type) === 'crypto' ? get().cryptoSymbols : get().equitySymbols),
  setSymbols: (type, list) => {
    const value = Array.isArray(list) ? (list as SymbolEntry[]) : [];
    set(listTypeOf(type) === 'crypto' ? { cryptoSymbols: value } : { equitySymbols: value });
  },
  setLoading: (type, flag) => set({ loading: { ...get().loading, [listTypeOf(type)]: flag } }),
  setError: (type, text) => set({ error: { ...get().error, [listTypeOf(type)]: text } }),
  hasSymbols: (type) => get().getSymbols(type).length > 0,
}));

/** A quote as the loaders return it; `at` (ms) when the price came from the live stream. */
export interface Quote {
  price: number | null;
  change: number | null;
  changePercent: number | null;
  at?: number;
}

/**
 * The quote after a live price: the day's change follows the price from the same previous close (the
 * percentage scaled with it, whatever its unit); without a known change both stay unknown.
 */
export function withLivePrice(previous: Quote | undefined, price: number, at: number): Quote {
  const old = previous?.price;
  const change = previous?.change;
  if (typeof old !== 'number' || typeof change !== 'number' || !Number.isFinite(old) || !Number.isFinite(change)) {
    return { price, change: null, changePercent: null, at };
  }
  const moved = price - (old - change);
  const percent = previous?.changePercent;
  const scaled = typeof percent === 'number' && change !== 0 ? (percent * moved) / change : null;
  return { price, change: moved, changePercent: scaled, at };
}

export interface QuoteState {
  quotes: Record<string, Quote>;
  getQuote(symbol: unknown): Quote | undefined;
  getQuotes(): Record<string, Quote>;
  mergeQuotes(map: unknown): void;
  /** A price from the live stream of a chart's symbol (upper case for equities, as written for crypto pairs). */
  setLivePrice(symbol: string, price: number, at: number): void;
  clear(): void;
}

export const QuoteStore = create<QuoteState>()((set, get) => ({
  quotes: {},
  getQuote: (symbol) => {
    const key = typeof symbol === 'string' ? symbol.trim().toUpperCase() : '';
    return key === '' ? undefined : get().quotes[key];
  },
  getQuotes: () => get().quotes,
  mergeQuotes: (map) => {
    if (!isObject(map)) return;
    set({ quotes: { ...get().quotes, ...(map as Record<string, Quote>) } });
  },
  setLivePrice: (symbol, price, at) => {
    if (symbol === '' || !Number.isFinite(price) || price <= 0) return;
    const quotes = get().quotes;
    set({ quotes: { ...quotes, [symbol]: withLivePrice(quotes[symbol], price, at) } });
  },
  clear: () => set({ quotes: {} }),
}));

export interface StreamTimingState {
  quoteAlpacaRequestMs: number | null;
  lastStreamTickEventT: string | null;
  lastStreamTickReceivedAt: number | null;
  setQuoteAlpacaRequestMs(value: unknown): void;
  setLastStreamTick(eventTime: unknown, receivedAt?: unknown): void;
  clearStreamTick(): void;
}

export const StreamTimingStore = create<StreamTimingState>()((set) => ({
  quoteAlpacaRequestMs: null,
  lastStreamTickEventT: null,
  lastStreamTickReceivedAt: null,
  setQuoteAlpacaRequestMs: (value) => {
    const n = value === null || typeof value === 'boolean' || value === '' ? NaN : Number(value);
    set({ quoteAlpacaRequestMs: Number.isFinite(n) ? Math.max(0, Math.round(n)) : null });
  },
  setLastStreamTick: (eventTime, receivedAt) => {
    const text = eventTime === undefined || eventTime === null ? '' : String(eventTime);
    set({
      lastStreamTickEventT: text.trim() === '' ? null : text,
      lastStreamTickReceivedAt: typeof receivedAt === 'number' && Number.isFinite(receivedAt) ? receivedAt : Date.now(),
    });
  },
  clearStreamTick: () => set({ lastStreamTickEventT: null, lastStreamTickReceivedAt: null }),
}));
