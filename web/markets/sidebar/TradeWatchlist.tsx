// The watchlist of the trading view, kept under "trade_watchlist" in the application configuration: read
// once per provider, then the state is the truth and every change writes the whole list.

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { appConfig, isObject } from '../../frame';

export const TRADE_WATCHLIST_KEY = 'trade_watchlist';

export interface WatchlistEntry {
  symbol: string;
  assetType: 'equity' | 'crypto';
}

export interface TradeWatchlistState {
  entries: WatchlistEntry[];
  loaded: boolean;
  isWatched(symbol: string, assetType: string): boolean;
  toggle(symbol: string, assetType: string): void;
}

export interface WatchlistConfig {
  init(): Promise<unknown>;
  get(key: string, fallback?: unknown): unknown;
  set(key: string, value: unknown): Promise<unknown>;
}

/** The stored entries: items with a non-empty symbol and an asset type of "equity" or "crypto", in order. */
export function parseWatchlist(stored: unknown): WatchlistEntry[] {
  if (!isObject(stored) || !Array.isArray(stored.entries)) return [];
  const out: WatchlistEntry[] = [];
  for (const item of stored.entries) {
    if (!isObject(item)) continue;
    const symbol = (item.symbol === undefined || item.symbol === null ? '' : String(item.symbol)).trim();
    if (symbol === '' || (item.assetType !== 'equity' && item.assetType !== 'crypto')) continue;
    out.push({ symbol, assetType: item.assetType });
  }
  return out;
}

/** The entries with the pair removed when present, else appended. */
export function toggledWatchlist(entries: readonly WatchlistEntry[], symbol: string, assetType: string): WatchlistEntry[] {
  const found = entries.some((e) => e.symbol === symbol && e.assetType === assetType);
  return found
    ? entries.filter((e) => !(e.symbol === symbol && e.assetType === assetType))
    : [...entries, { symbol, assetType: assetType as WatchlistEntry['assetType'] }];
}

const TradeWatchlistContext = createContext<TradeWatchlistState | null>(null);

export function TradeWatchlistProvider({
  children,
  config = appConfig as WatchlistConfig,
}: {
  children?: ReactNode;
  config?: WatchlistConfig;
}) {
  const [entries, setEntries] = useState<WatchlistEntry[]>([]);
  const [loaded, setLoaded] = useState(false);
  const current = useRef<WatchlistEntry[]>([]);

  useEffect(() => {
    let alive = true;
    (async () => {
      try {
        await config.init();
        const parsed = parseWatchlist(config.get(TRADE_WATCHLIST_KEY, null));
        if (!alive) return;
        current.current = parsed;
        setEntries(parsed);
      } catch (error) {
        if (alive) console.error('Failed to load trade watchlist:', error instanceof Error ? error.message : String(error));
      } finally {
        if (alive) setLoaded(true);
      }
    })();
    return () => {
      alive = false;
    };
  }, [config]);

  const toggle = useCallback(
    (symbol: string, assetType: string) => {
      const trimmed = String(symbol ?? '').trim();
      if (trimmed === '') return;
      const next = toggledWatchlist(current.current, trimmed, assetType);
      current.current = next;
      setEntries(next);
      void (async () => {
        await config.init();
        await config.set(TRADE_WATCHLIST_KEY, { entries: next });
      })().catch((error: unknown) =>
        console.error('Failed to save trade watchlist:', error instanceof Error ? error.message : String(error)),
      );
    },
    [config],
  );

  const value = useMemo<TradeWatchlistState>(
    () => ({
      entries,
      loaded,
      isWatched: (symbol, assetType) => {
        const trimmed = String(symbol ?? '').trim();
        return entries.some((e) => e.symbol === trimmed && e.assetType === assetType);
      },
      toggle,
    }),
    [entries, loaded, toggle],
  );
  return <TradeWatchlistContext.Provider value={value}>{children}</TradeWatchlistContext.Provider>;
}

export function useTradeWatchlist(): TradeWatchlistState {
  const state = useContext(TradeWatchlistContext);
  if (state === null) throw new Error('useTradeWatchlist must be used within TradeWatchlistProvider');
  return state;
}
