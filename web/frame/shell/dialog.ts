// The shell's native dialogs. They answer when the user closes them; the page keeps running meanwhile.

import { invoke } from './transport';

export interface DialogFilter {
  name: string;
  /** Without the dot; "*" for every file. */
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  /** Pick folders instead of files. */
  directory?: boolean;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface MessageDialogOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
  okLabel?: string;
  cancelLabel?: string;
}

/** The chosen path, the chosen paths with `multiple`, or null when cancelled. */
export function openDialog(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function openDialog(options?: OpenDialogOptions): Promise<string | null>;
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>('plugin:dialog|open', { ...options });
}

/** The chosen path, or null when cancelled. */
export const saveDialog = (options: SaveDialogOptions = {}): Promise<string | null> =>
  invoke<string | null>('plugin:dialog|save', { ...options });

export const messageDialog = (message: string, options: MessageDialogOptions = {}): Promise<null> =>
  invoke<null>('plugin:dialog|message', { message, ...options });

/** True for Yes. */
export const askDialog = (message: string, options: MessageDialogOptions = {}): Promise<boolean> =>
  invoke<boolean>('plugin:dialog|ask', { message, ...options });

/** True for OK. */
export const confirmDialog = (message: string, options: MessageDialogOptions = {}): Promise<boolean> =>
  invoke<boolean>('plugin:dialog|confirm', { message, ...options });
