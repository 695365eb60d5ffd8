import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppStore, type TradingAccount } from '../../frame';
import { clearForwardRunServices, provideForwardRunServices } from '../forward/forwardRunSlot';
import { loadChartTabs, saveChartTabs } from '../tabs/chartTabs';
import { ChartTabsSync } from './ChartTabsSync';
import { useRestoreWhenAccountsLoad } from './useRestoreWhenAccountsLoad';
import { ChartTabStore } from '../tabs/chartTabStore';

function Sync() {
  ChartTabsSync();
  return null;
}
function Restore() {
  useRestoreWhenAccountsLoad();
  return null;
}

const told: string[] = [];
beforeEach(() => {
  told.length = 0;
  act(() => {
    ChartTabStore.getState().setChartTabs([]);
    ChartTabStore.getState().setActiveChartTabId(null);
    AppStore.getState().setAccounts([]);
  });
});
afterEach(() => {
  cleanup();
  clearForwardRunServices();
});

describe('ChartTabsSync', { timeout: 30_000 }, () => {
  it("goes through the forward-run side's loader when it has handed one in", async () => {
    const reloadChartTabs = vi.fn(async (setTabs: (t: never[]) => void, setActive: (id: string | null) => void) => {
      setTabs([]);
      setActive('from-hub');
    });
    provideForwardRunServices({ reloadChartTabs });
    render(<Sync />);
    await vi.waitFor(() => expect(ChartTabStore.getState().activeChartTabId).toBe('from-hub'));
    expect(reloadChartTabs).toHaveBeenCalledTimes(1);
  });

  it('without it, loads the stored tabs and arms the restore through the slot', async () => {
    provideForwardRunServices({ armForwardRestore: () => told.push('arm') });
    const stored = [
      { tabId: 'a', asset: 'AAPL', timeframe: 'D1', indicators: [], orvantelixAlgos: [] },
      { tabId: 'b', asset: 'MSFT', timeframe: '1Hour' },
    ];
    await saveChartTabs(stored, 'gone');
    render(<Sync />);
    await vi.waitFor(() => expect(ChartTabStore.getState().chartTabs.map((t) => t.tabId)).toEqual(['a', 'b']));
    // A stored active id that names no tab gives way to the first tab.
    expect(ChartTabStore.getState().activeChartTabId).toBe('a');
    expect(ChartTabStore.getState().chartTabs[1]).toMatchObject({ indicators: [], orvantelixAlgos: [] });
    expect(told).toEqual(['arm']);
  });

  it('a first start saves one placeholder tab as the only and active tab', async () => {
    await saveChartTabs([], null);
    render(<Sync />);
    await vi.waitFor(() => expect(ChartTabStore.getState().chartTabs).toHaveLength(1));
    const [placeholder] = ChartTabStore.getState().chartTabs;
    expect(placeholder).toMatchObject({ asset: 'Chart', timeframe: 'D1' });
    expect(await loadChartTabs()).toMatchObject({ activeTabId: placeholder!.tabId, tabs: [{ asset: 'Chart' }] });
  });

  it('drops its result when it went away before the load finished', async () => {
    let finish: () => void = () => {};
    const reloadChartTabs = vi.fn(
      (setTabs: (t: never[]) => void, _setActive: unknown, isCancelled: () => boolean) =>
        new Promise<void>((resolve) => {
          finish = () => {
            if (!isCancelled()) setTabs([{ tabId: 'late' }] as never[]);
            resolve();
          };
        }),
    );
    provideForwardRunServices({ reloadChartTabs });
    const view = render(<Sync />);
    view.unmount();
    await act(async () => finish());
    expect(ChartTabStore.getState().chartTabs).toEqual([]);
  });
});

describe('useRestoreWhenAccountsLoad', { timeout: 30_000 }, () => {
  it('lets the restore go ahead the first time accounts exist, and again only after an empty list', () => {
    provideForwardRunServices({ retryRestoreAfterAccounts: () => told.push('retry') });
    render(<Restore />);
    expect(told).toEqual([]);
    const account = { id: 'a', torvane_active: true } as unknown as TradingAccount;
    act(() => AppStore.getState().setAccounts([account]));
    act(() => AppStore.getState().setAccounts([account, { ...account, id: 'b' }]));
    expect(told).toEqual(['retry']);
    act(() => AppStore.getState().setAccounts([]));
    act(() => AppStore.getState().setAccounts([account]));
    expect(told).toEqual(['retry', 'retry']);
  });
});
