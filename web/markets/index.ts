// What the markets dashboard, trading view and charts offer the rest of the interface.
export { DashboardPage, TradePage } from './pages';
export { SymbolsSidebar, SymbolsSidebarProvider, useSymbolsSidebar } from './SymbolsSidebar';
export type { SymbolsSidebarState } from './SymbolsSidebar';
export { TradeBackgroundServices, TradeWatchlistProvider, useTradeWatchlist } from './TradeWatchlist';
export type { TradeWatchlistState, WatchlistEntry } from './TradeWatchlist';
export { OhlcCacheStore, ohlcCacheFootprint } from './ohlcCache';
export type { OhlcBar, OhlcCacheEntry, OhlcCacheFootprint, OhlcCacheFootprintEntry, OhlcCacheState } from './ohlcCache';
