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
export {
  BOX_DRAWING,
  CHART_KEYS,
  CHART_LAYOUT,
  CHART_UI,
  LINE_DRAWING,
  LOAD_MORE_THRESHOLD,
  PEN_DRAWING,
  TIMEFRAME_MENU,
} from './chart/chartConstants';
// The chart timeframe keys and labels, under the name the run dialogs use.
export { TIMEFRAME_MENU as chartTimeframeOptions } from './chart/chartConstants';
export {
  barsToCandles,
  barsToVolume,
  barToCandle,
  barToVolume,
  barUpdateKind,
  formatVolume,
  lastBarSignature,
  sameBar,
} from './chart/chartData';
export type { BarUpdateKind, ChartThemeColors } from './chart/chartData';
export {
  applyVolumeScaleMargins,
  candleSeriesColors,
  chartOptions,
  chartTextColor,
  chartTooltipBackground,
  readChartThemeColors,
  screenshotBoxStyle,
  volumeSeriesOptions,
  zoomChart,
} from './chart/chartTheme';
export { OhlcLegend } from './chart/OhlcLegend';
export {
  CHART_TOOLBAR_ACTIONS,
  ChartToolbar,
  DRAW_TOOLS,
  drawModeTooltip,
  WATCH_STAR_COLOR,
  WatchlistStarButton,
  watchlistAssetClass,
} from './chart/ChartToolbar';
export type { ChartToolbarProps, FundamentalsDialogRequest } from './chart/ChartToolbar';
export { AlgoPickerMenu } from './chart/AlgoPickerMenu';
export { captureChartScreenshot, paintBoxAnnotations } from './chart/chartScreenshot';
export { dataUrlToBytes, screenshotFileName, screenshotScale } from './chart/screenshotBytes';
export {
  boxEdges,
  boxPixelRect,
  chartPointToPixel,
  distanceToSegment,
  findDrawingAt,
  normalizeBox,
  penStrokePath,
} from './drawings/drawingGeometry';
export type { BoxDrawing, ChartPoint, DrawMode, PenStroke } from './drawings/drawingGeometry';
export {
  clickToChartPoint,
  clientToChartPoint,
  deleteDrawing,
  drawnLineColor,
  lineDrawingSeriesOptions,
  removeAllLineDrawings,
  removeLineDrawing,
} from './drawings/useChartDrawings';
export type { LineDrawing } from './drawings/useChartDrawings';
export {
  defaultIndicatorParams,
  getIndicatorDefinition,
  groupIndicatorsByCategory,
  INDICATOR_CATALOG,
  INDICATOR_CATEGORIES,
  INDICATOR_CATEGORY_LABELS,
  INDICATOR_PRICE_SOURCES,
  mergeIndicatorParams,
} from './indicators/indicatorCatalog';
export type { IndicatorDefinition, IndicatorOutput, IndicatorParam } from './indicators/indicatorCatalog';
export { IndicatorMenu } from './indicators/IndicatorMenu';
export { computeIndicator, getIndicatorWorker, INDICATOR_WORKER_MIN_BARS } from './indicators/indicatorClient';
export { computeIndicatorSync } from './indicators/indicatorCompute';
export type { IndicatorInputBar, IndicatorResult } from './indicators/indicatorCompute';
export { barsToIndicatorInput, formatIndicatorLabel, normalizeColorInput } from './indicators/indicatorInput';
export { ActiveIndicators } from './indicators/ActiveIndicators';
export { IndicatorModal } from './indicators/IndicatorModal';
export { AlgoChipStyles } from './indicators/AlgoChipStyles';
export {
  addIndicatorSeries,
  INDICATOR_SERIES_PALETTE,
  removeIndicatorSeries,
  resolveSeriesColor,
  updateIndicatorSeries,
} from './indicators/indicatorSeries';
export type { AppliedIndicator } from './indicators/indicatorSeries';

