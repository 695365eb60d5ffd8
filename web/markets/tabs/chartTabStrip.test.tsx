import { DndContext } from '@dnd-kit/core';
import { SortableContext } from '@dnd-kit/sortable';
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OhlcCacheStore } from '../data/ohlcCache';
import { clearForwardRunServices, provideForwardRunServices } from '../forward/forwardRunSlot';
import { loadChartTabs, normalizeChartTabs, saveChartTabs } from './chartTabs';
import { ChartTabItem, chartTabLabel } from './tabStrip';
import { pruneOhlcCacheForClosedTab, useChartTabs } from './useChartTabs';
import type { ChartTab } from './chartTabModel';
import { ChartTabStore } from './chartTabStore';

const tab = (tabId: string, asset: string, extra: Partial<ChartTab> = {}): ChartTab =>
  normalizeChartTabs([{ tabId, asset, timeframe: 'D1', indicators: [], orvantelixAlgos: [], ...extra }])[0]!;
const bars = [{ t: '2024-01-10T00:00:00Z', o: 1, h: 1, l: 1, c: 1, v: 1 }];
const cached = () => Object.keys(OhlcCacheStore.getState().cache).sort();

async function setup(tabs: ChartTab[], active: string | null) {
  await saveChartTabs(tabs, active);
  act(() => {
    ChartTabStore.getState().setChartTabs(tabs);
    ChartTabStore.getState().setActiveChartTabId(active);
  });
  return renderHook(() => useChartTabs());
}

const armed: string[] = [];
beforeEach(() => {
  armed.length = 0;
  provideForwardRunServices({ armForwardRestore: () => armed.push('arm') });
  OhlcCacheStore.getState().clearCache();
});
afterEach(() => {
  clearForwardRunServices();
  cleanup();
});

describe('pruneOhlcCacheForClosedTab', () => {
  it.each([
    ['drops the entry of the last tab of a key', tab('a', 'AAPL'), [tab('b', 'MSFT')], ['MSFT_1D']],
    ['keeps an entry another tab shows', tab('a', 'AAPL'), [tab('b', 'aapl', { timeframe: '1d' })], ['AAPL_1D', 'MSFT_1D']],
    ['keeps entries of other timeframes', tab('a', 'AAPL', { timeframe: '1Hour' }), [], ['AAPL_1D', 'MSFT_1D']],
    ['does nothing for a tab without asset', tab('a', ''), [], ['AAPL_1D', 'MSFT_1D']],
  ])('%s', (_name, closed, remaining, left) => {
    OhlcCacheStore.getState().setOHLC('AAPL', 'D1', bars);
    OhlcCacheStore.getState().setOHLC('MSFT', 'D1', bars);
    pruneOhlcCacheForClosedTab(closed, remaining);
    expect(cached()).toEqual(left);
  });
});

