// The client of the engine's backtest channel: one socket per run, the request sent once on open, the
// engine's frames handed to the callbacks in order, and one settlement that never rejects.
import {
  backendWebSocketUrl,
  engineSocketRoutes,
  errorToMessage,
  friendlyErrorMessage,
  reportWebSocketFailure,
  isObject,
} from '../../frame';

export const BACKTEST_OPERATION = 'py-core.ws.backtest';
export const ABORTED = 'Aborted';
export const START_FAILED_TEXT = 'Could not start the backtest runner';
export const SEND_FAILED_TEXT = 'Failed to send backtest payload';
export const BACKTEST_FAILED_TEXT = 'Backtest failed';
export const CONNECTION_FAILED_TEXT = 'Could not connect to run the backtest. Is Orvantelix fully started?';
export const CLOSED_EARLY_TEXT = 'Connection closed before backtest finished';

export type BacktestPlot = { kind: 'matplotlib'; png: string } | { kind: 'plotly'; figure: Record<string, unknown> };

export interface BacktestSocketOptions {
  onStdoutChunk?(text: string): void;
  onStderrChunk?(text: string): void;
  onPlot?(plot: BacktestPlot): void;
  onProgress?(payload: Record<string, unknown>): void;
  onResult?(payload: Record<string, unknown>): void;
  signal?: AbortSignal;
}

export interface BacktestRunResult {
  exitCode?: number;
  result?: unknown;
  error?: string;
}

/** The socket as the client uses it: the browser's WebSocket satisfies it. */
export interface BacktestSocketLike {
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onclose: ((event: unknown) => void) | null;
  send(data: string): void;
  close(): void;
}

export interface BacktestSocketDeps {
  socketUrl(): Promise<string>;
  openSocket(url: string): BacktestSocketLike;
  report(step: string, message: string, body?: unknown): void;
}

export const defaultBacktestSocketDeps: BacktestSocketDeps = {
  socketUrl: () => backendWebSocketUrl(engineSocketRoutes.backtest),
  openSocket: (url) => new WebSocket(url) as unknown as BacktestSocketLike,
  report: (step, message, body) => reportWebSocketFailure(BACKTEST_OPERATION, step, message, body),
};

/** The last non-empty line of a traceback: what a report carries, never the user's source lines. */
export function tracebackLastLine(traceback: unknown): string {
  if (typeof traceback !== 'string') return '';
  const lines = traceback.split(/\r?\n/).filter((line) => line.trim() !== '');
  return lines.length > 0 ? lines[lines.length - 1]!.trim() : '';
}

function reportedFrame(frame: Record<string, unknown>): Record<string, unknown> {
  const payload = frame.payload;
  if (!isObject(payload) || typeof payload.traceback !== 'string') return frame;
  return { ...frame, payload: { ...payload, traceback: tracebackLastLine(payload.traceback) } };
}

