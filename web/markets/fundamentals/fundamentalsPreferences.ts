// The user's fundamentals preferences in the application configuration: the metrics pinned to the quote
// panel and the preferred statement period. Each save is announced by a window event so that every open
// screen follows it.

import { appConfig, isObject } from '../../frame';

export const PINNED_FUNDAMENTALS_KEY = 'trade_pinned_fundamental_metric_keys';
export const FUNDAMENTALS_PERIOD_KEY = 'trade_fundamentals_period_preference';
export const PINNED_FUNDAMENTALS_CHANGED_EVENT = 'vaskel-dor-pinned-fundamentals-changed';
export const FUNDAMENTALS_PERIOD_CHANGED_EVENT = 'vaskel-dor-fundamentals-period-changed';

export const FundamentalsPeriod = { QUARTERLY: 'quarterly', ANNUAL: 'annual' } as const;
export type FundamentalsPeriod = (typeof FundamentalsPeriod)[keyof typeof FundamentalsPeriod];

/** The part of the configuration store these preferences use. */
export interface PreferencesConfig {
  init(): Promise<unknown>;
  get<T = unknown>(key: string, defaultValue?: T): T | undefined;
  set(key: string, value: unknown): Promise<void>;
}

const defaultConfig = (): PreferencesConfig => appConfig as PreferencesConfig;

export function normalizeFundamentalsPeriod(value: unknown): FundamentalsPeriod {
  return value === FundamentalsPeriod.ANNUAL ? FundamentalsPeriod.ANNUAL : FundamentalsPeriod.QUARTERLY;
}

/** Unique, trimmed, non-empty texts in first-seen order; a non-list gives none. */
export function uniqueMetricKeys(values: unknown): string[] {
  if (!Array.isArray(values)) return [];
  const seen = new Set<string>();
  for (const value of values) {
    const key = String(value ?? '').trim();
    if (key !== '') seen.add(key);
  }
  return [...seen];
}

export function notifyPinnedFundamentalsChanged(): void {
  window.dispatchEvent(new CustomEvent(PINNED_FUNDAMENTALS_CHANGED_EVENT));
}

export async function loadPinnedFundamentalKeys(config: PreferencesConfig = defaultConfig()): Promise<string[]> {
  await config.init();
  const stored = config.get<unknown>(PINNED_FUNDAMENTALS_KEY, null);
  return isObject(stored) ? uniqueMetricKeys(stored.metricKeys) : [];
}

export async function savePinnedFundamentalKeys(keys: unknown, config: PreferencesConfig = defaultConfig()): Promise<void> {
  await config.init();
  await config.set(PINNED_FUNDAMENTALS_KEY, { metricKeys: uniqueMetricKeys(keys) });
  notifyPinnedFundamentalsChanged();
}

export async function loadFundamentalsPeriod(config: PreferencesConfig = defaultConfig()): Promise<FundamentalsPeriod> {
  await config.init();
  return normalizeFundamentalsPeriod(config.get<unknown>(FUNDAMENTALS_PERIOD_KEY, null));
}

export async function saveFundamentalsPeriod(period: unknown, config: PreferencesConfig = defaultConfig()): Promise<void> {
  await config.init();
  const normalized = normalizeFundamentalsPeriod(period);
  await config.set(FUNDAMENTALS_PERIOD_KEY, normalized);
  window.dispatchEvent(new CustomEvent(FUNDAMENTALS_PERIOD_CHANGED_EVENT, { detail: { period: normalized } }));
}
