import { describe, expect, it, vi } from 'vitest';
import type { ProxyAnswer } from '../../frame';
import {
  EXTENDED_OHLC_FAILED,
  MISSING_CREDENTIALS,
  countMonthlyReturns,
  loadExtendedOhlc,
  mergeBarsByTime,
  type ExtendedOhlcDeps,
} from './extendedOhlc';

const NOW = new Date('2024-06-15T12:00:00Z');

/** Weekly bars from `since` to now: what the engine would answer for any window inside that span. */
function history(since: string, answers: (ProxyAnswer | null)[] = []) {
  const calls: { who: string; start: string; end: string; timeframe: string; type: string }[] = [];
  const answer = (who: string, timeframe: string, type: string, range: { start?: string; end?: string }) => {
    calls.push({ who, start: range.start!, end: range.end!, timeframe, type });
    const scripted = answers[calls.length - 1];
    if (scripted) return scripted;
    const bars = [];
    for (let t = Date.parse(range.start!); t <= Date.parse(range.end!); t += 7 * 86_400_000) {
      if (t >= Date.parse(since)) bars.push({ t: new Date(t).toISOString(), o: 1, h: 1, l: 1, c: 10, v: 1 });
    }
    return { success: true, bars };
  };
  const deps: ExtendedOhlcDeps = {
    fetchOHLC: vi.fn(async (_k, _s, _sym, timeframe = '1D', type = 'equity', range = {}) =>
      answer('keys', timeframe, type, range as { start?: string; end?: string }),
    ) as unknown as ExtendedOhlcDeps['fetchOHLC'],
    fetchOHLCOAuth: vi.fn(async (_token, _sym, timeframe = '1D', type = 'equity', range = {}) =>
      answer('oauth', timeframe, type, range as { start?: string; end?: string }),
    ) as unknown as ExtendedOhlcDeps['fetchOHLCOAuth'],
    now: () => NOW,
  };
  return { deps, calls };
}

const keys = { apiKey: 'PK', secretKey: 'S' };
const monthEnds = (from: number, count: number) =>
  Array.from({ length: count }, (_, i) => ({
    t: new Date(Date.UTC(2019, from + i, 20)).toISOString(),
    o: 1,
    h: 1,
    l: 1,
    c: 5,
    v: 1,
  }));

describe('countMonthlyReturns and mergeBarsByTime', () => {
  it('counts distinct valid months less one, never below 0', () => {
    expect(countMonthlyReturns(monthEnds(0, 13))).toBe(12);
    expect(countMonthlyReturns([{ t: 'x', c: 1 }])).toBe(0);
    expect(countMonthlyReturns([])).toBe(0);
  });

  it('keeps the later bar of a time, drops bars without one, sorts by time', () => {
    const merged = mergeBarsByTime([
      { t: '2024-01-02', c: 1 },
      { t: '2024-01-01', c: 2 },
      { c: 3 },
      { t: '2024-01-02', c: 4 },
    ]);
    expect(merged).toEqual([
      { t: '2024-01-01', c: 2 },
      { t: '2024-01-02', c: 4 },
    ]);
  });
});

describe('loadExtendedOhlc', () => {
  it('asks for yearly daily windows backwards and stops once 60 monthly returns are covered', async () => {
    const { deps, calls } = history('2010-01-01');
    const bars = await loadExtendedOhlc(' abc ', { ...keys, assetType: 'equity' }, {}, deps);
    // Five yearly windows reach back to June 2019: 61 months, 60 returns.
    expect(calls.length).toBe(5);
    expect(calls[0]).toEqual({
      who: 'keys',
      start: '2023-06-16T12:00:00.000Z',
      end: NOW.toISOString(),
      timeframe: '1D',
      type: 'equity',
    });
    expect(calls[1]!.end).toBe(calls[0]!.start);
    expect(countMonthlyReturns(bars)).toBeGreaterThanOrEqual(60);
    expect(bars.map((b) => b.t)).toEqual([...bars.map((b) => b.t)].sort());
  });

  it('stops at the floor with what it has when 24 or more returns are covered', async () => {
    // A history from March 2020: the sixth window would start before the floor (April 2019), and the
    // bars already cover more than 24 returns, so it is not asked for.
    const { deps, calls } = history('2020-03-01');
    const bars = await loadExtendedOhlc('ABC', keys, {}, deps);
    expect(calls.length).toBe(5);
    expect(countMonthlyReturns(bars)).toBeLessThan(60);
  });

  it('ends after two empty windows in a row, but goes on after a single one', async () => {
    const short = history('2022-01-01');
    await loadExtendedOhlc('ABC', keys, {}, short.deps);
    expect(short.calls.length).toBe(5); // three windows with bars, then two empty ones
    const gap = history('2010-01-01', [null, { success: true, bars: [] }, null]);
    const bars = await loadExtendedOhlc('ABC', keys, { minMonths: 36 }, gap.deps);
    expect(gap.calls.length).toBeGreaterThan(2);
    expect(countMonthlyReturns(bars)).toBeGreaterThanOrEqual(24);
  });

  it('asks nothing when the seed bars already cover the months, and keeps them over new bars of a time', async () => {
    const { deps, calls } = history('2010-01-01');
    const seed = [...monthEnds(0, 61).reverse(), monthEnds(0, 1)[0]!];
    const bars = await loadExtendedOhlc('ABC', keys, { seedBars: seed }, deps);
    expect(calls).toHaveLength(0);
    expect(bars).toHaveLength(61);
    expect(bars[0]!.t < bars[60]!.t).toBe(true);

    const few = history('2010-01-01');
    const own = { t: new Date(Date.UTC(2024, 5, 10)).toISOString(), o: 9, h: 9, l: 9, c: 99, v: 9 };
    few.deps.fetchOHLC = vi.fn(async () => ({ success: true, bars: [{ ...own, c: 1 }, ...monthEnds(0, 70)] })) as never;
    const merged = await loadExtendedOhlc('ABC', keys, { seedBars: [own] }, few.deps);
    expect(merged.find((b) => b.t === own.t)!.c).toBe(99);
  });

  it('uses a token first, needs credentials even with enough seed bars, and asks nothing for no symbol', async () => {
    const { deps, calls } = history('2010-01-01');
    await loadExtendedOhlc('ABC', { oauthToken: ' tok ', assetType: 'crypto' }, { minMonths: 12 }, deps);
    expect(calls[0]).toMatchObject({ who: 'oauth', type: 'crypto' });
    await expect(
      loadExtendedOhlc('ABC', { apiKey: 'PK', secretKey: '', oauthToken: '  ' }, { seedBars: monthEnds(0, 70) }, deps),
    ).rejects.toThrow(MISSING_CREDENTIALS);
    expect(await loadExtendedOhlc('  ', {}, {}, deps)).toEqual([]);
  });

  it.each([
    [{ success: false, error: 'Rate limited' }, 'Rate limited'],
    [{ success: false, error: '' }, EXTENDED_OHLC_FAILED],
    [{ success: false }, EXTENDED_OHLC_FAILED],
  ])('fails with the answer error %j and returns no bars', async (answer, text) => {
    const { deps } = history('2010-01-01', [null, answer as ProxyAnswer]);
    await expect(loadExtendedOhlc('ABC', keys, {}, deps)).rejects.toThrow(text);
  });

  it('lets a transport failure through unchanged', async () => {
    const { deps } = history('2010-01-01');
    deps.fetchOHLC = vi.fn(async () => {
      throw new Error('engine down');
    }) as never;
    await expect(loadExtendedOhlc('ABC', keys, {}, deps)).rejects.toThrow('engine down');
  });
});
