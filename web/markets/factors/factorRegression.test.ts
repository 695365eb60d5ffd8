import { describe, expect, it } from 'vitest';
import {
  alignReturnsWithFactors,
  factorDatasetRows,
  factorMetricHint,
  factorMetricTone,
  factorNumber,
  leastSquaresFit,
  monthlyReturnsFromBars,
  olsFactorRegression,
  runFactorModels,
  solveLinearSystem,
  type FactorRow,
} from './factorRegression';

/** "YYYYMM" of the i-th month after January 2010. */
const monthAt = (i: number) => `${2010 + Math.floor(i / 12)}${String((i % 12) + 1).padStart(2, '0')}`;
const barTime = (i: number, day = 28) =>
  `${monthAt(i).slice(0, 4)}-${monthAt(i).slice(4)}-${String(day).padStart(2, '0')}T20:00:00Z`;

/** A small deterministic pseudo-random sequence in [-0.05, 0.05). */
const wobble = (i: number, seed: number) => {
  const x = Math.sin(i * 12.9898 + seed * 78.233) * 43758.5453;
  return (x - Math.floor(x) - 0.5) * 0.1;
};

interface Synthetic {
  months: number;
  alpha?: number;
  betas?: Record<string, number>;
  noise?: number;
  dropRmw?: number[];
  zeroColumn?: string;
}

const ff5Columns = ['Mkt-RF', 'SMB', 'HML', 'RMW', 'CMA'];

/**
 * Bars with one close a month and factor tables whose excess returns follow the given alpha and betas
 * (plus optional noise), so the fit has a known answer.
 */
function synthetic({ months, alpha = 0.002, betas = {}, noise = 0, dropRmw = [], zeroColumn }: Synthetic) {
  const rows3: Record<string, Record<string, string | number>> = {};
  const rows5: Record<string, Record<string, string | number>> = {};
  const bars = [{ t: barTime(0), o: 1, h: 1, l: 1, c: 100, v: 1 }];
  let close = 100;
  for (let i = 1; i <= months; i += 1) {
    const f: Record<string, number> = {};
    ff5Columns.forEach((column, j) => {
      f[column] = column === zeroColumn ? 0 : wobble(i, j + 1);
    });
    const rf = 0.001 + (i % 5) * 0.0001;
    let excess = alpha + noise * wobble(i, 99);
    for (const [column, beta] of Object.entries(betas)) excess += beta * f[column]!;
    close *= 1 + rf + excess;
    bars.push({ t: barTime(i), o: 1, h: 1, l: 1, c: close, v: 1 });
    const key = monthAt(i);
    rows3[key] = { 'Mkt-RF': f['Mkt-RF']!, SMB: f.SMB!, HML: f.HML!, RF: rf.toFixed(6) };
    rows5[key] = { ...Object.fromEntries(ff5Columns.map((c) => [c, f[c]!])), RF: rf };
    if (dropRmw.includes(i)) delete rows5[key]!.RMW;
  }
  const payload = {
    source: 'open-french',
    datasets: {
      ff3_monthly: { columns: ['Mkt-RF', 'SMB', 'HML', 'RF'], rows: rows3 },
      ff5_monthly: { columns: [...ff5Columns, 'RF'], rows: rows5 },
    },
  };
  return { bars, payload };
}

describe('solveLinearSystem', () => {
  it.each([
    [
      'a 2 x 2 system',
      [
        [2, 1],
        [1, 3],
      ],
      [3, 5],
      [0.8, 1.4],
    ],
    [
      'a zero on the diagonal (needs a row swap)',
      [
        [0, 1],
        [1, 0],
      ],
      [2, 3],
      [3, 2],
    ],
    [
      'a 3 x 3 system',
      [
        [4, -2, 1],
        [-2, 4, -2],
        [1, -2, 4],
      ],
      [11, -16, 17],
      [1, -2, 3],
    ],
  ])('solves %s', (_, a, b, expected) => {
    const solution = solveLinearSystem(a, b);
    solution.forEach((value, i) => expect(value).toBeCloseTo(expected[i]!, 12));
  });

  it.each([
    [
      'two equal rows',
      [
        [1, 2],
        [1, 2],
      ],
      [1, 1],
    ],
    [
      'a zero column',
      [
        [0, 1],
        [0, 2],
      ],
      [1, 2],
    ],
    [
      'pivots below 1e-12',
      [
        [1e-13, 0],
        [0, 1],
      ],
      [1, 1],
    ],
  ])('refuses %s', (_, a, b) => {
    expect(solveLinearSystem(a, b)).toEqual([]);
  });
});

