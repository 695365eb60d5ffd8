import { describe, expect, it } from 'vitest';
import { ohlcCacheFootprint } from './ohlcCache';

describe('ohlcCacheFootprint', () => {
  it('measures each series as UTF-8 JSON, largest first and ties in key order', () => {
    const bar = { t: '2026-01-02', o: 1, h: 2, l: 0.5, c: 1.5, v: 100 };
    const one = JSON.stringify([bar]).length;
    const footprint = ohlcCacheFootprint({
      MSFT_D1: { bars: [bar], fetched_at: 'x' },
      AAPL_D1: { bars: [bar, bar] },
      'ÄÖ_D1': { bars: [{ ...bar, t: '2026-01-02ä' }] },
      EMPTY_D1: {},
      ZZZ_D1: { bars: [bar] },
    });
    expect(footprint.entries.map((entry) => entry.key)).toEqual(['AAPL_D1', 'ÄÖ_D1', 'MSFT_D1', 'ZZZ_D1', 'EMPTY_D1']);
    expect(footprint.entries[1]?.bytes).toBe(one + 2);
    expect(footprint.entries[4]).toEqual({ key: 'EMPTY_D1', barCount: 0, bytes: 2 });
    expect(footprint.totalBars).toBe(5);
    expect(footprint.keyCount).toBe(5);
    expect(footprint.totalBytes).toBe(footprint.entries.reduce((sum, entry) => sum + entry.bytes, 0));
  });

  it.each([[undefined], [null], ['cache'], [42]])('gives zeros for %j', (cache) => {
    expect(ohlcCacheFootprint(cache)).toEqual({ totalBytes: 0, totalBars: 0, keyCount: 0, entries: [] });
  });
});
