// The events socket of each cloud runner: one per runner, shared by every listener of that runner, reconnected
// with a bounded back-off; and the rules that turn its frames into log rows.

import { reportWebSocketFailure, isObject } from '../../frame';
import {
  cloudRunnerSubprotocols,
  cloudRunnerWsUrl,
  isCloudRunnerReady,
  runnerKeyRefusal,
  type CloudRunner,
} from './cloudRunners';

export const cloudEventsMaxReconnects = 12;
export const cloudEventsRoute = '/cloud/v1/bulk-forward-runs/events';
const failureOperation = 'cloud';
const failureType = 'cloud.ws.bulk_events';

export type CloudFrame = Record<string, unknown>;
export type CloudFrameListener = (frame: CloudFrame) => void;

interface CloudEventConnection {
  socket: WebSocket | null;
  pending: Promise<void> | null;
  reconnectTimer: ReturnType<typeof setTimeout> | null;
  reconnectAttempts: number;
  runner: CloudRunner;
  listeners: Set<CloudFrameListener>;
  sinceSeq: number;
  /** The highest `seq` received for the job since the caller's query: a reconnect resumes after it. */
  receivedSeq: number;
  bulkRunId: string;
  /** Sockets the client closed itself: their close schedules nothing. */
  ownCloses: WeakSet<WebSocket>;
}

const cloudEventConnections = new Map<string, CloudEventConnection>();

const keyOf = (runner: CloudRunner | null | undefined) =>
  runner && runner.endpoint_id !== undefined && runner.endpoint_id !== null ? String(runner.endpoint_id).trim() : '';

/** Delay of the given automatic reconnect (1-based): 1 s doubling, at most 30 s. */
export const cloudReconnectDelayMs = (attempt: number): number => Math.min(30_000, 500 * 2 ** attempt);

function entryFor(key: string, runner: CloudRunner): CloudEventConnection {
  let entry = cloudEventConnections.get(key);
  if (!entry) {
    entry = {
      socket: null,
      pending: null,
      reconnectTimer: null,
      reconnectAttempts: 0,
      runner,
      listeners: new Set(),
      sinceSeq: 0,
      receivedSeq: 0,
      bulkRunId: '',
      ownCloses: new WeakSet(),
    };
    cloudEventConnections.set(key, entry);
  }
  return entry;
}

function closeOwn(entry: CloudEventConnection, socket: WebSocket): void {
  entry.ownCloses.add(socket);
  try {
    socket.close();
  } catch {
    // a socket that cannot be closed is gone already
  }
}

function dispose(key: string): void {
  const entry = cloudEventConnections.get(key);
  if (!entry) return;
  if (entry.reconnectTimer !== null) clearTimeout(entry.reconnectTimer);
  entry.reconnectTimer = null;
  entry.reconnectAttempts = cloudEventsMaxReconnects;
  entry.listeners.clear();
  if (entry.socket) closeOwn(entry, entry.socket);
  entry.socket = null;
  entry.pending = null;
  cloudEventConnections.delete(key);
}

/** Disposes one runner's connection, or every connection without a runner. */
export function disconnectCloudBulkEvents(runner?: CloudRunner): void {
  if (runner === undefined) {
    for (const key of [...cloudEventConnections.keys()]) dispose(key);
    return;
  }
  dispose(keyOf(runner));
}

/** Subscribes to every frame of the runner's socket; opens nothing. */
export function addCloudBulkListener(runner: CloudRunner, listener: CloudFrameListener): () => void {
  const key = keyOf(runner);
  if (key === '') return () => undefined;
  const entry = entryFor(key, runner);
  entry.listeners.add(listener);
  return () => {
    entry.listeners.delete(listener);
  };
}

function scheduleReconnect(key: string, entry: CloudEventConnection): void {
  if (cloudEventConnections.get(key) !== entry || entry.reconnectAttempts >= cloudEventsMaxReconnects) return;
  if (entry.reconnectTimer !== null) return;
  entry.reconnectAttempts += 1;
  entry.reconnectTimer = setTimeout(() => {
    entry.reconnectTimer = null;
    if (cloudEventConnections.get(key) !== entry) return;
    // The entry's own query: the lines received since still count.
    connectCloudBulkEvents(entry.runner, { sinceSeq: entry.sinceSeq, bulkRunId: entry.bulkRunId }).catch(() => undefined);
  }, cloudReconnectDelayMs(entry.reconnectAttempts));
}