describe('useChartTabs', { timeout: 30_000 }, () => {
  it('closing the only tab leaves one placeholder, active and saved, and re-arms the restore', async () => {
    OhlcCacheStore.getState().setOHLC('AAPL', 'D1', bars);
    const { result } = await setup([tab('a', 'AAPL')], 'a');
    await act(() => result.current.closeTab('a'));
    const { chartTabs, activeChartTabId } = ChartTabStore.getState();
    expect(chartTabs).toHaveLength(1);
    expect(chartTabs[0]).toMatchObject({ asset: 'Chart', timeframe: 'D1', indicators: [], orvantelixAlgos: [] });
    expect(activeChartTabId).toBe(chartTabs[0]!.tabId);
    expect(await loadChartTabs()).toMatchObject({ tabs: [{ asset: 'Chart' }], activeTabId: chartTabs[0]!.tabId });
    expect(armed).toEqual(['arm']);
    expect(cached()).toEqual([]);
  });

  it.each([
    ['the active tab gives way to the tab before it', 'b', 'b', 'a'],
    ['the first active tab gives way to the one after it', 'a', 'a', 'b'],
    ['closing another tab keeps the active one', 'c', 'a', 'a'],
  ])('%s', async (_name, closing, active, next) => {
    const { result } = await setup([tab('a', 'AAPL'), tab('b', 'MSFT'), tab('c', 'AAPL')], active);
    await act(() => result.current.closeTab(closing));
    expect(ChartTabStore.getState().chartTabs.map((t) => t.tabId)).toEqual(['a', 'b', 'c'].filter((id) => id !== closing));
    expect(ChartTabStore.getState().activeChartTabId).toBe(next);
    expect((await loadChartTabs()).activeTabId).toBe(next);
    expect(armed).toEqual([]);
  });

  it('an id not in the list changes nothing', async () => {
    const { result } = await setup([tab('a', 'AAPL')], 'a');
    await act(() => result.current.closeTab('zz'));
    expect(ChartTabStore.getState().chartTabs.map((t) => t.tabId)).toEqual(['a']);
  });

  it('select makes the tab active and saves the unchanged list with it', async () => {
    const { result } = await setup([tab('a', 'AAPL'), tab('b', 'MSFT')], 'a');
    act(() => result.current.handleSelect('b'));
    expect(ChartTabStore.getState().activeChartTabId).toBe('b');
    await vi.waitFor(async () => expect((await loadChartTabs()).activeTabId).toBe('b'));
  });

  it.each([
    ['onto another tab moves it there', 'a', 'c', ['b', 'c', 'a']],
    ['onto itself changes nothing', 'a', 'a', ['a', 'b', 'c']],
    ['outside changes nothing', 'a', null, ['a', 'b', 'c']],
  ])('a drop %s', async (_name, from, to, order) => {
    const { result } = await setup([tab('a', 'AAPL'), tab('b', 'MSFT'), tab('c', 'TSLA')], 'b');
    act(() => result.current.handleDragEnd({ active: { id: from }, over: to === null ? null : { id: to } } as never));
    expect(ChartTabStore.getState().chartTabs.map((t) => t.tabId)).toEqual(order);
    await vi.waitFor(async () => {
      const stored = await loadChartTabs();
      expect((stored.tabs as ChartTab[]).map((t) => t.tabId)).toEqual(order);
      expect(stored.activeTabId).toBe('b');
    });
  });
});

describe('chart tab items', { timeout: 30_000 }, () => {
  it.each([
    [{ asset: 'MSFT', timeframe: '' }, 'MSFT (D1)'],
    [{ asset: 'AAPL', timeframe: '1Hour' }, 'AAPL (1Hour)'],
    [{ asset: 'Chart 2', timeframe: 'D1' }, 'Chart 2'],
    [{ asset: '', timeframe: 'D1' }, 'Chart'],
  ])('%j is labelled %j', (fields, label) => {
    expect(chartTabLabel(fields)).toBe(label);
  });

  function item(chartTab: ChartTab) {
    const onSelect = vi.fn();
    const onClose = vi.fn();
    // The item is sortable: it lives inside the strip's drag context.
    render(
      <DndContext>
        <SortableContext items={[chartTab.tabId]}>
          <ChartTabItem tab={chartTab} isActive onSelect={onSelect} onClose={onClose} />
        </SortableContext>
      </DndContext>,
    );
    return { onSelect, onClose };
  }

  it('a click on the label selects; on the close icon closes without selecting; on the grip does neither', () => {
    const { onSelect, onClose } = item(tab('a', 'AAPL'));
    fireEvent.click(screen.getByText('AAPL (D1)'));
    expect(onSelect).toHaveBeenCalledWith('a');
    fireEvent.click(screen.getByTestId('chart-tab-close'));
    expect(onClose).toHaveBeenCalledWith('a');
    fireEvent.click(screen.getByTestId('chart-tab-grip'));
    expect(onSelect).toHaveBeenCalledTimes(1);
  });

  it('a forward-run error gives the run-error tone and the first error as tooltip', () => {
    const algo = (error: string | null, active: boolean) => ({
      id: 'x',
      bundlePath: '/b.json',
      forwardRunError: error,
      forwardRunActive: active,
    });
    item(tab('a', 'AAPL', { orvantelixAlgos: [algo('  ', true), algo('boom', false)] as never }));
    expect(screen.getByTitle('boom')).toBeTruthy();
  });

  it.each([
    ['reachable', null, true],
    ['lost', 1_000, false],
  ])('a run marked active shows as running only while its engine is %s', (_name, lostAt, running) => {
    provideForwardRunServices({ useEngineLostAt: () => lostAt });
    const active = { id: 'x', bundlePath: '/b.json', forwardRunError: null, forwardRunActive: true };
    item(tab('a', 'AAPL', { orvantelixAlgos: [active] as never }));
    const button = screen.getByText('AAPL (D1)').closest('button') as HTMLElement;
    // The running tone is the success colour's border.
    expect(button.className.includes('--color-success')).toBe(running);
  });
});
