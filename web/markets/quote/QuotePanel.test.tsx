import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppStore, type TradingAccount } from '../../frame';
import type { ChartTab } from '../tabs/chartTabModel';
import { ChartTabStore } from '../tabs/chartTabStore';
import { AssetDataStore } from '../data/assetDataStore';

const loadQuotes = vi.fn(async (_k: string, _s: string, symbols: string[], _type?: string, _options?: object) => ({
  quotes: Object.fromEntries(symbols.map((s) => [s, { price: 99, change: -1, changePercent: -1 }])),
  fetched_at: 'now',
}));
const loadOhlc = vi.fn(async () => ({ bars: [], fetched_at: 'now' }));
vi.mock('../data/loaders', async (original) => ({
  ...(await original<typeof import('../data/loaders')>()),
  loadQuotes,
  loadOhlc,
}));
const prefs = { keys: [] as string[], period: 'quarterly' };
vi.mock('../fundamentals/fundamentalsPreferences', async (original) => ({
  ...(await original<typeof import('../fundamentals/fundamentalsPreferences')>()),
  loadPinnedFundamentalKeys: vi.fn(async () => prefs.keys),
  loadFundamentalsPeriod: vi.fn(async () => prefs.period),
}));

const { QuotePanel } = await import('./QuotePanel');
const { OhlcCacheStore } = await import('../data/ohlcCache');
const { QuoteStore, StreamTimingStore } = await import('../data/marketStores');
const { parseFundamentals } = await import('../fundamentals/parseFundamentals');
const { FUNDAMENTALS_PERIOD_CHANGED_EVENT, PINNED_FUNDAMENTALS_CHANGED_EVENT } =
  await import('../fundamentals/fundamentalsPreferences');

const account = {
  id: 'a',
  name: 'A',
  apiKey: 'PKTEST1234',
  secret: 'secret-1',
  alpaca_auth: 'api_key',
  torvane_active: true,
} as unknown as TradingAccount;

function showTab(asset: string, timeframe = 'D1', override: string | null = null) {
  const tab = { tabId: 't1', asset, timeframe, indicators: [], orvantelixAlgos: [], fundamentalsSymbolOverride: override };
  ChartTabStore.setState({ chartTabs: [tab as ChartTab], activeChartTabId: 't1' });
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2024-01-13T17:00:00Z')); // a Saturday
  loadQuotes.mockClear();
  loadOhlc.mockClear();
  prefs.keys = [];
  prefs.period = 'quarterly';
  OhlcCacheStore.getState().clearCache();
  QuoteStore.getState().clear();
  StreamTimingStore.setState({ quoteAlpacaRequestMs: null, lastStreamTickReceivedAt: null });
  AppStore.setState({ accounts: [account] });
  AssetDataStore.setState({ fundamentalsByAsset: {} });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  AppStore.setState({ accounts: [] });
  ChartTabStore.setState({ chartTabs: [], activeChartTabId: null });
  AssetDataStore.setState({ fundamentalsByAsset: {} });
});

const text = (id: string) => screen.getByTestId(id).textContent;

