import { describe, expect, it } from 'vitest';
import { resultPartSharing, sameJson } from './sharedParts';

describe('parts shared between the results of a search', () => {
  it.each<[string, unknown, unknown, boolean]>([
    ['equal nested values', { a: [1, { b: 'x' }], c: null }, { a: [1, { b: 'x' }], c: null }, true],
    ['another number deep inside', { a: [1, { b: 2 }] }, { a: [1, { b: 3 }] }, false],
    ['a list against an object', { 0: 1 }, [1], false],
    ['a missing key', { a: 1, b: undefined }, { a: 1, c: undefined }, false],
    ['keys in another order (no sharing, never a wrong one)', { a: 1, b: 2 }, { b: 2, a: 1 }, false],
    ['lists of other lengths', [1, 2], [1, 2, 3], false],
  ])('%s', (_, a, b, same) => {
    expect(sameJson(a, b)).toBe(same);
  });

  const bars = (close: number) => Array.from({ length: 20 }, (_, i) => ({ t: i, close: close + i }));
  const result = (window: number, close = 100) => ({
    ohlcv: { bars: bars(close) },
    chart_indicator_series: [
      { id: `sma_${window}`, points: bars(window) },
      { id: 'sma_20', points: bars(20) },
    ],
    trades: [{ qty: window }],
    account: { metrics: { sharpe_ratio: window / 10 } },
  });

  it('keeps one copy of each repeated part, and the values unchanged', () => {
    const share = resultPartSharing();
    const first = share(result(5)) as ReturnType<typeof result>;
    const second = share(result(7)) as ReturnType<typeof result>;
    const third = share(result(5)) as ReturnType<typeof result>;
    expect([first, second, third]).toEqual([result(5), result(7), result(5)]);
    expect(second.ohlcv).toBe(first.ohlcv);
    expect(second.chart_indicator_series[1]).toBe(first.chart_indicator_series[1]);
    expect(second.chart_indicator_series[0]).not.toBe(first.chart_indicator_series[0]);
    expect(third.chart_indicator_series).toBe(first.chart_indicator_series);
    expect(third.trades).toBe(first.trades);
    expect(third.account).toBe(first.account);
    expect(second.trades).not.toBe(first.trades);
  });

  it('other bars are never shared', () => {
    const share = resultPartSharing();
    const first = share(result(5, 100)) as ReturnType<typeof result>;
    const other = share(result(5, 101)) as ReturnType<typeof result>;
    expect(other.ohlcv).not.toBe(first.ohlcv);
    expect(other.ohlcv.bars[0]!.close).toBe(101);
  });

  it('forgets the oldest distinct part past its limit', () => {
    const share = resultPartSharing(2);
    const first = share(result(1)) as ReturnType<typeof result>;
    share(result(2));
    share(result(3));
    const again = share(result(1)) as ReturnType<typeof result>;
    expect(again.trades).toEqual(first.trades);
    expect(again.trades).not.toBe(first.trades);
  });
});
