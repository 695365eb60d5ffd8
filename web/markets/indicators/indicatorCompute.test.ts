import { describe, expect, it } from 'vitest';
import { INDICATOR_CATALOG } from './indicatorCatalog';
import {
  HISTOGRAM_DOWN_COLOR,
  HISTOGRAM_UP_COLOR,
  clampFloatParam,
  clampIntParam,
  computeIndicatorSync,
  computeIndicatorValues,
  priceFromSource,
  rollingMax,
  rollingMin,
  smaOfFullWindow,
  smaSeries,
  wilderSmoothFromFirstFullWindow,
  wmaSeries,
  type IndicatorInputBar,
  type IndicatorResult,
} from './indicatorCompute';

function barsFromCloses(closes: number[], volumes: number[] = closes.map(() => 100)): IndicatorInputBar[] {
  return closes.map((c, i) => ({ time: 1000 + 60 * i, o: c - 0.5, h: c + 1, l: c - 1, c, v: volumes[i]! }));
}

// Six bars whose high and low sit one above and below the close, so hlc3 and the typical price are the close.
const fixture = barsFromCloses([10, 11, 12, 11, 13, 14], [100, 200, 0, 100, 50, 0]);

/** Values by bar index, for comparing with hand-worked numbers. */
function byIndex(result: IndicatorResult, key: string): Record<number, number> {
  const out: Record<number, number> = {};
  for (const point of result[key]!) out[(point.time - 1000) / 60] = point.value;
  return out;
}

function expectValues(actual: Record<number, number>, expected: Record<number, number>) {
  expect(Object.keys(actual).map(Number)).toEqual(Object.keys(expected).map(Number));
  for (const [index, value] of Object.entries(expected)) expect(actual[Number(index)]).toBeCloseTo(value, 9);
}

describe('hand-worked fixtures', () => {
  const adxDx = [100, 100, 100 / 7, 1500 / 23, 3100 / 39];
  const adx2 = (adxDx[0]! + adxDx[1]!) / 2;
  const adx3 = (adx2 + adxDx[2]!) / 2;
  const adx4 = (adx3 + adxDx[3]!) / 2;
  const adx5 = (adx4 + adxDx[4]!) / 2;
  const cases: [string, Record<string, unknown>, Record<string, Record<number, number>>][] = [
    ['sma', { period: 3 }, { sma: { 2: 11, 3: 34 / 3, 4: 12, 5: 38 / 3 } }],
    ['ema', { period: 3 }, { ema: { 2: 11, 3: 11, 4: 12, 5: 13 } }],
    ['wma', { period: 3 }, { wma: { 2: 68 / 6, 3: 68 / 6, 4: 73 / 6, 5: 79 / 6 } }],
    [
      'bollinger',
      { period: 3, mult: 2 },
      {
        middle: { 2: 11, 3: 34 / 3, 4: 12, 5: 38 / 3 },
        upper: {
          2: 11 + 2 * Math.sqrt(2 / 3),
          3: 34 / 3 + 2 * Math.sqrt(2 / 9),
          4: 12 + 2 * Math.sqrt(2 / 3),
          5: 38 / 3 + 2 * Math.sqrt(14 / 9),
        },
      },
    ],
    ['rsi', { period: 2 }, { rsi: { 1: 100, 2: 100, 3: 100 - 100 / 1.75, 4: 100 - 100 / 5.75, 5: 100 - 100 / 9.75 } }],
    [
      'macd',
      { fast: 2, slow: 3, signal: 2 },
      {
        macd: { 2: 0.5, 3: 1 / 6, 4: 7 / 18, 5: 25 / 54 },
        signal: { 3: 1 / 3, 4: 10 / 27, 5: 35 / 81 },
        histogram: { 3: -1 / 6, 4: 1 / 54, 5: 5 / 162 },
      },
    ],
    [
      'stochastic',
      { kPeriod: 3, kSmooth: 1, dPeriod: 2 },
      { k: { 2: 75, 3: 100 / 3, 4: 75, 5: 80 }, d: { 3: 325 / 6, 4: 325 / 6, 5: 77.5 } },
    ],
    ['stochastic', { kPeriod: 3, kSmooth: 2, dPeriod: 1 }, { k: { 3: 325 / 6, 4: 325 / 6, 5: 77.5 } }],
    ['atr', { period: 2 }, { atr: { 1: 2, 2: 2, 3: 2, 4: 2.5, 5: 2.25 } }],
    ['obv', {}, { obv: { 0: 0, 1: 200, 2: 200, 3: 100, 4: 150, 5: 150 } }],
    ['vwap', {}, { vwap: { 0: 10, 1: 32 / 3, 2: 32 / 3, 3: 10.75, 4: 11, 5: 11 } }],
    [
      'donchian',
      { period: 3 },
      {
        upper: { 2: 13, 3: 13, 4: 14, 5: 15 },
        middle: { 2: 11, 3: 11.5, 4: 12, 5: 12.5 },
        lower: { 2: 9, 3: 10, 4: 10, 5: 10 },
      },
    ],
    [
      'adx',
      { period: 2 },
      {
        plusDi: { 1: 25, 2: 37.5, 3: 18.75, 4: 47.5, 5: (100 * 1.09375) / 2.25 },
        minusDi: { 1: 0, 2: 0, 3: 25, 4: 10, 5: (100 * 0.125) / 2.25 },
        adx: { 2: adx2, 3: adx3, 4: adx4, 5: adx5 },
      },
    ],
    ['cci', { period: 2 }, { cci: { 1: 200 / 3, 2: 200 / 3, 3: -200 / 3, 4: 200 / 3, 5: 200 / 3 } }],
    ['roc', { period: 2 }, { roc: { 2: 20, 3: 0, 4: 100 / 12, 5: 300 / 11 } }],
    ['williams-r', { period: 3 }, { williamsR: { 2: -25, 3: -200 / 3, 4: -25, 5: -20 } }],
  ];
  it.each(cases)('%s %j', (id, params, expected) => {
    const result = computeIndicatorSync(id, fixture, params);
    for (const [key, values] of Object.entries(expected)) expectValues(byIndex(result, key), values);
  });

  it('covers every catalogue entry, each giving exactly its output keys', () => {
    expect(new Set(cases.map(([id]) => id))).toEqual(new Set(INDICATOR_CATALOG.map((entry) => entry.id)));
    for (const entry of INDICATOR_CATALOG) {
      const keys = Object.keys(computeIndicatorSync(entry.id, fixture, {}));
      expect(keys.sort()).toEqual(entry.outputs.map((output) => output.key).sort());
    }
  });

  it('colours the MACD histogram by sign', () => {
    const histogram = computeIndicatorSync('macd', fixture, { fast: 2, slow: 3, signal: 2 }).histogram!;
    expect(histogram.map((point) => point.color)).toEqual([HISTOGRAM_DOWN_COLOR, HISTOGRAM_UP_COLOR, HISTOGRAM_UP_COLOR]);
  });
});

