// What the markets dashboard, trading view and charts offer the rest of the interface.
export { DashboardPage } from './dashboard/DashboardPage';
export { TradePage } from './tabs/TradePage';
export { TradeBackgroundServices } from './live/TradeBackgroundServices';
export { SymbolsSidebar, SymbolsSidebarProvider } from './sidebar/SymbolsSidebar';
export { TradeWatchlistProvider } from './sidebar/TradeWatchlist';
export { toUnixSeconds } from './chart/chartTime';
// The chart timeframe keys and labels, under the name the run dialogs use.
export { TIMEFRAME_MENU as chartTimeframeOptions } from './chart/chartConstants';
export type { ChartThemeColors } from './chart/chartData';
export {
  applyVolumeScaleMargins,
  candleSeriesColors,
  chartOptions,
  chartTextColor,
  chartTooltipBackground,
  readChartThemeColors,
  volumeSeriesOptions,
  zoomChart,
} from './chart/chartTheme';
export { OhlcLegend } from './chart/OhlcLegend';
export { AlgoChipStyles } from './indicators/AlgoChipStyles';
export type { LegendBar } from './chart/OhlcLegend';
export { activeTradingAccount, useSymbolList } from './data/hooks';
export {
  algoLabelFromPath,
  loadChartTabs,
  newAlgoId,
  newChartTabId,
  normalizeAttachedAlgos,
  normalizeForwardParams,
  readForwardParamDefaults,
  saveChartTabs,
  saveForwardParamDefaults,
} from './tabs/chartTabs';
export type { AttachedAlgo, ChartTab, ForwardParamMap } from './tabs/chartTabs';
export { provideForwardRunServices } from './forward/forwardRunSlot';
export type { ChartForwardRunProps, ChartForwardRunHandlers } from './forward/forwardRunSlot';
export { registerMarketsServices } from './registrations';
export { ChartTabStore, useChartTabStore } from './tabs/chartTabStore';
