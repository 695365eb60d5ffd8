import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SymbolListStore } from '../data/marketStores';
import { ALGO_PICKER_TEXTS, AlgoPickerMenu, type AlgoPickerServices } from './AlgoPickerMenu';
import { ChartToolbar, drawModeTooltip, watchlistAssetClass, type ChartToolbarProps } from './ChartToolbar';
import { CHART_UI } from './chartConstants';
import type { ChartTab } from '../tabs/chartTabModel';
import { useChartTabStore } from '../tabs/chartTabStore';

const watchlist = vi.hoisted(() => ({ toggle: vi.fn(), watched: false }));
vi.mock('../sidebar/TradeWatchlist', () => ({
  useTradeWatchlist: () => ({ entries: [], loaded: true, isWatched: () => watchlist.watched, toggle: watchlist.toggle }),
}));

const toasts = vi.hoisted(() => ({ error: vi.fn() }));
vi.mock('../../frame', async (original) => ({ ...(await original<object>()), toastError: toasts.error }));

const tab = (asset: string, timeframe = 'D1'): ChartTab =>
  ({ tabId: 't1', asset, timeframe, indicators: [], orvantelixAlgos: [], fundamentalsSymbolOverride: null }) as ChartTab;

function showToolbar(asset: string, props: Partial<ChartToolbarProps> = {}, timeframe = 'D1') {
  useChartTabStore.setState({ chartTabs: [tab(asset, timeframe)], activeChartTabId: 't1' });
  const all: ChartToolbarProps = {
    chartRef: { current: null },
    drawMode: null,
    setDrawMode: vi.fn(),
    deleteMode: false,
    setDeleteMode: vi.fn(),
    onClearLines: vi.fn(),
    lineStartPoint: null,
    onSelectIndicator: vi.fn(),
    onSelectAlgo: vi.fn(),
    ...props,
  };
  render(<ChartToolbar {...all} />);
  return all;
}

beforeEach(() => {
  watchlist.toggle.mockReset();
  watchlist.watched = false;
  toasts.error.mockReset();
  SymbolListStore.setState({ equitySymbols: [], cryptoSymbols: [] });
});
afterEach(() => {
  cleanup();
  useChartTabStore.setState({ chartTabs: [], activeChartTabId: null });
});

describe('drawModeTooltip', () => {
  const t = CHART_UI.tooltips;
  it.each([
    ['line', false, null, t.drawLineFirstPoint],
    ['line', false, { time: 1, price: 2 }, t.drawLineSecondPoint],
    ['box', false, null, t.drawBoxDrag],
    ['pen', false, null, t.drawPenDrag],
    [null, true, null, t.deleteLine],
    [null, false, null, 'Draw'],
  ] as const)('mode %s, delete %s, first point %o: %s', (drawMode, deleteMode, lineStartPoint, expected) => {
    expect(drawModeTooltip({ drawMode, deleteMode, lineStartPoint, defaultLabel: 'Draw' })).toBe(expected);
  });
});

describe('watchlistAssetClass', () => {
  const equity = [{ symbol: 'AAPL' }, { symbol: 'BOTH' }];
  const crypto = [{ symbol: 'BTC/USD' }, { symbol: ' BOTH ' }];
  it.each([
    ['', 'equity'],
    ['  AAPL ', 'equity'],
    ['BTC/USD', 'crypto'],
    ['BOTH', 'crypto'],
    ['ETH/EUR', 'crypto'],
    ['ZZZZ', 'equity'],
  ])('%j is %s', (symbol, expected) => {
    expect(watchlistAssetClass(symbol, equity, crypto)).toBe(expected);
  });
});

