// What the markets feature hands to the frame once at start: its candle cache's footprint for the memory
// view and the chart-tab file for the global store's tab changes (on the file's one queue).

import { provideChartTabWriter, registerFootprintSource } from '../frame';
import { OhlcCacheStore, ohlcCacheFootprint } from './data/ohlcCache';
import { updateChartTab } from './tabs/chartTabs';

export function registerMarketsServices(): void {
  registerFootprintSource(() => ohlcCacheFootprint(OhlcCacheStore.getState().cache));
  provideChartTabWriter((tabId, fields) => updateChartTab(tabId, fields));
}
