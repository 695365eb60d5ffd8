// @vitest-environment node
// Compares every indicator with the independent NumPy reference in tests/reference/indicators.py, run by the
// system's own interpreter (the one that has Debian's python3-numpy).
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { INDICATOR_CATALOG, defaultIndicatorParams } from './indicatorCatalog';
import { computeIndicatorSync, type IndicatorInputBar } from './indicatorCompute';

const REFERENCE = fileURLToPath(new URL('../../../tests/reference/indicators.py', import.meta.url));
const PYTHON = '/usr/bin/python3';
const UNIT = 1 / 64;

function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/**
 * Prices are whole multiples of 1/64, and highs and lows sit whole multiples of 3/64 from the close, so that
 * window sums and the typical price are exact and the two implementations may add in different orders.
 * The history climbs, falls, holds flat at 100.25 (with zero volume), then gaps up and rises again.
 */
function seededBars(): IndicatorInputBar[] {
  const random = seededRandom(20240611);
  const bars: IndicatorInputBar[] = [];
  let units = 100 * 64;
  let time = 1_700_000_000;
  for (let i = 0; i < 640; i += 1) {
    const drift = i < 200 ? 3 : i < 380 ? -3 : 2;
    if (i >= 380 && i < 440) units = 100.25 * 64;
    else if (i === 440) units += 640;
    else units += drift + Math.floor(random() * 41) - 20;
    const flat = i >= 380 && i < 440;
    const c = units * UNIT;
    const h = flat ? c : c + 3 * Math.floor(random() * 8) * UNIT;
    const l = flat ? c : c - 3 * Math.floor(random() * 8) * UNIT;
    const o = flat ? c : l + Math.floor(random() * ((h - l) / UNIT + 1)) * UNIT;
    const v = flat || random() < 0.05 ? 0 : Math.floor(random() * 5000);
    bars.push({ time, o, h, l, c, v });
    time += i === 440 ? 3 * 86400 : 60;
  }
  return bars;
}

const overrides: Record<string, Record<string, unknown>[]> = {
  sma: [{ period: 500 }, { source: 'hl2', period: 7 }],
  ema: [{ period: 200, source: 'ohlc4' }],
  wma: [{ period: 9, source: 'open' }],
  bollinger: [{ period: 10, mult: 1.5, source: 'hlc3' }],
  rsi: [{ period: 5 }],
  macd: [{ fast: 5, slow: 3, signal: 4 }],
  stochastic: [{ kPeriod: 5, kSmooth: 3, dPeriod: 4 }],
  atr: [{ period: 1 }],
  vwap: [{ source: 'close' }],
  donchian: [{ period: 55 }],
  adx: [{ period: 5 }],
  cci: [{ period: 7 }],
  roc: [{ period: 1, source: 'low' }],
  'williams-r': [{ period: 3 }],
};

const cases = INDICATOR_CATALOG.flatMap((entry) => {
  const defaults = defaultIndicatorParams(entry);
  return [defaults, ...(overrides[entry.id] ?? []).map((extra) => ({ ...defaults, ...extra }))].map((params) => ({
    id: entry.id,
    params,
  }));
});

describe('NumPy reference', () => {
  const bars = seededBars();
  const run = spawnSync(PYTHON, [REFERENCE], { input: JSON.stringify({ bars, cases }), encoding: 'utf8' });
  const answers = run.status === 0 ? (JSON.parse(run.stdout) as Record<string, (number | null)[]>[]) : [];

  it('runs', () => {
    expect(run.stderr).toBe('');
    expect(run.status).toBe(0);
    expect(answers).toHaveLength(cases.length);
  });

  it.each(cases.map((item, index) => [item.id, JSON.stringify(item.params), index] as const))(
    '%s %s matches within 1e-9',
    (id, _params, index) => {
      const expected = answers[index]!;
      const actual = computeIndicatorSync(id, bars, cases[index]!.params);
      expect(Object.keys(actual).sort()).toEqual(Object.keys(expected).sort());
      for (const [key, values] of Object.entries(expected)) {
        const byTime = new Map(actual[key]!.map((point) => [point.time, point.value]));
        const mismatches: string[] = [];
        values.forEach((want, i) => {
          const got = byTime.get(bars[i]!.time);
          if (want === null) {
            if (got !== undefined) mismatches.push(`${key}[${i}] defined as ${got}`);
          } else if (got === undefined || Math.abs(got - want) > 1e-9 * Math.max(1, Math.abs(want))) {
            mismatches.push(`${key}[${i}] ${got} != ${want}`);
          }
        });
        expect(mismatches.slice(0, 5)).toEqual([]);
        expect(byTime.size).toBe(values.filter((value) => value !== null).length);
      }
    },
  );
});
