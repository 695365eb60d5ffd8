import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryFileService, type ProxyAnswer, formatAdaptiveDecimal } from '../../frame';
import { QuotesFile, SymbolCatalogFile } from './cacheFiles';
import { createMarketLoaders, looksLikeBackendUnreachable, type LoaderDeps } from './loaders';
import { OhlcCacheStore } from './ohlcCache';

describe('looksLikeBackendUnreachable', () => {
  it.each([
    [new Error('TypeError: Failed to Fetch'), true],
    [{ error: 'Request timed out' }, true],
    ['os error 10061', true],
    ['Vaskel Dor Python API is not running', true],
    [new Error('The operation was aborted.'), true],
    ['Invalid Alpaca API key or secret.', false],
    ['', false],
    [undefined, false],
    [{ message: 'connection refused' }, false],
  ])('%j gives %j', (error, expected) => {
    expect(looksLikeBackendUnreachable(error)).toBe(expected);
  });
});

describe('formatAdaptiveDecimal', () => {
  it.each([
    [1234.5, {}, '1,234.50'],
    [0.5, {}, '0.5000'],
    [0.005, {}, '0.005000'],
    [-3, {}, '-3.00'],
    [-0.88, {}, '-0.8800'],
    [0, {}, '0.00'],
    [-0.88, { reference: 293.33 }, '-0.88'],
    [0.00005, { reference: 0.00205 }, '0.000050'],
    ['12', {}, '12.00'],
    [null, {}, '—'],
    [undefined, {}, '—'],
    ['', {}, '—'],
    [Number.NaN, {}, '—'],
    [2, { withDollarPrefix: true }, '$2.00'],
    [null, { withDollarPrefix: true }, '—'],
  ])('%j gives %j', (value, options, text) => {
    expect(formatAdaptiveDecimal(value, options)).toBe(text);
  });
});

type Calls = Record<string, unknown[][]>;

function setup(
  options: { files?: Record<string, string>; answers?: Record<string, (...args: unknown[]) => Promise<ProxyAnswer>> } = {},
) {
  const files = createMemoryFileService(options.files ?? {});
  const calls: Calls = {};
  const fake =
    (name: string) =>
    (...args: unknown[]) => {
      (calls[name] ??= []).push(args);
      const answer = options.answers?.[name];
      return answer ? answer(...args) : Promise.resolve({ success: false, error: `no answer for ${name}` });
    };
  const sleeps: number[] = [];
  const deps: LoaderDeps = {
    fetchSymbols: fake('fetchSymbols'),
    fetchSymbolsOAuth: fake('fetchSymbolsOAuth'),
    fetchQuotes: fake('fetchQuotes'),
    fetchQuotesOAuth: fake('fetchQuotesOAuth'),
    fetchOHLC: fake('fetchOHLC'),
    fetchOHLCOAuth: fake('fetchOHLCOAuth'),
    catalog: new SymbolCatalogFile(files),
    quotes: new QuotesFile(files),
    ohlc: () => OhlcCacheStore.getState(),
    setQuoteAlpacaRequestMs: fake('setQuoteAlpacaRequestMs') as unknown as LoaderDeps['setQuoteAlpacaRequestMs'],
    sleep: async (ms) => void sleeps.push(ms),
  };
  return { loaders: createMarketLoaders(deps), calls, files, sleeps };
}

const now = new Date('2026-01-05T12:00:00Z');
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(now);
  OhlcCacheStore.getState().clearCache();
});
afterEach(() => vi.useRealTimers());

const symbolRecord = (fetchedAt: string) =>
  JSON.stringify({ success: true, symbols: [{ symbol: 'AAPL', name: 'Apple' }], fetched_at: fetchedAt });

