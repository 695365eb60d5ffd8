import { describe, expect, it, vi } from 'vitest';
import type { TradingAccount } from '../../frame';
import {
  MACRO_SERIES,
  computeAccountOverview,
  createDashboardCache,
  fallbackAccountOverview,
  formatMacroValue,
  latestObservation,
  parseMacroData,
  withBackendRetry,
} from './dashboardData';

describe('withBackendRetry', () => {
  const unreachable = () => new Error('connect ECONNREFUSED 127.0.0.1');

  function run(results: (() => unknown)[], startup = false) {
    const waits: number[] = [];
    const clearPort = vi.fn();
    let i = 0;
    const operation = vi.fn(async () => {
      const next = results[Math.min(i++, results.length - 1)]!;
      return next();
    });
    const promise = withBackendRetry(operation, { startup, clearPort, sleep: async (ms) => void waits.push(ms) });
    return { promise, waits, clearPort, operation };
  }

  it.each([
    ['a normal call gives up after 3 attempts and 1,500 ms', false, 3, [500, 1000]],
    [
      'a start-up call after 12 attempts and 27,500 ms',
      true,
      12,
      [500, 1000, 2000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000],
    ],
  ])('%s', async (_, startup, attempts, waits) => {
    const r = run([() => Promise.reject(unreachable())], startup);
    await expect(r.promise).rejects.toThrow('ECONNREFUSED');
    expect(r.operation).toHaveBeenCalledTimes(attempts);
    expect(r.waits).toEqual(waits);
    expect(r.waits.reduce((a, b) => a + b, 0)).toBe(startup ? 27_500 : 1_500);
    expect(r.clearPort).toHaveBeenCalledTimes(attempts - 1);
  });

  it.each([
    ['an answer with success false that looks unreachable', { success: false, error: 'Failed to fetch' }, 3],
    ['an unreachable error given as a result', new Error('network error'), 3],
    ['an ordinary unsuccessful answer', { success: false, error: 'Invalid key' }, 1],
    ['a success', { success: true }, 1],
  ])('retries %s as needed', async (_, result, calls) => {
    const r = run([() => result]);
    if (calls === 3) await expect(r.promise).rejects.toThrow(/Failed to fetch|network error/);
    else expect(await r.promise).toBe(result);
    expect(r.operation).toHaveBeenCalledTimes(calls);
  });

  it('passes an ordinary rejection on at once, and returns the first good answer after failures', async () => {
    const ordinary = run([() => Promise.reject(new Error('Invalid key'))]);
    await expect(ordinary.promise).rejects.toThrow('Invalid key');
    expect(ordinary.operation).toHaveBeenCalledTimes(1);
    const recovered = run([() => Promise.reject(unreachable()), () => ({ success: true, rows: [] })]);
    expect(await recovered.promise).toEqual({ success: true, rows: [] });
    expect(recovered.waits).toEqual([500]);
  });
});

describe('createDashboardCache', () => {
  it('waits for the configuration, saves the answer with its time and reads it back', async () => {
    const values = new Map<string, unknown>();
    const config = {
      init: vi.fn(async () => undefined),
      get: (k: string, d?: unknown) => (values.has(k) ? values.get(k) : d),
      set: async (k: string, v: unknown) => void values.set(k, v),
    };
    const cache = createDashboardCache('top_news', 600_000, config);
    expect(await cache.get()).toBeNull();
    const saved = await cache.save({ success: true, news: [] });
    expect(saved.fetched_at).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    expect(await cache.get()).toEqual(saved);
    expect(cache.isStale(saved)).toBe(false);
    expect(cache.isStale({ ...saved, fetched_at: '2000-01-01T00:00:00.000Z' })).toBe(true);
    expect(config.init).toHaveBeenCalledTimes(3);
  });
});

