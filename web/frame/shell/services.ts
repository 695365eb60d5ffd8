// Typed calls of the shell's platform services that the frame uses: the current window, native file
// dialogs, files at absolute paths, the URL opener and the deep-link service.

import { invoke } from './index';

// ---- The current window (the shell applies each operation to the window that sent it) ----

export const windowIsMaximized = (): Promise<boolean> =>
  invoke<unknown>('plugin:window|is_maximized').then((answer) => answer === true);
export const windowMinimize = (): Promise<void> => invoke<void>('plugin:window|minimize');
export const windowToggleMaximize = (): Promise<void> => invoke<void>('plugin:window|toggle_maximize');
export const windowClose = (): Promise<void> => invoke<void>('plugin:window|close');

// ---- Native file dialogs ----

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  filters?: DialogFilter[];
}

function pathOrNull(answer: unknown): string | null {
  return typeof answer === 'string' && answer !== '' ? answer : null;
}

/** The chosen path, or null when the dialog was cancelled. */
export const saveDialog = (options: SaveDialogOptions): Promise<string | null> =>
  invoke<unknown>('plugin:dialog|save', { ...options }).then(pathOrNull);

/** One chosen file (multiple false): its path, or null when the dialog was cancelled. */
export const openFileDialog = (options: Omit<OpenDialogOptions, 'multiple'>): Promise<string | null> =>
  invoke<unknown>('plugin:dialog|open', { ...options, multiple: false }).then((answer) =>
    pathOrNull(Array.isArray(answer) ? answer[0] : answer),
  );

// ---- Files at absolute paths ----

/** Writes the text to the file, replacing what is there. */
export const writeTextFile = (path: string, contents: string): Promise<void> =>
  invoke<void>('plugin:fs|write_text_file', { path, contents });

export const readTextFile = (path: string): Promise<string> =>
  invoke<unknown>('plugin:fs|read_text_file', { path }).then((text) => String(text));

// ---- URL opener ----

/** Opens the address with the system's default handler. */
export const openUrl = (url: string): Promise<void> => invoke<void>('plugin:opener|open_url', { url });

// ---- Deep links ----

/** The event that carries the deep-link URLs opened while the application runs (a list of texts). */
export const deepLinkEvent = 'deep-link://new-url';

/** The deep-link URLs the service reports now (at start: those the application was started with). */
export const deepLinkGetCurrent = (): Promise<unknown> => invoke<unknown>('plugin:deep-link|get_current');