describe('loadSymbols', () => {
  it('refuses without credentials before touching files or the engine', async () => {
    const { loaders, calls } = setup();
    await expect(loaders.loadSymbols('', '', 'equity')).rejects.toThrow(
      'Missing Alpaca credentials (API key/secret or OAuth token).',
    );
    expect(calls).toEqual({});
  });

  it('uses a record within 24 hours without a request, and asks the engine when forced', async () => {
    const answer = { success: true, symbols: [{ symbol: 'MSFT' }] };
    const { loaders, calls, files } = setup({
      files: { 'assets_equity.json': symbolRecord('2026-01-04T13:00:00Z') },
      answers: { fetchSymbols: async () => answer },
    });
    expect((await loaders.loadSymbols('k', 's')).symbols).toEqual([{ symbol: 'AAPL', name: 'Apple' }]);
    expect(calls.fetchSymbols).toBeUndefined();
    const forced = await loaders.loadSymbols('k', 's', 'equity', { force: true });
    expect(forced).toEqual({ ...answer, fetched_at: now.toISOString() });
    expect(calls.fetchSymbols).toEqual([['k', 's', 'equity']]);
    expect(JSON.parse(files.files.get('assets_equity.json')!).symbols).toEqual([{ symbol: 'MSFT' }]);
  });

  it('falls back to a 3-day-old file when the engine is down, even when forced', async () => {
    const { loaders, sleeps } = setup({
      files: { 'assets_crypto.json': symbolRecord('2026-01-02T12:00:00Z') },
      answers: { fetchSymbolsOAuth: async () => Promise.reject(new Error('Failed to fetch')) },
    });
    const result = await loaders.loadSymbols('', '', 'crypto', { force: true, oauthToken: ' tok ' });
    expect(result.symbols).toEqual([{ symbol: 'AAPL', name: 'Apple' }]);
    expect(sleeps).toEqual([1000, 2000, 4000]);
  });

  it('makes 4 attempts (7 s of waiting) for an unreachable engine, 1 for any other failure', async () => {
    const down = setup({ answers: { fetchSymbols: async () => ({ success: false, error: 'connection refused' }) } });
    await expect(down.loaders.loadSymbols('k', 's')).rejects.toThrow('connection refused');
    expect(down.calls.fetchSymbols).toHaveLength(4);
    expect(down.sleeps.reduce((a, b) => a + b, 0)).toBe(7000);

    const refused = setup({ answers: { fetchSymbols: async () => ({ success: false, error: 'Invalid Alpaca API key' }) } });
    await expect(refused.loaders.loadSymbols('k', 's')).rejects.toThrow('Invalid Alpaca API key');
    expect(refused.calls.fetchSymbols).toHaveLength(1);
    expect(refused.sleeps).toEqual([]);
  });

  it('passes the OAuth paper flag, true when not given', async () => {
    const { loaders, calls } = setup({ answers: { fetchSymbolsOAuth: async () => ({ success: true, symbols: [] }) } });
    await loaders.loadSymbols('', '', 'equity', { oauthToken: 't', oauthPaper: false });
    await loaders.loadSymbols('', '', 'equity', { oauthToken: 't', force: true });
    expect(calls.fetchSymbolsOAuth).toEqual([
      ['t', 'equity', false],
      ['t', 'equity', true],
    ]);
  });
});

describe('loadQuotes', () => {
  it('asks only for symbols without a fresh cached quote, and caches what the answer lacked as nulls', async () => {
    const cached = { AAPL: { price: 1, change: '0.5', change_percent: null, fetched_at: '2026-01-05T11:58:00Z' } };
    const { loaders, calls, files } = setup({
      files: { 'quotes.json': JSON.stringify(cached) },
      answers: {
        fetchQuotes: async () => ({
          success: true,
          quotes: { MSFT: { price: 2, change: 1, change_percent: 3 } },
          alpaca_request_ms: 7.6,
        }),
      },
    });
    const result = await loaders.loadQuotes('k', 's', ['aapl', '', 'MSFT', 'NVDA'], 'equity');
    expect(calls.fetchQuotes).toEqual([['k', 's', ['MSFT', 'NVDA'], 'equity']]);
    expect(calls.setQuoteAlpacaRequestMs).toEqual([[7.6]]);
    expect(result.quotes).toEqual({
      AAPL: { price: 1, change: 0.5, changePercent: null },
      MSFT: { price: 2, change: 1, changePercent: 3 },
      NVDA: { price: null, change: null, changePercent: null },
    });
    expect(JSON.parse(files.files.get('quotes.json')!).NVDA.fetched_at).toBe(now.toISOString());
    await loaders.loadQuotes('k', 's', ['NVDA']);
    expect(calls.fetchQuotes).toHaveLength(1);
  });

  it.each([
    ['an empty list resolves at once', [], '', '', undefined],
    ['missing credentials refuse', ['AAPL'], '', '', 'Missing Alpaca credentials for quotes.'],
  ])('%s', async (_, symbols, key, secret, failure) => {
    const { loaders, calls } = setup();
    const run = loaders.loadQuotes(key, secret, symbols);
    if (failure) await expect(run).rejects.toThrow(failure);
    else expect((await run).quotes).toEqual({});
    expect(calls).toEqual({});
  });

  it('rejects with the answer error and writes nothing', async () => {
    const { loaders, files } = setup({ answers: { fetchQuotesOAuth: async () => ({ success: false }) } });
    await expect(loaders.loadQuotes('', '', 'AAPL', 'equity', { oauthToken: 't' })).rejects.toThrow(
      'Failed to fetch quotes',
    );
    expect(files.files.has('quotes.json')).toBe(false);
  });
});

