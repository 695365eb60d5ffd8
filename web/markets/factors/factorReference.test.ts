// @vitest-environment node
// The factor regression against an independent NumPy least-squares fit (tests/reference/factors.py), on
// seeded daily bars and the remote stand-in's factor rows.

import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { runFactorModels, type FactorRegressionResult } from './factorRegression';

const root = fileURLToPath(new URL('../../../', import.meta.url));
const python = '/usr/bin/python3';

/** The stand-in's factor tables as of a fixed day, so the window does not move with the calendar. */
function standInFactors(): unknown {
  const script = [
    'import datetime, json, sys',
    `sys.path.insert(0, ${JSON.stringify(`${root}substitutes/remote`)})`,
    'import seed',
    'json.dump(seed.factors_data(today=datetime.date(2024, 7, 1)), sys.stdout)',
  ].join('\n');
  return JSON.parse(execFileSync(python, ['-c', script], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 }));
}

/** Twenty years of weekday bars to June 2024: a seeded walk that partly follows the market factor. */
function seededBars(payload: unknown): { t: string; o: number; h: number; l: number; c: number; v: number }[] {
  const rows = (payload as { datasets: { ff3_monthly: { rows: Record<string, Record<string, string>> } } }).datasets
    .ff3_monthly.rows;
  let state = 20240701;
  const random = () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
  const bars = [];
  let close = 50;
  for (let day = Date.UTC(2004, 5, 1); day <= Date.UTC(2024, 5, 28); day += 86_400_000) {
    const date = new Date(day);
    if (date.getUTCDay() === 0 || date.getUTCDay() === 6) continue;
    const month = `${date.getUTCFullYear()}${String(date.getUTCMonth() + 1).padStart(2, '0')}`;
    const market = Number(rows[month]?.['Mkt-RF'] ?? 0);
    close *= 1 + (1.2 * market) / 21 + (random() - 0.5) * 0.02;
    bars.push({ t: `${date.toISOString().slice(0, 10)}T20:00:00Z`, o: close, h: close, l: close, c: close, v: 1 });
  }
  return bars;
}

function closeTo(actual: number, expected: number) {
  const tolerance = Math.max(1e-9 * Math.abs(expected), 1e-9);
  expect(Math.abs(actual - expected), `${actual} vs ${expected}`).toBeLessThanOrEqual(tolerance);
}

interface Reference {
  alpha: number;
  betas: Record<string, number>;
  rSquared: number;
  adjRSquared: number;
  observations: number;
  startMonth: string;
  endMonth: string;
}

describe('factor regression against the NumPy reference', { timeout: 60_000 }, () => {
  const payload = standInFactors();
  const bars = seededBars(payload);
  const windows = [36, 60, 120, 0];
  const reference = JSON.parse(
    execFileSync(python, [`${root}tests/reference/factors.py`], {
      input: JSON.stringify({ bars, payload, windows }),
      encoding: 'utf8',
      maxBuffer: 64 * 1024 * 1024,
    }),
  ) as Record<string, Record<'ff3' | 'ff5', Reference | null>>;

  it.each(windows.flatMap((w) => [['ff3', w] as const, ['ff5', w] as const]))(
    '%s over a window of %i months',
    (model, window) => {
      const expected = reference[String(window)]![model]!;
      const actual = runFactorModels({ symbol: 'REF', dailyBars: bars, factorsPayload: payload, windowMonths: window })[
        model
      ] as FactorRegressionResult;
      expect(expected).not.toBeNull();
      expect(actual).toMatchObject({
        observations: expected.observations,
        startMonth: expected.startMonth,
        endMonth: expected.endMonth,
      });
      closeTo(actual.alpha, expected.alpha);
      for (const [column, beta] of Object.entries(expected.betas)) closeTo(actual.betas[column]!, beta);
      closeTo(actual.rSquared, expected.rSquared);
      closeTo(actual.adjRSquared, expected.adjRSquared);
    },
  );

  it('agrees that a month without RMW shortens only the five-factor sample', () => {
    const trimmed = JSON.parse(JSON.stringify(payload)) as {
      datasets: { ff5_monthly: { rows: Record<string, Record<string, string>> } };
    };
    delete trimmed.datasets.ff5_monthly.rows['202301']!.RMW;
    const again = JSON.parse(
      execFileSync(python, [`${root}tests/reference/factors.py`], {
        input: JSON.stringify({ bars, payload: trimmed, windows: [0] }),
        encoding: 'utf8',
        maxBuffer: 64 * 1024 * 1024,
      }),
    ) as Record<string, Record<'ff3' | 'ff5', Reference>>;
    const actual = runFactorModels({ symbol: 'REF', dailyBars: bars, factorsPayload: trimmed, windowMonths: 0 });
    expect(actual.ff5!.observations).toBe(again['0']!.ff5.observations);
    expect(actual.ff5!.observations).toBe(actual.ff3!.observations - 1);
    closeTo(actual.ff5!.alpha, again['0']!.ff5.alpha);
  });
});
