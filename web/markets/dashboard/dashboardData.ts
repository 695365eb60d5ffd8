// The dashboard's data side: the retry wrapper for calls through the engine, the cached answers in the
// application configuration, the macro series with their parsing and display, and the account overview.

import {
  appConfig,
  clearCachedBackendPort,
  isObject,
  isPaperAccount,
  type TradingAccount,
  isFilledString,
} from '../../frame';
import { isCacheStale } from '../data/freshness';
import { looksLikeBackendUnreachable } from '../data/loaders';

// ---- retries -------------------------------------------------------------------------------------

export interface BackendRetryOptions {
  startup?: boolean;
  /** For tests: the wait and the port reset. */
  sleep?(ms: number): Promise<void>;
  clearPort?(): void;
}

/** Whether a result (not a rejection) says that the engine could not be reached. */
function resultSignalsUnreachable(result: unknown): boolean {
  if (result instanceof Error) return looksLikeBackendUnreachable(result);
  if (isObject(result) && result.success === false) {
    const reason = result.error ?? result.message ?? result;
    return looksLikeBackendUnreachable(reason);
  }
  return false;
}

/**
 * Runs the operation until it gives an answer that does not look like an unreachable engine: 12 attempts
 * at start-up, else 3, waiting 500, 1000, 2000 and then 3000 ms, the engine's port looked up anew each time.
 */
export async function withBackendRetry<T>(operation: () => Promise<T>, options: BackendRetryOptions = {}): Promise<T> {
  const attempts = options.startup ? 12 : 3;
  const sleep = options.sleep ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)));
  const clearPort = options.clearPort ?? clearCachedBackendPort;
  let lastError: unknown = new Error('Backend request failed');
  for (let i = 0; i < attempts; i++) {
    if (i > 0) {
      clearPort();
      await sleep(Math.min(3000, 500 * 2 ** (i - 1)));
    }
    let result: T;
    try {
      result = await operation();
    } catch (error) {
      if (!looksLikeBackendUnreachable(error)) throw error;
      lastError = error;
      continue;
    }
    if (!resultSignalsUnreachable(result)) return result;
    const text = isObject(result) && typeof result.error === 'string' && result.error !== '' ? result.error : '';
    lastError = result instanceof Error ? result : new Error(text || 'Backend request failed');
  }
  throw lastError;
}

// ---- cached answers ------------------------------------------------------------------------------

export const DASHBOARD_CACHE_MAX_AGE_MS = 600_000;

export type DashboardCacheRecord = Record<string, unknown> & { fetched_at: string };

export interface DashboardConfig {
  init(): Promise<unknown>;
  get(key: string, fallback?: unknown): unknown;
  set(key: string, value: unknown): Promise<unknown>;
}

export interface DashboardCache {
  save(answer: Record<string, unknown>): Promise<DashboardCacheRecord>;
  get(): Promise<unknown>;
  isStale(record: unknown): boolean;
}

export function createDashboardCache(
  key: string,
  maxAgeMs: number,
  config: DashboardConfig = appConfig as DashboardConfig,
): DashboardCache {
  return {
    async save(answer) {
      await config.init();
      const record = { ...answer, fetched_at: new Date().toISOString() };
      await config.set(key, record);
      return record;
    },
    async get() {
      await config.init();
      return config.get(key, null) ?? null;
    },
    isStale: (record) => isCacheStale(record, maxAgeMs),
  };
}

export const dashboardCaches = {
  marketSummary: createDashboardCache('market_summary', DASHBOARD_CACHE_MAX_AGE_MS),
  topMovers: createDashboardCache('top_movers', DASHBOARD_CACHE_MAX_AGE_MS),
  topNews: createDashboardCache('top_news', DASHBOARD_CACHE_MAX_AGE_MS),
  macro: createDashboardCache('macro_open', DASHBOARD_CACHE_MAX_AGE_MS),
};

// ---- macro ---------------------------------------------------------------------------------------

export const MACRO_SERIES = [
  { id: 'DGS10', label: '10-Year Treasury yield', units: 'Percent' },
  { id: 'DFF', label: 'Fed funds effective rate', units: 'Percent' },
  { id: 'T10Y2Y', label: '10Y–2Y Treasury spread', units: 'Percent' },
  { id: 'UNRATE', label: 'Unemployment rate', units: 'Percent' },
  { id: 'CPIAUCSL', label: 'CPI (all urban consumers)', units: 'Index 1982-1984=100' },
  { id: 'M2SL', label: 'M2 money supply', units: 'Billions of Dollars' },
  { id: 'GDP', label: 'Gross domestic product', units: 'Billions of Dollars' },
] as const;

export interface MacroRow {
  id: string;
  label: string;
  units: string;
  date: string | null;
  value: number | null;
  displayValue: string;
}

export interface MacroData {
  updatedAt: string | null;
  rows: MacroRow[];
}

/** The newest date whose value is a finite number (null and the empty text count as none). */
export function latestObservation(observations: unknown): { date: string; value: number } | undefined {
  if (!isObject(observations)) return undefined;
  const keys = Object.keys(observations).sort((a, b) => (a < b ? 1 : a > b ? -1 : 0));
  for (const date of keys) {
    const raw = observations[date];
    if (raw === null || raw === undefined || raw === '' || typeof raw === 'boolean') continue;
    const value = Number(raw);
    if (Number.isFinite(value)) return { date, value };
  }
  return undefined;
}