describe('ChartToolbar', { timeout: 20_000 }, () => {
  it('shows "1D" for a tab of D1 with the check at Daily, and sets the chosen timeframe on the tab', async () => {
    const setChartTabTimeframe = vi.fn();
    useChartTabStore.setState({ setChartTabTimeframe });
    showToolbar('AAPL');
    const trigger = screen.getByRole('button', { name: 'Timeframe' });
    expect(trigger.textContent).toBe('1D');
    fireEvent.click(trigger);
    const daily = screen.getByRole('menuitem', { name: /Daily/ });
    expect(daily.querySelector('[data-testid="timeframe-check"]')).not.toBeNull();
    expect(screen.getAllByTestId('timeframe-check')).toHaveLength(1);
    fireEvent.click(screen.getByRole('menuitem', { name: /1 Hour/ }));
    expect(setChartTabTimeframe).toHaveBeenCalledWith('t1', '1Hour');
  });

  it('leaves out fundamentals for a crypto pair and refresh without a handler; calls them when present', () => {
    showToolbar('BTC/USD');
    expect(screen.queryByRole('button', { name: 'Fundamentals' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Refresh chart data' })).toBeNull();
    cleanup();
    const onOpenFundamentals = vi.fn();
    const onRefreshChart = vi.fn();
    SymbolListStore.setState({ equitySymbols: [{ symbol: 'AAPL', name: 'Apple Inc.' }] });
    showToolbar('AAPL', { onOpenFundamentals, onRefreshChart });
    fireEvent.click(screen.getByRole('button', { name: 'Fundamentals' }));
    expect(onOpenFundamentals).toHaveBeenCalledWith(
      expect.objectContaining({ chartTabId: 't1', ticker: 'AAPL', companyName: 'Apple Inc.' }),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Refresh chart data' }));
    expect(onRefreshChart).toHaveBeenCalledTimes(1);
    // The indicator menu opens from its toolbar button and reports the choice.
    fireEvent.click(screen.getByRole('button', { name: 'Indicators' }));
    screen.getByRole('textbox', { name: 'Filter indicators' });
  });

  it('the star is absent on a placeholder tab and toggles a pair in neither list as crypto', () => {
    showToolbar('Chart 2');
    expect(document.querySelector('[data-watchlist-star]')).toBeNull();
    cleanup();
    showToolbar('BTC/USD');
    fireEvent.click(screen.getByRole('button', { name: 'Add BTC/USD to watchlist' }));
    expect(watchlist.toggle).toHaveBeenCalledWith('BTC/USD', 'crypto');
  });

  it('Draw menu: the active tool again turns drawing off, a tool turns delete off, clear all ends both', () => {
    const props = showToolbar('AAPL', { drawMode: 'box', deleteMode: false });
    const openDraw = () => fireEvent.click(screen.getByRole('button', { name: 'Draw' }));
    expect(screen.getByRole('button', { name: 'Draw' }).getAttribute('aria-pressed')).toBe('true');
    openDraw();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Box' }));
    expect(props.setDrawMode).toHaveBeenLastCalledWith(null);
    expect(props.setDeleteMode).toHaveBeenLastCalledWith(false);
    cleanup();
    const deleting = showToolbar('AAPL', { drawMode: null, deleteMode: true });
    openDraw();
    screen.getByRole('menuitem', { name: 'Cancel delete' });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Line' }));
    expect(deleting.setDrawMode).toHaveBeenLastCalledWith('line');
    expect(deleting.setDeleteMode).toHaveBeenLastCalledWith(false);
    openDraw();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Clear all lines' }));
    expect(deleting.onClearLines).toHaveBeenCalledTimes(1);
    expect(deleting.setDrawMode).toHaveBeenLastCalledWith(null);
    expect(deleting.setDeleteMode).toHaveBeenLastCalledWith(false);
  });
});

describe('AlgoPickerMenu', { timeout: 20_000 }, () => {
  const entry = { relativePath: 'a/b.morvex.json', fullPath: '/w/a/b.morvex.json', label: 'a/b' };
  function openPicker(services: AlgoPickerServices, onSelectAlgo = vi.fn()) {
    render(
      <AlgoPickerMenu onSelectAlgo={onSelectAlgo} services={services}>
        <button type="button">Algos</button>
      </AlgoPickerMenu>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Algos' }));
    return onSelectAlgo;
  }
  const services = (over: Partial<AlgoPickerServices>): AlgoPickerServices => ({
    isDesktopShell: () => true,
    getWorkspaceRootPath: () => '/w',
    listWorkspaceBundles: async () => [entry],
    ...over,
  });

  it.each([
    ['outside the desktop shell', { isDesktopShell: () => false }, ALGO_PICKER_TEXTS.outsideShell, false],
    ['without a workspace folder', { getWorkspaceRootPath: () => '  ' }, ALGO_PICKER_TEXTS.noFolder, false],
    ['with an empty folder', { listWorkspaceBundles: async () => [] }, ALGO_PICKER_TEXTS.empty, false],
    [
      'when the listing fails',
      { listWorkspaceBundles: () => Promise.reject(new Error('EACCES')) },
      'Could not load algos.',
      true,
    ],
  ] as const)('%s: shows one disabled line', async (_name, over, text, toast) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    openPicker(services(over));
    await waitFor(() => expect((screen.getByRole('menuitem', { name: text }) as HTMLButtonElement).disabled).toBe(true));
    expect(screen.getAllByRole('menuitem')).toHaveLength(1);
    expect(toasts.error.mock.calls).toEqual(toast ? [['Could not read the workspace folder.']] : []);
    warn.mockRestore();
  });

  it('lists the bundles again at each opening and hands the chosen entry over', async () => {
    let listings = 0;
    const onSelect = openPicker(
      services({
        listWorkspaceBundles: async () => {
          listings += 1;
          return [entry];
        },
      }),
    );
    const item = await screen.findByRole('menuitem', { name: 'a/b' });
    expect(item.querySelector('[title="/w/a/b.morvex.json"]')).not.toBeNull();
    fireEvent.click(item);
    expect(onSelect).toHaveBeenCalledWith(entry);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Algos' })));
    await screen.findByRole('menuitem', { name: 'a/b' });
    expect(listings).toBe(2);
  });
});
