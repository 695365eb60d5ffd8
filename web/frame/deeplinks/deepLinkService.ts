// The shell's deep-link service, loaded on demand and only inside the desktop shell.

import { deepLinkEvent, deepLinkGetCurrent, listen, type UnlistenFn } from '../shell';

/** The deep-link URLs the service reports now; at start those the application was started with. */
export function getCurrent(): Promise<unknown> {
  return deepLinkGetCurrent();
}

/** Hands every list of URLs opened while the application runs to the handler. */
export function onOpenUrl(handler: (urls: unknown) => void): Promise<UnlistenFn> {
  return listen<unknown>(deepLinkEvent, (event) => handler(event.payload));
}