/** The display text of a macro value in its units. */
export function formatMacroValue(value: number | null | undefined, units: string): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return '—';
  const lowered = units.toLowerCase();
  if (lowered.includes('percent')) return `${value.toFixed(2)}%`;
  if (lowered.includes('billions')) {
    return `${value.toLocaleString(undefined, { minimumFractionDigits: 1, maximumFractionDigits: 1 })} B`;
  }
  return value.toLocaleString(undefined, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}

/** The macro answer as seven rows in the list's order, also for series the answer lacks. */
export function parseMacroData(answer: unknown): MacroData {
  if (!isObject(answer)) return { updatedAt: null, rows: [] };
  const series = isObject(answer.series) ? answer.series : {};
  const rows = MACRO_SERIES.map((entry) => {
    const found = isObject(series[entry.id]) ? (series[entry.id] as Record<string, unknown>) : {};
    const units = typeof found.units === 'string' && found.units.trim() !== '' ? found.units : entry.units;
    const observation = isObject(found.observations) ? latestObservation(found.observations) : undefined;
    const value = observation?.value ?? null;
    return {
      id: entry.id,
      label: entry.label,
      units,
      date: observation?.date ?? null,
      value,
      displayValue: formatMacroValue(value, units),
    };
  });
  return { updatedAt: typeof answer.updatedAt === 'string' ? answer.updatedAt : null, rows };
}

// ---- account overview ----------------------------------------------------------------------------

export interface AccountOverview {
  accountName: string;
  accountMode: 'PAPER' | 'LIVE';
  currency: string;
  balance: number | null;
  cash: number | null;
  buyingPower: number | null;
  openTradesCount: number;
  openOrdersCount: number;
  longCount: number;
  shortCount: number;
  netUnrealizedPl: number;
  dayPl: number | null;
  dayPlPct: number | null;
}

/** JSON number conversion: null and "" read as 0; a missing field or a non-numeric text has no value. */
export function figure(value: unknown): number | null {
  if (value === null || value === '') return 0;
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string') {
    const n = Number(value);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

const firstFigure = (...values: unknown[]): number | null => {
  for (const value of values) {
    const n = figure(value);
    if (n !== null) return n;
  }
  return null;
};

const nonEmpty = (value: unknown): string | null => (isFilledString(value) ? value : null);

function nameAndMode(account: TradingAccount, paper: boolean | null | undefined) {
  const isPaper = typeof paper === 'boolean' ? paper : isPaperAccount(account.apiKey, account);
  return {
    accountName: nonEmpty(account.name) ?? 'Connected Alpaca',
    accountMode: (isPaper ? 'PAPER' : 'LIVE') as 'PAPER' | 'LIVE',
  };
}

export function computeAccountOverview(
  account: TradingAccount,
  brokerAccount: unknown,
  positions: unknown,
  orders: unknown,
  paper?: boolean | null,
): AccountOverview {
  const broker = isObject(brokerAccount) ? brokerAccount : {};
  const rows = Array.isArray(positions) ? positions.filter(isObject) : [];
  const sideCount = (side: string) => rows.filter((p) => typeof p.side === 'string' && p.side.toLowerCase() === side).length;
  const equity = figure(broker.equity);
  const lastEquity = figure(broker.last_equity);
  const dayPl = equity !== null && lastEquity !== null ? equity - lastEquity : null;
  return {
    ...nameAndMode(account, paper),
    currency: nonEmpty(broker.currency) ?? nonEmpty(account.currency) ?? 'USD',
    balance: firstFigure(broker.portfolio_value, broker.equity, broker.cash),
    cash: figure(broker.cash),
    buyingPower: figure(broker.buying_power),
    openTradesCount: Array.isArray(positions) ? positions.length : 0,
    openOrdersCount: Array.isArray(orders) ? orders.length : 0,
    longCount: sideCount('long'),
    shortCount: sideCount('short'),
    netUnrealizedPl: rows.reduce((sum, p) => sum + (figure(p.unrealized_pl) ?? 0), 0),
    dayPl,
    dayPlPct: dayPl !== null && lastEquity !== null && lastEquity !== 0 ? (dayPl / lastEquity) * 100 : null,
  };
}

export function fallbackAccountOverview(account: TradingAccount): AccountOverview {
  return {
    ...nameAndMode(account, undefined),
    currency: nonEmpty(account.currency) ?? 'USD',
    balance: firstFigure(account.portfolio_value, account.equity, account.cash),
    cash: figure(account.cash),
    buyingPower: figure(account.buying_power),
    openTradesCount: 0,
    openOrdersCount: 0,
    longCount: 0,
    shortCount: 0,
    netUnrealizedPl: 0,
    dayPl: null,
    dayPlPct: null,
  };
}

/** The dashboard's account: the active one, else the first, else none. */
export function dashboardAccount(accounts: readonly TradingAccount[]): TradingAccount | undefined {
  return accounts.find((account) => account.torvane_active === true) ?? accounts[0];
}

export const hasKeyPair = (account: TradingAccount) => isFilledString(account.apiKey) && isFilledString(account.secret);
export const usesOAuth = (account: TradingAccount) =>
  account.alpaca_auth === 'oauth' && isFilledString(account.zv_oauth_link_id);
export const hasCredentials = (account: TradingAccount | undefined): account is TradingAccount =>
  account !== undefined && (hasKeyPair(account) || usesOAuth(account));
