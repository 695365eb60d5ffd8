// What the markets feature sets up once at start: its candle cache's footprint for the frame's memory view,
// and the chart-tab file for the chart-tab store's tab changes (on the file's one queue).

import { registerFootprintSource } from '../frame';
import { OhlcCacheStore, ohlcCacheFootprint } from './data/ohlcCache';
import { updateChartTab } from './tabs/chartTabs';
import { provideChartTabWriter } from './tabs/chartTabStore';

export function registerMarketsServices(): void {
  registerFootprintSource(() => ohlcCacheFootprint(OhlcCacheStore.getState().cache));
  provideChartTabWriter((tabId, fields) => updateChartTab(tabId, fields));
}
