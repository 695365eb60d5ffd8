// The long daily history the factor regression needs: yearly windows of daily bars requested backwards
// from now until the bars cover enough monthly returns, the history runs out or the floor is reached.

import { fetchOHLC, fetchOHLCOAuth, type ProxyAnswer } from '../../frame';
import type { OhlcBar } from '../data/ohlcCache';
import { FACTOR_REGRESSION_WINDOW_MONTHS, MIN_ALIGNED_MONTHS, monthEndCloses } from './factorRegression';

export const MISSING_CREDENTIALS = 'Missing Alpaca credentials for extended OHLC.';
export const EXTENDED_OHLC_FAILED = 'Failed to fetch extended OHLC';
const WINDOW_DAYS = 365;
const DAY_MS = 86_400_000;
const EMPTY_WINDOWS_TO_STOP = 2;

export interface ExtendedOhlcCredentials {
  apiKey?: string | null;
  secretKey?: string | null;
  oauthToken?: string | null;
  assetType?: string;
}

export interface ExtendedOhlcOptions {
  minMonths?: number;
  seedBars?: unknown;
}

export interface ExtendedOhlcDeps {
  fetchOHLC: typeof fetchOHLC;
  fetchOHLCOAuth: typeof fetchOHLCOAuth;
  now: () => Date;
}

const defaultDeps: ExtendedOhlcDeps = { fetchOHLC, fetchOHLCOAuth, now: () => new Date() };

/** Distinct UTC months of bars with a valid time and a positive close, less one (never below 0). */
export function countMonthlyReturns(bars: unknown): number {
  return Math.max(0, monthEndCloses(bars).size - 1);
}

/** One bar per time (the later one in the input wins), sorted by time; bars without a time are dropped. */
export function mergeBarsByTime(bars: readonly unknown[]): OhlcBar[] {
  const byTime = new Map<string, OhlcBar>();
  for (const bar of bars) {
    if (typeof bar !== 'object' || bar === null) continue;
    const t = (bar as OhlcBar).t;
    if (t === undefined || t === null || t === '') continue;
    byTime.delete(String(t));
    byTime.set(String(t), bar as OhlcBar);
  }
  return [...byTime.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([, bar]) => bar);
}

function monthsBefore(date: Date, months: number): Date {
  const shifted = new Date(date.getTime());
  shifted.setUTCMonth(shifted.getUTCMonth() - months);
  return shifted;
}

const filled = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';

export async function loadExtendedOhlc(
  symbol: unknown,
  credentials: ExtendedOhlcCredentials,
  options: ExtendedOhlcOptions = {},
  deps: ExtendedOhlcDeps = defaultDeps,
): Promise<OhlcBar[]> {
  const sym = typeof symbol === 'string' ? symbol.trim().toUpperCase() : '';
  if (sym === '') return [];
  const token = filled(credentials.oauthToken) ? credentials.oauthToken.trim() : '';
  const apiKey = credentials.apiKey ?? '';
  const secretKey = credentials.secretKey ?? '';
  if (token === '' && !(filled(apiKey) && filled(secretKey))) throw new Error(MISSING_CREDENTIALS);
  const assetType = credentials.assetType ?? 'equity';
  const minMonths = options.minMonths ?? FACTOR_REGRESSION_WINDOW_MONTHS;

  let collection: unknown[] = Array.isArray(options.seedBars) ? [...(options.seedBars as unknown[])] : [];
  const now = deps.now();
  let cursor = now;
  const floor = monthsBefore(now, minMonths + 2);
  let emptyInRow = 0;

  while (countMonthlyReturns(collection) < minMonths && emptyInRow < EMPTY_WINDOWS_TO_STOP) {
    const start = new Date(cursor.getTime() - WINDOW_DAYS * DAY_MS);
    if (start < floor && countMonthlyReturns(collection) >= MIN_ALIGNED_MONTHS) break;
    const range = { start: start.toISOString(), end: cursor.toISOString() };
    const answer: ProxyAnswer =
      token !== ''
        ? await deps.fetchOHLCOAuth(token, sym, '1D', assetType, range)
        : await deps.fetchOHLC(apiKey, secretKey, sym, '1D', assetType, range);
    if (answer?.success === false) {
      throw new Error(filled(answer.error) ? answer.error : EXTENDED_OHLC_FAILED);
    }
    const bars = Array.isArray(answer?.bars) ? (answer.bars as unknown[]) : [];
    if (bars.length === 0) {
      emptyInRow += 1;
    } else {
      emptyInRow = 0;
      // The bars at hand win over new bars of the same time: they come later in the merge.
      collection = mergeBarsByTime([...bars, ...collection]);
    }
    cursor = start;
    if (start <= floor) break;
  }
  return mergeBarsByTime(collection);
}
