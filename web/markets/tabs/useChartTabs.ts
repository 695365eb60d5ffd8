// The chart tabs as the tab strip works them: select, reorder by dragging, close (the last tab gives way to
// one placeholder), each change in the store and in the chart-tab file.

import { PointerSensor, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { arrayMove } from '@dnd-kit/sortable';
import { useCallback, useRef } from 'react';
import { OhlcCacheStore } from '../data/ohlcCache';
import { forwardRunServices } from '../forward/forwardRunSlot';
import { deleteChartTab, newChartTabId, reorderChartTabs, saveChartTabs } from './chartTabs';
import type { ChartTab } from './chartTabModel';
import { ChartTabStore, useChartTabStore } from './chartTabStore';

/** The candle-cache key of a tab's asset and timeframe, or null for a tab without asset. */
export function ohlcCacheKeyForTab(tab: Pick<ChartTab, 'asset' | 'timeframe'> | null | undefined): string | null {
  if (!tab || !tab.asset) return null;
  return OhlcCacheStore.getState().getKey(tab.asset, tab.timeframe || 'D1') ?? null;
}

/** Drops a closed tab's cached bars unless another open tab shows the same symbol and timeframe. */
export function pruneOhlcCacheForClosedTab(closed: ChartTab, remaining: readonly ChartTab[]): void {
  const key = ohlcCacheKeyForTab(closed);
  if (key === null || remaining.some((tab) => ohlcCacheKeyForTab(tab) === key)) return;
  OhlcCacheStore.getState().invalidateOHLC(closed.asset, closed.timeframe || 'D1');
}

export function placeholderChartTab(): ChartTab {
  return {
    tabId: newChartTabId(),
    asset: 'Chart',
    timeframe: 'D1',
    indicators: [],
    orvantelixAlgos: [],
    fundamentalsSymbolOverride: null,
  };
}

export function useChartTabs() {
  const tabs = useChartTabStore((state) => state.chartTabs);
  const activeTabId = useChartTabStore((state) => state.activeChartTabId);
  const activeTab = tabs.find((tab) => tab.tabId === activeTabId) ?? null;
  const tabsScrollRef = useRef<HTMLDivElement>(null);
  // A press on the grip becomes a drag only once the pointer moved 8 px.
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 8 } }));

  const handleSelect = useCallback((tabId: string) => {
    const store = ChartTabStore.getState();
    store.setActiveChartTabId(tabId);
    void reorderChartTabs(ChartTabStore.getState().chartTabs, tabId).catch(() => undefined);
  }, []);

  const handleDragEnd = useCallback((event: Pick<DragEndEvent, 'active' | 'over'>) => {
    const { active, over } = event;
    if (!over || over.id === active.id) return;
    const store = ChartTabStore.getState();
    const from = store.chartTabs.findIndex((tab) => tab.tabId === active.id);
    const to = store.chartTabs.findIndex((tab) => tab.tabId === over.id);
    if (from < 0 || to < 0) return;
    const next = arrayMove(store.chartTabs, from, to);
    store.setChartTabs(next);
    void reorderChartTabs(next, store.activeChartTabId).catch(() => undefined);
  }, []);

  const closeTab = useCallback(async (tabId: string) => {
    const store = ChartTabStore.getState();
    const closed = store.chartTabs.find((tab) => tab.tabId === tabId);
    if (!closed) return;
    const others = store.chartTabs.filter((tab) => tab.tabId !== tabId);
    if (others.length === 0) {
      pruneOhlcCacheForClosedTab(closed, []);
      const placeholder = placeholderChartTab();
      store.setChartTabs([placeholder]);
      store.setActiveChartTabId(placeholder.tabId);
      await saveChartTabs([placeholder], placeholder.tabId);
      forwardRunServices().armForwardRestore?.();
      return;
    }
    pruneOhlcCacheForClosedTab(closed, others);
    const activeId = await deleteChartTab(tabId);
    const current = ChartTabStore.getState();
    current.setChartTabs(current.chartTabs.filter((tab) => tab.tabId !== tabId));
    current.setActiveChartTabId(activeId ?? null);
  }, []);

  return { tabs, activeTabId, activeTab, tabsScrollRef, sensors, closeTab, handleSelect, handleDragEnd };
}
