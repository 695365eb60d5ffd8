// One script run on the local engine's run channel: the code (and the workspace's modules) go out in one
// frame, standard output, error output and plots stream back, and the run settles once with the collected
// texts and an exit code or an error. It never rejects.

import { backendWebSocketUrl, engineSocketRoutes, errorToMessage, friendlyErrorMessage, isObject } from '../../frame';
import { type LogPlot } from '../../workspace';
import { holdRequestSecrets, reportChannelFailure } from './channelReports';

export const RUN_START_FAILED = 'Could not start the strategy runtime';
export const RUN_SEND_FAILED = 'Failed to send code';
export const RUN_FAILED = 'Run failed';
export const RUN_CONNECT_FAILED = 'Could not connect to the strategy runtime. Is Orvantelix fully started?';
export const RUN_CLOSED_EARLY = 'Connection closed before run finished';
export const RUN_ABORTED = 'Aborted';

export interface RunModule {
  filename: string;
  content: string;
}

export interface ScriptRunOptions {
  onStdoutChunk?(text: string): void;
  onStderrChunk?(text: string): void;
  onPlot?(plot: LogPlot): void;
  signal?: AbortSignal;
  workspaceModules?: readonly RunModule[];
  entryFilename?: string;
}

export type ScriptRunResult = { stdout: string; stderr: string } & ({ exitCode?: number } | { error: string });

/** The part of a browser WebSocket the channel uses. */
export interface ChannelSocket {
  send(text: string): void;
  close(): void;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onclose: ((event: unknown) => void) | null;
}

/** Where a channel gets its address and socket and sends its failure reports; tests give scripted ones. */
export interface ChannelDeps {
  socketUrl(): Promise<string>;
  createSocket(url: string): ChannelSocket;
  report(stage: string, message: string): void;
}

export const defaultRunChannelDeps: ChannelDeps = {
  socketUrl: () => backendWebSocketUrl(engineSocketRoutes.run),
  createSocket: (url) => new WebSocket(url) as unknown as ChannelSocket,
  report: (stage, message) => reportChannelFailure('run', stage, message),
};

/** The first frame: the code, plus every module and the entry when both are given. */
export function scriptRunFrame(
  code: string,
  workspaceModules: readonly RunModule[] | undefined,
  entryFilename: string | undefined,
): Record<string, unknown> {
  const entry = typeof entryFilename === 'string' ? entryFilename.trim() : '';
  if (!workspaceModules || workspaceModules.length === 0 || entry === '') return { code };
  return {
    code,
    workspace_modules: workspaceModules.map((module) => ({
      filename: String(module.filename),
      content: typeof module.content === 'string' ? module.content : '',
    })),
    entry_filename: entry,
  };
}

/** A plot frame as the client keeps it; null for another kind or a missing field. */
export function plotOfFrame(frame: Record<string, unknown>): LogPlot | null {
  if (frame.kind === 'matplotlib' && typeof frame.png === 'string') return { kind: 'matplotlib', png: frame.png };
  if (frame.kind === 'plotly' && typeof frame.figure === 'object' && frame.figure !== null) {
    return { kind: 'plotly', figure: frame.figure } as LogPlot;
  }
  return null;
}

export function parsedFrame(data: unknown): Record<string, unknown> | null {
  if (typeof data !== 'string') return null;
  try {
    const value: unknown = JSON.parse(data);
    return isObject(value) ? value : null;
  } catch {
    return null;
  }
}

/** The channel's address; on failure the failure is reported, `fail` settles the run with its text, and null. */
export async function resolveChannelUrl(
  deps: ChannelDeps,
  fallback: string,
  fail: (error: string) => void,
): Promise<string | null> {
  try {
    return await deps.socketUrl();
  } catch (error) {
    const message = error instanceof Error && error.message !== '' ? error.message : fallback;
    deps.report('resolve_url', message);
    fail(errorToMessage(error, fallback));
    return null;
  }
}

/** The text a run ends with on an "error" reply, reported as the engine gave it (or the fallback when blank). */
export function errorReplyText(message: Record<string, unknown>, deps: ChannelDeps, fallback: string): string {
  const raw = typeof message.message === 'string' ? message.message.trim() : '';
  const text = raw === '' ? fallback : raw;
  deps.report('error', text);
  return friendlyErrorMessage(text, { fallback });
}

const textOf = (value: unknown): string => (typeof value === 'string' ? value : '');

export function runScriptSocket(
  code: string,
  options: ScriptRunOptions = {},
  deps: ChannelDeps = defaultRunChannelDeps,
): Promise<ScriptRunResult> {
  const { signal } = options;
  const frame = scriptRunFrame(code, options.workspaceModules, options.entryFilename);
  return new Promise<ScriptRunResult>((resolve) => {
    let stdout = '';
    let stderr = '';
    let settled = false;
    let socket: ChannelSocket | null = null;
    const releaseSecrets = holdRequestSecrets(frame);

    const closeSocket = () => {
      try {
        socket?.close();
      } catch {
        // The socket is gone either way.
      }
    };
    const onAbort = () => {
      finish({ error: RUN_ABORTED });
      closeSocket();
    };
    const finish = (outcome: { exitCode?: number } | { error: string }) => {
      if (settled) return;
      settled = true;
      signal?.removeEventListener('abort', onAbort);
      releaseSecrets();
      resolve({ stdout, stderr, ...outcome });
    };

    const onMessage = (data: unknown) => {
      if (settled) return;
      const message = parsedFrame(data);
      if (message === null) return;
      switch (message.type) {
        case 'stdout': {
          const text = textOf(message.text);
          stdout += text;
          options.onStdoutChunk?.(text);
          break;
        }
        case 'stderr': {
          const text = textOf(message.text);
          stderr += text;
          options.onStderrChunk?.(text);
          break;
        }
        case 'plot': {
          const plot = plotOfFrame(message);
          if (plot !== null) options.onPlot?.(plot);
          break;
        }
        case 'done':
          finish(typeof message.exit_code === 'number' ? { exitCode: message.exit_code } : {});
          closeSocket();
          break;
        case 'error':
          finish({ error: errorReplyText(message, deps, RUN_FAILED) });
          closeSocket();
          break;
        default:
          break;
      }
    };

    const start = async () => {
      const url = await resolveChannelUrl(deps, RUN_START_FAILED, (error) => finish({ error }));
      if (url === null) return;
      if (signal?.aborted) {
        finish({ error: RUN_ABORTED });
        return;
      }
      const opened = deps.createSocket(url);
      socket = opened;
      signal?.addEventListener('abort', onAbort);
      opened.onopen = () => {
        if (settled) return;
        try {
          opened.send(JSON.stringify(frame));
        } catch {
          deps.report('send', RUN_SEND_FAILED);
          finish({ error: RUN_SEND_FAILED });
          closeSocket();
        }
      };
      opened.onmessage = (event) => onMessage(event.data);
      opened.onerror = () => {
        if (settled) return;
        deps.report('connection', RUN_CONNECT_FAILED);
        finish({ error: RUN_CONNECT_FAILED });
      };
      opened.onclose = () => {
        if (settled) return;
        deps.report('close', RUN_CLOSED_EARLY);
        finish({ error: RUN_CLOSED_EARLY });
      };
    };

    if (signal?.aborted) finish({ error: RUN_ABORTED });
    else void start();
  });
}