/** Runs one backtest over its own socket; resolves once with the outcome, never rejects. */
export async function runBacktestSocket(
  request: unknown,
  options: BacktestSocketOptions = {},
  deps: BacktestSocketDeps = defaultBacktestSocketDeps,
): Promise<BacktestRunResult> {
  let url: string;
  try {
    url = await deps.socketUrl();
  } catch (error) {
    const message = error instanceof Error && error.message !== '' ? error.message : START_FAILED_TEXT;
    deps.report('resolve_url', message, error);
    return { error: errorToMessage(error, START_FAILED_TEXT) };
  }
  const { signal } = options;
  if (signal?.aborted) return { error: ABORTED };

  return new Promise<BacktestRunResult>((resolve) => {
    let settled = false;
    let kept: unknown;
    let socket: BacktestSocketLike | null = null;

    const closeSocket = () => {
      try {
        socket?.close();
      } catch {
        // Already closing.
      }
    };
    const settle = (outcome: BacktestRunResult, close: boolean) => {
      if (settled) return;
      settled = true;
      signal?.removeEventListener('abort', onAbort);
      resolve(outcome);
      if (close) closeSocket();
    };
    const fail = (step: string, message: string, body?: unknown) => {
      if (settled) return;
      deps.report(step, message, body);
      settle({ error: message }, true);
    };
    function onAbort() {
      settle({ error: ABORTED }, true);
    }

    try {
      socket = deps.openSocket(url);
    } catch {
      fail('connection', CONNECTION_FAILED_TEXT);
      return;
    }
    signal?.addEventListener('abort', onAbort);

    socket.onopen = () => {
      if (settled) return;
      try {
        socket!.send(JSON.stringify(request));
      } catch (error) {
        deps.report('send', SEND_FAILED_TEXT, error);
        settle({ error: SEND_FAILED_TEXT }, true);
      }
    };

    socket.onmessage = (event) => {
      if (settled) return;
      let frame: unknown;
      try {
        frame = JSON.parse(typeof event.data === 'string' ? event.data : String(event.data));
      } catch {
        return;
      }
      if (!isObject(frame)) return;
      const textOf = (value: unknown) => (typeof value === 'string' ? value : '');
      switch (frame.type) {
        case 'stdout':
          options.onStdoutChunk?.(textOf(frame.text));
          return;
        case 'stderr':
          options.onStderrChunk?.(textOf(frame.text));
          return;
        case 'plot':
          if (frame.kind === 'matplotlib' && typeof frame.png === 'string') {
            options.onPlot?.({ kind: 'matplotlib', png: frame.png });
          } else if (frame.kind === 'plotly' && isObject(frame.figure)) {
            options.onPlot?.({ kind: 'plotly', figure: frame.figure });
          }
          return;
        case 'progress':
          if (isObject(frame.payload)) options.onProgress?.(frame.payload);
          return;
        case 'result':
          kept = frame.payload;
          if (isObject(frame.payload)) options.onResult?.(frame.payload);
          return;
        case 'done': {
          const outcome: BacktestRunResult = { result: kept };
          if (typeof frame.exit_code === 'number') outcome.exitCode = frame.exit_code;
          settle(outcome, true);
          return;
        }
        case 'backtest_error': {
          const payload = frame.payload;
          const message = isObject(payload) && typeof payload.message === 'string' ? payload.message : BACKTEST_FAILED_TEXT;
          if (isObject(payload)) {
            const type = typeof payload.type === 'string' && payload.type !== '' ? payload.type : 'Error';
            const traceback = typeof payload.traceback === 'string' ? payload.traceback : '';
            options.onStderrChunk?.(`\n[${type}] ${message}\n${traceback}`);
          }
          deps.report('backtest_error', message, reportedFrame(frame));
          settle({ error: friendlyErrorMessage(message, { fallback: BACKTEST_FAILED_TEXT }) }, true);
          return;
        }
        case 'error': {
          const message = typeof frame.message === 'string' ? frame.message : BACKTEST_FAILED_TEXT;
          deps.report('error', message, frame);
          settle({ error: friendlyErrorMessage(message, { fallback: BACKTEST_FAILED_TEXT }) }, true);
          return;
        }
        default:
          return;
      }
    };

    socket.onerror = () => fail('connection', CONNECTION_FAILED_TEXT);
    socket.onclose = () => fail('close', CLOSED_EARLY_TEXT);
  });
}

export const NO_RESULTS_TEXT = 'No backtest results were returned.';
export const BACKTEST_FAILED_ENTRY_TEXT = 'Backtest failed.';

export type BacktestOutcome = { success: unknown } | { error: string };

/** The settlement of one run, without side effects: error, then a bad exit without error output, then a result. */
export function classifyBacktestOutcome(
  outcome: BacktestRunResult,
  resultSeen: unknown,
  stderrSeen: boolean,
): BacktestOutcome {
  if (typeof outcome.error === 'string') {
    return { error: friendlyErrorMessage(outcome.error, { fallback: BACKTEST_FAILED_ENTRY_TEXT }) };
  }
  if (typeof outcome.exitCode === 'number' && outcome.exitCode !== 0 && !stderrSeen) {
    return { error: `Backtest exited with code ${outcome.exitCode}` };
  }
  if (resultSeen !== undefined && resultSeen !== null) return { success: resultSeen };
  if (isObject(outcome.result)) return { success: outcome.result };
  return { error: NO_RESULTS_TEXT };
}
