// Typed calls of the program's own commands and of its terminal sessions.
//
// Adding a command: write one typed function in the "Program commands" section below, e.g.
//   export const myCommand = (id: number) => invoke<MyResult>('my_command', { id });

import { invoke, listen, type UnlistenFn } from './transport';

// ---- Program commands ----

export const getBackendPort = (): Promise<number> => invoke<number>('get_backend_port');

/** The resident memory of the native process. */
export interface MemoryStats {
  rss_bytes: number;
}
export const getNativeMemoryStats = (): Promise<MemoryStats> => invoke<MemoryStats>('get_native_memory_stats');

export const protectedStoreSet = (name: string, value: string): Promise<null> =>
  invoke<null>('protected_store_set', { name, value });
/** The stored secret, or null when none is stored under the name. */
export const protectedStoreGet = (name: string): Promise<string | null> =>
  invoke<string | null>('protected_store_get', { name });
export const protectedStoreDelete = (name: string): Promise<null> => invoke<null>('protected_store_delete', { name });

/** Gives the native dialogs the page's theme (they follow it from the next one opened). */
export const setNativeTheme = (theme: 'dark' | 'light'): Promise<null> => invoke<null>('set_native_theme', { theme });

/** The native side's answer for a request to the local engine: "HTTP {status} {reason}\n{start of the body}". */
export const diagnoseBackendHttp = (args: {
  port: number;
  path: string;
  method: string;
  body?: string | null;
}): Promise<string> => invoke<string>('diagnose_backend_http', { ...args });

// ---- Terminal sessions ----

/** One terminal shell the terminal can run: its id in the native table of terminal shells and its label. */
export interface ShellInfo {
  id: string;
  label: string;
}

/** One read of a session's output: `dataB64` is standard base64 of 1 to 8192 bytes. */
export interface TerminalOutput {
  id: number;
  dataB64: string;
}

/** The end of a session: the terminal shell's exit code, or null when none is known (always null after a kill). */
export interface TerminalExit {
  id: number;
  code: number | null;
}

export const TERMINAL_OUTPUT_EVENT = 'ide-terminal-output';
export const TERMINAL_EXIT_EVENT = 'ide-terminal-exit';

/** The terminal shells present on this machine, in table order; never empty. */
export const ideTerminalListShells = (): Promise<ShellInfo[]> => invoke<ShellInfo[]>('ide_terminal_list_shells');

/**
 * Starts a terminal shell (none: the default one) in `cwd` (unusable or none: the home folder) in a console of 24 rows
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

/**
 * Every session's output events, in the order each session produced them; receivers filter by `id`. A promise
 * returned holds further output of the shell until it settles.
 */
export const onTerminalOutput = (handler: (output: TerminalOutput) => void | PromiseLike<void>): Promise<UnlistenFn> =>
  listen<TerminalOutput>(TERMINAL_OUTPUT_EVENT, (event) => handler(event.payload));

/** One event per session when it ends, after its last output. */
export const onTerminalExit = (handler: (exit: TerminalExit) => void): Promise<UnlistenFn> =>
  listen<TerminalExit>(TERMINAL_EXIT_EVENT, (event) => handler(event.payload));
