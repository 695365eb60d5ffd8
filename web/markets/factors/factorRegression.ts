// Regression of a stock's monthly excess return on the Fama-French factors (three- and five-factor
// models) by ordinary least squares, and the fixed thresholds that classify its statistics.

import { isObject } from '../../frame';

export const FACTOR_REGRESSION_WINDOW_MONTHS = 60;
export const MIN_ALIGNED_MONTHS = 24;
const SINGULAR_PIVOT = 1e-12;

export type FactorModelId = 'ff3' | 'ff5';

export const FACTOR_MODELS: Readonly<Record<FactorModelId, { dataset: string; columns: readonly string[] }>> = {
  ff3: { dataset: 'ff3_monthly', columns: ['Mkt-RF', 'SMB', 'HML'] },
  ff5: { dataset: 'ff5_monthly', columns: ['Mkt-RF', 'SMB', 'HML', 'RMW', 'CMA'] },
};

export interface FactorRow {
  yyyymm: string;
  factors: Record<string, number | null>;
}

export interface MonthlyReturn {
  yyyymm: string;
  return: number;
}

export interface AlignedObservation {
  yyyymm: string;
  stockReturn: number;
  rf: number;
  excessReturn: number;
  factors: Record<string, number>;
}

export interface FactorRegressionResult {
  model: FactorModelId;
  symbol: string;
  alpha: number;
  alphaAnnualized: number;
  betas: Record<string, number>;
  rSquared: number;
  adjRSquared: number;
  observations: number;
  startMonth: string | null;
  endMonth: string | null;
  windowMonths: number;
}

export interface FactorModelsResult {
  ff3: FactorRegressionResult | null;
  ff5: FactorRegressionResult | null;
}

export interface FactorRegressionInput {
  symbol: string;
  dailyBars: readonly unknown[];
  factorsPayload: unknown;
  model: string;
  windowMonths?: number;
}

/** A factor cell as a number: a blank text counts as 0, anything missing or not finite as null. */
export function factorNumber(value: unknown): number | null {
  if (value === undefined || value === null) return null;
  const n = typeof value === 'string' ? Number(value.trim()) : Number(value);
  return Number.isFinite(n) ? n : null;
}

const MONTH_KEY = /^\d{6}$/;

export function factorDatasetRows(payload: unknown, datasetKey: string): FactorRow[] {
  if (!isObject(payload) || !isObject(payload.datasets)) return [];
  const dataset = payload.datasets[datasetKey];
  if (!isObject(dataset)) return [];
  const columns = Array.isArray(dataset.columns) ? dataset.columns.map(String) : [];
  const rows = isObject(dataset.rows) ? dataset.rows : {};
  return Object.keys(rows)
    .filter((key) => MONTH_KEY.test(key))
    .sort()
    .map((yyyymm) => {
      const row = isObject(rows[yyyymm]) ? (rows[yyyymm] as Record<string, unknown>) : {};
      const factors: Record<string, number | null> = {};
      for (const column of columns) factors[column] = factorNumber(row[column]);
      if (Object.prototype.hasOwnProperty.call(row, 'RF')) factors.RF = factorNumber(row.RF);
      return { yyyymm, factors };
    });
}

function barTimeMs(t: unknown): number | null {
  if (t === undefined || t === null || t === '') return null;
  const ms = typeof t === 'number' ? t : Date.parse(String(t));
  return Number.isFinite(ms) ? ms : null;
}

function barClose(c: unknown): number | null {
  const n = typeof c === 'number' ? c : typeof c === 'string' && c.trim() !== '' ? Number(c) : NaN;
  return Number.isFinite(n) && n > 0 ? n : null;
}

function monthKey(ms: number): string {
  const date = new Date(ms);
  return `${date.getUTCFullYear()}${String(date.getUTCMonth() + 1).padStart(2, '0')}`;
}

/** Month-end closes: per UTC month the latest bar (the later one in the list on equal times). */
export function monthEndCloses(bars: unknown): Map<string, number> {
  const months = new Map<string, { ms: number; close: number }>();
  if (!Array.isArray(bars)) return new Map();
  for (const bar of bars as unknown[]) {
    if (!isObject(bar)) continue;
    const ms = barTimeMs(bar.t);
    const close = barClose(bar.c);
    if (ms === null || close === null) continue;
    const key = monthKey(ms);
    const kept = months.get(key);
    if (!kept || ms >= kept.ms) months.set(key, { ms, close });
  }
  return new Map([...months.entries()].sort(([a], [b]) => (a < b ? -1 : 1)).map(([key, v]) => [key, v.close]));
}

/** Close-to-close returns between consecutive months that have bars; the first month gives none. */
export function monthlyReturnsFromBars(bars: unknown): MonthlyReturn[] {
  const closes = [...monthEndCloses(bars).entries()];
  const out: MonthlyReturn[] = [];
  for (let i = 1; i < closes.length; i += 1) {
    out.push({ yyyymm: closes[i]![0], return: closes[i]![1] / closes[i - 1]![1] - 1 });
  }
  return out;
}

