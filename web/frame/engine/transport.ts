// What the engine client needs from its surroundings: the shell's command interface, the shell's HTTP
// plugin, the web view's own fetch, a clock and a timer. Tests pass their own.

export type FetchFn = (input: string | URL | Request, init?: RequestInit) => Promise<Response>;

export interface EngineTransport {
  /** True when the page runs inside the desktop shell. */
  insideShell(): boolean;
  /** Sends one native command; rejects with the command's error. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Loads the fetch of the shell's HTTP plugin; null when it cannot be loaded. */
  loadPluginFetch(): Promise<FetchFn | null>;
  /** The web view's own fetch. */
  pageFetch: FetchFn;
  /** Milliseconds since the epoch. */
  now(): number;
  sleep(ms: number): Promise<void>;
}