function deliver(entry: CloudEventConnection, data: unknown): void {
  if (typeof data !== 'string') return;
  let frame: unknown;
  try {
    frame = JSON.parse(data);
  } catch {
    return;
  }
  if (typeof frame !== 'object' || frame === null || Array.isArray(frame)) return;
  noteReceivedSeq(entry, frame as CloudFrame);
  for (const listener of [...entry.listeners]) {
    try {
      listener(frame as CloudFrame);
    } catch {
      // one listener's fault is its own
    }
  }
}

/** Raises the entry's resume point to a frame's `seq` when the frame is of the entry's job (or names none). */
function noteReceivedSeq(entry: CloudEventConnection, frame: CloudFrame): void {
  const seq = finiteSeq(frame.seq);
  if (seq === undefined || seq <= entry.receivedSeq) return;
  const job = typeof frame.bulk_run_id === 'string' ? frame.bulk_run_id.trim() : '';
  if (job !== '' && entry.bulkRunId !== '' && job !== entry.bulkRunId) return;
  entry.receivedSeq = seq;
}

/**
 * Opens (or shares) the runner's events socket. Resolves when it is open, at once when it already is or the
 * runner warms up; rejects when this attempt fails.
 */
export function connectCloudBulkEvents(
  runner: CloudRunner,
  options: { sinceSeq?: number; bulkRunId?: string } = {},
): Promise<void> {
  const key = keyOf(runner);
  if (key === '') return Promise.reject(new Error('endpoint_id is required'));
  if (!isCloudRunnerReady(runner)) {
    dispose(key);
    return Promise.resolve();
  }
  const refusal = runnerKeyRefusal(runner);
  if (refusal) return Promise.reject(new Error(refusal));
  const sinceSeq = Number(options.sinceSeq ?? 0) || 0;
  const bulkRunId = String(options.bulkRunId ?? '').trim();
  const existing = cloudEventConnections.get(key);
  const entry = existing ?? entryFor(key, runner);
  if (!existing) {
    entry.sinceSeq = sinceSeq;
    entry.bulkRunId = bulkRunId;
  } else {
    entry.runner = runner;
    const socket = entry.socket;
    const changed = entry.sinceSeq !== sinceSeq || entry.bulkRunId !== bulkRunId;
    if (socket && socket.readyState === WebSocket.OPEN && changed) {
      closeOwn(entry, socket);
      entry.socket = null;
    }
    // A new query starts where its caller says; the lines received before it no longer count.
    if (changed) entry.receivedSeq = 0;
    entry.sinceSeq = sinceSeq;
    entry.bulkRunId = bulkRunId;
  }
  if (entry.socket && entry.socket.readyState === WebSocket.OPEN) return Promise.resolve();
  if (entry.pending) return entry.pending;
  return openSocket(key, entry);
}

function openSocket(key: string, entry: CloudEventConnection): Promise<void> {
  // Resumes after the last line received, so a reconnect never sends again what this page already holds.
  const since = Math.max(entry.sinceSeq, entry.receivedSeq);
  const address = cloudRunnerWsUrl(entry.runner, cloudEventsRoute, {
    since_seq: since > 0 ? since : undefined,
    bulk_run_id: entry.bulkRunId,
  });
  let socket: WebSocket;
  try {
    socket = new WebSocket(address, cloudRunnerSubprotocols(entry.runner));
  } catch (error) {
    reportWebSocketFailure(failureOperation, failureType, address, { message: address, detail: 'connect' });
    entry.pending = null;
    return Promise.reject(error instanceof Error ? error : new Error(String(error)));
  }
  entry.socket = socket;
  let settled = false;
  const pending = new Promise<void>((resolve, reject) => {
    socket.addEventListener('open', () => {
      entry.reconnectAttempts = 0;
      if (entry.pending === pending) entry.pending = null;
      settled = true;
      resolve();
    });
    socket.addEventListener('message', (event: MessageEvent) => deliver(entry, event.data));
    socket.addEventListener('error', () => {
      reportWebSocketFailure(failureOperation, failureType, address, { message: address, detail: 'error' });
      if (!settled) {
        settled = true;
        if (entry.pending === pending) entry.pending = null;
        reject(new Error('WebSocket error before open'));
      }
    });
    socket.addEventListener('close', (event: CloseEvent) => {
      if (entry.socket === socket) entry.socket = null;
      if (entry.pending === pending) entry.pending = null;
      if (!settled) {
        settled = true;
        reject(new Error(`WebSocket closed before open (${event.code})`));
      }
      if (!entry.ownCloses.has(socket)) scheduleReconnect(key, entry);
    });
  });
  entry.pending = pending;
  return pending;
}

