// Closing the main window without losing pending saves: the header's Close and the shell's close request
// ("app-close-requested", sent when the window manager closes the window) both run the before-close hooks,
// at most 5 s, then ask the shell to close the window, which then closes at once.

import { createSaveHooks, settledWithin, type SaveHook } from '../appMenu/saveHooks';
import { listen, windowClose, type UnlistenFn } from '../shell';

/** The event the shell sends when it holds a close of the window for the page's saves. */
export const appCloseRequestedEvent = 'app-close-requested';

/** How long the window waits for the saves of the before-close hooks. */
export const beforeCloseLimitMs = 5000;

const beforeClose = createSaveHooks('[closeWindow] saving before close failed:');

/** Registers work to do before the window closes; returns the function that removes it again. */
export function registerBeforeClose(hook: SaveHook): () => void {
  return beforeClose.register(hook);
}

let closing: Promise<void> | null = null;

/** Runs the before-close hooks, then closes the window; a second call while one runs joins it. */
export function closeAppWindow(close: () => Promise<void> = windowClose): Promise<void> {
  closing ??= (async () => {
    try {
      const pending = beforeClose.run();
      if (pending.length > 0) await settledWithin(pending, beforeCloseLimitMs);
      await close();
    } finally {
      closing = null;
    }
  })();
  return closing;
}

/** Answers the shell's close requests until the returned function is called. */
export function listenForCloseRequests(close?: () => Promise<void>): Promise<UnlistenFn> {
  return listen(appCloseRequestedEvent, () => {
    closeAppWindow(close).catch((error: unknown) => console.warn('Failed to close window:', error));
  });
}
