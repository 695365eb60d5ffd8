import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TradingAccount } from '../../frame';
import type { ChartTab } from './chartTabModel';
import { AssetDataStore } from '../data/assetDataStore';

const toastError = vi.fn();
vi.mock('../../frame', async (original) => ({ ...(await original<typeof import('../../frame')>()), toastError }));

const { AppStore } = await import('../../frame');
const { useTabFundamentals, fundamentalsSymbolOf, FACTORS_UNAVAILABLE } = await import('./useTabFundamentals');
const { OhlcCacheStore } = await import('../data/ohlcCache');

const account = {
  id: 'a',
  apiKey: 'PK1',
  secret: 'S1',
  alpaca_auth: 'api_key',
  torvane_active: true,
} as unknown as TradingAccount;
const tab = (asset: string, override: string | null = null) =>
  ({
    tabId: asset,
    asset,
    timeframe: 'D1',
    indicators: [],
    orvantelixAlgos: [],
    fundamentalsSymbolOverride: override,
  }) as ChartTab;

/** A promise with its resolve and reject at hand. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const monthly = (count: number) =>
  Array.from({ length: count }, (_, i) => ({
    t: new Date(Date.UTC(2018, i, 20)).toISOString(),
    o: 1,
    h: 1,
    l: 1,
    c: 10 + i,
    v: 1,
  }));
const factorsPayload = {
  source: 'open-french',
  datasets: {
    ff3_monthly: {
      columns: ['Mkt-RF', 'SMB', 'HML', 'RF'],
      rows: Object.fromEntries(
        Array.from({ length: 40 }, (_, i) => {
          const d = new Date(Date.UTC(2018, i, 1));
          const key = `${d.getUTCFullYear()}${String(d.getUTCMonth() + 1).padStart(2, '0')}`;
          return [
            key,
            { 'Mkt-RF': Math.sin(i * 1.7) / 20, SMB: Math.cos(i * 2.3) / 20, HML: Math.sin(i * 0.9 + 1) / 20, RF: 0.001 },
          ];
        }),
      ),
    },
  },
};

function services() {
  const loads = new Map<string, ReturnType<typeof deferred<unknown[]>>>();
  return {
    loads,
    getFundamentalsData: vi.fn(async (symbol: string) => ({
      symbol,
      balanceSheet: { quarterly: { '2024-03-31': { a: 1 } } },
    })),
    getFamaFrenchFactors: vi.fn(async () => factorsPayload as unknown),
    loadExtendedOhlc: vi.fn((symbol: unknown) => {
      const d = deferred<unknown[]>();
      loads.set(String(symbol), d);
      return d.promise as never;
    }),
  };
}

const record = (symbol: string) =>
  AssetDataStore.getState().famaFrenchByAsset[symbol] as Record<string, unknown> | undefined;

beforeEach(() => {
  toastError.mockReset();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  OhlcCacheStore.getState().clearCache();
  AppStore.setState({ accounts: [account] });
  AssetDataStore.setState({ fundamentalsByAsset: {}, famaFrenchByAsset: {}, famaFrenchFactorsGlobal: undefined });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  AppStore.setState({ accounts: [] });
  AssetDataStore.setState({ fundamentalsByAsset: {}, famaFrenchByAsset: {}, famaFrenchFactorsGlobal: undefined });
});

describe('fundamentalsSymbolOf', () => {
  it.each([
    [tab(' aapl '), 'aapl'],
    [tab('AAPL', ' MSFT '), 'MSFT'],
    [tab('AAPL', '  '), 'AAPL'],
    [null, ''],
  ])('%#', (value, expected) => {
    expect(fundamentalsSymbolOf(value)).toBe(expected);
  });
});

describe('useTabFundamentals', { timeout: 30_000 }, () => {
  it('loads the record, the factor tables and the regression with the cached daily bars as seed', async () => {
    const s = services();
    OhlcCacheStore.getState().setOHLC('AAPL', 'D1', monthly(2));
    renderHook(() => useTabFundamentals(tab('aapl'), s));
    expect(record('AAPL')).toMatchObject({ loading: true, error: null, dailyBars: [], ff3: null, windowMonths: 60 });
    await act(async () => undefined);
    expect(s.getFundamentalsData).toHaveBeenCalledWith('aapl');
    expect(AssetDataStore.getState().fundamentalsByAsset.AAPL).toMatchObject({
      symbol: 'aapl',
      balanceSheet: { quarterly: [{ dateKey: '2024-03-31', a: 1 }] },
    });
    expect(AssetDataStore.getState().famaFrenchFactorsGlobal?.payload).toBe(factorsPayload);
    expect(s.loadExtendedOhlc.mock.calls[0]).toEqual([
      'AAPL',
      { apiKey: 'PK1', secretKey: 'S1', oauthToken: null, assetType: 'equity' },
      { minMonths: 60, seedBars: monthly(2) },
    ]);
    await act(async () => s.loads.get('AAPL')!.resolve(monthly(36)));
    const done = record('AAPL')!;
    expect(done).toMatchObject({ loading: false, error: null, windowMonths: 60, ff5: null });
    expect((done.ff3 as { observations: number }).observations).toBe(35);
    expect(done.dailyBars).toHaveLength(36);
    expect(typeof done.computedAt).toBe('string');
    expect(s.getFamaFrenchFactors).toHaveBeenCalledTimes(1);
  });

  it('writes only the last symbol when tabs switch quickly, with no toast for the abandoned one', async () => {
    const s = services();
    const { rerender } = renderHook(({ t }) => useTabFundamentals(t, s), { initialProps: { t: tab('AAPL') } });
    await act(async () => undefined);
    rerender({ t: tab('MSFT') });
    await act(async () => undefined);
    await act(async () => s.loads.get('MSFT')!.resolve(monthly(30)));
    await act(async () => s.loads.get('AAPL')!.reject(new Error('late failure')));
    expect(record('AAPL')).toMatchObject({ loading: true });
    expect(record('MSFT')).toMatchObject({ loading: false, error: null });
    expect(toastError).not.toHaveBeenCalled();
  });

  it('fetches no fundamentals and runs no regression for crypto or a placeholder tab', async () => {
    const s = services();
    const { rerender } = renderHook(({ t }) => useTabFundamentals(t, s), { initialProps: { t: tab('BTC/USD') } });
    await act(async () => undefined);
    expect(s.getFundamentalsData).not.toHaveBeenCalled();
    expect(AssetDataStore.getState().fundamentalsByAsset).toEqual({ 'BTC/USD': null });
    rerender({ t: tab('Chart 2') });
    await act(async () => undefined);
    expect(s.getFundamentalsData).not.toHaveBeenCalled();
    expect(s.loadExtendedOhlc).not.toHaveBeenCalled();
    expect(s.getFamaFrenchFactors).toHaveBeenCalled();
  });

  it('logs a failed fundamentals load with its text only and keeps the entry null; no credentials still fetch it', async () => {
    const s = services();
    s.getFundamentalsData.mockRejectedValue(new Error('Invalid fundamentals response from ZV server'));
    AppStore.setState({ accounts: [{ ...account, secret: '' } as TradingAccount] });
    renderHook(() => useTabFundamentals(tab('AAPL'), s));
    await act(async () => undefined);
    expect(AssetDataStore.getState().fundamentalsByAsset).toEqual({ AAPL: null });
    expect(console.error).toHaveBeenCalledWith(
      'Failed to load fundamentals for AAPL:',
      'Invalid fundamentals response from ZV server',
    );
    expect(s.loadExtendedOhlc).not.toHaveBeenCalled();
    expect(record('AAPL')).toBeUndefined();
    expect(toastError).not.toHaveBeenCalled();
  });

  it.each([
    ['the factor tables cannot be loaded', 'factors', FACTORS_UNAVAILABLE],
    ['the daily history fails', 'bars', 'Missing Alpaca credentials for extended OHLC.'],
  ])('shows a toast and stores the error when %s', async (_, failing, text) => {
    const s = services();
    if (failing === 'factors') s.getFamaFrenchFactors.mockRejectedValue(new Error('down'));
    renderHook(() => useTabFundamentals(tab('AAPL'), s));
    await act(async () => undefined);
    if (failing === 'bars') await act(async () => s.loads.get('AAPL')!.reject(new Error(text)));
    expect(toastError).toHaveBeenCalledWith(text);
    expect(record('AAPL')).toEqual({
      loading: false,
      error: text,
      dailyBars: [],
      ff3: null,
      ff5: null,
      computedAt: null,
      windowMonths: 60,
    });
  });
});