export function alignReturnsWithFactors(
  returns: readonly MonthlyReturn[],
  factorRows: readonly FactorRow[],
  columns: readonly string[],
): AlignedObservation[] {
  const byMonth = new Map(returns.map((r) => [r.yyyymm, r.return]));
  const out: AlignedObservation[] = [];
  for (const row of factorRows) {
    const stockReturn = byMonth.get(row.yyyymm);
    const rf = row.factors.RF;
    if (stockReturn === undefined || rf === undefined || rf === null || !Number.isFinite(rf)) continue;
    const factors: Record<string, number> = {};
    let complete = true;
    for (const column of columns) {
      const value = row.factors[column];
      if (value === undefined || value === null || !Number.isFinite(value)) {
        complete = false;
        break;
      }
      factors[column] = value;
    }
    if (!complete) continue;
    out.push({ yyyymm: row.yyyymm, stockReturn, rf, excessReturn: stockReturn - rf, factors });
  }
  return out.sort((a, b) => (a.yyyymm < b.yyyymm ? -1 : a.yyyymm > b.yyyymm ? 1 : 0));
}

/** Gauss-Jordan elimination with partial pivoting; an empty list for a singular system. */
export function solveLinearSystem(a: readonly (readonly number[])[], b: readonly number[]): number[] {
  const m = b.length;
  const rows = a.map((row, i) => [...row, b[i]!]);
  for (let i = 0; i < m; i += 1) {
    let pivot = i;
    for (let r = i + 1; r < m; r += 1) {
      if (Math.abs(rows[r]![i]!) > Math.abs(rows[pivot]![i]!)) pivot = r;
    }
    if (!(Math.abs(rows[pivot]![i]!) >= SINGULAR_PIVOT)) return [];
    [rows[i], rows[pivot]] = [rows[pivot]!, rows[i]!];
    const head = rows[i]!;
    const divisor = head[i]!;
    for (let c = i; c <= m; c += 1) head[c] = head[c]! / divisor;
    for (let r = 0; r < m; r += 1) {
      if (r === i) continue;
      const row = rows[r]!;
      const factor = row[i]!;
      if (factor === 0) continue;
      for (let c = i; c <= m; c += 1) row[c] = row[c]! - factor * head[c]!;
    }
  }
  return rows.map((row) => row[m]!);
}

export interface LeastSquaresFit {
  coefficients: number[];
  rSquared: number;
  adjRSquared: number;
}

/** OLS with an intercept through the normal equations. */
export function leastSquaresFit(y: readonly number[], x: readonly (readonly number[])[]): LeastSquaresFit {
  const n = y.length;
  const k = x[0]?.length ?? 0;
  const none = { coefficients: [], rSquared: NaN, adjRSquared: NaN };
  if (n === 0 || k === 0 || x.length !== n) return none;
  const p = k + 1;
  const xtx = Array.from({ length: p }, () => new Array<number>(p).fill(0));
  const xty = new Array<number>(p).fill(0);
  for (let r = 0; r < n; r += 1) {
    const design = [1, ...x[r]!];
    for (let i = 0; i < p; i += 1) {
      xty[i]! += design[i]! * y[r]!;
      for (let j = 0; j < p; j += 1) xtx[i]![j]! += design[i]! * design[j]!;
    }
  }
  const beta = solveLinearSystem(xtx, xty);
  if (beta.length === 0) return none;
  const mean = y.reduce((sum, v) => sum + v, 0) / n;
  let sse = 0;
  let sst = 0;
  for (let r = 0; r < n; r += 1) {
    const fitted = beta[0]! + x[r]!.reduce((sum, v, j) => sum + beta[j + 1]! * v, 0);
    sse += (y[r]! - fitted) ** 2;
    sst += (y[r]! - mean) ** 2;
  }
  const rSquared = sst > 0 ? 1 - sse / sst : 0;
  const adjRSquared = n > p ? 1 - ((1 - rSquared) * (n - 1)) / (n - p) : rSquared;
  return { coefficients: beta, rSquared, adjRSquared };
}

function isModelId(model: unknown): model is FactorModelId {
  return typeof model === 'string' && Object.prototype.hasOwnProperty.call(FACTOR_MODELS, model);
}

/** The fit of one model on monthly returns already computed (shared by both models of a run). */
function regressReturns(
  symbol: string,
  returns: readonly MonthlyReturn[],
  factorsPayload: unknown,
  model: FactorModelId,
  windowMonths: number,
): FactorRegressionResult | null {
  const spec = FACTOR_MODELS[model];
  let aligned = alignReturnsWithFactors(returns, factorDatasetRows(factorsPayload, spec.dataset), spec.columns);
  if (windowMonths > 0 && aligned.length > windowMonths) aligned = aligned.slice(aligned.length - windowMonths);
  if (aligned.length < MIN_ALIGNED_MONTHS) return null;
  const y = aligned.map((o) => o.excessReturn);
  const x = aligned.map((o) => spec.columns.map((column) => o.factors[column]!));
  const fit = leastSquaresFit(y, x);
  if (fit.coefficients.length === 0) return null;
  const betas: Record<string, number> = {};
  spec.columns.forEach((column, i) => {
    betas[column] = fit.coefficients[i + 1]!;
  });
  const alpha = fit.coefficients[0]!;
  return {
    model,
    symbol,
    alpha,
    alphaAnnualized: alpha * 12,
    betas,
    rSquared: fit.rSquared,
    adjRSquared: fit.adjRSquared,
    observations: aligned.length,
    startMonth: aligned[0]?.yyyymm ?? null,
    endMonth: aligned[aligned.length - 1]?.yyyymm ?? null,
    windowMonths,
  };
}

