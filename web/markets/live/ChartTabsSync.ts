// Loads the chart tabs into the chart-tab store once at start: through the forward-run side, which also arms
// the restore of forward runs, or, while that side has not handed in its loader, with the chart-tab file.

import { useEffect } from 'react';
import { errorText } from '../data/loaders';
import { forwardRunServices } from '../forward/forwardRunSlot';
import { loadChartTabs, normalizeChartTabs, saveChartTabs } from '../tabs/chartTabs';
import { placeholderChartTab } from '../tabs/useChartTabs';
import type { ChartTab } from '../tabs/chartTabModel';
import { ChartTabStore } from '../tabs/chartTabStore';

/** The chart tabs from their file, as the forward-run side loads them; a first start saves one placeholder. */
export async function loadChartTabsIntoStore(
  setChartTabs: (tabs: ChartTab[]) => void,
  setActiveChartTabId: (id: string | null) => void,
  isCancelled: () => boolean,
): Promise<void> {
  const stored = await loadChartTabs();
  let tabs = normalizeChartTabs(stored.tabs);
  let activeId = stored.activeTabId;
  if (tabs.length === 0) {
    const placeholder = placeholderChartTab();
    tabs = [placeholder];
    activeId = placeholder.tabId;
    await saveChartTabs(tabs, activeId);
  }
  if (isCancelled()) return;
  setChartTabs(tabs);
  setActiveChartTabId(tabs.some((tab) => tab.tabId === activeId) ? activeId : (tabs[0]?.tabId ?? null));
  forwardRunServices().armForwardRestore?.();
}

export function ChartTabsSync(): void {
  useEffect(() => {
    let cancelled = false;
    const { setChartTabs, setActiveChartTabId } = ChartTabStore.getState();
    const reload = forwardRunServices().reloadChartTabs ?? loadChartTabsIntoStore;
    reload(setChartTabs, setActiveChartTabId, () => cancelled).catch((error: unknown) => {
      console.error('Failed to load chart tabs:', errorText(error));
    });
    return () => {
      cancelled = true;
    };
  }, []);
}
