import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppStore, type TradingAccount } from '../../frame';
import type { OhlcBar } from '../data/ohlcCache';
import type { ChartTab } from './chartTabModel';

const { loadOhlc, loadOlderOhlc, toastError } = vi.hoisted(() => ({
  loadOhlc: vi.fn(),
  loadOlderOhlc: vi.fn(),
  toastError: vi.fn(),
}));
vi.mock('../data/loaders', async (original) => ({
  ...(await original<typeof import('../data/loaders')>()),
  loadOhlc,
  loadOlderOhlc,
}));
vi.mock('../../frame', async (original) => ({ ...(await original<typeof import('../../frame')>()), toastError }));

const { useChartTabBars } = await import('./useChartTabBars');
const { OhlcCacheStore } = await import('../data/ohlcCache');

const account = {
  id: 'a',
  name: 'A',
  apiKey: 'PKTEST',
  secret: 's',
  alpaca_auth: 'api_key',
  torvane_active: true,
} as unknown as TradingAccount;
const tab = (asset: string, timeframe = 'D1') =>
  ({ tabId: 't', asset, timeframe, indicators: [], orvantelixAlgos: [] }) as unknown as ChartTab;
const bar = (t: string): OhlcBar => ({ t, o: 1, h: 1, l: 1, c: 1, v: 1 });

beforeEach(() => {
  loadOhlc.mockReset();
  loadOlderOhlc.mockReset();
  toastError.mockReset();
  OhlcCacheStore.getState().clearCache();
  act(() => AppStore.getState().setAccounts([account]));
  loadOhlc.mockImplementation(async (_k: string, _s: string, symbol: string, timeframe: string) => {
    OhlcCacheStore.getState().setOHLC(symbol, timeframe, [bar('2024-01-10T00:00:00Z')]);
    return { bars: [], fetched_at: '' };
  });
});
afterEach(() => {
  cleanup();
  act(() => AppStore.getState().setAccounts([]));
});

describe('useChartTabBars', { timeout: 30_000 }, () => {
  it('loads the tab once per key and follows the cache', async () => {
    const { result, rerender } = renderHook(({ t }) => useChartTabBars(t), { initialProps: { t: tab('AAPL') } });
    await vi.waitFor(() => {
      expect(result.current.bars).toHaveLength(1);
      expect(result.current.loading).toBe(false);
    });
    expect(loadOhlc).toHaveBeenCalledWith('PKTEST', 's', 'AAPL', 'D1', 'equity', {});
    act(() => OhlcCacheStore.getState().upsertBar('AAPL', 'D1', bar('2024-01-11T00:00:00Z')));
    expect(result.current.bars).toHaveLength(2);
    rerender({ t: tab('BTC/USD', '1Hour') });
    await vi.waitFor(() => expect(loadOhlc).toHaveBeenCalledTimes(2));
    expect(loadOhlc).toHaveBeenLastCalledWith('PKTEST', 's', 'BTC/USD', '1Hour', 'crypto', {});
  });

  it.each([
    ['a placeholder tab', tab('Chart 3'), account],
    ['an account without credentials', tab('AAPL'), { ...account, secret: '' }],
  ])('asks nothing for %s', async (_name, chartTab, acct) => {
    act(() => AppStore.getState().setAccounts([acct as TradingAccount]));
    const { result } = renderHook(() => useChartTabBars(chartTab));
    await act(async () => {});
    expect(loadOhlc).not.toHaveBeenCalled();
    expect(result.current.fetchFailed).toBe(false);
    await act(() => result.current.loadMore());
    expect(loadOlderOhlc).not.toHaveBeenCalled();
  });

  it('a failed first load shows a toast and "Try again" state; refresh asks the engine again', async () => {
    loadOhlc.mockRejectedValueOnce(new Error('Failed to fetch OHLC'));
    const { result } = renderHook(() => useChartTabBars(tab('AAPL')));
    await vi.waitFor(() => expect(result.current.fetchFailed).toBe(true));
    expect(toastError).toHaveBeenCalledTimes(1);
    act(() => result.current.refresh());
    await vi.waitFor(() => expect(result.current.fetchFailed).toBe(false));
    expect(loadOhlc).toHaveBeenCalledTimes(2);
  });

  it('stops asking for older bars once a load-more brought nothing older, until a refresh', async () => {
    const { result } = renderHook(() => useChartTabBars(tab('AAPL')));
    await vi.waitFor(() => expect(result.current.bars).toHaveLength(1));
    loadOlderOhlc.mockImplementationOnce(async () => {
      OhlcCacheStore.getState().prependOHLC('AAPL', 'D1', [bar('2024-01-09T00:00:00Z')]);
      return { bars: [], prepended: 1 };
    });
    await act(() => result.current.loadMore());
    expect(loadOlderOhlc).toHaveBeenLastCalledWith('PKTEST', 's', 'AAPL', 'D1', '2024-01-10T00:00:00Z', 'equity', {});
    expect(result.current.bars).toHaveLength(2);
    loadOlderOhlc.mockResolvedValue({ bars: [], prepended: 0 });
    await act(() => result.current.loadMore());
    await act(() => result.current.loadMore());
    expect(loadOlderOhlc).toHaveBeenCalledTimes(2);
    act(() => result.current.refresh());
    await vi.waitFor(() => expect(loadOhlc).toHaveBeenCalledTimes(2));
    await act(() => result.current.loadMore());
    expect(loadOlderOhlc).toHaveBeenCalledTimes(3);
  });

  it('a failing load-more rejects without a toast', async () => {
    const { result } = renderHook(() => useChartTabBars(tab('AAPL')));
    await vi.waitFor(() => expect(result.current.bars).toHaveLength(1));
    loadOlderOhlc.mockRejectedValueOnce(new Error('down'));
    await expect(act(() => result.current.loadMore())).rejects.toThrow('down');
    expect(toastError).not.toHaveBeenCalled();
  });
});