describe('parameter parsing and clamps', () => {
  it.each([
    [0, 1, 500, 20, 1],
    [1000, 1, 500, 20, 500],
    [12.9, 1, 500, 20, 12],
    ['12.7', 1, 500, 20, 12],
    ['  30abc', 1, 500, 20, 30],
    ['', 1, 500, 20, 20],
    ['abc', 1, 500, 20, 20],
    [undefined, 1, 500, 20, 20],
    [null, 1, 500, 20, 20],
    [-5, 2, 100, 14, 2],
  ])('integer %j in [%d, %d] default %d gives %d', (value, min, max, fallback, expected) => {
    expect(clampIntParam(value, min, max, fallback)).toBe(expected);
  });

  it.each([
    [0.05, 0.1],
    ['2.5', 2.5],
    [Infinity, 2],
    ['Infinity', 2],
    [50, 10],
    ['x', 2],
  ])('decimal %j gives %d', (value, expected) => {
    expect(clampFloatParam(value, 0.1, 10, 2)).toBe(expected);
  });

  it.each([
    ['sma', { period: 0 }, 'sma', 1000],
    ['rsi', { period: 0 }, 'rsi', 1060],
    ['cci', { period: 1 }, 'cci', 1060],
    ['williams-r', { period: '' }, 'williamsR', 1000 + 60 * 13],
    ['sma', { period: 'abc' }, 'sma', 1000 + 60 * 19],
  ])('%s with %j starts at the clamped period', (id, params, key, firstTime) => {
    const bars = barsFromCloses(Array.from({ length: 40 }, (_, i) => 100 + Math.sin(i) * 5));
    expect(computeIndicatorSync(id, bars, params)[key]![0]!.time).toBe(firstTime);
  });

  it('reads the close for a source outside the seven and computes each named source', () => {
    const bar = { time: 0, o: 1, h: 4, l: 2, c: 3, v: 0 };
    expect(
      ['close', 'open', 'high', 'low', 'hl2', 'hlc3', 'ohlc4', 'median', ''].map((name) => priceFromSource(bar, name)),
    ).toEqual([3, 1, 4, 2, 3, 3, 2.5, 3, 3]);
    expect(computeIndicatorSync('sma', fixture, { period: 1, source: 'weird' }).sma!.map((p) => p.value)).toEqual([
      10, 11, 12, 11, 13, 14,
    ]);
  });
});