describe('loadOhlc and loadOlderOhlc', () => {
  const bars = [{ t: '2026-01-02T00:00:00Z', o: 1, h: 2, l: 0.5, c: 1.5, v: 9 }];

  it('loads bars into the cache and uses them for 60 seconds', async () => {
    const { loaders, calls } = setup({ answers: { fetchOHLC: async () => ({ success: true, bars, generated_at: 'G' }) } });
    expect(await loaders.loadOhlc('k', 's', ' aapl', 'D1')).toEqual({ bars, fetched_at: 'G' });
    expect(calls.fetchOHLC).toEqual([['k', 's', 'AAPL', '1D', 'equity']]);
    expect((await loaders.loadOhlc('k', 's', 'AAPL', '1D')).bars).toEqual(bars);
    expect(calls.fetchOHLC).toHaveLength(1);
    vi.setSystemTime(now.getTime() + 61_000);
    await loaders.loadOhlc('k', 's', 'AAPL', 'D1');
    expect(calls.fetchOHLC).toHaveLength(2);
  });

  it('asks the engine after a streamed bar created the entry', async () => {
    const { loaders, calls } = setup({ answers: { fetchOHLC: async () => ({ success: true, bars }) } });
    OhlcCacheStore.getState().upsertBar('AAPL', 'D1', bars[0]);
    await loaders.loadOhlc('k', 's', 'AAPL');
    expect(calls.fetchOHLC).toHaveLength(1);
  });

  it.each([
    ['1m', 5],
    ['1Week', 730],
    ['2h', 365],
    ['D1', 365],
  ])('loadOlderOhlc on %s asks for %i days before the oldest bar and counts every bar received', async (tf, days) => {
    const { loaders, calls } = setup({
      answers: { fetchOHLCOAuth: async () => ({ success: true, bars: [...bars, ...bars] }) },
    });
    const oldest = '2026-01-02T00:00:00Z';
    const result = await loaders.loadOlderOhlc('', '', 'AAPL', tf, oldest, 'equity', { oauthToken: 't' });
    expect(result.prepended).toBe(2);
    const range = calls.fetchOHLCOAuth![0]![4] as { start: string; end: string };
    expect(range.end).toBe('2026-01-02T00:00:00.000Z');
    const start = new Date(oldest);
    start.setDate(start.getDate() - days);
    expect(range.start).toBe(start.toISOString());
  });

  it.each([
    ['loadOhlc', (l: ReturnType<typeof setup>['loaders']) => l.loadOhlc('', '', 'AAPL')],
    ['loadOlderOhlc', (l: ReturnType<typeof setup>['loaders']) => l.loadOlderOhlc('', '', 'AAPL', 'D1', 'T')],
  ])('%s refuses without credentials', async (_, run) => {
    await expect(run(setup().loaders)).rejects.toThrow('Missing Alpaca credentials for OHLC.');
  });

  it('an empty symbol gives empty results without a request', async () => {
    const { loaders, calls } = setup();
    expect((await loaders.loadOhlc('', '', ' ')).bars).toEqual([]);
    expect(await loaders.loadOlderOhlc('k', 's', 'AAPL', 'D1', '')).toEqual({ bars: [], prepended: 0 });
    expect(calls).toEqual({});
  });
});
