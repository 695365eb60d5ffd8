// The pure rules of the quote panel: the pinned metric's two values, the symbol's name, the market status,
// the price and change sources and the 52-week range.

import type { FundamentalsRow, ParsedFundamentals } from '../fundamentals/parseFundamentals';
import type { FundamentalsPeriod } from '../fundamentals/fundamentalsPreferences';
import { isUsMarketOpen } from '../live/streamHelpers';
import type { OhlcBar } from '../data/ohlcCache';
import type { SymbolEntry } from '../data/marketStores';

export interface CurrentAndPrevious {
  current: unknown;
  previous: unknown;
}

function countsFor(row: FundamentalsRow, key: string): boolean {
  if (!Object.prototype.hasOwnProperty.call(row, key)) return false;
  const value = row[key];
  return value !== null && value !== undefined && !(typeof value === 'string' && value.trim() === '');
}

function trendLists(trend: unknown): unknown[] {
  if (Array.isArray(trend)) return [trend];
  if (typeof trend !== 'object' || trend === null) return [];
  const { quarterly, yearly } = trend as { quarterly?: unknown; yearly?: unknown };
  return [quarterly, yearly];
}

/** The newest value of a metric and the one before it, from the first list that has the metric. */
export function metricCurrentAndPrevious(
  record: ParsedFundamentals | null | undefined,
  key: string,
  period: FundamentalsPeriod | string,
): CurrentAndPrevious {
  if (!record || key === '') return { current: null, previous: null };
  const preferred = period === 'annual' ? 'yearly' : 'quarterly';
  const alternative = preferred === 'yearly' ? 'quarterly' : 'yearly';
  const lists: unknown[] = [];
  for (const statement of [record.balanceSheet, record.cashFlow, record.incomeStatement]) {
    lists.push(statement?.[preferred], statement?.[alternative]);
  }
  lists.push(record.earnings?.History, record.earnings?.Annual, ...trendLists(record.earnings?.Trend));
  for (const list of lists) {
    if (!Array.isArray(list)) continue;
    const rows = (list as FundamentalsRow[]).filter((row) => typeof row === 'object' && row !== null && countsFor(row, key));
    if (rows.length > 0) return { current: rows[0]![key], previous: rows.length > 1 ? rows[1]![key] : null };
  }
  return { current: null, previous: null };
}

/** The company name of a symbol from the equity list, else the crypto list. */
export function lookupSymbolName(
  symbol: unknown,
  equitySymbols: readonly SymbolEntry[],
  cryptoSymbols: readonly SymbolEntry[],
): string | null {
  const wanted = typeof symbol === 'string' ? symbol.trim().toUpperCase() : '';
  if (wanted === '') return null;
  for (const list of [equitySymbols, cryptoSymbols]) {
    const entry = list.find((item) => String(item?.symbol ?? '').toUpperCase() === wanted);
    if (entry && typeof entry.name === 'string' && entry.name !== '') return entry.name;
  }
  return null;
}

export type MarketStatus = 'Open' | 'Closed';

/** Regular US session hours in New York time; holidays and short days are not considered. */
export function usMarketStatus(now: Date = new Date()): MarketStatus {
  return isUsMarketOpen(now) ? 'Open' : 'Closed';
}

export interface PriceAndChange {
  price: number | null;
  change: number | null;
  changePercent: number | null;
}

const finite = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

/** A quote store entry as price and change; a bare number is the price. */
export function readQuote(entry: unknown): PriceAndChange {
  if (typeof entry === 'number') return { price: finite(entry), change: null, changePercent: null };
  if (typeof entry !== 'object' || entry === null) return { price: null, change: null, changePercent: null };
  const quote = entry as Record<string, unknown>;
  return { price: finite(quote.price), change: finite(quote.change), changePercent: finite(quote.changePercent) };
}

/** Each of price, change and percent from the last bar when it has it, else from the quote. */
export function priceAndChange(lastBar: OhlcBar | undefined, quoteEntry: unknown): PriceAndChange {
  const quote = readQuote(quoteEntry);
  const close = finite(lastBar?.c);
  const open = finite(lastBar?.o);
  const barChange = close !== null && open !== null ? close - open : null;
  return {
    price: close ?? quote.price,
    change: barChange ?? quote.change,
    changePercent: barChange !== null && open !== 0 ? (barChange / open!) * 100 : quote.changePercent,
  };
}

export const FIFTY_TWO_WEEK_BARS = 252;

/** The highest high and lowest low of the last 252 daily bars; missing values are skipped. */
export function fiftyTwoWeekRange(dailyBars: readonly OhlcBar[]): { low: number | null; high: number | null } {
  let low: number | null = null;
  let high: number | null = null;
  for (const bar of dailyBars.slice(-FIFTY_TWO_WEEK_BARS)) {
    const h = finite(bar?.h);
    const l = finite(bar?.l);
    if (h !== null && (high === null || h > high)) high = h;
    if (l !== null && (low === null || l < low)) low = l;
  }
  return { low, high };
}

/** The colour of a figure against the shown price. */
export function toneAgainst(value: number | null, price: number | null): string {
  if (value === null || price === null || value === price) return 'var(--color-text-secondary)';
  return value < price ? 'var(--color-error)' : 'var(--color-success)';
}

export function changeColor(change: number | null): string {
  if (change === null || change === 0) return 'var(--color-text-secondary)';
  return change < 0 ? 'var(--color-error)' : 'var(--color-success)';
}
