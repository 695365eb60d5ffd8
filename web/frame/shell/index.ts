// The page side of the desktop shell's bridge. Inside the shell a script defines the marker and the transport
// before any page script runs; outside it (browser development, tests) the in-memory double stands in, so
// every caller works the same way and features decide with `isInsideShell()` whether to use the shell at all.
//
// Adding a command: write one typed function in the "Program commands" section below, e.g.
//   export const myCommand = (id: number) => invoke<MyResult>('my_command', { id });

import { type BrowserShell, createBrowserShell } from './browserShell';

/** One JSON object of arguments; keys are camelCase. An absent key and null both mean "none". */
export type InvokeArgs = Record<string, unknown>;

/** What the shell's injected script offers (and what the in-memory double imitates). */
export interface ShellTransport {
  /** Resolves with the command's JSON value; rejects with the error text as a plain string. */
  invoke(key: string, args?: InvokeArgs): Promise<unknown>;
  /** Registers a callback that native code can run by id; `once` drops it after the first run. */
  transformCallback(fn: (payload: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

export interface ShellGlobal extends ShellTransport {
  runCallback(id: number, payload: unknown): void;
}

declare global {
  interface Window {
    __ORVANTELIX_SHELL__?: boolean;
    __ORVANTELIX__?: ShellGlobal;
  }
}

/** True when the page runs inside the desktop shell (the marker is set before any page script). */
export function isInsideShell(): boolean {
  return (
    typeof window !== 'undefined' &&
    window.__ORVANTELIX_SHELL__ === true &&
    window.__ORVANTELIX__ !== undefined
  );
}

let double: BrowserShell | null = null;

/** The in-memory double that answers outside the shell; tests and browser runs register answers on it. */
export function browserShell(): BrowserShell {
  double ??= createBrowserShell();
  return double;
}

/** Drops the double's answers, listeners and call log (between tests). */
export function resetBrowserShell(): void {
  double = null;
}

function transport(): ShellTransport {
  const injected = isInsideShell() ? window.__ORVANTELIX__ : undefined;
  return injected ?? browserShell();
}

/** Calls a command; the promise rejects with the error text exactly as native code produced it. */
export function invoke<T = unknown>(key: string, args: InvokeArgs = {}): Promise<T> {
  return transport().invoke(key, args) as Promise<T>;
}

// ---- Events ----

/** What a listener receives for every event. */
export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => Promise<void>;

/**
 * Subscribes to an event; events arrive in the order they were emitted. The returned function stops the
 * delivery at once and then tells the shell; calling it again does nothing.
 */
export async function listen<T>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
  options: { target?: string } = {},
): Promise<UnlistenFn> {
  const shell = transport();
  const handlerId = shell.transformCallback((raw) => handler(raw as ShellEvent<T>));
  let eventId: number;
  try {
    const args: InvokeArgs = { event, handler: handlerId };
    if (options.target !== undefined) args.target = options.target;
    eventId = (await shell.invoke('plugin:event|listen', args)) as number;
  } catch (error) {
    shell.unregisterCallback(handlerId);
    throw error;
  }
  let active = true;
  return async () => {
    if (!active) return;
    active = false;
    shell.unregisterCallback(handlerId);
    await shell.invoke('plugin:event|unlisten', { event, eventId });
  };
}

/** Sends an event to every listener in every window. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke<void>('plugin:event|emit', payload === undefined ? { event } : { event, payload });
}

/** Sends an event to the listeners of one window. */
export function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  const args = payload === undefined ? { target, event } : { target, event, payload };
  return invoke<void>('plugin:event|emit_to', args);
}

// ---- Program commands ----

export const getBackendPort = (): Promise<number> => invoke<number>('get_backend_port');

/** The resident memory of the native process. */
export interface MemoryStats {
  rss_bytes: number;
}
export const getNativeMemoryStats = (): Promise<MemoryStats> =>
  invoke<MemoryStats>('get_native_memory_stats');

export const protectedStoreSet = (name: string, value: string): Promise<null> =>
  invoke<null>('protected_store_set', { name, value });
/** The stored secret, or null when none is stored under the name. */
export const protectedStoreGet = (name: string): Promise<string | null> =>
  invoke<string | null>('protected_store_get', { name });
export const protectedStoreDelete = (name: string): Promise<null> =>
  invoke<null>('protected_store_delete', { name });

/** The native side's answer for a request to the local engine: "HTTP {status} {reason}\n{start of the body}". */
export const diagnoseBackendHttp = (args: {
  port: number;
  path: string;
  method: string;
  body?: string | null;
}): Promise<string> => invoke<string>('diagnose_backend_http', { ...args });

// ---- Terminal sessions ----

/** One shell the terminal can run: its id in the native shell table and its label. */
export interface ShellInfo {
  id: string;
  label: string;
}

/** One read of a session's output: `dataB64` is standard base64 of 1 to 8192 bytes. */
export interface TerminalOutput {
  id: number;
  dataB64: string;
}

/** The end of a session: the shell's exit code, or null when none is known (always null after a kill). */
export interface TerminalExit {
  id: number;
  code: number | null;
}

export const TERMINAL_OUTPUT_EVENT = 'ide-terminal-output';
export const TERMINAL_EXIT_EVENT = 'ide-terminal-exit';

/** The shells present on this machine, in table order; never empty. */
export const ideTerminalListShells = (): Promise<ShellInfo[]> =>
  invoke<ShellInfo[]>('ide_terminal_list_shells');

/**
 * Starts a shell (none: the default one) in `cwd` (unusable or none: the home folder) in a console of 24 rows
 * by 80 columns, and answers the new session's id.
 */
export const ideTerminalSpawn = (cwd?: string | null, shellId?: string | null): Promise<number> =>
  invoke<number>('ide_terminal_spawn', { cwd: cwd ?? null, shellId: shellId ?? null });

/** Types bytes into the session; `dataB64` is standard base64 with padding. */
export const ideTerminalWrite = (id: number, dataB64: string): Promise<null> =>
  invoke<null>('ide_terminal_write', { id, dataB64 });

export const ideTerminalResize = (id: number, rows: number, cols: number): Promise<null> =>
  invoke<null>('ide_terminal_resize', { id, rows, cols });

/** Ends the session; an unknown id is no error. The session's exit event follows with code null. */
export const ideTerminalKill = (id: number): Promise<null> => invoke<null>('ide_terminal_kill', { id });

/** Every session's output events, in the order each session produced them; receivers filter by `id`. */
export const onTerminalOutput = (handler: (output: TerminalOutput) => void): Promise<UnlistenFn> =>
  listen<TerminalOutput>(TERMINAL_OUTPUT_EVENT, (event) => handler(event.payload));

/** One event per session when it ends, after its last output. */
export const onTerminalExit = (handler: (exit: TerminalExit) => void): Promise<UnlistenFn> =>
  listen<TerminalExit>(TERMINAL_EXIT_EVENT, (event) => handler(event.payload));

export type { BrowserShell, CommandAnswer } from './browserShell';
export { createBrowserShell } from './browserShell';

// ---- Shell services ----

export * from './dialog';
export * from './fs';
export { shellFetch } from './http';
export * from './opener';
export { installServiceDoubles, type ServiceDoubleOptions, type ServiceDoubles } from './serviceDoubles';
export * from './services';
export * from './windows';