describe('QuotePanel', { timeout: 30_000 }, () => {
  it('is an empty placeholder without a ticker and fetches nothing', async () => {
    showTab('Chart 2');
    render(<QuotePanel />);
    await act(async () => undefined);
    expect(screen.getByTestId('quote-panel').textContent).toBe('');
    expect(loadQuotes).not.toHaveBeenCalled();
  });

  it('shows the last bar over the quote, the 52-week range from one daily load and the clocks', async () => {
    showTab('AAPL', 'W1');
    OhlcCacheStore.getState().setOHLC('AAPL', 'W1', [{ t: '2024-01-08T00:00:00Z', o: 100, h: 120, l: 90, c: 110, v: 1 }]);
    StreamTimingStore.setState({ quoteAlpacaRequestMs: 42, lastStreamTickReceivedAt: Date.now() - 1500 });
    render(<QuotePanel />);
    await act(async () => undefined);
    expect(loadQuotes.mock.calls.map((c) => [c[2], c[3]])).toEqual([[['AAPL'], 'equity']]);
    expect(loadOhlc.mock.calls.map((c) => (c as unknown[]).slice(2, 5))).toEqual([['AAPL', '1D', 'equity']]);
    expect(text('quote-price')).toBe('$110.00');
    expect(text('quote-change')).toBe('+10.00');
    expect(text('quote-change-percent')).toBe('+10.00%');
    expect(screen.queryByText('52W Low')).toBeNull();

    await act(async () => {
      OhlcCacheStore.getState().setOHLC('AAPL', 'D1', [
        { t: '2024-01-05', o: 1, h: 130, l: 80, c: 1, v: 1 },
        { t: '2024-01-08', o: 1, h: 125, l: 85, c: 1, v: 1 },
      ]);
    });
    expect(screen.getByText('52W Low').nextSibling?.textContent).toBe('80.00');
    expect(screen.getByText('52W High').nextSibling?.textContent).toBe('130.00');
    expect(loadOhlc).toHaveBeenCalledTimes(1);

    expect(text('quote-clock-ny')).toBe('New York Jan 13, 2024, 12:00:00 PM');
    expect(text('quote-clock-utc')).toBe('Alpaca (UTC) Jan 13, 2024, 5:00:00 PM');
    expect(text('quote-footer')).toContain(' 42ms');
    expect(text('quote-footer')).toContain('last tick arrived 1.50s ago');
    expect(text('quote-market-status')).toBe('Closed');
    await act(async () => {
      vi.setSystemTime(new Date('2024-01-16T15:00:00Z')); // Tuesday 10:00 in New York
      vi.advanceTimersByTime(1000);
    });
    expect(text('quote-market-status')).toBe('Open');
    expect(text('quote-footer')).toContain('last tick arrived ');
  });

  it('falls back to the quote without bars and shows no status or strip for crypto', async () => {
    showTab('BTC/USD');
    AssetDataStore.setState({ fundamentalsByAsset: { 'BTC/USD': parseFundamentals({}) } });
    render(<QuotePanel />);
    await act(async () => undefined);
    expect(loadQuotes.mock.calls[0]![3]).toBe('crypto');
    expect(loadOhlc).not.toHaveBeenCalled();
    expect(text('quote-price')).toBe('$99.00');
    expect(text('quote-change')).toBe('-1.00');
    expect(screen.queryByTestId('quote-market-status')).toBeNull();
    expect(screen.queryByTestId('pinned-fundamentals-strip')).toBeNull();
    expect(screen.queryByTestId('quote-bar-figures')).toBeNull();
  });

  it('fetches nothing without usable credentials', async () => {
    AppStore.setState({ accounts: [{ ...account, secret: '' } as TradingAccount] });
    showTab('AAPL', 'H1');
    render(<QuotePanel />);
    await act(async () => undefined);
    expect(loadQuotes).not.toHaveBeenCalled();
    expect(loadOhlc).not.toHaveBeenCalled();
    expect(text('quote-price')).toBe('—');
  });
});

describe('PinnedFundamentalsStrip', { timeout: 30_000 }, () => {
  const record = parseFundamentals({
    balanceSheet: {
      quarterly: { '2024-06-30': { totalAssets: 1_500_000 }, '2024-03-31': { totalAssets: 1_000_000 } },
      yearly: { '2023-12-31': { totalAssets: 900 }, '2022-12-31': { totalAssets: 1000 } },
    },
  });

  it('shows the hint without pins, then the rows of the override symbol and follows both events', async () => {
    showTab('AAPL', 'D1', ' msft ');
    AssetDataStore.setState({ fundamentalsByAsset: { MSFT: record, AAPL: null } });
    render(<QuotePanel />);
    await act(async () => undefined);
    expect(text('pinned-fundamentals-strip')).toBe('Pin fields from Fundamentals to show them here.');

    prefs.keys = ['totalAssets', 'missing'];
    await act(async () => {
      window.dispatchEvent(new CustomEvent(PINNED_FUNDAMENTALS_CHANGED_EVENT));
    });
    const rows = screen.getAllByTestId('pinned-fundamental-row');
    expect(rows.map((row) => row.title)).toEqual(['Total Assets - 1.5 million (+50.00%)', 'Missing - —']);

    await act(async () => {
      window.dispatchEvent(new CustomEvent(FUNDAMENTALS_PERIOD_CHANGED_EVENT, { detail: { period: 'annual' } }));
    });
    expect(screen.getAllByTestId('pinned-fundamental-row')[0]!.title).toBe('Total Assets - 900 (-10.00%)');
  });

  it('shows nothing while the record is missing or null', async () => {
    showTab('AAPL');
    AssetDataStore.setState({ fundamentalsByAsset: { AAPL: null } });
    render(<QuotePanel />);
    await act(async () => undefined);
    expect(screen.queryByTestId('pinned-fundamentals-strip')).toBeNull();
  });
});
