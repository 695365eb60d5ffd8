// The result payload of a backtest as the results view reads it: every field optional, lists that are not arrays
// count as empty, numbers taken from whatever stands there. Also the event numbers that tie the trade tables,
// the chart markers and the report together, and the stored open/closed state of the result sections.

import { isObject } from '../../frame';

/** A result payload as received; nothing in it is trusted. */
export type ResultPayload = Record<string, unknown>;

/** A list field: the array, or empty when missing or not an array. */
export const asList = (value: unknown): readonly unknown[] => (Array.isArray(value) ? value : []);

/** A numeric reading: numbers as they are, numeric texts and "Infinity" as their number, anything else NaN. */
export function readNumber(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value);
  return Number.NaN;
}

/** A symbol as the charts key it: trimmed and upper-cased. */
export const normalizeSymbol = (value: unknown): string => (typeof value === 'string' ? value.trim().toUpperCase() : '');

/** The bars of the payload's main chart. */
export const payloadBars = (payload: unknown): readonly unknown[] =>
  isObject(payload) && isObject(payload.ohlcv) ? asList(payload.ohlcv.bars) : [];

/** The colours of entry and exit event numbers, in the tables and on the chart markers alike. */
export const TRADE_MARKER_COLORS = Object.freeze({ entry: '#22c55e', exit: '#ef4444' });

/** The entry number of the closed trade at `index` of `trades`. */
export const entryEventNumber = (index: number): number => 2 * index + 1;
/** The exit number of the closed trade at `index` of `trades`. */
export const exitEventNumber = (index: number): number => 2 * index + 2;
/** The number of the open position at `index`, after `closedCount` closed trades. */
export const openPositionEventNumber = (closedCount: number, index: number): number => 2 * closedCount + 1 + index;

/** Which result section is open; at most one at a time. */
export interface ResultSectionState {
  performanceOpen: boolean;
  closedTradesOpen: boolean;
  openPositionsOpen: boolean;
}

export type ResultSectionKey = keyof ResultSectionState;

export const RESULT_SECTION_STATE_KEY = 'zv.ide.testResults.sectionState';

const SECTION_ORDER: readonly ResultSectionKey[] = ['performanceOpen', 'closedTradesOpen', 'openPositionsOpen'];

export const CLOSED_SECTIONS: ResultSectionState = Object.freeze({
  performanceOpen: false,
  closedTradesOpen: false,
  openPositionsOpen: false,
});

/** Keeps only the first open section, in the order Performance, Closed trades, Open positions. */
export function normalizeSectionState(state: ResultSectionState): ResultSectionState {
  const open = SECTION_ORDER.find((key) => state[key] === true);
  return open === undefined ? { ...CLOSED_SECTIONS } : { ...CLOSED_SECTIONS, [open]: true };
}

/** The stored state; a missing, unreadable or damaged value gives all closed. */
export function loadSectionState(): ResultSectionState {
  let stored: unknown;
  try {
    const text = window.localStorage.getItem(RESULT_SECTION_STATE_KEY);
    if (text === null) return { ...CLOSED_SECTIONS };
    stored = JSON.parse(text);
  } catch {
    return { ...CLOSED_SECTIONS };
  }
  if (!isObject(stored)) return { ...CLOSED_SECTIONS };
  const flag = (key: ResultSectionKey) => (typeof stored[key] === 'boolean' ? (stored[key] as boolean) : false);
  return normalizeSectionState({
    performanceOpen: flag('performanceOpen'),
    closedTradesOpen: flag('closedTradesOpen'),
    openPositionsOpen: flag('openPositionsOpen'),
  });
}

/** Stores the normalised state; a storage that refuses the write is ignored. */
export function saveSectionState(state: ResultSectionState): void {
  try {
    window.localStorage.setItem(RESULT_SECTION_STATE_KEY, JSON.stringify(normalizeSectionState(state)));
  } catch {
    // The state is a convenience: without storage the sections just start closed next time.
  }
}

/** The open section closes everything; any other opens alone. */
export function toggleSection(state: ResultSectionState, key: ResultSectionKey): ResultSectionState {
  return state[key] ? { ...CLOSED_SECTIONS } : { ...CLOSED_SECTIONS, [key]: true };
}