describe('leastSquaresFit', () => {
  it('recovers an exact line and gives R² 1', () => {
    const x = [[0], [1], [2], [3]];
    const fit = leastSquaresFit([1, 3, 5, 7], x);
    expect(fit.coefficients[0]).toBeCloseTo(1, 12);
    expect(fit.coefficients[1]).toBeCloseTo(2, 12);
    expect(fit.rSquared).toBeCloseTo(1, 12);
    expect(fit.adjRSquared).toBeCloseTo(1, 12);
  });

  it('matches a hand-worked fit with residuals', () => {
    // y = 1, 2, 2, 4 on x = 0..3: slope 0.9, intercept 0.9, SSE 0.7, SST 4.75.
    const fit = leastSquaresFit([1, 2, 2, 4], [[0], [1], [2], [3]]);
    expect(fit.coefficients[0]).toBeCloseTo(0.9, 12);
    expect(fit.coefficients[1]).toBeCloseTo(0.9, 12);
    expect(fit.rSquared).toBeCloseTo(1 - 0.7 / 4.75, 12);
    expect(fit.adjRSquared).toBeCloseTo(1 - ((0.7 / 4.75) * 3) / 2, 12);
  });

  it.each([
    ['no rows', [], []],
    ['no factors', [1, 2], [[], []]],
    ['rows of X missing', [1, 2, 3], [[1], [2]]],
  ])('gives no coefficients for %s', (_, y, x) => {
    const fit = leastSquaresFit(y, x);
    expect(fit.coefficients).toEqual([]);
    expect(fit.rSquared).toBeNaN();
    expect(fit.adjRSquared).toBeNaN();
  });

  it('gives R² 0 and adjusted 1 - (n-1)/(n-p) when y does not vary', () => {
    const fit = leastSquaresFit([0, 0, 0, 0, 0], [[1], [2], [4], [3], [5]]);
    expect(fit.rSquared).toBe(0);
    expect(fit.adjRSquared).toBeCloseTo(1 - 4 / 3, 12);
  });
});

describe('reading the inputs', () => {
  it.each([
    [undefined, null],
    [null, null],
    [0.0289, 0.0289],
    [' 0.028900 ', 0.0289],
    ['', 0],
    ['   ', 0],
    ['n/a', null],
    [Infinity, null],
  ])('factor cell %j is %j', (value, expected) => {
    expect(factorNumber(value)).toBe(expected);
  });

  it('reads a dataset: six-digit months in order, its columns, RF only when the row has it', () => {
    const payload = {
      datasets: {
        d: {
          columns: ['A', 'B'],
          rows: { '202402': { A: '0.1', RF: '0.01' }, '202401': { A: 1, B: 'x' }, '2024-03': { A: 1 }, '20240': {} },
        },
        bad: [1],
      },
    };
    expect(factorDatasetRows(payload, 'd')).toEqual([
      { yyyymm: '202401', factors: { A: 1, B: null } },
      { yyyymm: '202402', factors: { A: 0.1, B: null, RF: 0.01 } },
    ]);
    expect(factorDatasetRows(payload, 'bad')).toEqual([]);
    expect(factorDatasetRows(payload, 'missing')).toEqual([]);
    expect(factorDatasetRows({ datasets: [] }, 'd')).toEqual([]);
    expect(factorDatasetRows('x', 'd')).toEqual([]);
  });

  it.each([
    [
      'the later time in a month gives its close',
      [
        { t: '2024-01-31T20:00:00Z', c: 100 },
        { t: '2024-02-10T20:00:00Z', c: 90 },
        { t: '2024-02-27T20:00:00Z', c: 110 },
      ],
      [{ yyyymm: '202402', return: 0.1 }],
    ],
    [
      'a month without bars is bridged by one return',
      [
        { t: '2024-01-31', c: 100 },
        { t: '2024-03-29', c: 125 },
      ],
      [{ yyyymm: '202403', return: 0.25 }],
    ],
    [
      'of equal times the later bar in the list wins; bad bars are skipped',
      [
        { t: '2024-01-31', c: 100 },
        { t: '2024-02-29', c: 50 },
        { t: '2024-02-29', c: '120' },
        { t: 'not a date', c: 1 },
        { t: '', c: 1 },
        { t: '2024-03-05', c: 0 },
        { t: '2024-03-06', c: -3 },
      ],
      [{ yyyymm: '202402', return: 0.2 }],
    ],
    ['a month of bars gives no return', [{ t: '2024-01-31', c: 100 }], []],
    ['not a list', 'bars', []],
  ])('monthly returns: %s', (_, bars, expected) => {
    const returns = monthlyReturnsFromBars(bars);
    expect(returns.map((r) => r.yyyymm)).toEqual(expected.map((r) => r.yyyymm));
    returns.forEach((r, i) => expect(r.return).toBeCloseTo(expected[i]!.return, 12));
  });

  it('aligns only months with a return, a finite RF and every factor of the model', () => {
    const returns = [
      { yyyymm: '202401', return: 0.05 },
      { yyyymm: '202402', return: 0.01 },
      { yyyymm: '202403', return: 0.02 },
      { yyyymm: '202404', return: 0.03 },
    ];
    const rows: FactorRow[] = [
      { yyyymm: '202404', factors: { A: 0.1, RF: 0.01 } },
      { yyyymm: '202401', factors: { A: 0.2, RF: 0.01 } },
      { yyyymm: '202402', factors: { A: 0.2 } },
      { yyyymm: '202403', factors: { A: null, RF: 0.01 } },
      { yyyymm: '202405', factors: { A: 0.2, RF: 0.01 } },
    ];
    const aligned = alignReturnsWithFactors(returns, rows, ['A']);
    expect(aligned.map((o) => o.yyyymm)).toEqual(['202401', '202404']);
    expect(aligned[0]!.excessReturn).toBeCloseTo(0.04, 12);
    expect(aligned[1]).toMatchObject({ stockReturn: 0.03, rf: 0.01, factors: { A: 0.1 } });
  });
});

