// The trading view's background work, mounted once by the router for the whole life of the interface:
// the start-up load of the chart tabs, the forward-run restore once accounts exist, and the live stream.

import { ChartTabsSync } from './ChartTabsSync';
import { LiveChartStream } from './LiveChartStream';
import { useRestoreWhenAccountsLoad } from './useRestoreWhenAccountsLoad';

export function TradeBackgroundServices() {
  ChartTabsSync();
  useRestoreWhenAccountsLoad();
  LiveChartStream();
  return null;
}