describe('short, flat and odd series', () => {
  it('gives an empty map for no bars or an unknown id', () => {
    expect(computeIndicatorSync('sma', [], {})).toEqual({});
    expect(computeIndicatorSync('ichimoku', fixture, {})).toEqual({});
    expect(computeIndicatorSync('constructor', fixture, {})).toEqual({});
  });

  it('keeps every output key with an empty list when the series is shorter than the period', () => {
    const bars = fixture.slice(0, 5);
    expect(computeIndicatorSync('sma', bars, { period: 20 })).toEqual({ sma: [] });
    expect(computeIndicatorSync('ema', bars, {})).toEqual({ ema: [] });
    expect(computeIndicatorSync('macd', bars, {})).toEqual({ macd: [], signal: [], histogram: [] });
    expect(computeIndicatorSync('adx', bars, {})).toEqual({ adx: [], plusDi: [], minusDi: [] });
  });

  it('handles a flat series', () => {
    const flat = barsFromCloses(Array(40).fill(100)).map((bar) => ({ ...bar, h: 100, l: 100, o: 100 }));
    const values = (id: string, key: string) => computeIndicatorSync(id, flat, {})[key]!;
    expect(values('rsi', 'rsi')[0]).toEqual({ time: 1000 + 60 * 13, value: 100 });
    expect(new Set(values('stochastic', 'k').map((p) => p.value))).toEqual(new Set([50]));
    expect(new Set(values('williams-r', 'williamsR').map((p) => p.value))).toEqual(new Set([-50]));
    expect(values('cci', 'cci')).toEqual([]);
    expect(values('bollinger', 'upper')).toEqual(values('bollinger', 'middle'));
    expect(values('bollinger', 'lower')).toEqual(values('bollinger', 'middle'));
    expect(computeIndicatorSync('adx', flat, {})).toEqual({ adx: [], plusDi: [], minusDi: [] });
  });

  it('draws no CCI over a run of equal bars that follows moving ones (the mean deviation is only rounding residue)', () => {
    const moving = barsFromCloses(Array.from({ length: 60 }, (_, i) => 101.37 + Math.sin(i * 1.3) * 3.3));
    const equal = Array.from({ length: 60 }, (_, i) => ({
      time: 1000 + 60 * (60 + i),
      o: 100,
      h: 100.71,
      l: 99.71,
      c: 100,
      v: 100,
    }));
    const bars = [...moving, ...equal];
    const cci = computeIndicatorSync('cci', bars, { period: 20 }).cci!;
    const flatFrom = bars[60 + 19]!.time;
    expect(cci.filter((point) => point.time >= flatFrom)).toEqual([]);
    expect(cci.some((point) => point.time < flatFrom)).toBe(true);
  });

  it('computes MACD with a fast length above the slow one as given', () => {
    const bars = barsFromCloses(Array.from({ length: 80 }, (_, i) => 100 + i * 0.5 + Math.sin(i)));
    const normal = computeIndicatorSync('macd', bars, { fast: 12, slow: 26 }).macd!;
    const swapped = computeIndicatorSync('macd', bars, { fast: 26, slow: 12 }).macd!;
    expect(swapped.map((p) => p.time)).toEqual(normal.map((p) => p.time));
    swapped.forEach((point, i) => expect(point.value).toBeCloseTo(-normal[i]!.value, 9));
  });

  it('starts VWAP at the first traded bar and skips ROC where the reference is 0', () => {
    const vwap = computeIndicatorSync('vwap', barsFromCloses([10, 11, 12, 13], [0, 0, 10, 30]), {}).vwap!;
    expect(vwap.map((p) => [p.time, p.value])).toEqual([
      [1120, 12],
      [1180, 12.75],
    ]);
    const roc = computeIndicatorSync('roc', barsFromCloses([0, 5, 10]), { period: 1 }).roc!;
    expect(roc.map((p) => [p.time, p.value])).toEqual([[1120, 100]]);
  });

  it('leaves out undefined opens instead of sending empty points', () => {
    const bars = fixture.map((bar, i) => (i === 2 ? { ...bar, o: Number.NaN } : bar));
    const sma = computeIndicatorSync('sma', bars, { period: 2, source: 'open' }).sma!;
    expect(sma.map((p) => (p.time - 1000) / 60)).toEqual([1, 4, 5]);
  });
});

