// The date choices of a fundamentals view: one date for the figures, a start and end for the chart, and
// the next older row that a figure is compared with.

import { useState } from 'react';
import type { FundamentalsRow } from './parseFundamentals';

export interface DateChoice {
  selected: string | null;
  start: string | null;
  end: string | null;
}

export interface IndexedRows {
  /** Dates newest first. */
  dates: string[];
  byDate: Map<string, FundamentalsRow>;
}

/** Rows by trimmed date; rows without a date are skipped and the first row of a date wins. */
export function indexRowsByDate(rows: readonly FundamentalsRow[]): IndexedRows {
  const byDate = new Map<string, FundamentalsRow>();
  for (const row of rows) {
    const key = typeof row?.dateKey === 'string' ? row.dateKey.trim() : '';
    if (key !== '' && !byDate.has(key)) byDate.set(key, row);
  }
  const dates = [...byDate.keys()].sort((a, b) => (a < b ? 1 : a > b ? -1 : 0));
  return { dates, byDate };
}

/**
 * The choice kept valid for the dates: a date that no longer exists falls back to the newest (selected,
 * end) or the oldest (start), and an end before the start moves to the start.
 */
export function reconcileDates(choice: DateChoice, dates: readonly string[], resetSelected = false): DateChoice {
  const newest = dates[0] ?? null;
  const oldest = dates[dates.length - 1] ?? null;
  const has = (date: string | null): date is string => date !== null && dates.includes(date);
  const selected = !resetSelected && has(choice.selected) ? choice.selected : newest;
  const start = has(choice.start) ? choice.start : oldest;
  let end = has(choice.end) ? choice.end : newest;
  if (start !== null && end !== null && start > end) end = start;
  return { selected, start, end };
}

/** The row of the next older date, or undefined for the oldest. */
export function comparisonRow(indexed: IndexedRows, date: string | null): FundamentalsRow | undefined {
  if (date === null) return undefined;
  const at = indexed.dates.indexOf(date);
  const older = at >= 0 ? indexed.dates[at + 1] : undefined;
  return older === undefined ? undefined : indexed.byDate.get(older);
}

/** Rows whose date lies between start and end inclusive, compared as text. */
export function rowsInRange(rows: readonly FundamentalsRow[], start: string | null, end: string | null): FundamentalsRow[] {
  return rows.filter((row) => {
    const key = typeof row?.dateKey === 'string' ? row.dateKey.trim() : '';
    return key !== '' && (start === null || key >= start) && (end === null || key <= end);
  });
}

/** Start options are the dates (oldest first) not after the end; end options those not before the start. */
export function rangeOptions(dates: readonly string[], choice: DateChoice): { starts: string[]; ends: string[] } {
  const ascending = [...dates].reverse();
  return {
    starts: ascending.filter((date) => choice.end === null || date <= choice.end),
    ends: ascending.filter((date) => choice.start === null || date >= choice.start),
  };
}

/**
 * The date choice of a view. `resetKey` names what the rows come from; when it changes the selected date
 * goes to the newest unless `keepSelectedOnReset` (the earnings view) keeps a date that still exists.
 */
export function useDateChoice(dates: readonly string[], resetKey: string, keepSelectedOnReset = false) {
  const [state, setState] = useState<DateChoice & { resetKey: string }>(() => ({
    ...reconcileDates({ selected: null, start: null, end: null }, dates),
    resetKey,
  }));
  const reset = state.resetKey !== resetKey && !keepSelectedOnReset;
  const choice = reconcileDates(state, dates, reset);
  if (
    choice.selected !== state.selected ||
    choice.start !== state.start ||
    choice.end !== state.end ||
    state.resetKey !== resetKey
  ) {
    setState({ ...choice, resetKey });
  }
  const update = (patch: Partial<DateChoice>) =>
    setState((old) => ({ ...reconcileDates({ ...old, ...patch }, dates), resetKey: old.resetKey }));
  return {
    choice,
    select: (date: string) => update({ selected: date }),
    setStart: (date: string) => update({ start: date }),
    setEnd: (date: string) => update({ end: date }),
  };
}
