// A stand-in for the desktop shell in browser tests: it puts the shell's marker and bridge into every page
// the test opens and answers the commands from Node, so that its state (protected store, configuration
// folder, files, window) outlives page reloads the way the real shell does. Files live in a real temporary
// folder of the test, which plays "/" for the page's paths.

import { mkdirSync } from 'node:fs';
import type { Page } from '@playwright/test';
import { httpServiceDouble } from '../../web/frame/shell/testing/httpDouble';
import { pathServiceDouble } from '../../web/frame/shell/testing/pathDouble';
import { shellFiles, type TextFiles } from '../support/shellFiles';
import { makeTempFolder } from '../support/tempFolder';

export type Answer = (args: Record<string, unknown>) => unknown;

export interface ShellCall {
  key: string;
  args: Record<string, unknown>;
}

export interface FakeShellHost {
  /** Every command the pages sent, in order (the event service excepted). */
  readonly calls: ShellCall[];
  readonly secrets: Map<string, string>;
  /** The application configuration folder, by file name. */
  readonly configFolder: TextFiles;
  /** Files at absolute paths. */
  readonly files: TextFiles;
  /** The real path of a page's absolute path (for links and byte-level checks). */
  realPath(pagePath: string): string;
  /** Texts of the alert and confirm boxes shown, in order. */
  readonly alerts: string[];
  /** How confirm boxes are answered: true is OK. */
  confirmAnswer: boolean;
  /** What the save and open dialogs answer (null: cancelled). */
  dialogPath: string | null;
  maximized: boolean;
  /** What `plugin:deep-link|get_current` answers once; later asks answer null. */
  startupLinks: string[] | null;
  /** Answers `key` with `answer` from now on; throwing a text rejects the call with it. */
  handle(key: string, answer: Answer): void;
  /** Delivers an event to the page's listeners, as native code does. */
  emit(event: string, payload: unknown): Promise<void>;
  callsOf(key: string): ShellCall[];
  /** Removes the test's folder. */
  dispose(): void;
}

const bridgeScript = () => {
  const callbacks = new Map<number, { fn: (payload: unknown) => void; once: boolean }>();
  const listeners = new Map<number, { event: string; handler: number }>();
  let nextCallback = 1;
  let nextEvent = 1;
  const runCallback = (id: number, payload: unknown) => {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(payload);
  };
  const deliver = (event: string, payload: unknown) => {
    for (const [id, listener] of [...listeners]) {
      if (listener.event === event) runCallback(listener.handler, { event, id, payload });
    }
  };
  type HostAnswer = { value?: unknown; error?: string };
  const w = window as unknown as Record<string, unknown> & {
    __orvHostInvoke(key: string, args: unknown): Promise<HostAnswer>;
  };
  w.__orvHostDeliver = deliver;
  w.__ORVANTELIX_SHELL__ = true;
  w.__ORVANTELIX__ = {
    async invoke(key: string, args: Record<string, unknown> = {}) {
      switch (key) {
        case 'plugin:event|listen': {
          const id = nextEvent++;
          listeners.set(id, { event: String(args.event), handler: Number(args.handler) });
          return id;
        }
        case 'plugin:event|unlisten':
          listeners.delete(Number(args.eventId));
          return null;
        case 'plugin:event|emit':
          deliver(String(args.event), args.payload ?? null);
          return null;
        default: {
          const answer = await w.__orvHostInvoke(key, args);
          if (answer.error !== undefined) throw answer.error;
          return answer.value ?? null;
        }
      }
    },
    transformCallback(fn: (payload: unknown) => void, once = false) {
      const id = nextCallback++;
      callbacks.set(id, { fn, once });
      return id;
    },
    unregisterCallback(id: number) {
      callbacks.delete(id);
    },
    runCallback,
  };
};

function text(value: unknown): string {
  return typeof value === 'string' ? value : String(value ?? '');
}

/** Installs the stand-in into the page (before its first navigation). */
export async function installShellHost(page: Page): Promise<FakeShellHost> {
  const answers = new Map<string, Answer>();
  const folder = makeTempFolder('orv-shell-');
  const fs = shellFiles(folder.path);
  mkdirSync(fs.real('/home/user'), { recursive: true });
  const host: FakeShellHost = {
    calls: [],
    secrets: new Map(),
    configFolder: fs.configFolder,
    files: fs.files,
    realPath: fs.real,
    alerts: [],
    confirmAnswer: true,
    dialogPath: null,
    maximized: false,
    startupLinks: null,
    handle: (key, answer) => void answers.set(key, answer),
    emit: async (event, payload) => {
      await page.evaluate(
        ([name, body]) =>
          (window as unknown as { __orvHostDeliver(e: string, p: unknown): void }).__orvHostDeliver(name, body),
        [event, payload] as const,
      );
    },
    callsOf: (key) => host.calls.filter((call) => call.key === key),
    dispose: () => folder.remove(),
  };

  const builtIn: Record<string, Answer> = {
    ...httpServiceDouble(),
    ...pathServiceDouble(),
    ...fs.answers,
    get_native_memory_stats: () => ({ rss_bytes: 150 * 1024 * 1024 }),
    get_backend_port: () => {
      throw 'backend port unknown';
    },
    protected_store_get: (args) => host.secrets.get(text(args.name)) ?? null,
    protected_store_set: (args) => void host.secrets.set(text(args.name), text(args.value)),
    protected_store_delete: (args) => void host.secrets.delete(text(args.name)),
    set_native_theme: () => null,
    'plugin:window|is_maximized': () => host.maximized,
    'plugin:window|toggle_maximize': () => {
      host.maximized = !host.maximized;
    },
    'plugin:window|minimize': () => null,
    'plugin:window|close': () => null,
    'plugin:opener|open_url': () => null,
    'plugin:opener|reveal_item_in_dir': () => null,
    'plugin:deep-link|get_current': () => {
      const links = host.startupLinks;
      host.startupLinks = null;
      return links;
    },
    'plugin:dialog|save': () => host.dialogPath,
    'plugin:dialog|open': () => host.dialogPath,
  };

  await page.exposeFunction('__orvHostInvoke', async (key: string, args: Record<string, unknown>) => {
    host.calls.push({ key, args });
    const answer = answers.get(key) ?? builtIn[key];
    if (answer === undefined) return { error: `Command ${key} not found` };
    try {
      return { value: await answer(args ?? {}) };
    } catch (error) {
      return { error: typeof error === 'string' ? error : String(error) };
    }
  });
  page.on('dialog', (dialog) => {
    host.alerts.push(dialog.message());
    void (dialog.type() === 'confirm' && !host.confirmAnswer ? dialog.dismiss() : dialog.accept());
  });
  await page.addInitScript(bridgeScript);
  return host;
}
