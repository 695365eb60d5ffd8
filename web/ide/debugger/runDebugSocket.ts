// One debug run over the engine's debug channel: the opening message with the code, breakpoints and
// workspace modules, the replies dispatched to the controller's callbacks, and the run settling once with its
// texts and an exit code, an error or a stop. It never rejects.

import { backendWebSocketUrl, engineSocketRoutes } from '../../frame';
import { holdRequestSecrets, reportChannelFailure } from '../runs/channelReports';
import {
  errorReplyText,
  parsedFrame,
  resolveChannelUrl,
  RUN_ABORTED,
  scriptRunFrame,
  type ChannelDeps,
  type ChannelSocket,
  type RunModule,
} from '../runs/runScriptSocket';
import type { DebugBreakpointEntry } from './debugBreakpoints';
import { normalizeVariables, normalizeScope, numberOf, type DebugScope, type DebugVariable } from './debugModel';

export const DEBUG_START_FAILED = 'Could not start the debug runtime';
export const DEBUG_SEND_FAILED = 'Failed to send debug payload';
export const DEBUG_FAILED = 'Debug run failed';
export const DEBUG_CONNECT_FAILED = 'Could not connect to the debug runtime. Is Orvantelix fully started?';
export const DEBUG_CLOSED_EARLY = 'Connection closed before debug run finished';
/** How long a run waits for the engine's answer to Stop before it closes the channel itself. */
export const STOP_ANSWER_WAIT_MS = 5_000;

const SOCKET_OPEN = 1;

/** The socket as the debugger uses it: a channel socket whose open state can be read. */
export type DebugSocket = ChannelSocket & { readonly readyState?: number };

export interface DebugRunOptions {
  breakpoints?: readonly DebugBreakpointEntry[];
  signal?: AbortSignal;
  workspaceModules?: readonly RunModule[];
  entryFilename?: string;
  onSocketOpen?(socket: DebugSocket): void;
  onStatusChunk?(text: string): void;
  onStdoutChunk?(text: string): void;
  onStderrChunk?(text: string): void;
  onPaused?(pause: { file: string; line: number; reason?: string }): void;
  onContinued?(): void;
  onStack?(frames: unknown[]): void;
  onVariables?(reply: { frameId: number; scopes: DebugScope[] }): void;
  onVariablesChildren?(reply: { parentRef: number; variables: DebugVariable[] }): void;
}

export interface DebugRunResult {
  stdout: string;
  stderr: string;
  error?: string;
  exitCode?: number;
  stopped?: true;
}

export const defaultDebugChannelDeps: ChannelDeps = {
  socketUrl: () => backendWebSocketUrl(engineSocketRoutes.debugRun),
  createSocket: (url) => new WebSocket(url) as unknown as ChannelSocket,
  report: (stage, message) => reportChannelFailure('debug_run', stage, message),
};

/** The opening message: the code, the breakpoints when there are any, and the modules with the entry. */
export function debugOpeningFrame(
  code: string,
  breakpoints: readonly DebugBreakpointEntry[] | undefined,
  workspaceModules: readonly RunModule[] | undefined,
  entryFilename: string | undefined,
): Record<string, unknown> {
  const { code: text, ...modules } = scriptRunFrame(code, workspaceModules, entryFilename);
  const kept = (breakpoints ?? []).filter((entry) => entry.lines.length > 0);
  return {
    code: text,
    ...(kept.length > 0
      ? { breakpoints: kept.map((entry) => ({ filename: entry.filename, lines: [...entry.lines] })) }
      : {}),
    ...modules,
  };
}

/** Sends one command when the socket exists and is open; otherwise nothing. */
export function sendDebugCommand(
  socket: DebugSocket | null | undefined,
  type: string,
  fields: Record<string, unknown> = {},
): void {
  if (!socket || socket.readyState !== SOCKET_OPEN) return;
  try {
    socket.send(JSON.stringify({ type, ...fields }));
  } catch {
    // A command to a socket that is going away is dropped, as one sent while closed.
  }
}

