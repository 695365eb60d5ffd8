// Showing a symbol in a chart tab, and making an existing tab active: the store changes first, the file
// follows, and the forward-run side is told when a chart of a symbol is about to show.

import { forwardRunServices } from '../forward/forwardRunSlot';
import {
  chartTabsFileFor,
  isChartPlaceholderTab,
  normalizeChartTabs,
  withoutPlaceholderTabs,
  type ChartTabsFile,
} from './chartTabs';
import type { ChartTab } from './chartTabModel';
import { ChartTabStore, type ChartTabStoreState } from './chartTabStore';

export interface ShowSymbolDeps {
  file?: ChartTabsFile;
  store?: {
    getState(): Pick<ChartTabStoreState, 'chartTabs' | 'activeChartTabId' | 'setChartTabs' | 'setActiveChartTabId'>;
  };
}

function tellForwardSide(symbol: string, timeframe: string): void {
  const forward = forwardRunServices();
  forward.armForwardRestore?.();
  forward.onChartStreamReady?.({ symbol, timeframe });
}

/** Shows the symbol in a chart tab (a lone placeholder tab takes it, else a new tab) and makes it active. */
export async function openSymbolInChartTab(
  symbol: unknown,
  timeframe: unknown = 'D1',
  deps: ShowSymbolDeps = {},
): Promise<void> {
  const sym = typeof symbol === 'string' ? symbol.trim().toUpperCase() : '';
  if (sym === '') return;
  const tf = typeof timeframe === 'string' && timeframe.trim() !== '' ? timeframe.trim() : 'D1';
  const file = deps.file ?? chartTabsFileFor();
  const store = deps.store ?? ChartTabStore;
  const tabs = store.getState().chartTabs;

  const lone = tabs.length === 1 ? tabs[0] : undefined;
  if (lone && isChartPlaceholderTab(lone)) {
    await file.update(lone.tabId, { asset: sym, timeframe: tf });
    const stored = await file.get();
    await file.save(stored.tabs, lone.tabId);
    store.getState().setChartTabs(normalizeChartTabs(stored.tabs));
    store.getState().setActiveChartTabId(lone.tabId);
    tellForwardSide(sym, tf);
    return;
  }

  if (tabs.some(isChartPlaceholderTab)) {
    const remaining = normalizeChartTabs(withoutPlaceholderTabs<ChartTab>(tabs));
    const activeId = store.getState().activeChartTabId;
    const active = remaining.some((tab) => tab.tabId === activeId)
      ? activeId
      : (remaining[remaining.length - 1]?.tabId ?? null);
    await file.save(remaining, active);
    store.getState().setChartTabs(remaining);
    if (active !== null) store.getState().setActiveChartTabId(active);
  }

  const added = await file.add({ asset: sym, timeframe: tf });
  const stored = await file.get();
  await file.save(stored.tabs, added.tabId);
  store.getState().setChartTabs(normalizeChartTabs(stored.tabs));
  store.getState().setActiveChartTabId(added.tabId);
  tellForwardSide(sym, tf);
}

/** Makes an existing tab active and saves the active id. */
export async function activateChartTab(tabId: unknown, deps: ShowSymbolDeps = {}): Promise<void> {
  const id = typeof tabId === 'string' ? tabId.trim() : '';
  const store = deps.store ?? ChartTabStore;
  if (id === '' || !store.getState().chartTabs.some((tab) => tab.tabId === id)) return;
  store.getState().setActiveChartTabId(id);
  await (deps.file ?? chartTabsFileFor()).save(store.getState().chartTabs, id);
}
