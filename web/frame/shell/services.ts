// Typed calls of the shell's window and deep-link services. Dialogs, files and the opener have their own modules.

import { invoke } from './transport';

// ---- The current window (the shell applies each operation to the window that sent it) ----

export const windowIsMaximized = (): Promise<boolean> =>
  invoke<unknown>('plugin:window|is_maximized').then((answer) => answer === true);
export const windowMinimize = (): Promise<void> => invoke<void>('plugin:window|minimize');
export const windowToggleMaximize = (): Promise<void> => invoke<void>('plugin:window|toggle_maximize');
export const windowClose = (): Promise<void> => invoke<void>('plugin:window|close');

// ---- Deep links ----

/** The event that carries the deep-link URLs opened while the application runs (a list of texts). */
export const deepLinkEvent = 'deep-link://new-url';

/** The deep-link URLs the service reports now (at start: those the application was started with). */
export const deepLinkGetCurrent = (): Promise<unknown> => invoke<unknown>('plugin:deep-link|get_current');
