// The page side of the desktop shell's bridge: the one module that reaches the bridge global. Inside the
// shell a script defines the marker and the transport before any page script runs; outside it (browser
// development, tests) the in-memory double stands in, so every caller works the same way and features decide
// with `isInsideShell()` whether to use the shell at all.

import { type BrowserShell, createBrowserShell } from './browserShell';

/** One JSON object of arguments; keys are camelCase. An absent key and null both mean "none". */
export type InvokeArgs = Record<string, unknown>;

/** What the shell's injected script offers (and what the in-memory double imitates). */
export interface ShellTransport {
  /** Resolves with the command's JSON value; rejects with the error text as a plain string. */
  invoke(key: string, args?: InvokeArgs): Promise<unknown>;
  /**
   * Registers a callback that native code can run by id; `once` drops it after the first run. What the callback
   * returns goes back to the runner (an event listener's promise holds a tracked event until it settles).
   */
  transformCallback(fn: (payload: unknown) => unknown, once?: boolean): number;
  unregisterCallback(id: number): void;
}

export interface ShellGlobal extends ShellTransport {
  /** Runs a registered callback and answers what it returned (undefined for an unknown id). */
  runCallback(id: number, payload: unknown): unknown;
}

declare global {
  interface Window {
    __ORVANTELIX_SHELL__?: boolean;
    __ORVANTELIX__?: ShellGlobal;
  }
}

/** True when the page runs inside the desktop shell (the marker is set before any page script). */
export function isInsideShell(): boolean {
  return typeof window !== 'undefined' && window.__ORVANTELIX_SHELL__ === true && window.__ORVANTELIX__ !== undefined;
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

/** A listener; a promise it returns goes back to the shell, which waits for it where it tracks the event. */
export type ShellEventHandler<T> = (event: ShellEvent<T>) => void | PromiseLike<void>;

/**
 * Subscribes to an event; events arrive in the order they were emitted. The returned function stops the
 * delivery at once and then tells the shell; calling it again does nothing.
 */
export async function listen<T>(
  event: string,
  handler: ShellEventHandler<T>,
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
