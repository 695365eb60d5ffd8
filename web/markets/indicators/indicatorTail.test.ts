import { describe, expect, it } from 'vitest';
import { INDICATOR_CATALOG } from './indicatorCatalog';
import { computeIndicatorSync, computeIndicatorValues, type IndicatorInputBar } from './indicatorCompute';

// A walk with noise, gaps in volume, a flat stretch and an undefined open, so every formula meets its edge
// cases before the tail.
function walk(count: number, seed: number): IndicatorInputBar[] {
  let state = seed;
  const next = () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
  let c = 100;
  return Array.from({ length: count }, (_, i) => {
    const flat = i % 400 >= 380;
    c = flat ? c : Math.max(1, c + (next() - 0.5) * 2);
    const spread = flat ? 0 : next() * 2;
    return {
      time: 1_600_000_000 + i * 60,
      o: i === 77 ? Number.NaN : c + (next() - 0.5),
      h: c + spread,
      l: c - spread,
      c,
      v: i % 9 === 0 ? 0 : Math.round(next() * 1000),
    };
  });
}

// Parameter sets that reach far (long periods, several smoothing stages, periods that do not divide each other).
const paramCases: Record<string, Record<string, unknown>[]> = {
  sma: [{}, { period: 1 }, { period: 7, source: 'open' }, { period: 500 }],
  ema: [{}, { period: 3 }],
  wma: [{}, { period: 13, source: 'hl2' }, { period: 500 }],
  bollinger: [{}, { period: 33, mult: 1.5 }],
  rsi: [{}, { period: 2 }],
  macd: [{}, { fast: 5, slow: 35, signal: 4 }],
  stochastic: [{}, { kPeriod: 9, kSmooth: 4, dPeriod: 6 }, { kPeriod: 100, kSmooth: 50, dPeriod: 49 }],
  atr: [{}],
  obv: [{}],
  vwap: [{}],
  donchian: [{}, { period: 3 }],
  adx: [{}, { period: 30 }],
  cci: [{}, { period: 300 }],
  roc: [{}, { period: 300 }],
  'williams-r': [{}],
};

const cases = INDICATOR_CATALOG.flatMap((definition) =>
  (paramCases[definition.id] ?? [{}]).flatMap((params) =>
    // The last bar changed, one bar appended, a few bars replaced; the list length chosen so the tail falls
    // at and between the window starts.
    [1, 2, 5].map((changed) => [definition.id, params, changed] as const),
  ),
);

describe('a streamed tail', () => {
  it('covers every catalogue entry', () => {
    expect(new Set(cases.map(([id]) => id))).toEqual(new Set(INDICATOR_CATALOG.map((definition) => definition.id)));
  });

  it.each(cases)('%s %j: the last %i bars recomputed equal a full recompute, value for value', (id, params, changed) => {
    for (const length of [3001, 3217]) {
      const bars = walk(length, length + changed);
      const from = length - changed;
      const full = computeIndicatorValues(id, bars, params)!;
      const tail = computeIndicatorValues(id, bars, params, from)!;
      expect(Object.keys(tail)).toEqual(Object.keys(full));
      for (const key of Object.keys(full)) expect(Array.from(tail[key]!)).toEqual(Array.from(full[key]!.slice(from)));
      const points = computeIndicatorSync(id, bars, params, from);
      const wholePoints = computeIndicatorSync(id, bars, params);
      for (const key of Object.keys(wholePoints)) {
        expect(points[key]).toEqual(wholePoints[key]!.filter((point) => point.time >= bars[from]!.time));
      }
    }
  });
});
