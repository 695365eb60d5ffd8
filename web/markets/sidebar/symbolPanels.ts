// The pure rules of the symbol list panels: filtering and sorting, which rows' quotes are asked for, and
// what a click on a row does.

import { findChartTabForSymbol, isEmptyChartAsset } from '../tabs/chartTabs';
import type { ChartTab } from '../tabs/chartTabModel';

export const ROW_HEIGHT = 44;
export const SEARCH_DEBOUNCE_MS = 400;
export const RANGE_DEBOUNCE_MS = 350;
export const OVERSCAN = 5;
export const LEADING_ROWS = 20;
export const QUOTE_DELAY_MS = 400;

export interface PanelRow {
  symbol?: unknown;
  name?: unknown;
  assetType?: unknown;
  [field: string]: unknown;
}

export interface RowRange {
  start: number;
  stop: number;
}

const collator = new Intl.Collator();
const textOf = (value: unknown) => (value === undefined || value === null ? '' : String(value));

/** Rows whose symbol or name contains the trimmed, upper-cased search; all rows for a blank search. */
export function filterRows<T extends PanelRow>(rows: readonly T[], search: string): T[] {
  const q = search.trim().toUpperCase();
  if (q === '') return rows.slice();
  return rows.filter((row) => textOf(row.symbol).toUpperCase().includes(q) || textOf(row.name).toUpperCase().includes(q));
}

/** A sorted copy (by symbol, locale order), then filtered by the search. */
export function sortAndFilterSymbols<T extends PanelRow>(rows: readonly T[], search: string): T[] {
  const sorted = rows.slice().sort((a, b) => collator.compare(textOf(a.symbol), textOf(b.symbol)));
  return search.trim() === '' ? sorted : filterRows(sorted, search);
}

/** The rows whose quotes are wanted: the leading rows, then the visible window with its margin, each once. */
export function quoteRequestRows<T extends PanelRow>(
  rows: readonly T[],
  range: RowRange,
  listHeight: number,
  identity: (row: T) => string = (row) => textOf(row.symbol),
): T[] {
  if (rows.length === 0) return [];
  const fitting = Math.ceil(listHeight / ROW_HEIGHT);
  const last = range.stop > 0 ? range.stop : Math.max(0, fitting - 1);
  const from = Math.max(0, range.start - OVERSCAN);
  const to = Math.min(rows.length - 1, last + OVERSCAN);
  const seen = new Set<string>();
  const out: T[] = [];
  const take = (row: T | undefined) => {
    if (!row) return;
    const key = identity(row);
    if (seen.has(key)) return;
    seen.add(key);
    out.push(row);
  };
  for (let i = 0; i < Math.min(LEADING_ROWS, rows.length); i++) take(rows[i]);
  for (let i = from; i <= to; i++) take(rows[i]);
  return out;
}

export type RowClickAction =
  | { kind: 'none' }
  | { kind: 'open'; symbol: string; timeframe: string }
  | { kind: 'ask'; variant: 'active-tab'; symbol: string; timeframe: string }
  | { kind: 'ask'; variant: 'other-tab'; symbol: string; timeframe: string; tabId: string };

/** What a click on a row's symbol does, given the open tabs and the active one. */
export function rowClickAction(symbol: unknown, tabs: readonly ChartTab[], activeTabId: string | null): RowClickAction {
  const s = textOf(symbol).trim().toUpperCase();
  if (s === '') return { kind: 'none' };
  const active = tabs.find((tab) => tab.tabId === activeTabId);
  const timeframe = typeof active?.timeframe === 'string' && active.timeframe.trim() !== '' ? active.timeframe.trim() : 'D1';
  if (active && !isEmptyChartAsset(active.asset) && String(active.asset).trim().toUpperCase() === s) {
    return { kind: 'ask', variant: 'active-tab', symbol: s, timeframe };
  }
  const other = findChartTabForSymbol(tabs, s);
  if (other !== null && other !== activeTabId)
    return { kind: 'ask', variant: 'other-tab', symbol: s, timeframe, tabId: other };
  return { kind: 'open', symbol: s, timeframe };
}
