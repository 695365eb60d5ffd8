// The shell's windows as pages use them: windows that show a remote page (the broker's sign-in), the list of
// windows, closing one, and clearing a window's browsing data. The in-memory stand-in for the window,
// web-view and deep-link services is in `testing/windowServices.ts`.
//
// A window made here shows its page without any access to the shell's commands, in a browsing-data store
// of its own.

import { invoke, listen, type UnlistenFn } from './transport';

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
  invoke<unknown>('plugin:webview|clear_all_browsing_data', label === undefined ? {} : { label }).then(() => undefined);

/** Hands every failure to make a window to the handler until the returned function is called. */
export function onWebviewWindowError(handler: (failure: WebviewWindowFailure) => void): Promise<UnlistenFn> {
  return listen<WebviewWindowFailure>(webviewWindowErrorEvent, (event) => handler(event.payload));
}
