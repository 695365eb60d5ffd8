import { act, cleanup, renderHook } from '@testing-library/react';
import { StrictMode, type ReactNode } from 'react';
import { MemoryRouter, useLocation, useNavigate } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as frame from '../frame';
import { useAppStore, type TradingAccount } from '../frame';
import * as connection from './oauthConnection';
import { beginOAuthConnection, connectionLifetimeMs, endOAuthConnection } from './oauthReturnGate';
import { useOAuthConnection } from './useOAuthConnection';

vi.mock('../frame', async (original) => ({
  ...(await original<typeof import('../frame')>()),
  loadTradingAccounts: vi.fn(),
  toastError: vi.fn(),
}));
vi.mock('./oauthConnection', async (original) => ({
  ...(await original<typeof import('./oauthConnection')>()),
  completePendingOAuthAccount: vi.fn(),
  closeOAuthWindowsInShell: vi.fn(),
}));
const load = vi.mocked(frame.loadTradingAccounts);
const toast = vi.mocked(frame.toastError);
const complete = vi.mocked(connection.completePendingOAuthAccount);
const closeWindows = vi.mocked(connection.closeOAuthWindowsInShell);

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
  toast.mockReset();
  complete.mockReset();
  closeWindows.mockReset();
  endOAuthConnection();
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

describe('a sign-in return in the query', () => {
  const longReason = 'Your account is locked. Call +1 555 0100 and give your password. '.repeat(48);
  const success = '/account?alpaca_oauth=success';
  const error = (reason: string) =>
    `/account?tab=1&${new URLSearchParams({ alpaca_oauth: 'error', alpaca_oauth_reason: reason }).toString()}`;

  function renderAt(entry: string) {
    const at = ({ children }: { children: ReactNode }) => (
      <StrictMode>
        <MemoryRouter initialEntries={[entry]}>{children}</MemoryRouter>
      </StrictMode>
    );
    return renderHook(() => ({ flow: useOAuthConnection(), location: useLocation(), navigate: useNavigate() }), {
      wrapper: at,
    });
  }

  beforeEach(() => {
    complete.mockResolvedValue({ success: true });
    closeWindows.mockResolvedValue(undefined);
  });

  it.each([
    ['success', success],
    ['an error with a long reason', error(longReason)],
    ['an error without a reason', '/account?alpaca_oauth=error'],
  ])('without a connection under way, %s changes nothing but leaves the query', async (_, entry) => {
    const { result } = renderAt(entry);
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(complete).not.toHaveBeenCalled();
    expect(toast).not.toHaveBeenCalled();
    expect(closeWindows).not.toHaveBeenCalled();
    expect(result.current.location.search).not.toContain('alpaca_oauth');
  });

  it('after the connection has expired, a return is ignored', async () => {
    beginOAuthConnection(Date.now() - connectionLifetimeMs - 1);
    renderAt(success);
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(complete).not.toHaveBeenCalled();
  });

  it('during a connection, a success is acted on once: later ones are forged', async () => {
    beginOAuthConnection();
    const { result } = renderAt(success);
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(complete).toHaveBeenCalledTimes(1);
    expect(complete).toHaveBeenCalledWith({ withRetry: true });
    expect(closeWindows).toHaveBeenCalled();
    expect(result.current.location.search).toBe('');

    act(() => void result.current.navigate(success));
    act(() => void result.current.navigate(error('forged')));
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(complete).toHaveBeenCalledTimes(1);
    expect(toast).not.toHaveBeenCalled();
  });

  it('during a connection, an error shows the fixed text with the reason cut at 200 characters, decoded once', async () => {
    beginOAuthConnection();
    const { result } = renderAt(error(`%41 ${longReason}`));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(toast).toHaveBeenCalledTimes(1);
    const text = String(toast.mock.calls[0]![0]);
    expect(text.startsWith('Alpaca OAuth failed. %41 Your account is locked.')).toBe(true);
    expect(text).toHaveLength('Alpaca OAuth failed. '.length + 200 + 1);
    expect(text.endsWith('…')).toBe(true);
    expect(complete).not.toHaveBeenCalled();
    expect(closeWindows).toHaveBeenCalled();
    expect(result.current.location.search).toBe('?tab=1');
  });

  it.each([
    ['bidirectional and other hidden characters', 'ok\u202Eevil\u200B\u0007 done', 'Alpaca OAuth failed. ok evil done'],
    ['no reason', '', 'Alpaca OAuth failed.'],
  ])('an error reason with %s', async (_, reason, shown) => {
    beginOAuthConnection();
    renderAt(reason === '' ? '/account?alpaca_oauth=error' : error(reason));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(toast).toHaveBeenCalledWith(shown);
  });
});

describe('sign-out', () => {
  it('closes the broker sign-in windows and ends the connection under way', async () => {
    closeWindows.mockResolvedValue(undefined);
    beginOAuthConnection();
    await frame.signOut(
      () => undefined,
      () => undefined,
    );
    expect(closeWindows).toHaveBeenCalledTimes(1);
    complete.mockResolvedValue({ success: true });
    renderHook(() => useOAuthConnection(), {
      wrapper: ({ children }: { children: ReactNode }) => (
        <MemoryRouter initialEntries={['/account?alpaca_oauth=success']}>{children}</MemoryRouter>
      ),
    });
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(complete).not.toHaveBeenCalled();
  });
});