/** The registry's state of one runner (tests and diagnostics). */
export function cloudEventConnectionState(
  runner: CloudRunner,
):
  | { listeners: number; reconnectAttempts: number; open: boolean; opening: boolean; sinceSeq: number; bulkRunId: string }
  | undefined {
  const entry = cloudEventConnections.get(keyOf(runner));
  if (!entry) return undefined;
  return {
    listeners: entry.listeners.size,
    reconnectAttempts: entry.reconnectAttempts,
    open: entry.socket?.readyState === WebSocket.OPEN,
    opening: entry.pending !== null,
    sinceSeq: entry.sinceSeq,
    bulkRunId: entry.bulkRunId,
  };
}

// ---------------------------------------------------------------------------------------------------------------
// Frames to rows

export interface CloudLogRow {
  id: string;
  at: string;
  level: 'info' | 'warn' | 'error';
  eventType: string;
  summary: string;
  detail?: string;
  symbol?: string;
  seq?: number;
  runId?: string;
}

const present = (value: unknown) => value !== undefined && value !== null;

const finiteSeq = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

export function cloudLogRowId(prefix: string, seq: unknown): string {
  const number = finiteSeq(seq);
  if (number !== undefined && number > 0) return `${prefix}-${number}`;
  return `${prefix}-${Date.now()}-${Math.random().toString(36).slice(2, 9).padEnd(7, '0')}`;
}

export function cloudLogRowTime(frame: Record<string, unknown>): string {
  const ts = frame.ts;
  return typeof ts === 'string' && ts.trim() !== '' ? ts.trim() : new Date().toISOString();
}

/** The frame's type: "message" when missing or not a text. */
export const frameType = (frame: Record<string, unknown>): string =>
  typeof frame.type === 'string' ? frame.type : 'message';

/** The fields every row has: id, time, type and sequence number. */
export function baseLogRow(prefix: string, frame: Record<string, unknown>): Omit<CloudLogRow, 'level' | 'summary'> {
  const row: Omit<CloudLogRow, 'level' | 'summary'> = {
    id: cloudLogRowId(prefix, frame.seq),
    at: cloudLogRowTime(frame),
    eventType: frameType(frame),
  };
  const seq = finiteSeq(frame.seq);
  if (seq !== undefined) row.seq = seq;
  return row;
}

const asNumberText = (value: unknown): string => {
  const number = value === null ? 0 : typeof value === 'number' || typeof value === 'string' ? Number(value) : Number.NaN;
  return typeof value !== 'boolean' && value !== undefined && value !== '' && Number.isFinite(number) ? String(number) : '?';
};
const trimmedText = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

const silentTypes = new Set(['ping', 'chart_tick', 'chart_ohlc']);