export function olsFactorRegression({
  symbol,
  dailyBars,
  factorsPayload,
  model,
  windowMonths = FACTOR_REGRESSION_WINDOW_MONTHS,
}: FactorRegressionInput): FactorRegressionResult | null {
  if (!isModelId(model)) return null;
  return regressReturns(symbol, monthlyReturnsFromBars(dailyBars), factorsPayload, model, windowMonths);
}

/** Both models; the monthly returns are computed once for the two. */
export function runFactorModels({
  symbol,
  dailyBars,
  factorsPayload,
  windowMonths = FACTOR_REGRESSION_WINDOW_MONTHS,
}: Omit<FactorRegressionInput, 'model'>): FactorModelsResult {
  const returns = monthlyReturnsFromBars(dailyBars);
  return {
    ff3: regressReturns(symbol, returns, factorsPayload, 'ff3', windowMonths),
    ff5: regressReturns(symbol, returns, factorsPayload, 'ff5', windowMonths),
  };
}

// Thresholds of the tones and hints.
export const ALPHA_MONTHLY_LIMIT = 0.005;
export const ALPHA_ANNUAL_LIMIT = 0.06;
export const STRONG_FIT = 0.6;
export const LOW_FIT = 0.25;
export const MARKET_BETA_LOW = 0.7;
export const MARKET_BETA_HIGH = 1.3;
export const STYLE_TILT = 0.5;
export const SHORT_SAMPLE_MONTHS = 36;

export type FactorTone = 'positive' | 'negative' | 'warning' | 'neutral';

export interface FactorMetricOptions {
  windowMonths?: number;
}

const STYLE_FACTORS = new Set(['SMB', 'HML', 'RMW', 'CMA']);

const STYLE_HINTS: Record<string, [string, string]> = {
  SMB: ['Small-cap tilt', 'Large-cap tilt'],
  HML: ['Value tilt', 'Growth tilt'],
  RMW: ['Quality tilt', 'Weak profitability tilt'],
  CMA: ['Conservative investment', 'Aggressive investment'],
};

const finiteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export function factorMetricTone(metricId: string, value: unknown, options: FactorMetricOptions = {}): FactorTone {
  if (!finiteNumber(value)) return 'neutral';
  switch (metricId) {
    case 'alpha':
    case 'alphaAnnualized': {
      const limit = metricId === 'alpha' ? ALPHA_MONTHLY_LIMIT : ALPHA_ANNUAL_LIMIT;
      return value > limit ? 'positive' : value < -limit ? 'negative' : 'neutral';
    }
    case 'rSquared':
    case 'adjRSquared':
      return value >= STRONG_FIT ? 'positive' : value < LOW_FIT ? 'warning' : 'neutral';
    case 'Mkt-RF':
      return value < MARKET_BETA_LOW || value > MARKET_BETA_HIGH ? 'warning' : 'neutral';
    case 'observations': {
      const window = options.windowMonths;
      if (finiteNumber(window) && value >= window - 2) return 'positive';
      return value < SHORT_SAMPLE_MONTHS ? 'warning' : 'neutral';
    }
    default:
      if (STYLE_FACTORS.has(metricId)) return Math.abs(value) >= STYLE_TILT ? 'warning' : 'neutral';
      return 'neutral';
  }
}

export function factorMetricHint(metricId: string, value: unknown, _options: FactorMetricOptions = {}): string | null {
  if (!finiteNumber(value)) return null;
  switch (metricId) {
    case 'alpha':
    case 'alphaAnnualized': {
      const limit = metricId === 'alpha' ? ALPHA_MONTHLY_LIMIT : ALPHA_ANNUAL_LIMIT;
      return value > limit ? 'Outperforming' : value < -limit ? 'Underperforming' : null;
    }
    case 'rSquared':
    case 'adjRSquared':
      return value >= STRONG_FIT ? 'Strong fit' : value < LOW_FIT ? 'Low model fit' : null;
    case 'Mkt-RF':
      return value < MARKET_BETA_LOW ? 'Defensive' : value > MARKET_BETA_HIGH ? 'High market sensitivity' : null;
    case 'observations':
      return value < SHORT_SAMPLE_MONTHS ? 'Short sample' : null;
    default: {
      const hints = STYLE_HINTS[metricId];
      if (!hints || Math.abs(value) < STYLE_TILT) return null;
      return value > 0 ? hints[0] : hints[1];
    }
  }
}
