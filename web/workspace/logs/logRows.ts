// The rows of every scrolling log view: the IDE's output turned into rows, and the row tests the lists use.

import { isObject } from '../../frame';

/** A plot written by a strategy: a matplotlib PNG (base64) or a plotly figure. */
export type LogPlot =
  | { kind: 'matplotlib'; png: string }
  | { kind: 'plotly'; figure: { data?: unknown; layout?: unknown; [field: string]: unknown } };

/** One entry of the IDE's output. */
export type OutputItem =
  | { type: 'text'; id: string; ts: string; text: string; variant: 'default' | 'error' }
  | { type: 'plot'; id: string; ts: string; plot: LogPlot };

export interface PlotRow {
  kind: 'plot';
  id: string;
  ts?: string;
  plot: LogPlot;
}

/** A log line; the IDE's rows carry `kind` "line", run events have no `kind`. */
export interface LogLineRow {
  kind?: 'line';
  id: string;
  at: string;
  level: 'info' | 'warn' | 'error' | (string & {});
  eventType: string;
  summary: string;
  detail?: string;
  symbol?: string;
  bundleLabel?: string;
  runId?: string;
  seq?: number;
}

export type LogRowData = PlotRow | LogLineRow;

export function isPlotRow(row: unknown): row is PlotRow {
  return isObject(row) && row.kind === 'plot';
}

export function isTextRow(row: unknown): row is LogLineRow {
  return isObject(row) && row.kind !== 'plot';
}

/** Not blank: holds a character other than white space (tested without copying a long text). */
export const hasText = (text: unknown): text is string => typeof text === 'string' && /\S/.test(text);

/** The pieces of a text that make rows: line breaks of any convention, one empty last piece dropped, blanks left out. */
function linePieces(text: string): string[] {
  const normalised = text.includes('\r') ? text.replace(/\r\n?/g, '\n') : text;
  const pieces = normalised.split('\n');
  if (pieces.length > 1 && pieces[pieces.length - 1] === '') pieces.pop();
  return pieces.filter(hasText);
}

/** The rows of the IDE's Logs tab: one plot row per plot, one line row per non-blank line of a text. */
export function outputItemsToLogRows(items: unknown): LogRowData[] {
  if (!Array.isArray(items)) return [];
  const rows: LogRowData[] = [];
  for (const item of items as unknown[]) {
    if (!isObject(item)) continue;
    const id = String(item.id);
    if (item.type === 'plot') {
      if (!isObject(item.plot)) continue;
      const row: PlotRow = { kind: 'plot', id, plot: item.plot as LogPlot };
      if (typeof item.ts === 'string') row.ts = item.ts;
      rows.push(row);
    } else if (item.type === 'text') {
      const pieces = typeof item.text === 'string' ? linePieces(item.text) : [];
      const at = typeof item.ts === 'string' ? item.ts : new Date().toISOString();
      const level = item.variant === 'error' ? 'error' : 'info';
      pieces.forEach((summary, index) =>
        rows.push({
          kind: 'line',
          id: pieces.length === 1 ? id : `${id}:${index}`,
          at,
          level,
          eventType: 'output',
          summary,
        }),
      );
    }
  }
  return rows;
}

/** Output items with their rows, and how many rows each item gave, so the next list can reuse them. */
export interface OutputRowsState {
  items: readonly OutputItem[];
  rows: readonly LogRowData[];
  rowCounts: readonly number[];
}

export const emptyOutputRows: OutputRowsState = { items: [], rows: [], rowCounts: [] };

const itemRows = (item: OutputItem) => outputItemsToLogRows([item]);

/**
 * The rows of `items`, built from those of the previous list: the output only drops its oldest items and adds
 * new ones, so the rows of the items both lists share are kept as they are and only the new items are split.
 * Any other change (a filtered or replaced list) builds every row again, item by item.
 */
export function nextOutputRows(
  previous: OutputRowsState,
  items: readonly OutputItem[],
  rowsOf: (item: OutputItem) => readonly LogRowData[] = itemRows,
): OutputRowsState {
  if (items === previous.items) return previous;
  const before = previous.items;
  // The first kept item's place in the previous list; every previous item after it must still follow it.
  const dropped = items.length === 0 ? -1 : before.indexOf(items[0]!);
  let shared = dropped < 0 ? 0 : before.length - dropped;
  if (shared > items.length) shared = 0;
  for (let index = 0; index < shared; index++)
    if (items[index] !== before[dropped + index]) {
      shared = 0;
      break;
    }
  let rows: LogRowData[];
  let rowCounts: number[];
  if (shared > 0) {
    let droppedRows = 0;
    for (let index = 0; index < dropped; index++) droppedRows += previous.rowCounts[index]!;
    rows = previous.rows.slice(droppedRows);
    rowCounts = previous.rowCounts.slice(dropped);
  } else {
    rows = [];
    rowCounts = [];
  }
  for (let index = shared; index < items.length; index++) {
    const added = rowsOf(items[index]!);
    for (const row of added) rows.push(row);
    rowCounts.push(added.length);
  }
  return { items, rows, rowCounts };
}
