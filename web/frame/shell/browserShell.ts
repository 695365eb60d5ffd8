// An in-memory stand-in for the desktop shell with the injected transport's API: commands answer from
// registered handlers (unknown ones with the shell's own not-found text), and the event service works within
// the page. Used when the page runs outside the shell and by tests.

import type { InvokeArgs, ShellGlobal } from './transport';

/** A command's answer: a value (or a promise of one); throwing a string rejects the call with that text. */
export type CommandAnswer = (args: InvokeArgs) => unknown;

export interface BrowserShell extends ShellGlobal {
  /** Answers `key` with `answer` from now on. */
  handle(key: string, answer: CommandAnswer): void;
  /** Every call so far, in order, events included. */
  readonly calls: ReadonlyArray<{ key: string; args: InvokeArgs }>;
  /** Delivers an event to this page's listeners, as native code does. */
  emitFromNative(event: string, payload?: unknown): void;
}

interface Listener {
  event: string;
  handlerId: number;
}

/** `label` is the window the double plays; "plugin:event|emit_to" reaches the page only when it names it. */
export function createBrowserShell(label = 'main'): BrowserShell {
  const callbacks = new Map<number, { fn: (payload: unknown) => unknown; once: boolean }>();
  const listeners = new Map<number, Listener>();
  const answers = new Map<string, CommandAnswer>();
  const calls: { key: string; args: InvokeArgs }[] = [];
  let nextCallbackId = 1;
  let nextEventId = 1;

  function runCallback(id: number, payload: unknown): unknown {
    const entry = callbacks.get(id);
    if (entry === undefined) return undefined;
    if (entry.once) callbacks.delete(id);
    return entry.fn(payload);
  }

  /** Events within the page are not tracked: what the listeners answer is not waited for. */
  function deliver(event: string, payload: unknown): void {
    for (const [id, listener] of [...listeners]) {
      if (listener.event === event) runCallback(listener.handlerId, { event, id, payload });
    }
  }

  function eventService(key: string, args: InvokeArgs): unknown {
    const event = String(args.event);
    switch (key) {
      case 'plugin:event|listen': {
        const id = nextEventId++;
        listeners.set(id, { event, handlerId: Number(args.handler) });
        return id;
      }
      case 'plugin:event|unlisten':
        listeners.delete(Number(args.eventId));
        return null;
      case 'plugin:event|emit':
        deliver(event, args.payload ?? null);
        return null;
      default: // emit_to
        if (args.target === label) deliver(event, args.payload ?? null);
        return null;
    }
  }

  const eventKeys = new Set(['plugin:event|listen', 'plugin:event|unlisten', 'plugin:event|emit', 'plugin:event|emit_to']);

  return {
    async invoke(key: string, args: InvokeArgs = {}): Promise<unknown> {
      calls.push({ key, args });
      const answer = answers.get(key);
      if (answer !== undefined) return answer(args);
      if (eventKeys.has(key)) return eventService(key, args);
      throw `Command ${key} not found`;
    },
    transformCallback(fn: (payload: unknown) => unknown, once = false): number {
      const id = nextCallbackId++;
      callbacks.set(id, { fn, once });
      return id;
    },
    unregisterCallback(id: number): void {
      callbacks.delete(id);
    },
    runCallback,
    handle(key: string, answer: CommandAnswer): void {
      answers.set(key, answer);
    },
    calls,
    emitFromNative(event: string, payload: unknown = null): void {
      deliver(event, payload);
    },
  };
}