describe('points of the values', () => {
  // A walk with gaps (undefined closes and opens), so that every output has bars without a value.
  const walk = Array.from({ length: 300 }, (_, i) => {
    const c = i % 37 === 5 ? Number.NaN : 100 + Math.sin(i / 9) * 8 + (i % 5);
    return { time: 5000 + i * 60, o: i % 41 === 7 ? Number.NaN : c - 0.3, h: c + 1, l: c - 1, c, v: 50 + (i % 11) };
  });

  it('are every finite value at its bar, in order, with the histogram coloured by sign, for every indicator', () => {
    for (const entry of INDICATOR_CATALOG) {
      const values = computeIndicatorValues(entry.id, walk, {})!;
      const result = computeIndicatorSync(entry.id, walk, {});
      for (const [key, list] of Object.entries(values)) {
        const expected = Array.from(list).flatMap((value, i) => {
          if (!Number.isFinite(value)) return [];
          const color = value >= 0 ? HISTOGRAM_UP_COLOR : HISTOGRAM_DOWN_COLOR;
          return [key === 'histogram' ? { time: walk[i]!.time, value, color } : { time: walk[i]!.time, value }];
        });
        expect(result[key], `${entry.id} ${key}`).toEqual(expected);
      }
    }
  });
});

describe('windowed building blocks against their per-window definitions', () => {
  /** A wandering series with a NaN, an infinity and a flat stretch, so that windows both hold and lose gaps. */
  function wandering(n: number, level: number): number[] {
    let state = 7;
    const out: number[] = [];
    for (let i = 0; i < n; i += 1) {
      state = (state * 48271) % 2147483647;
      out.push(level + (state / 2147483647 - 0.5) * 10 + Math.sin(i / 40) * 3);
    }
    out[57] = Number.NaN;
    out[300] = Number.POSITIVE_INFINITY;
    for (let i = 400; i < 430; i += 1) out[i] = level;
    return out;
  }

  const perWindow = (x: number[], p: number, fold: (window: number[]) => number) =>
    x.map((_, i) => (i < p - 1 ? Number.NaN : fold(x.slice(i - p + 1, i + 1))));
  const mean = (w: number[]) => (w.every(Number.isFinite) ? w.reduce((a, b) => a + b, 0) / w.length : Number.NaN);
  const weighted = (w: number[]) =>
    w.every(Number.isFinite) ? w.reduce((a, b, k) => a + (k + 1) * b, 0) / ((w.length * (w.length + 1)) / 2) : Number.NaN;
  const extreme = (pick: (...v: number[]) => number) => (w: number[]) => (w.some(Number.isNaN) ? Number.NaN : pick(...w));

  const blocks = [
    ['smaSeries', smaSeries, mean],
    ['smaOfFullWindow', smaOfFullWindow, mean],
    ['wmaSeries', wmaSeries, weighted],
    ['rollingMax', rollingMax, extreme(Math.max)],
    ['rollingMin', rollingMin, extreme(Math.min)],
  ] as const;

  it.each(blocks.flatMap(([name, block, fold]) => [1, 3, 20, 137, 700, 2500].map((p) => [name, p, block, fold] as const)))(
    '%s with period %i',
    (_name, p, block, fold) => {
      const x = wandering(2000, 100);
      const got = Array.from(block(x, p));
      const want = perWindow(x, p, fold);
      const wrong = want.flatMap((value, i) => {
        const ok = Object.is(got[i], value) || Math.abs(got[i]! - value) <= 1e-12 * Math.max(1, Math.abs(value));
        return ok ? [] : [`[${i}] ${got[i]} != ${value}`];
      });
      expect(wrong.slice(0, 5)).toEqual([]);
    },
  );

  it('keeps sums as exact as one window after a stretch of huge values has left the window', () => {
    const x = [...wandering(1000, 1e12), ...wandering(50_000, 1)];
    for (const block of [smaSeries, wmaSeries]) {
      const got = Array.from(block(x, 20).slice(-500));
      const want = perWindow(x.slice(-519), 20, block === smaSeries ? mean : weighted).slice(-500);
      want.forEach((value, i) => expect(Math.abs(got[i]! - value)).toBeLessThanOrEqual(1e-12 * Math.abs(value)));
    }
  });

  it('seeds the Wilder smoothing at the first whole finite window after gaps', () => {
    const x = [1, Number.NaN, 2, 4, Number.NaN, 6, 8, 10, 12];
    expect(Array.from(wilderSmoothFromFirstFullWindow(x, 3))).toEqual([
      Number.NaN,
      Number.NaN,
      Number.NaN,
      Number.NaN,
      Number.NaN,
      Number.NaN,
      Number.NaN,
      8,
      (8 * 2 + 12) / 3,
    ]);
  });
});
