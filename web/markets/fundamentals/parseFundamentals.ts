// Shapes a fundamentals record of the remote service into date-ordered rows per statement and period.

import { isObject } from '../../frame';

/** One period of a statement: its "YYYY-MM-DD" key followed by the period's own fields. */
export interface FundamentalsRow {
  dateKey: string;
  [field: string]: unknown;
}

export interface StatementRows {
  quarterly: FundamentalsRow[];
  yearly: FundamentalsRow[];
}

export interface ParsedFundamentals {
  symbol: string | null;
  updatedAt: string | null;
  source: string | null;
  cik: string | null;
  entityName: string | null;
  balanceSheet: StatementRows;
  cashFlow: StatementRows;
  incomeStatement: StatementRows;
  earnings: { History: FundamentalsRow[]; Annual: FundamentalsRow[]; Trend: StatementRows };
}

export type RowOrder = 'asc' | 'desc';

const DATE_KEY = /^\d{4}-\d{2}-\d{2}$/;

/** The entries of a date-keyed map as rows; keys that are not dates and null values are dropped. */
export function datedRows(map: unknown, order: RowOrder = 'desc'): FundamentalsRow[] {
  if (!isObject(map)) return [];
  const entries = Object.entries(map).filter(([key, value]) => DATE_KEY.test(key) && value !== null);
  entries.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  if (order === 'desc') entries.reverse();
  return entries.map(([dateKey, value]) =>
    isObject(value) ? (Object.assign({ dateKey }, value, { dateKey }) as FundamentalsRow) : { dateKey, value },
  );
}

/** Earnings trend rows: a map with `Quarterly` and `Annual`, or itself the quarterly map. */
export function splitTrendRows(trend: unknown, order: RowOrder = 'desc'): StatementRows {
  if (!isObject(trend)) return { quarterly: [], yearly: [] };
  if ('Quarterly' in trend || 'Annual' in trend) {
    return { quarterly: datedRows(trend.Quarterly, order), yearly: datedRows(trend.Annual, order) };
  }
  return { quarterly: datedRows(trend, order), yearly: [] };
}

const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);

function statement(value: unknown, order: RowOrder): StatementRows {
  const source = isObject(value) ? value : {};
  return { quarterly: datedRows(source.quarterly, order), yearly: datedRows(source.yearly, order) };
}

export function parseFundamentals(answer: unknown, options: { order?: RowOrder } = {}): ParsedFundamentals | null {
  if (!isObject(answer)) return null;
  const order = options.order ?? 'desc';
  const earnings = isObject(answer.earnings) ? answer.earnings : {};
  return {
    symbol: textOrNull(answer.symbol),
    updatedAt: textOrNull(answer.updatedAt),
    source: textOrNull(answer.source),
    cik: textOrNull(answer.cik),
    entityName: textOrNull(answer.entityName),
    balanceSheet: statement(answer.balanceSheet, order),
    cashFlow: statement(answer.cashFlow, order),
    incomeStatement: statement(answer.incomeStatement, order),
    earnings: {
      History: datedRows(earnings.History, order),
      Annual: datedRows(earnings.Annual, order),
      Trend: splitTrendRows(earnings.Trend, order),
    },
  };
}
