// The page's journal of local forward-run events: every hub frame worth keeping and the steps that the chart,
// the restore and the bulk editor report. Memory only; the newest entries are kept.
import { create } from 'zustand';

export const runEventLogLimit = 500;

export type RunEventLevel = 'info' | 'warn' | 'error';

/** A type alias so that it also fits readers that see an entry as a plain record. */
export type RunEvent = {
  id: string;
  at: string;
  level: RunEventLevel;
  eventType: string;
  summary: string;
  detail?: string;
  chartTabId?: string;
  symbol?: string;
  bundleLabel?: string;
  runId?: string;
  /** How many identical events this entry stands for, when more than one (see `foldWindowMs`). */
  count?: number;
  /** When the last of them came, when more than one. */
  lastAt?: string;
};

/**
 * Identical events of one run within this time of the first are one entry with a count and the last time: a
 * chart run reports a result every bar and would otherwise push everything else out of the log in minutes.
 */
export const foldWindowMs = 60_000;

export interface RunEventContext {
  chartTabId?: string;
  symbol?: string;
  bundleLabel?: string;
  runId?: string;
}

export interface RunEventLogState {
  logs: RunEvent[];
  append(entry: Partial<RunEvent>): void;
  clear(): void;
  clearLogsForRunId(runId: string): void;
  clearBulkForwardRelatedLogs(): void;
}

const bulkRunIdPrefix = '__bulk_forward__';

function newEventId(): string {
  return `${Date.now()}-${Math.random().toString(36).slice(2, 11)}`;
}

function completeEntry(entry: Partial<RunEvent>): RunEvent {
  const complete: RunEvent = {
    id: entry.id ?? newEventId(),
    at: entry.at ?? new Date().toISOString(),
    level: entry.level ?? 'info',
    eventType: entry.eventType ?? 'event',
    summary: entry.summary ?? '',
  };
  for (const field of ['detail', 'chartTabId', 'symbol', 'bundleLabel', 'runId'] as const) {
    if (entry[field] !== undefined) complete[field] = entry[field];
  }
  return complete;
}

const sameEvent = (a: RunEvent, b: RunEvent): boolean =>
  a.runId === b.runId &&
  a.eventType === b.eventType &&
  a.level === b.level &&
  a.summary === b.summary &&
  a.detail === b.detail &&
  a.chartTabId === b.chartTabId &&
  a.symbol === b.symbol &&
  a.bundleLabel === b.bundleLabel;

/** The position of the entry of the same run that the new one folds into, or -1. */
function foldTarget(logs: readonly RunEvent[], entry: RunEvent): number {
  if (entry.runId === undefined || entry.runId.trim() === '') return -1;
  const at = Date.parse(entry.at);
  if (!Number.isFinite(at)) return -1;
  for (let index = logs.length - 1; index >= 0; index -= 1) {
    const other = logs[index]!;
    if (other.runId !== entry.runId) continue;
    if (!sameEvent(other, entry)) continue;
    const first = Date.parse(other.at);
    return Number.isFinite(first) && at >= first && at - first < foldWindowMs ? index : -1;
  }
  return -1;
}

/** The log with one more entry: folded into its twin of the same run (moved to the end), or appended. */
export function withEvent(logs: readonly RunEvent[], entry: RunEvent): RunEvent[] {
  const target = foldTarget(logs, entry);
  let next: RunEvent[];
  if (target < 0) {
    next = [...logs, entry];
  } else {
    const twin = logs[target]!;
    const folded: RunEvent = { ...twin, count: (twin.count ?? 1) + 1, lastAt: entry.at };
    next = [...logs.slice(0, target), ...logs.slice(target + 1), folded];
  }
  return next.length > runEventLogLimit ? next.slice(next.length - runEventLogLimit) : next;
}

const localTime = (ms: number) => new Date(ms).toLocaleTimeString(undefined, { hour12: false });

/** The summary with a folded entry's count and the time of the last ("… (×12, last 14:03:07)"). */
export function foldedSummary(
  entry: { summary?: unknown; count?: unknown; lastAt?: unknown },
  formatTime: (ms: number) => string = localTime,
): string {
  const summary = typeof entry.summary === 'string' ? entry.summary : String(entry.summary ?? '');
  if (typeof entry.count !== 'number' || entry.count < 2) return summary;
  const last = typeof entry.lastAt === 'string' ? Date.parse(entry.lastAt) : Number.NaN;
  const lastText = Number.isFinite(last) ? `, last ${formatTime(last)}` : '';
  return `${summary} (×${entry.count}${lastText})`;
}

export const RunEventLogStore = create<RunEventLogState>()((set) => ({
  logs: [],
  append: (entry) => set((state) => ({ logs: withEvent(state.logs, completeEntry(entry)) })),
  clear: () => set({ logs: [] }),
  clearLogsForRunId: (runId) => {
    const id = typeof runId === 'string' ? runId.trim() : '';
    if (id === '') return;
    set((state) => ({ logs: state.logs.filter((entry) => entry.runId !== id) }));
  },
  clearBulkForwardRelatedLogs: () =>
    set((state) => ({
      logs: state.logs.filter(
        (entry) => !(entry.runId ?? '').trim().startsWith(bulkRunIdPrefix) && !entry.eventType.startsWith('bulk_forward'),
      ),
    })),
}));

