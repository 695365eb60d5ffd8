// An in-memory stand-in for the shell's window, web-view and deep-link services, for tests.

import type { BrowserShell } from '../browserShell';
import { deepLinkEvent } from '../services';
import { webviewWindowErrorEvent, type WebviewWindowOptions } from '../windows';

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