export function runDebugSocket(
  code: string,
  options: DebugRunOptions = {},
  deps: ChannelDeps = defaultDebugChannelDeps,
): Promise<DebugRunResult> {
  const { signal } = options;
  return new Promise<DebugRunResult>((resolve) => {
    let stdout = '';
    let stderr = '';
    let settled = false;
    let opened = false;
    let aborted = false;
    let socket: DebugSocket | null = null;
    let stopTimer: ReturnType<typeof setTimeout> | null = null;
    let releaseSecrets = () => undefined as void;

    const closeSocket = () => {
      try {
        socket?.close();
      } catch {
        // The socket is gone either way.
      }
    };
    const finish = (outcome: Omit<DebugRunResult, 'stdout' | 'stderr'>) => {
      if (settled) return;
      settled = true;
      signal?.removeEventListener('abort', onAbort);
      if (stopTimer !== null) clearTimeout(stopTimer);
      releaseSecrets();
      closeSocket();
      resolve({ stdout, stderr, ...outcome });
    };
    const onAbort = () => {
      if (aborted || settled) return;
      aborted = true;
      if (!opened) {
        finish({ error: RUN_ABORTED, stopped: true });
        return;
      }
      sendDebugCommand(socket, 'stop');
      // An engine that never answers Stop must not hold the run: the channel closes after a while.
      stopTimer = setTimeout(() => finish({ stopped: true }), STOP_ANSWER_WAIT_MS);
    };

    const onMessage = (data: unknown) => {
      if (settled) return;
      const message = parsedFrame(data);
      if (message === null) return;
      const text = typeof message.text === 'string' ? message.text : '';
      switch (message.type) {
        case 'status':
          if (text !== '') options.onStatusChunk?.(text);
          break;
        case 'stdout':
          stdout += text;
          options.onStdoutChunk?.(text);
          break;
        case 'stderr':
          stderr += text;
          options.onStderrChunk?.(text);
          break;
        case 'paused':
          options.onPaused?.({
            file: typeof message.file === 'string' ? message.file : '',
            line: numberOf(message.line),
            ...(typeof message.reason === 'string' ? { reason: message.reason } : {}),
          });
          break;
        case 'continued':
          options.onContinued?.();
          break;
        case 'stack':
          if (Array.isArray(message.frames)) options.onStack?.(message.frames);
          break;
        case 'variables':
          options.onVariables?.({
            frameId: typeof message.frameId === 'number' ? message.frameId : 0,
            scopes: Array.isArray(message.scopes) ? message.scopes.map(normalizeScope) : [],
          });
          break;
        case 'variablesChildren':
          options.onVariablesChildren?.({
            parentRef: typeof message.parentRef === 'number' ? message.parentRef : 0,
            variables: normalizeVariables(message.variables),
          });
          break;
        case 'stopped':
          finish({ stopped: true });
          break;
        case 'done':
          finish(typeof message.exit_code === 'number' ? { exitCode: message.exit_code } : {});
          break;
        case 'error':
          finish({ error: errorReplyText(message, deps, DEBUG_FAILED) });
          break;
        default:
          break;
      }
    };

    const start = async () => {
      const url = await resolveChannelUrl(deps, DEBUG_START_FAILED, (error) => finish({ error }));
      if (url === null) return;
      if (signal?.aborted) {
        finish({ error: RUN_ABORTED, stopped: true });
        return;
      }
      const created = deps.createSocket(url) as DebugSocket;
      socket = created;
      signal?.addEventListener('abort', onAbort);
      created.onopen = () => {
        if (settled) return;
        opened = true;
        options.onSocketOpen?.(created);
        try {
          const frame = debugOpeningFrame(code, options.breakpoints, options.workspaceModules, options.entryFilename);
          releaseSecrets = holdRequestSecrets(frame);
          created.send(JSON.stringify(frame));
        } catch {
          deps.report('send', DEBUG_SEND_FAILED);
          finish({ error: DEBUG_SEND_FAILED });
        }
      };
      created.onmessage = (event) => onMessage(event.data);
      created.onerror = () => {
        if (settled) return;
        if (aborted) return finish({ stopped: true });
        deps.report('connection', DEBUG_CONNECT_FAILED);
        finish({ error: DEBUG_CONNECT_FAILED });
      };
      created.onclose = () => {
        if (settled) return;
        // After Stop the channel's close is the end the user asked for.
        if (aborted) return finish({ stopped: true });
        deps.report('close', DEBUG_CLOSED_EARLY);
        finish({ error: DEBUG_CLOSED_EARLY });
      };
    };

    if (signal?.aborted) finish({ error: RUN_ABORTED, stopped: true });
    else void start();
  });
}