/** Appends one event; context fields that are not given stay absent. */
export function appendRunEvent(
  event: { level?: RunEventLevel; eventType?: string; summary?: string; detail?: string },
  context: RunEventContext = {},
): void {
  RunEventLogStore.getState().append({ ...event, ...definedContext(context) });
}

function definedContext(context: RunEventContext): RunEventContext {
  const kept: RunEventContext = {};
  for (const field of ['chartTabId', 'symbol', 'bundleLabel', 'runId'] as const) {
    const value = context[field];
    if (typeof value === 'string' && value !== '') kept[field] = value;
  }
  return kept;
}

type Frame = Record<string, unknown>;

const outputSummaryLimit = 500;

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

/** A field as a number, or "?" when it is not a finite one. */
function countText(value: unknown): string {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? String(n) : '?';
}

function frameTimeframe(frame: Frame): string | undefined {
  const ui = text(frame.timeframe_ui)?.trim();
  if (ui) return ui;
  return text(frame.alpaca_timeframe);
}

function streamSummary(head: string, frame: Frame): string {
  const tf = frameTimeframe(frame);
  const symbols = Array.isArray(frame.symbols) ? frame.symbols.join(', ') : '';
  return head + (tf ? ` [${tf}]` : '') + (symbols ? `: ${symbols}` : '');
}

function outputEntry(frame: Frame, fallback: string): { summary: string; detail?: string } {
  const output = text(frame.text);
  if (output === undefined) return { summary: fallback };
  const long = output.length > outputSummaryLimit;
  const summary = output.trim().slice(0, outputSummaryLimit) + (long ? '…' : '');
  return long ? { summary, detail: output } : { summary };
}

function describeFrame(type: string, frame: Frame): Pick<RunEvent, 'level' | 'summary'> & { detail?: string } {
  switch (type) {
    case 'started': {
      const primary = text(frame.primary);
      return {
        level: 'info',
        summary: streamSummary('Forward run started', frame) + (primary ? ` (primary ${primary})` : ''),
      };
    }
    case 'stopped':
      return { level: 'info', summary: 'Forward run stopped' };
    case 'error':
      return { level: 'error', summary: frame.message === undefined ? 'Server error' : String(frame.message) };
    case 'user_error': {
      const where = frame.where === undefined ? 'strategy' : String(frame.where);
      const message = frame.message === undefined ? '' : String(frame.message);
      const traceback = text(frame.traceback);
      return { level: 'error', summary: `${where}: ${message}`, ...(traceback ? { detail: traceback } : {}) };
    }
    case 'stdout':
      return { level: 'info', ...outputEntry(frame, 'print') };
    case 'stderr':
      return { level: 'warn', ...outputEntry(frame, 'stderr') };
    case 'forward_result':
      return { level: 'info', summary: 'Forward run completed (result / indicators)' };
    case 'chart_started':
      return { level: 'info', summary: streamSummary('Chart live stream', frame) };
    case 'connection':
      return { level: 'error', summary: frame.message === undefined ? 'Connection error' : String(frame.message) };
    case 'bulk_started':
      return {
        level: 'info',
        summary: `Bulk forward started (${countText(frame.symbol_count)} symbols, ${countText(frame.period_minutes)} min period)`,
      };
    case 'bulk_stopped':
      return { level: 'info', summary: 'Bulk forward stopped' };
    case 'bulk_symbol_tick': {
      const symbol = text(frame.symbol)?.trim();
      const index = typeof frame.index === 'number' || typeof frame.index === 'string' ? Number(frame.index) + 1 : NaN;
      const position = `(${countText(index)}/${countText(frame.total)})`;
      const what = symbol ? `${symbol} ${position}` : `symbol tick ${position}`;
      return { level: 'info', summary: `Cycle ${countText(frame.cycle)}: ${what}` };
    }
    default:
      return { level: 'info', summary: type };
  }
}

/** One hub frame as a run event; the high-rate chart frames are not kept. */
export function logHubFrame(frame: unknown, context: RunEventContext = {}): void {
  if (frame === null || typeof frame !== 'object' || Array.isArray(frame)) return;
  const f = frame as Frame;
  const type = text(f.type) ?? 'message';
  if (type === 'chart_tick' || type === 'chart_ohlc') return;
  const meta = f.client_meta !== null && typeof f.client_meta === 'object' ? (f.client_meta as Frame) : {};
  const entry: RunEventContext = {
    chartTabId: context.chartTabId ?? text(meta.chartTabId),
    symbol: context.symbol ?? text(meta.symbol),
    bundleLabel: context.bundleLabel ?? text(meta.bundleLabel),
    runId: context.runId ?? text(f.run_id)?.trim(),
  };
  const tickSymbol = type === 'bulk_symbol_tick' ? text(f.symbol)?.trim() : undefined;
  if (tickSymbol) entry.symbol = tickSymbol;
  RunEventLogStore.getState().append({ eventType: type, ...describeFrame(type, f), ...definedContext(entry) });
}
