// What the markets dashboard, trading view and charts offer the rest of the interface.
export { DashboardPage } from './dashboard/DashboardPage';
export { TradePage } from './tabs/TradePage';
export { TradeBackgroundServices } from './live/TradeBackgroundServices';
export {
  CryptoSymbolsPanel,
  EquitySymbolsPanel,
  SymbolListPanel,
  SymbolRow,
  SymbolsSidebar,
  SymbolsSidebarProvider,
  useSymbolsSidebar,
  WatchlistPanel,
} from './sidebar/SymbolsSidebar';
export type { SymbolsSidebarState } from './sidebar/SymbolsSidebar';
export { TRADE_WATCHLIST_KEY, TradeWatchlistProvider, useTradeWatchlist } from './sidebar/TradeWatchlist';
export type { TradeWatchlistState, WatchlistEntry } from './sidebar/TradeWatchlist';
export { toUnixSeconds } from './chart/chartTime';
export { emptyBars, OhlcCacheStore, ohlcCacheFootprint, selectCachedBars } from './data/ohlcCache';
export type {
  OhlcBar,
  OhlcCacheEntry,
  OhlcCacheEntryFootprint,
  OhlcCacheFootprint,
  OhlcCacheFootprintEntry,
  OhlcCacheState,
} from './data/ohlcCache';
export { normalizeTimeframe } from './data/timeframes';
export { isCacheStale, isWithinMaxAge } from './data/freshness';
export { QuoteStore, StreamTimingStore, SymbolListStore } from './data/marketStores';
export type { Quote, QuoteState, StreamTimingState, SymbolEntry, SymbolListState } from './data/marketStores';
export { QuotesFile, SymbolCatalogFile, quotesFile, symbolCatalogFile } from './data/cacheFiles';
export type { QuoteFileEntry, SymbolRecord } from './data/cacheFiles';
export {
  fetchSymbolsOAuthWithRetry,
  fetchSymbolsWithRetry,
  loadOhlc,
  loadOlderOhlc,
  loadOlderWindowDays,
  loadQuotes,
  loadSymbols,
  looksLikeBackendUnreachable,
} from './data/loaders';
export { useDebouncedCallback, useDebouncedValue, useElementSize, useSymbolList, useSymbolQuotes } from './data/hooks';
export type { SymbolListView } from './data/hooks';
export { formatAdaptiveDecimal, formatDecimal, formatDollarDecimal } from './data/format';
export { StarFilledIcon, StarIcon } from './data/icons';
export {
  CHART_TABS_FILE,
  ChartTabsFile,
  addChartTab,
  algoLabelFromPath,
  deleteChartTab,
  findChartTabForSymbol,
  isChartPlaceholderTab,
  isEmptyChartAsset,
  loadChartTabs,
  newAlgoId,
  newChartTabId,
  normalizeAttachedAlgo,
  normalizeAttachedAlgos,
  normalizeChartTabs,
  normalizeForwardParams,
  readForwardParamDefaults,
  reorderChartTabs,
  saveChartTabs,
  saveForwardParamDefaults,
  updateChartTab,
  withoutPlaceholderTabs,
} from './tabs/chartTabs';
export type {
  AttachedAlgo,
  ChartTab,
  ChartTabFileOptions,
  ForwardParam,
  ForwardParamMap,
  IndicatorInstance,
} from './tabs/chartTabs';
export { activateChartTab, openSymbolInChartTab } from './tabs/showSymbol';
export { DuplicateTabDialog } from './tabs/DuplicateTabDialog';
export type { DuplicateTabDialogProps } from './tabs/DuplicateTabDialog';
export { provideForwardRunServices } from './forward/forwardRunSlot';
export {
  AttachedAlgosListSlot,
  ChartForwardRunSlot,
  ForwardRunLogsPanelSlot,
  ForwardTestAlgoModalSlot,
} from './forward/ForwardRunParts';
export type {
  AttachedAlgosListProps,
  ChartForwardRunProps,
  ForwardAlgoSettings,
  ForwardRunServices,
  ForwardTestAlgoModalProps,
  HubFrame,
  RunEvent,
  RunEventLogStoreLike,
} from './forward/forwardRunSlot';
export { CURRENCY_SYMBOLS, formatCurrencyAmount } from './dashboard/formatters';
export type { AccountOverview } from './dashboard/dashboardData';
export { registerMarketsServices } from './registrations';