describe('olsFactorRegression', () => {
  const betas3 = { 'Mkt-RF': 1.1, SMB: 0.3, HML: -0.2 };
  const betas5 = { ...betas3, RMW: 0.25, CMA: -0.15 };

  it.each([
    ['ff3', betas3],
    ['ff5', betas5],
  ] as const)('recovers the alpha and betas of exact %s data', (model, betas) => {
    const { bars, payload } = synthetic({ months: 48, alpha: 0.003, betas });
    const result = olsFactorRegression({ symbol: 'ABC', dailyBars: bars, factorsPayload: payload, model })!;
    expect(result.alpha).toBeCloseTo(0.003, 10);
    expect(result.alphaAnnualized).toBeCloseTo(0.036, 10);
    for (const [column, beta] of Object.entries(betas)) expect(result.betas[column]).toBeCloseTo(beta, 10);
    expect(Object.keys(result.betas)).toEqual(Object.keys(betas));
    expect(result.rSquared).toBeCloseTo(1, 10);
    expect(result).toMatchObject({ model, symbol: 'ABC', observations: 48, startMonth: '201002', endMonth: '201401' });
    expect(result.windowMonths).toBe(60);
  });

  it.each([
    ['30 aligned months with a 60-month window use all 30', 30, 60, 30, '201002'],
    ['23 aligned months give no result', 23, 60, null, null],
    ['24 aligned months are enough', 24, 60, 24, '201002'],
    ['130 aligned months with a 120-month window drop the oldest 10', 130, 120, 120, monthAt(11)],
    ['a window of 0 keeps every month', 130, 0, 130, '201002'],
    ['a negative window keeps every month', 40, -5, 40, '201002'],
    ['the 24-month minimum does not follow the window', 40, 12, null, null],
  ])('%s', (_, months, windowMonths, observations, startMonth) => {
    const { bars, payload } = synthetic({ months, betas: betas3, noise: 0.3 });
    const result = olsFactorRegression({
      symbol: 'X',
      dailyBars: bars,
      factorsPayload: payload,
      model: 'ff3',
      windowMonths,
    });
    if (observations === null) expect(result).toBeNull();
    else expect(result).toMatchObject({ observations, startMonth, windowMonths });
  });

  it('drops a month without RMW for ff5 only, so ff5 alone can fall short', () => {
    const { bars, payload } = synthetic({ months: 26, betas: betas5, noise: 0.2, dropRmw: [3, 9, 15] });
    const { ff3, ff5 } = runFactorModels({ symbol: 'X', dailyBars: bars, factorsPayload: payload });
    expect(ff3?.observations).toBe(26);
    expect(ff5).toBeNull();
    const longer = synthetic({ months: 40, betas: betas5, noise: 0.2, dropRmw: [3, 9] });
    const both = runFactorModels({ symbol: 'X', dailyBars: longer.bars, factorsPayload: longer.payload, windowMonths: 0 });
    expect([both.ff3?.observations, both.ff5?.observations]).toEqual([40, 38]);
  });

  it('gives no result for a zero factor column, an unknown model, a missing dataset or no valid closes', () => {
    const zero = synthetic({ months: 30, betas: betas3, zeroColumn: 'HML' });
    expect(
      olsFactorRegression({ symbol: 'X', dailyBars: zero.bars, factorsPayload: zero.payload, model: 'ff3' }),
    ).toBeNull();
    const { bars, payload } = synthetic({ months: 30, betas: betas3, noise: 0.1 });
    expect(olsFactorRegression({ symbol: 'X', dailyBars: bars, factorsPayload: payload, model: 'ff4' })).toBeNull();
    const without = { ...payload, datasets: { ff3_monthly: payload.datasets.ff3_monthly } };
    expect(runFactorModels({ symbol: 'X', dailyBars: bars, factorsPayload: without }).ff5).toBeNull();
    const noCloses = bars.map((bar) => ({ ...bar, c: 0 }));
    expect(olsFactorRegression({ symbol: 'X', dailyBars: noCloses, factorsPayload: payload, model: 'ff3' })).toBeNull();
  });

  it('counts an empty factor cell as 0 and keeps its month', () => {
    const { bars, payload } = synthetic({ months: 30, betas: betas3, noise: 0.2 });
    payload.datasets.ff3_monthly.rows[monthAt(5)]!.SMB = '';
    expect(olsFactorRegression({ symbol: 'X', dailyBars: bars, factorsPayload: payload, model: 'ff3' })?.observations).toBe(
      30,
    );
  });
});

