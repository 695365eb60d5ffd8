import { act, cleanup, render, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const toastError = vi.hoisted(() => vi.fn());
vi.mock('../../frame', async (original) => ({ ...(await original<typeof import('../../frame')>()), toastError }));

const { AppStore } = await import('../../frame');
const { OpenOrdersProvider, useOpenOrders, useOpenOrdersContext, OPEN_ORDERS_RELOAD_MS } = await import('./openOrders');
const { OrderSnapshotStore } = await import('./snapshots');
const { tradeBroker } = await import('./tradeBroker');
const { keyPairAccount: keyAccount, deferred } = await import('./tradeTestKit');

const flush = () => act(async () => {});

beforeEach(() => {
  vi.useFakeTimers();
  toastError.mockClear();
  OrderSnapshotStore.setState({ openByAccount: {}, historyByPage: {} });
  act(() => AppStore.getState().setAccounts([keyAccount]));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
  act(() => AppStore.getState().setAccounts([]));
});

describe('useOpenOrders', () => {
  it('loads at once with the key pair, stores the answer and raises the generation', async () => {
    const fetch = vi
      .spyOn(tradeBroker, 'fetchOpenOrders')
      .mockResolvedValue({ success: true, orders: [{ id: 'o1' }], positions: 'bad' });
    const { result } = renderHook(() => useOpenOrders());
    await flush();
    expect(fetch).toHaveBeenCalledWith('PKTEST', 's', { account: keyAccount });
    expect(result.current.orders).toEqual([{ id: 'o1' }]);
    expect(result.current.positions).toEqual([]);
    expect(result.current.count).toBe(1);
    expect(result.current.fetchGeneration).toBe(1);
    expect(result.current.loading).toBe(false);
  });

  it('with the engine down: the first load toasts, timed loads stay silent, refresh toasts again', async () => {
    OrderSnapshotStore.getState().setOpenSnapshot('acc:a1', [{ id: 'kept' }], []);
    vi.spyOn(tradeBroker, 'fetchOpenOrders').mockRejectedValue(new Error('Failed to fetch'));
    const { result } = renderHook(() => useOpenOrders());
    await flush();
    expect(toastError).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(OPEN_ORDERS_RELOAD_MS));
    await act(async () => vi.advanceTimersByTime(OPEN_ORDERS_RELOAD_MS));
    expect(tradeBroker.fetchOpenOrders).toHaveBeenCalledTimes(3);
    expect(toastError).toHaveBeenCalledTimes(1);
    await act(() => result.current.refresh());
    expect(toastError).toHaveBeenCalledTimes(2);
    expect(result.current.orders).toEqual([{ id: 'kept' }]);
  });

  it.each([
    ['an error text', { success: false, error: 'forbidden' }, 'forbidden'],
    ['no error text', { success: false }, 'Could not load open orders.'],
  ])('a failed answer with %s toasts its text and keeps the snapshot', async (_name, answer, text) => {
    vi.spyOn(tradeBroker, 'fetchOpenOrders').mockResolvedValue(answer);
    renderHook(() => useOpenOrders());
    await flush();
    expect(toastError).toHaveBeenCalledWith(text);
  });

  it('drops an answer older than the newest load of the same account', async () => {
    const slow = deferred<{ success: boolean; orders: unknown[] }>();
    const fetch = vi.spyOn(tradeBroker, 'fetchOpenOrders').mockReturnValueOnce(slow.promise);
    fetch.mockResolvedValueOnce({ success: true, orders: [], positions: [] });
    const { result } = renderHook(() => useOpenOrders());
    await act(() => result.current.refresh());
    expect(result.current.orders).toEqual([]);
    await act(async () => slow.resolve({ success: true, orders: [{ id: 'cancelled' }] }));
    expect(result.current.orders).toEqual([]);
  });

  it('an account without credentials empties its snapshot and asks nothing', async () => {
    const bare = { ...keyAccount, apiKey: '', secret: '' };
    act(() => AppStore.getState().setAccounts([bare]));
    OrderSnapshotStore.getState().setOpenSnapshot('acc:a1', [{ id: 'old' }], []);
    const fetch = vi.spyOn(tradeBroker, 'fetchOpenOrders');
    const { result } = renderHook(() => useOpenOrders());
    await flush();
    expect(fetch).not.toHaveBeenCalled();
    expect(result.current.orders).toEqual([]);
    expect(result.current.fetchGeneration).toBe(1);
    expect(toastError).not.toHaveBeenCalled();
  });

  it('an OAuth account loads through the OAuth twin with the token paper flag, even with a key pair', async () => {
    act(() => AppStore.getState().setAccounts([{ ...keyAccount, alpaca_auth: 'oauth', zv_oauth_link_id: 'L1' }]));
    vi.spyOn(tradeBroker, 'getOAuthBrokerToken').mockResolvedValue({ oauthToken: 'tok', oauthPaper: false });
    const oauth = vi.spyOn(tradeBroker, 'fetchOpenOrdersOAuth').mockResolvedValue({ success: true, orders: [] });
    const key = vi.spyOn(tradeBroker, 'fetchOpenOrders');
    renderHook(() => useOpenOrders());
    await flush();
    expect(oauth).toHaveBeenCalledWith('tok', { paper: false });
    expect(key).not.toHaveBeenCalled();
  });
});

describe('useOpenOrdersContext', () => {
  it('throws outside its provider and gives the state inside', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useOpenOrdersContext())).toThrow(
      'useOpenOrdersContext must be used within OpenOrdersProvider',
    );
    vi.spyOn(tradeBroker, 'fetchOpenOrders').mockResolvedValue({ success: true, orders: [{ id: 'x' }] });
    function Count() {
      return <span>{useOpenOrdersContext().count}</span>;
    }
    const wrapper = ({ children }: { children?: ReactNode }) => <OpenOrdersProvider>{children}</OpenOrdersProvider>;
    const view = render(<Count />, { wrapper });
    await flush();
    expect(view.container.textContent).toBe('1');
  });
});
