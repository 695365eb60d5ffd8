// The rows of every scrolling log view: the IDE's output turned into rows, and the row tests the lists use.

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

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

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