export function cloudFrameToLogRow(frame: unknown): CloudLogRow | undefined {
  if (!isObject(frame)) return undefined;
  const type = frameType(frame);
  if (silentTypes.has(type)) return undefined;
  const base = baseLogRow('cloud-log', frame);
  const row = (level: CloudLogRow['level'], summary: string, detail?: string): CloudLogRow => {
    const out: CloudLogRow = { ...base, level, summary };
    if (detail !== undefined) out.detail = detail;
    return out;
  };
  switch (type) {
    case 'error':
      return row('error', present(frame.message) ? String(frame.message) : 'Server error');
    case 'user_error': {
      const where = present(frame.where) ? String(frame.where) : 'strategy';
      const message = present(frame.message) ? String(frame.message) : '';
      const traceback = typeof frame.traceback === 'string' && frame.traceback.trim() !== '' ? frame.traceback : undefined;
      return row('error', `${where}: ${message}`, traceback);
    }
    case 'stdout':
      return row('info', trimmedText(frame.text) || 'print');
    case 'stderr':
      return row('warn', trimmedText(frame.text) || 'stderr');
    case 'bulk_started':
      return row(
        'info',
        `Bulk forward started (${asNumberText(frame.symbol_count)} symbols, ${asNumberText(frame.period_minutes)} min period)`,
      );
    case 'bulk_stopped': {
      const reason = present(frame.stop_reason) ? String(frame.stop_reason).trim() : '';
      return row('info', reason === '' ? 'Bulk forward stopped' : `Bulk forward stopped (${reason})`);
    }
    case 'bulk_forward_trace': {
      const event = present(frame.event) ? String(frame.event).trim() : '';
      const error = trimmedText(frame.error);
      const summary = (event === '' ? 'Bulk forward trace' : `Trace: ${event}`) + (error === '' ? '' : `: ${error}`);
      const traceback = present(frame.traceback) ? String(frame.traceback).trim() : '';
      const message = present(frame.message) ? String(frame.message).trim() : '';
      const detail = traceback !== '' ? traceback : message !== '' && message !== summary ? message : undefined;
      return row('info', summary, detail);
    }
    case 'bulk_symbol_tick': {
      const symbol = trimmedText(frame.symbol);
      const cycle = asNumberText(frame.cycle);
      const index = asNumberText(frame.index);
      const position = index === '?' ? '?' : String(Number(index) + 1);
      const out = row(
        'info',
        symbol === ''
          ? `Cycle ${cycle}: symbol tick`
          : `Cycle ${cycle}: ${symbol} (${position} / ${asNumberText(frame.total)})`,
      );
      if (symbol !== '') out.symbol = symbol;
      return out;
    }
    default:
      return row('info', type);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Merging rows by sequence number

interface SeqRow {
  seq?: unknown;
}

const rowSeq = (row: SeqRow): number | undefined => finiteSeq(row?.seq);

/** Numbered rows by ascending `seq` (a later row replaces an earlier one), then the unnumbered in order. */
export function mergeLogRowsBySeq<T extends SeqRow>(rows: readonly T[], newRows: readonly T[]): T[] {
  const keyed = new Map<number, T>();
  const unnumbered: T[] = [];
  for (const row of [...rows, ...newRows]) {
    const seq = rowSeq(row);
    if (seq === undefined) unnumbered.push(row);
    else keyed.set(seq, row);
  }
  const numbered = [...keyed.entries()].sort((a, b) => a[0] - b[0]).map((entry) => entry[1]);
  return [...numbered, ...unnumbered];
}

const positiveCap = (cap: unknown): cap is number => typeof cap === 'number' && Number.isFinite(cap) && cap > 0;
const keepLast = <T>(rows: T[], cap: number) => (rows.length > cap ? rows.slice(rows.length - cap) : rows);

/** The fast path for one live row; nothing when the row needs a full merge. */
export function appendLiveLogRow<T extends SeqRow>(rows: readonly T[], row: T, cap: number): T[] | undefined {
  const seq = rowSeq(row);
  if (!positiveCap(cap) || seq === undefined) return undefined;
  const last = rows[rows.length - 1];
  const lastSeq = last === undefined ? undefined : rowSeq(last);
  if (lastSeq !== undefined) {
    if (seq < lastSeq) return undefined;
    if (seq === lastSeq) return [...rows.slice(0, -1), row];
    return keepLast([...rows, row], cap);
  }
  if (rows.some((other) => rowSeq(other) === seq)) return undefined;
  return keepLast([...rows, row], cap);
}

export function capLogRows<T extends SeqRow>(rows: readonly T[], cap = 500): T[] {
  const merged = mergeLogRowsBySeq(rows, []);
  return positiveCap(cap) ? keepLast(merged, cap) : merged;
}

export function mergeLiveLogRows<T extends SeqRow>(rows: readonly T[], batch: readonly T[], cap: number): T[] {
  let current = rows as T[];
  for (const row of batch)
    current = appendLiveLogRow(current, row, cap) ?? capLogRows(mergeLogRowsBySeq(current, [row]), cap);
  return current;
}

export function maxLogRowSeq(rows: readonly SeqRow[]): number {
  let max = 0;
  let any = false;
  for (const row of rows) {
    const seq = rowSeq(row);
    if (seq !== undefined && (!any || seq > max)) {
      max = seq;
      any = true;
    }
  }
  return any ? max : 0;
}
