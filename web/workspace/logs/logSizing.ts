// Sizes of log rows and lists, known without drawing them: a virtual list asks for every row's height up front.

import { hasText, isPlotRow, isTextRow, type LogRowData } from './logRows';

export const logCollapsedRowPx = 52;
export const logPlotRowPx = 300;
export const logListCapPx = 360;
export const logListWindowShare = 0.45;
/** A list keeps following its end while it is at most this far from the bottom. */
export const logStickToBottomPx = 48;
/** Delay between a change of the rows and the scroll to the last row. */
export const logScrollSettleMs = 120;
export const logFontPx = 11;
export const logSummaryLinePx = Math.round(logFontPx * 1.35);
export const logDetailLinePx = Math.round(logFontPx * 1.45);
export const logCharWidthPx = 6.6;
export const logHorizontalInsetsPx = 64;
export const logDetailExtraPx = 24;
export const logDefaultListWidthPx = 280;
/** Rows kept by a list and by a paged read unless told otherwise. */
export const maxLogRows = 500;

/** Lines a text takes when wrapped in a list of the given width. */
export function estimateWrappedLines(text: string, listWidth: number): number {
  if (text === '') return 1;
  const usable = Math.max(80, listWidth - logHorizontalInsetsPx);
  const perLine = Math.max(12, Math.floor(usable / logCharWidthPx));
  let lines = 0;
  for (const line of text.split('\n')) lines += line === '' ? 1 : Math.ceil(line.length / perLine);
  return Math.max(1, lines);
}

export interface LogRowHeightOptions {
  listWidth?: number;
  measuredHeights?: ReadonlyMap<string, number>;
  overflowByRowId?: ReadonlyMap<string, boolean>;
}

/** The height of the row at `index`: plots and collapsed lines have fixed heights, the expanded line its measure or estimate. */
export function logRowHeight(
  rows: readonly unknown[],
  expandedRowId: string | null | undefined,
  index: number,
  options: number | LogRowHeightOptions = {},
): number {
  const row = rows[index] as LogRowData | undefined;
  if (row === undefined) return logCollapsedRowPx;
  if (isPlotRow(row)) return logPlotRowPx;
  if (!isTextRow(row)) return logCollapsedRowPx;
  // Only the expanded row needs its text looked at.
  if (expandedRowId === null || expandedRowId === undefined || row.id !== expandedRowId) return logCollapsedRowPx;
  const {
    listWidth = logDefaultListWidthPx,
    measuredHeights,
    overflowByRowId,
  } = typeof options === 'number' ? { listWidth: options } : options;
  const summary = typeof row.summary === 'string' ? row.summary : '';
  const summaryLines = estimateWrappedLines(summary, listWidth);
  const detail = hasText(row.detail) ? row.detail : '';
  const flag = overflowByRowId?.get(row.id);
  const expandable = flag ?? (summary.includes('\n') || summaryLines > 1 || detail !== '');
  if (!expandable) return logCollapsedRowPx;
  const measured = measuredHeights?.get(row.id);
  if (measured !== undefined && measured > logCollapsedRowPx) return measured;
  let height = logCollapsedRowPx + (summaryLines - 1) * logSummaryLinePx;
  if (detail !== '') height += estimateWrappedLines(detail, listWidth) * logDetailLinePx + logDetailExtraPx;
  return height;
}

/** The height of a list: its measured height, capped by the window for a list that neither fills nor is compact. */
export function logListHeight(measuredHeight: number, options: { fill?: boolean; compact?: boolean } = {}): number {
  const height = Math.max(1, Number.isFinite(measuredHeight) ? measuredHeight : 1);
  if (options.fill || options.compact) return height;
  return Math.min(height, logListWindowCap());
}

/** The most an embedded list may take: 360 px, and no more than 45 % of the window's inner height. */
export function logListWindowCap(): number {
  return typeof window === 'undefined'
    ? logListCapPx
    : Math.min(logListCapPx, Math.round(window.innerHeight * logListWindowShare));
}