export type { LegendBar } from './chart/OhlcLegend';
export { MainPriceChart } from './chart/MainPriceChart';
export type { ChartHandle, MainPriceChartProps } from './chart/MainPriceChart';
export {
  buildTradeChips,
  normalizeTradeSymbol,
  orderChartPrice,
  orderDirection,
  positionDirection,
  readTradeLineColors,
  stackTradeChips,
} from './chart/tradeChips';
export type { StackedTradeChip, TradeChip } from './chart/tradeChips';
export { ChartTabItem, ChartTabStrip } from './tabs/tabStrip';
export type { ChartTabItemProps, ChartTabStripProps } from './tabs/tabStrip';
export { ChartTabsArea } from './tabs/ChartTabsArea';
export { ChartRightSidebar, ChartRightSidebarProvider, useChartRightSidebar } from './tabs/ChartRightSidebar';
export type { ChartRightSidebarState } from './tabs/ChartRightSidebar';
export { clampTradePanelFraction, readTradePanelFraction } from './tabs/TradePage';
export { ohlcCacheKeyForTab, pruneOhlcCacheForClosedTab, useChartTabs } from './tabs/useChartTabs';
export { useChartTabBars } from './tabs/useChartTabBars';
export type { ChartTabBars } from './tabs/useChartTabBars';
export { ChartTabsSync } from './live/ChartTabsSync';
export { CHART_WATCH_RUN_ID, LiveChartStream } from './live/LiveChartStream';
export { useRestoreWhenAccountsLoad } from './live/useRestoreWhenAccountsLoad';
export {
  isDailyOrWeeklyTimeframe,
  isStreamFresh,
  isUsMarketOpen,
  quoteMidPrice,
  quotePollBackoffMs,
  streamFreshnessMs,
} from './live/streamHelpers';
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
export { activeTradingAccount, useSymbolList, useSymbolQuotes } from './data/hooks';
export type { SymbolListView } from './data/hooks';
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
  ChartForwardRunHandlers,
  ChartTaskQueue,
  ForwardRunServices,
  ForwardTestAlgoModalProps,
  HubFrame,
  RunEvent,
  RunEventLogStoreLike,
} from './forward/forwardRunSlot';
export type { AccountOverview } from './dashboard/dashboardData';
export { registerMarketsServices } from './registrations';
export { FundamentalsDialog, FUNDAMENTALS_DIALOG_TABS } from './fundamentals/FundamentalsDialog';
export type { FundamentalsDialogProps, FundamentalsTabId } from './fundamentals/FundamentalsDialog';
export { QuotePanel } from './quote/QuotePanel';
export { PinnedFundamentalsStrip } from './quote/PinnedFundamentalsStrip';
export { accountSnapshotKey, OrderSnapshotStore, tradeActionErrorText } from './trade/snapshots';
export type { BrokerOrder, BrokerPosition, HistoryPageSnapshot, OpenSnapshot } from './trade/snapshots';
export { OpenOrdersProvider, useOpenOrders, useOpenOrdersContext } from './trade/openOrders';
export type { OpenOrdersState } from './trade/openOrders';
export { useOrderHistory } from './trade/orderHistory';
export type { OrderHistoryState } from './trade/orderHistory';
export {
  OrderHistoryPanel,
  PositionsPanel,
  CollapsibleTableSection,
  TableRowDetailsButton,
  TradeRowActions,
} from './trade/TradePanels';
export { RawRecordFields, TradeDetailsDialog, formatRawFieldValue } from './trade/TradeDetailsDialog';
export type { TradeDetailsTarget } from './trade/TradeDetailsDialog';
export { OrderDisclaimerDialog, OrderTicket, OrderTypeHelpSection, OrderTypesHelpDialog } from './trade/OrderTicket';
export { ClosePositionModal, EditOrderModal } from './trade/OrderDialogs';
export { TradeEventsPanel } from './trade/TradeEventsPanel';
