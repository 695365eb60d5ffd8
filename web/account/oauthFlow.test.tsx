import { act, cleanup, renderHook } from '@testing-library/react';
import { StrictMode, type ReactNode } from 'react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as frame from '../frame';
import { useAppStore, type TradingAccount } from '../frame';
import { useOAuthConnection } from './useOAuthConnection';

vi.mock('../frame', async (original) => ({
  ...(await original<typeof import('../frame')>()),
  loadTradingAccounts: vi.fn(),
}));
const load = vi.mocked(frame.loadTradingAccounts);

const stored: TradingAccount[] = [
  {
    id: 'key',
    name: 'Key Pair',
    apiKey: 'PK1',
    secret: 's',
    broker: 'Alpaca',
    alpaca_auth: 'api_key',
    is_default: true,
    torvane_active: true,
    added_at: 'x',
  },
];

const wrapper = ({ children }: { children: ReactNode }) => (
  <StrictMode>
    <MemoryRouter initialEntries={['/account']}>{children}</MemoryRouter>
  </StrictMode>
);

beforeEach(() => {
  vi.useFakeTimers();
  useAppStore.getState().setAccounts(stored);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  load.mockReset();
});

describe('the dialog-open poll of the page', () => {
  it('keeps the dialog open while the stored list stays as it was, and closes it on a change', async () => {
    load.mockImplementation(async () => structuredClone(stored));
    const { result } = renderHook(() => useOAuthConnection(), { wrapper });
    act(() => result.current.openDialog());
    await act(() => vi.advanceTimersByTimeAsync(1200 * 3));
    expect(load).toHaveBeenCalledTimes(3);
    expect(result.current.dialogOpen).toBe(true);

    load.mockImplementation(async () => [...structuredClone(stored), { ...stored[0]!, id: 'new', name: 'New' }]);
    await act(() => vi.advanceTimersByTimeAsync(1200));
    expect(result.current.dialogOpen).toBe(false);
    expect(useAppStore.getState().accounts.map((a) => a.id)).toEqual(['key', 'new']);
  });

  it("does not close for the flow's own removal of OAuth accounts", async () => {
    const withOAuth = [...stored, { ...stored[0]!, id: 'old-oauth', alpaca_auth: 'oauth' as const }];
    useAppStore.getState().setAccounts(withOAuth);
    load.mockImplementation(async () => structuredClone(withOAuth));
    const { result } = renderHook(() => useOAuthConnection(), { wrapper });
    act(() => result.current.openDialog());

    // The start: busy, the removal is stored (reads now give the reduced list), then handed to the page.
    act(() => result.current.dialogProps.onBusyChange(true));
    load.mockImplementation(async () => structuredClone(stored));
    await act(() => vi.advanceTimersByTimeAsync(1200 * 2));
    act(() => result.current.dialogProps.onOAuthConnectionsRemoved(structuredClone(stored)));
    await act(() => vi.advanceTimersByTimeAsync(1200));
    // The start failed: the dialog stays open and so does the poll.
    act(() => result.current.dialogProps.onBusyChange(false));
    await act(() => vi.advanceTimersByTimeAsync(1200 * 2));
    expect(result.current.dialogOpen).toBe(true);
    expect(load).toHaveBeenCalled();
  });
});
