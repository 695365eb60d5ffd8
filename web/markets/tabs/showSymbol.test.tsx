import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryFileService } from '../../frame';
import { clearForwardRunServices, provideForwardRunServices } from '../forward/forwardRunSlot';
import { CHART_TABS_FILE, ChartTabsFile, normalizeChartTabs } from './chartTabs';
import { DuplicateTabDialog } from './DuplicateTabDialog';
import { activateChartTab, openSymbolInChartTab } from './showSymbol';
import type { ChartTab } from './chartTabModel';
import { ChartTabStore } from './chartTabStore';

const tab = (tabId: string, asset: string, extra: Record<string, unknown> = {}) => ({
  tabId,
  asset,
  timeframe: 'D1',
  indicators: [],
  orvantelixAlgos: [],
  ...extra,
});

function setup(tabs: ReturnType<typeof tab>[], active: string | null) {
  const files = createMemoryFileService({ [CHART_TABS_FILE]: JSON.stringify({ tabs, activeTabId: active }) });
  const file = new ChartTabsFile(files);
  ChartTabStore.getState().setChartTabs(normalizeChartTabs(tabs));
  ChartTabStore.getState().setActiveChartTabId(active);
  const stored = () => JSON.parse(files.files.get(CHART_TABS_FILE)!) as { tabs: ChartTab[]; activeTabId: string | null };
  return { file, files, stored };
}

const told: unknown[] = [];
beforeEach(() => {
  told.length = 0;
  provideForwardRunServices({ armForwardRestore: () => told.push('arm'), onChartStreamReady: (chart) => told.push(chart) });
});
afterEach(() => {
  clearForwardRunServices();
  cleanup();
});

describe('openSymbolInChartTab', () => {
  it('lets a lone placeholder tab take the symbol, keeping its indicators and strategies', async () => {
    const { file, stored } = setup(
      [tab('p', 'Chart', { indicators: [{ indicatorId: 'sma', params: {} }], timeframe: '1h' })],
      'p',
    );
    await openSymbolInChartTab(' aapl ', '1h', { file });
    expect(stored()).toEqual({
      tabs: [tab('p', 'AAPL', { indicators: [{ indicatorId: 'sma', params: {} }], timeframe: '1h' })],
      activeTabId: 'p',
    });
    expect(ChartTabStore.getState().chartTabs).toEqual(stored().tabs);
    expect(ChartTabStore.getState().activeChartTabId).toBe('p');
    expect(told).toEqual(['arm', { symbol: 'AAPL', timeframe: '1h' }]);
  });

  it('removes a placeholder beside other tabs and adds a new active tab', async () => {
    const { file, stored } = setup([tab('a', 'MSFT'), tab('p', 'Chart')], 'p');
    await openSymbolInChartTab('NVDA', undefined, { file });
    const { tabs, activeTabId } = stored();
    expect(tabs.map((t) => t.asset)).toEqual(['MSFT', 'NVDA']);
    expect(activeTabId).toBe(tabs[1]!.tabId);
    expect(ChartTabStore.getState().activeChartTabId).toBe(activeTabId);
    expect(ChartTabStore.getState().chartTabs.map((t) => t.asset)).toEqual(['MSFT', 'NVDA']);
  });

  it('keeps a lone tab without a ticker that is no placeholder, and adds a tab', async () => {
    const { file, stored } = setup([tab('c', 'chart 2')], 'c');
    await openSymbolInChartTab('AAPL', 'D1', { file });
    expect(stored().tabs.map((t) => t.asset)).toEqual(['chart 2', 'AAPL']);
  });

  it('changes nothing for an empty symbol, and works without a forward-run side', async () => {
    clearForwardRunServices();
    const { file, files } = setup([tab('p', 'Chart')], 'p');
    const before = files.files.get(CHART_TABS_FILE);
    await openSymbolInChartTab('  ', 'D1', { file });
    expect(files.files.get(CHART_TABS_FILE)).toBe(before);
    await openSymbolInChartTab('AAPL', '', { file });
    expect(ChartTabStore.getState().chartTabs[0]).toMatchObject({ asset: 'AAPL', timeframe: 'D1' });
  });
});

describe('activateChartTab', () => {
  it('activates a known tab and saves the store list with it; an unknown id does nothing', async () => {
    const { file, stored } = setup([tab('a', 'AAPL'), tab('b', 'MSFT')], 'a');
    await activateChartTab(' b ', { file });
    expect(stored().activeTabId).toBe('b');
    await activateChartTab('zzz', { file });
    expect(ChartTabStore.getState().activeChartTabId).toBe('b');
    expect(told).toEqual([]);
  });
});

// The first render of a test file loads the UI kit, which takes a while on a loaded machine.
describe('DuplicateTabDialog', { timeout: 30_000 }, () => {
  it.each([
    ['other-tab', 'AAPL', 'AAPL is already open', ['Cancel', 'Open new tab', 'Go to existing tab']],
    ['other-tab', ' ', 'This symbol is already open', ['Cancel', 'Open new tab', 'Go to existing tab']],
    ['active-tab', 'AAPL', 'Already viewing AAPL', ['Cancel', 'Open new tab']],
  ] as const)('%s with %j asks %j', (variant, symbol, title, buttons) => {
    render(
      <DuplicateTabDialog open variant={variant} symbol={symbol} onClose={() => undefined} onOpenNew={() => undefined} />,
    );
    expect(screen.getByText(title)).toBeTruthy();
    for (const name of buttons) expect(screen.getByRole('button', { name })).toBeTruthy();
    expect(screen.queryAllByRole('button', { name: 'Go to existing tab' })).toHaveLength(variant === 'active-tab' ? 0 : 1);
  });

  it('closes after the new tab is open, and after going to the existing tab', async () => {
    const onClose = vi.fn();
    const order: string[] = [];
    render(
      <DuplicateTabDialog
        open
        symbol="AAPL"
        onClose={() => {
          order.push('close');
          onClose();
        }}
        onGoToExisting={() => order.push('go')}
        onOpenNew={async () => void order.push('new')}
      />,
    );
    await act(async () => screen.getByRole('button', { name: 'Open new tab' }).click());
    act(() => screen.getByRole('button', { name: 'Go to existing tab' }).click());
    expect(order).toEqual(['new', 'close', 'go', 'close']);
  });
});
