import { createContext, useContext, useMemo, type ReactNode } from 'react';

export interface WatchlistEntry {
  symbol: string;
  assetType: string;
}

export interface TradeWatchlistState {
  entries: WatchlistEntry[];
  loaded: boolean;
  isWatched(symbol: string, assetType: string): boolean;
  toggle(symbol: string, assetType: string): void;
}

const TradeWatchlistContext = createContext<TradeWatchlistState | null>(null);

/** The watchlist of the trading view (its storage comes with the trading view). */
export function TradeWatchlistProvider({ children }: { children?: ReactNode }) {
  const value = useMemo<TradeWatchlistState>(
    () => ({ entries: [], loaded: false, isWatched: () => false, toggle: () => undefined }),
    [],
  );
  return <TradeWatchlistContext.Provider value={value}>{children}</TradeWatchlistContext.Provider>;
}

export function useTradeWatchlist(): TradeWatchlistState {
  const state = useContext(TradeWatchlistContext);
  if (state === null) throw new Error('useTradeWatchlist must be used within TradeWatchlistProvider');
  return state;
}

/** The trading view's background work (chart tabs, live stream); mounted once by the router. */
export function TradeBackgroundServices() {
  return null;
}
