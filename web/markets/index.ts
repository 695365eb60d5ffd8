// What the markets dashboard, trading view and charts offer the rest of the interface.
export { DashboardPage, TradePage } from './pages';
export { SymbolsSidebar, SymbolsSidebarProvider, useSymbolsSidebar } from './SymbolsSidebar';
export type { SymbolsSidebarState } from './SymbolsSidebar';
export { TradeBackgroundServices, TradeWatchlistProvider, useTradeWatchlist } from './TradeWatchlist';
export type { TradeWatchlistState, WatchlistEntry } from './TradeWatchlist';
export { OhlcCacheStore, ohlcCacheFootprint } from './data/ohlcCache';
export type {
  OhlcBar,
  OhlcCacheEntry,
  OhlcCacheEntryFootprint,
  OhlcCacheFootprint,
  OhlcCacheFootprintEntry,
  OhlcCacheState,
} from './data/ohlcCache';
export { CHART_TABS_FILE, algoLabelFromPath, newAlgoId, normalizeForwardParams, updateChartTab } from './tabs/chartTabs';
export type {
  AttachedAlgo,
  ChartTab,
  ChartTabFileOptions,
  ForwardParam,
  ForwardParamMap,
  IndicatorInstance,
} from './tabs/chartTabs';
export { registerMarketsServices } from './registrations';