describe('macro data', () => {
  it.each([
    [
      { '2024-03-01': '', '2024-02-01': null, '2024-01-01': '4.1' },
      { date: '2024-01-01', value: 4.1 },
    ],
    [
      { '2024-01-01': 1, '2024-02-01': 2 },
      { date: '2024-02-01', value: 2 },
    ],
    [{ '2024-01-01': 'n/a' }, undefined],
    [{}, undefined],
  ])('latestObservation(%j) is %j', (observations, expected) => {
    expect(latestObservation(observations)).toEqual(expected);
  });

  it.each([
    [null, 'Percent', '—'],
    [4.2, 'Percent', '4.20%'],
    [21702.34, 'Billions of Dollars', '21,702.3 B'],
    [310.456, 'Index 1982-1984=100', '310.46'],
  ])('formatMacroValue(%j, %j) is %j', (value, units, text) => {
    expect(formatMacroValue(value, units)).toBe(text);
  });

  it('gives the seven rows in order, also for a series the answer lacks', () => {
    const parsed = parseMacroData({
      updatedAt: '2026-01-01T00:00:00Z',
      series: {
        DGS10: { units: 'Percent', observations: { '2026-01-02': '', '2026-01-01': 4.2 } },
        GDP: { units: '  ', observations: { '2025-10-01': 29000 } },
        M2SL: { units: 'Billions of Dollars', observations: 'bad' },
      },
    });
    expect(parsed.updatedAt).toBe('2026-01-01T00:00:00Z');
    expect(parsed.rows.map((r) => r.id)).toEqual(MACRO_SERIES.map((s) => s.id));
    expect(parsed.rows[0]).toEqual({
      id: 'DGS10',
      label: '10-Year Treasury yield',
      units: 'Percent',
      date: '2026-01-01',
      value: 4.2,
      displayValue: '4.20%',
    });
    expect(parsed.rows[1]).toMatchObject({ id: 'DFF', value: null, date: null, displayValue: '—', units: 'Percent' });
    expect(parsed.rows[6]).toMatchObject({ id: 'GDP', units: 'Billions of Dollars', displayValue: '29,000.0 B' });
    expect(parseMacroData('x')).toEqual({ updatedAt: null, rows: [] });
    expect(parseMacroData({ updatedAt: 5 }).updatedAt).toBeNull();
  });
});

describe('account overview', () => {
  const account = { id: 'a', name: 'Main', apiKey: 'PKX', secret: 's', alpaca_auth: 'api_key' } as unknown as TradingAccount;

  it('fills the figures from the broker account and the positions', () => {
    const overview = computeAccountOverview(
      account,
      { portfolio_value: '1000.5', equity: '1100', last_equity: '1000', cash: null, buying_power: '', currency: 'EUR' },
      [{ side: 'LONG', unrealized_pl: '10.5' }, { side: 'short', unrealized_pl: -2 }, { side: 'flat' }],
      [{}, {}],
    );
    expect(overview).toEqual({
      accountName: 'Main',
      accountMode: 'PAPER',
      currency: 'EUR',
      balance: 1000.5,
      cash: 0,
      buyingPower: 0,
      openTradesCount: 3,
      openOrdersCount: 2,
      longCount: 1,
      shortCount: 1,
      netUnrealizedPl: 8.5,
      dayPl: 100,
      dayPlPct: 10,
    });
  });

  it.each([
    ['last equity 0: a day P/L without a percent', { equity: '5', last_equity: 0 }, { dayPl: 5, dayPlPct: null }],
    ['no figures: no balance and no day P/L', {}, { balance: null, dayPl: null, dayPlPct: null, currency: 'USD' }],
    ['a text that is no number has no value', { equity: 'abc', cash: '7' }, { balance: 7, dayPl: null }],
    ['the token lookup decides the mode', {}, { accountMode: 'LIVE' }, false],
  ])('%s', (_, broker, expected, paper?: boolean) => {
    expect(computeAccountOverview(account, broker, 'x', null, paper)).toMatchObject({
      openTradesCount: 0,
      openOrdersCount: 0,
      ...expected,
    });
  });

  it('falls back to the stored account alone', () => {
    const stored = { ...account, name: '', apiKey: 'AKLIVE', equity: '12', buying_power: 3 } as unknown as TradingAccount;
    expect(fallbackAccountOverview(stored)).toEqual({
      accountName: 'Connected Alpaca',
      accountMode: 'LIVE',
      currency: 'USD',
      balance: 12,
      cash: null,
      buyingPower: 3,
      openTradesCount: 0,
      openOrdersCount: 0,
      longCount: 0,
      shortCount: 0,
      netUnrealizedPl: 0,
      dayPl: null,
      dayPlPct: null,
    });
  });
});
