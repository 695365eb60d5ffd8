// Chart tabs as a start finds them in chart_tabs.json, for the trading-view browser tests.

import type { FakeShellHost } from './shellHost';

export const chartTab = (tabId: string, asset: string, timeframe = 'D1') => ({
  tabId,
  asset,
  timeframe,
  indicators: [],
  orvantelixAlgos: [],
});

export function seedTabs(shell: FakeShellHost, tabs: ReturnType<typeof chartTab>[], activeTabId: string) {
  shell.configFolder.set('chart_tabs.json', JSON.stringify({ tabs, activeTabId }));
}
