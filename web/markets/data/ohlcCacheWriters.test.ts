import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OhlcCacheStore, emptyBars, orderedUniqueBars, selectCachedBars, type OhlcBar } from './ohlcCache';

const bar = (t: string, c = 10, extra: Partial<OhlcBar> = {}): OhlcBar => ({
  t,
  o: c,
  h: c + 1,
  l: c - 1,
  c,
  v: 100,
  ...extra,
});
const store = () => OhlcCacheStore.getState();
const bars = (symbol = 'AAPL', tf = 'D1') => store().getOHLC(symbol, tf)?.bars ?? [];
const times = (symbol = 'AAPL', tf = 'D1') => bars(symbol, tf).map((b) => b.t);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-01-05T00:00:00Z'));
  store().clearCache();
});
afterEach(() => vi.useRealTimers());

describe('the candle cache writers', () => {
  it('setOHLC keeps an ordered list as given, and makes any other list ascending and unique by time', () => {
    const ordered = [bar('2026-01-01'), bar('2026-01-02')];
    store().setOHLC('aapl ', 'D1', ordered);
    expect(bars()).toBe(ordered);
    store().setOHLC('AAPL', '1D', [
      bar('2026-01-03T00:00:00Z', 3),
      bar('2026-01-01T00:00:00Z', 1),
      bar('not a time'),
      bar('2026-01-03T00:00:00+00:00', 4),
    ]);
    expect(bars().map((b) => [b.t, b.c])).toEqual([
      ['2026-01-01T00:00:00Z', 1],
      ['2026-01-03T00:00:00+00:00', 4],
    ]);
    expect(store().isFresh('AAPL', 'D1')).toBe(true);
    store().setOHLC('AAPL', 'D1', 'not a list');
    expect(bars()).toEqual([]);
  });

  it.each([
    [
      'replaces a bar of the same moment in place, also written another way',
      '2026-01-02T00:00:00+00:00',
      ['2026-01-01', '2026-01-02T00:00:00+00:00', '2026-01-03'],
    ],
    [
      'inserts a new time in the middle in order',
      '2026-01-02T12:00:00Z',
      ['2026-01-01', '2026-01-02', '2026-01-02T12:00:00Z', '2026-01-03'],
    ],
    ['appends a later time', '2026-01-04', ['2026-01-01', '2026-01-02', '2026-01-03', '2026-01-04']],
    ['puts an earlier time first', '2025-12-31', ['2025-12-31', '2026-01-01', '2026-01-02', '2026-01-03']],
  ])('upsertBar %s', (_, t, expected) => {
    store().setOHLC('AAPL', 'D1', [bar('2026-01-01'), bar('2026-01-02'), bar('2026-01-03')]);
    store().upsertBar('AAPL', 'D1', { t, o: '5', h: 6, l: 4, c: 5, v: 1 });
    expect(times()).toEqual(expected);
    expect(bars().find((b) => b.t === t)).toEqual({ t, o: 5, h: 6, l: 4, c: 5, v: 1 });
  });

  it('upsertBar ignores a missing bar, time or key, and a time that does not parse', () => {
    store().setOHLC('AAPL', 'D1', [bar('2026-01-01')]);
    const before = store().cache;
    store().upsertBar('AAPL', 'D1', undefined);
    store().upsertBar('AAPL', 'D1', { o: 1 });
    store().upsertBar('AAPL', 'D1', bar('yesterday'));
    store().upsertBar('', 'D1', bar('2026-01-02'));
    expect(store().cache).toBe(before);
  });

  it('a streamed bar never makes an entry fresh: a new entry has no fetch time, an old one keeps its own', () => {
    store().upsertBar('MSFT', 'D1', bar('2026-01-04'));
    expect(store().getOHLC('MSFT', 'D1')).toEqual({ bars: [bar('2026-01-04')] });
    expect(store().isFresh('MSFT', 'D1')).toBe(false);

    store().setOHLC('AAPL', 'D1', [bar('2026-01-01')]);
    const fetchedAt = store().getOHLC('AAPL', 'D1')?.fetched_at;
    vi.advanceTimersByTime(61_000);
    store().upsertBar('AAPL', 'D1', bar('2026-01-02'));
    store().updateLastBarFromTick('AAPL', 'D1', 12);
    expect(store().getOHLC('AAPL', 'D1')?.fetched_at).toBe(fetchedAt);
    expect(store().isFresh('AAPL', 'D1')).toBe(false);
  });

  it.each([
    ['a price above the high raises it', 20, { o: 10, h: 20, l: 9, c: 20, v: 100 }],
    ['a price below the low lowers it', 5, { o: 10, h: 11, l: 5, c: 5, v: 100 }],
    ['a numeric text counts', '101.5', { o: 10, h: 101.5, l: 9, c: 101.5, v: 100 }],
  ])('updateLastBarFromTick: %s', (_, price, expected) => {
    store().setOHLC('AAPL', 'D1', [bar('2026-01-01', 5), bar('2026-01-02', 10)]);
    store().updateLastBarFromTick('AAPL', 'D1', price);
    expect(bars()[1]).toEqual({ t: '2026-01-02', ...expected });
    expect(bars()[0]).toEqual(bar('2026-01-01', 5));
  });

  it('updateLastBarFromTick takes the price as high and low when they are 0 or missing, and changes nothing without a number or bars', () => {
    store().setOHLC('AAPL', 'D1', [
      { t: '2026-01-02', o: Number.NaN, h: 0, l: undefined as unknown as number, c: 1, v: Number.NaN },
    ]);
    store().updateLastBarFromTick('AAPL', 'D1', 7);
    expect(bars()[0]).toEqual({ t: '2026-01-02', o: 7, h: 7, l: 7, c: 7, v: 0 });
    const before = store().cache;
    store().updateLastBarFromTick('AAPL', 'D1', 'abc');
    store().updateLastBarFromTick('NONE', 'D1', 7);
    store().setOHLC('EMPTY', 'D1', []);
    const withEmpty = store().cache;
    store().updateLastBarFromTick('EMPTY', 'D1', 7);
    expect(store().cache).toBe(withEmpty);
    expect(before.AAPL_1D).toBe(withEmpty.AAPL_1D);
  });

  it('prependOHLC merges older bars, the fetched bar winning, and keeps the fetch time', () => {
    store().setOHLC('AAPL', 'D1', [bar('2026-01-03', 3), bar('2026-01-04', 4)]);
    const fetchedAt = store().getOHLC('AAPL', 'D1')?.fetched_at;
    vi.advanceTimersByTime(5000);
    store().prependOHLC('AAPL', 'D1', [bar('2026-01-02', 2), bar('2026-01-03T00:00:00Z', 30), { o: 1 }]);
    expect(bars().map((b) => [b.t, b.c])).toEqual([
      ['2026-01-02', 2],
      ['2026-01-03T00:00:00Z', 30],
      ['2026-01-04', 4],
    ]);
    expect(store().getOHLC('AAPL', 'D1')?.fetched_at).toBe(fetchedAt);
  });

  it('prependOHLC into a missing entry is setOHLC, and an empty list changes nothing', () => {
    store().prependOHLC('AAPL', 'D1', []);
    expect(store().getOHLC('AAPL', 'D1')).toBeUndefined();
    store().prependOHLC('AAPL', 'D1', [bar('2026-01-01')]);
    expect(store().getOHLC('AAPL', 'D1')).toEqual({ bars: [bar('2026-01-01')], fetched_at: '2026-01-05T00:00:00.000Z' });
  });

  it('isFresh follows the maximum age; invalidate and clear remove entries', () => {
    store().setOHLC('AAPL', 'D1', [bar('2026-01-01')]);
    vi.advanceTimersByTime(60_000);
    expect(store().isFresh('AAPL', '1D')).toBe(true);
    vi.advanceTimersByTime(1);
    expect(store().isFresh('AAPL', '1D')).toBe(false);
    expect(store().isFresh('AAPL', '1D', 120_000)).toBe(true);
    store().invalidateOHLC('AAPL', 'D1');
    expect(store().getOHLC('AAPL', 'D1')).toBeUndefined();
    store().setOHLC('MSFT', '1h', [bar('2026-01-01')]);
    expect(store().getCacheFootprint().keyCount).toBe(1);
    store().clearCache();
    expect(store().cache).toEqual({});
  });

  it('selectCachedBars gives one shared empty list while there is no entry', () => {
    const state = store();
    expect(selectCachedBars(state, 'AAPL', 'D1')).toBe(emptyBars);
    expect(selectCachedBars(state, '', 'D1')).toBe(emptyBars);
    store().setOHLC('AAPL', 'D1', [bar('2026-01-01')]);
    expect(selectCachedBars(store(), 'aapl', '1d')).toEqual([bar('2026-01-01')]);
  });

  it('orderedUniqueBars keeps the later of two bars of one moment', () => {
    expect(orderedUniqueBars([bar('2026-01-01', 1), bar('2026-01-01T00:00:00Z', 2)]).map((b) => b.c)).toEqual([2]);
  });
});
