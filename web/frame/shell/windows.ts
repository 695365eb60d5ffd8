// The shell's windows as pages use them: windows that show a remote page (the broker's sign-in), the list of
// windows, closing one, clearing a window's browsing data, and an in-memory stand-in for the window,
// web-view and deep-link services for tests and browser runs.
//
// A window made here shows its page without any access to the shell's commands, in a browsing-data store
// of its own.

import type { BrowserShell } from './browserShell';
import { invoke, listen, type UnlistenFn } from './index';

export interface WebviewWindowOptions {
  /** The page to show: an http or https address. */
  url: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  center?: boolean;
  resizable?: boolean;
  maximizable?: boolean;
  minimizable?: boolean;
  closable?: boolean;
  /** The system's own title bar and frame. */
  decorations?: boolean;
  /** Takes the focus when it opens. */
  focus?: boolean;
  /** A relative folder of the window's own for its browsing data. */
  dataDirectory?: string;
  /** 16 numbers from 0 to 255 naming the window's data store. */
  dataStoreIdentifier?: number[];
}

/** What the failure event of a window that could not be made carries. */
export interface WebviewWindowFailure {
  label: string;
  error: string;
}

/** Raised when a window asked for with `createWebviewWindow` could not be made. */
export const webviewWindowErrorEvent = 'webview-window://error';

/** The event that carries the deep-link URLs opened while the application runs (a list of texts). */
const deepLinkEvent = 'deep-link://new-url';

/**
 * Opens a window with the label and options. Resolves once the window exists; rejects with the shell's
 * text when it cannot be made (the failure event is raised as well).
 */
export const createWebviewWindow = (label: string, options: WebviewWindowOptions): Promise<void> =>
  invoke<unknown>('plugin:webview|create_webview_window', { ...options, label }).then(() => undefined);

/** The labels of the open windows, oldest first. */
export const getAllWindows = (): Promise<string[]> =>
  invoke<unknown>('plugin:window|get_all_windows').then((labels) =>
    Array.isArray(labels) ? labels.filter((label): label is string => typeof label === 'string') : [],
  );

/** Closes the window with that label. */
export const closeWindow = (label: string): Promise<void> =>
  invoke<unknown>('plugin:window|close', { label }).then(() => undefined);

/** Removes everything stored by the pages of a window (its own store; the caller's window when none is named). */
export const clearAllBrowsingData = (label?: string): Promise<void> =>
  invoke<unknown>('plugin:webview|clear_all_browsing_data', label === undefined ? {} : { label }).then(
    () => undefined,
  );

/** Hands every failure to make a window to the handler until the returned function is called. */
export function onWebviewWindowError(handler: (failure: WebviewWindowFailure) => void): Promise<UnlistenFn> {
  return listen<WebviewWindowFailure>(webviewWindowErrorEvent, (event) => handler(event.payload));
}

// ---- The stand-in ----

export interface WindowServicesDouble {
  /** The open windows by label, oldest first: the page's own (no options) and those it made. */
  readonly windows: ReadonlyMap<string, WebviewWindowOptions | null>;
  /** The state of the page's own window. */
  readonly maximized: boolean;
  readonly minimized: boolean;
  /** Labels whose browsing data was cleared, in order. */
  readonly cleared: readonly string[];
  /** Hands URLs to the page as a later launch of the program does. */
  openUrls(urls: string[]): void;
}

const createKey = 'plugin:webview|create_webview_window';

/**
 * Answers the window, web-view and deep-link commands on the double the way the shell does: the page's
 * window is `label` ("main" by default), `launchUrls` are answered by get_current once.
 */
export function installWindowServicesDouble(
  shell: BrowserShell,
  options: { label?: string; launchUrls?: string[] } = {},
): WindowServicesDouble {
  const own = options.label ?? 'main';
  const windows = new Map<string, WebviewWindowOptions | null>([[own, null]]);
  const cleared: string[] = [];
  let launchUrls: string[] | null = options.launchUrls?.length ? [...options.launchUrls] : null;
  let maximized = false;
  let minimized = false;

  const target = (args: Record<string, unknown>): string => {
    const label = typeof args.label === 'string' ? args.label : own;
    if (!windows.has(label)) throw `window not found: ${label}`;
    return label;
  };
  const ownOnly = (args: Record<string, unknown>): boolean => target(args) === own;

  shell.handle('plugin:window|is_maximized', (args) => ownOnly(args) && maximized);
  shell.handle('plugin:window|maximize', (args) => {
    if (ownOnly(args)) maximized = true;
    return null;
  });
  shell.handle('plugin:window|toggle_maximize', (args) => {
    if (ownOnly(args)) maximized = !maximized;
    return null;
  });
  shell.handle('plugin:window|minimize', (args) => {
    if (ownOnly(args)) minimized = true;
    return null;
  });
  shell.handle('plugin:window|close', (args) => {
    windows.delete(target(args));
    return null;
  });
  shell.handle('plugin:window|get_all_windows', () => [...windows.keys()]);
  shell.handle(createKey, (args) => {
    const label = typeof args.label === 'string' ? args.label : '';
    const fail = (error: string): never => {
      shell.emitFromNative(webviewWindowErrorEvent, { label, error });
      throw error;
    };
    if (!/^[A-Za-z0-9_\-/:]{1,128}$/.test(label))
      fail(`invalid arguments for command ${createKey}: key label: expected letters, digits and - _ / : (at most 128)`);
    if (typeof args.url !== 'string' || !/^https?:\/\/[^\s]+$/i.test(args.url))
      fail(`invalid arguments for command ${createKey}: key url: expected an http or https address`);
    if (windows.has(label)) fail(`a window with the label ${label} already exists`);
    const made: Record<string, unknown> = { ...args };
    delete made.label;
    windows.set(label, made as unknown as WebviewWindowOptions);
    return null;
  });
  shell.handle('plugin:webview|clear_all_browsing_data', (args) => {
    cleared.push(target(args));
    return null;
  });
  shell.handle('plugin:deep-link|get_current', () => {
    const urls = launchUrls;
    launchUrls = null;
    return urls;
  });

  return {
    windows,
    get maximized() {
      return maximized;
    },
    get minimized() {
      return minimized;
    },
    cleared,
    openUrls(urls: string[]) {
      if (urls.length > 0) shell.emitFromNative(deepLinkEvent, urls);
    },
  };
}
