import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppStore, type TradingAccount } from '../../frame';

const loadQuotes = vi.fn(async (_k: string, _s: string, symbols: string[]) => ({
  quotes: Object.fromEntries(symbols.map((s) => [s, { price: 1, change: null, changePercent: null }])),
  fetched_at: 'now',
}));
vi.mock('./loaders', async (original) => ({ ...(await original<typeof import('./loaders')>()), loadQuotes }));

const { useSymbolQuotes } = await import('./hooks');
const { QuoteStore } = await import('./marketStores');

const account = {
  id: 'a',
  name: 'A',
  apiKey: 'PKTEST1234',
  secret: 'secret-1',
  alpaca_auth: 'api_key',
  torvane_active: true,
} as unknown as TradingAccount;

beforeEach(() => {
  vi.useFakeTimers();
  loadQuotes.mockClear();
  QuoteStore.getState().clear();
  AppStore.getState().setAccounts([account]);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  AppStore.getState().setAccounts([]);
});

const asked = () => loadQuotes.mock.calls.map((call) => call[2].join(','));

describe('useSymbolQuotes', () => {
  it('asks for the first set at once, later sets after the delay, never the same set twice', async () => {
    const { rerender } = renderHook(({ symbols, reset }) => useSymbolQuotes(symbols, 400, reset, 'equity'), {
      initialProps: { symbols: ['AAPL', { symbol: 'MSFT' }, ''] as unknown[], reset: '' },
    });
    await act(async () => undefined);
    expect(asked()).toEqual(['AAPL,MSFT']);
    expect(QuoteStore.getState().quotes.AAPL).toEqual({ price: 1, change: null, changePercent: null });

    rerender({ symbols: ['MSFT', 'AAPL'], reset: '' });
    rerender({ symbols: ['NVDA'], reset: '' });
    await act(async () => vi.advanceTimersByTime(200));
    rerender({ symbols: ['TSLA'], reset: '' });
    await act(async () => vi.advanceTimersByTime(399));
    expect(asked()).toEqual(['AAPL,MSFT']);
    await act(async () => vi.advanceTimersByTime(1));
    expect(asked()).toEqual(['AAPL,MSFT', 'TSLA']);

    rerender({ symbols: ['KO'], reset: 'search' });
    await act(async () => undefined);
    expect(asked()).toEqual(['AAPL,MSFT', 'TSLA', 'KO']);
  });

  it('drops a pending request when the list goes away, and asks nothing without an account', async () => {
    const { rerender, unmount } = renderHook(({ symbols }) => useSymbolQuotes(symbols, 400), {
      initialProps: { symbols: ['A'] },
    });
    await act(async () => undefined);
    rerender({ symbols: ['B'] });
    unmount();
    await act(async () => vi.advanceTimersByTime(1000));
    expect(asked()).toEqual(['A']);

    AppStore.getState().setAccounts([]);
    renderHook(() => useSymbolQuotes(['C'], 400));
    await act(async () => undefined);
    expect(asked()).toEqual(['A']);
  });
});