describe('tones and hints at their thresholds', () => {
  it.each([
    ['alpha', 0.0051, {}, 'positive', 'Outperforming'],
    ['alpha', 0.005, {}, 'neutral', null],
    ['alpha', -0.005, {}, 'neutral', null],
    ['alpha', -0.0061, {}, 'negative', 'Underperforming'],
    ['alphaAnnualized', 0.06, {}, 'neutral', null],
    ['alphaAnnualized', 0.0601, {}, 'positive', 'Outperforming'],
    ['alphaAnnualized', -0.0732, {}, 'negative', 'Underperforming'],
    ['rSquared', 0.6, {}, 'positive', 'Strong fit'],
    ['adjRSquared', 0.5999, {}, 'neutral', null],
    ['rSquared', 0.25, {}, 'neutral', null],
    ['adjRSquared', 0.2499, {}, 'warning', 'Low model fit'],
    ['Mkt-RF', 0.7, {}, 'neutral', null],
    ['Mkt-RF', 1.3, {}, 'neutral', null],
    ['Mkt-RF', 0.69, {}, 'warning', 'Defensive'],
    ['Mkt-RF', 1.45, {}, 'warning', 'High market sensitivity'],
    ['SMB', -0.5, {}, 'warning', 'Large-cap tilt'],
    ['SMB', 0.5, {}, 'warning', 'Small-cap tilt'],
    ['SMB', 0.49, {}, 'neutral', null],
    ['HML', -0.62, {}, 'warning', 'Growth tilt'],
    ['HML', 0.62, {}, 'warning', 'Value tilt'],
    ['RMW', 0.5, {}, 'warning', 'Quality tilt'],
    ['RMW', -0.7, {}, 'warning', 'Weak profitability tilt'],
    ['CMA', 0.55, {}, 'warning', 'Conservative investment'],
    ['CMA', -0.55, {}, 'warning', 'Aggressive investment'],
    ['observations', 36, { windowMonths: 36 }, 'positive', null],
    ['observations', 34, { windowMonths: 36 }, 'positive', 'Short sample'],
    ['observations', 33, { windowMonths: 36 }, 'warning', 'Short sample'],
    ['observations', 30, { windowMonths: 36 }, 'warning', 'Short sample'],
    ['observations', 50, { windowMonths: 120 }, 'neutral', null],
    ['observations', 35, {}, 'warning', 'Short sample'],
    ['observations', 58, { windowMonths: 60 }, 'positive', null],
    ['somethingElse', 5, {}, 'neutral', null],
    ['alpha', NaN, {}, 'neutral', null],
    ['Mkt-RF', null, {}, 'neutral', null],
    ['observations', '40', { windowMonths: 36 }, 'neutral', null],
  ])('%s of %j with %j is %s, hint %j', (metric, value, options, tone, hint) => {
    expect(factorMetricTone(metric, value, options)).toBe(tone);
    expect(factorMetricHint(metric, value, options)).toBe(hint);
  });
});
