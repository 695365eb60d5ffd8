import { describe, expect, it } from 'vitest';
import { OhlcCacheStore, ohlcCacheFootprint } from './ohlcCache';

describe('ohlcCacheFootprint', () => {
  const utf8Bytes = (value: unknown) => new TextEncoder().encode(JSON.stringify(value)).length;

  it('sizes each series by the UTF-8 bytes of its bars, largest first, ties in key order', () => {
    const bar = { t: '2024-01-01', o: 1, h: 2, l: 0.5, c: 1.5, v: 100 };
    const cache = {
      AAPL_D1: { bars: [bar], fetched_at: 'x' },
      É_D1: { bars: [{ ...bar, t: 'é' }] },
      MSFT_D1: { bars: [bar, bar] },
      EMPTY_D1: { fetched_at: 'x' },
      SAME_D1: { bars: [bar] },
    };
    const result = ohlcCacheFootprint(cache);
    const one = JSON.stringify([bar]).length;
    expect(result.entries).toEqual([
      { key: 'MSFT_D1', barCount: 2, bytes: JSON.stringify([bar, bar]).length },
      { key: 'AAPL_D1', barCount: 1, bytes: one },
      { key: 'SAME_D1', barCount: 1, bytes: one },
      { key: 'É_D1', barCount: 1, bytes: utf8Bytes([{ ...bar, t: 'é' }]) },
      { key: 'EMPTY_D1', barCount: 0, bytes: 2 },
    ]);
    expect(result.keyCount).toBe(5);
    expect(result.totalBars).toBe(5);
    expect(result.totalBytes).toBe(result.entries.reduce((sum, e) => sum + e.bytes, 0));
  });

  it.each([[undefined], [null], [[1, 2]], ['text']])('gives zeros for %s', (input) => {
    expect(ohlcCacheFootprint(input)).toEqual({ totalBytes: 0, totalBars: 0, keyCount: 0, entries: [] });
  });

  it('counts each series as the UTF-8 bytes of its compact JSON, whatever the bars hold', () => {
    const series: unknown[][] = [
      [{ t: '2024-01-01T00:00:00Z', o: 1.25, h: -0, l: 1e21, c: Number.NaN, v: Infinity }],
      [{ t: 'quote " and \\ back\nslash', o: null, extra: undefined, flag: true, off: false }],
      [
        { t: 'ünï', o: 1, 'ké"y': 2 },
        { nested: { a: [1, undefined] }, when: new Date(0) },
      ],
      [null, undefined, 3, 'x', [1, 2], Object.create(null)],
      [Object.assign(Object.create(null), { t: 'n', v: 5 })],
      [{}, []],
      [{ t: 'x', toJSON: () => ({ written: 'otherwise' }) }],
    ];
    for (const bars of series) {
      const expected = new TextEncoder().encode(JSON.stringify(bars)).length;
      expect(ohlcCacheFootprint({ K: { bars } }).totalBytes, JSON.stringify(bars)).toBe(expected);
    }
  });

  it('follows the writers: after each change the count equals the JSON of the series as it is now', () => {
    const store = OhlcCacheStore.getState();
    const bars = [0, 1, 2].map((i) => ({ t: `2024-01-0${i + 1}T00:00:00Z`, o: 1, h: 2, l: 0.5, c: 1.5, v: 100 }));
    store.setOHLC('FOOT', '1D', bars);
    const measured = () => ohlcCacheFootprint(OhlcCacheStore.getState().cache).totalBytes;
    const actual = () => utf8Bytes(Object.values(OhlcCacheStore.getState().cache)[0]!.bars);
    expect(measured()).toBe(actual());
    store.upsertBar('FOOT', '1D', { ...bars[1]!, c: 1234.5678, v: 123456789 });
    expect(measured()).toBe(actual());
    store.updateLastBarFromTick('FOOT', '1D', 98765.4321);
    expect(measured()).toBe(actual());
    store.upsertBar('FOOT', '1D', { ...bars[2]!, t: '2024-01-04T00:00:00Z', h: 3.25 });
    expect(measured()).toBe(actual());
  });

  it('stays exact through a long run of live bars, replacements, insertions and ticks, counted after each', () => {
    const store = OhlcCacheStore.getState();
    const day = (i: number) => new Date(Date.UTC(2024, 0, 1) + i * 86_400_000).toISOString();
    store.setOHLC(
      'RUN',
      '1D',
      Array.from({ length: 50 }, (_, i) => ({ t: day(2 * i), o: 1, h: 2, l: 0.5, c: 100 + Math.sin(i) * 10, v: i })),
    );
    const measured = () => ohlcCacheFootprint(OhlcCacheStore.getState().cache).entries.find((e) => e.key.includes('RUN'))!;
    const actual = () => utf8Bytes(store.getOHLC('RUN', '1D')!.bars);
    let seed = 7;
    const random = () => ((seed = (seed * 16807) % 2147483647) - 1) / 2147483646;
    const price = () => (random() < 0.5 ? Math.round(random() * 1e6) / 100 : 100 + (random() - 0.5) * 20);
    for (let step = 0; step < 300; step++) {
      const choice = random();
      if (choice < 0.4) store.updateLastBarFromTick('RUN', '1D', price());
      else {
        // Even days exist already, odd days are new; the newest days append.
        const i = Math.floor(random() * (choice < 0.7 ? 100 : 400));
        store.upsertBar('RUN', '1D', {
          t: day(i),
          o: price(),
          h: price(),
          l: price(),
          c: price(),
          v: Math.floor(random() * 1e6),
        });
      }
      const { bytes, barCount } = measured();
      expect([step, barCount, bytes]).toEqual([step, store.getOHLC('RUN', '1D')!.bars!.length, actual()]);
    }
    store.invalidateOHLC('RUN', '1D');
  });

  it('counts characters outside the basic plane as four bytes', () => {
    expect(ohlcCacheFootprint({ k: { bars: ['😀'] } }).totalBytes).toBe(new TextEncoder().encode('["😀"]').length);
  });
});
