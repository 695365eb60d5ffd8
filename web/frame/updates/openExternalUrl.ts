// Opening a web address in the user's browser. Only web and mail/phone addresses are opened at all;
// inside the desktop shell they go to the system's handler and never to the web view itself.

import { isInsideShell, openUrl } from '../shell';

export const externalUrlSchemes: readonly string[] = ['http:', 'https:', 'mailto:', 'tel:'];

/** True for an address whose scheme may be handed to the system or a new browsing context. */
export function isOpenableUrl(url: unknown): url is string {
  if (typeof url !== 'string') return false;
  try {
    return externalUrlSchemes.includes(new URL(url.trim()).protocol);
  } catch {
    return false;
  }
}

export interface ExternalUrlDeps {
  insideShell(): boolean;
  openWithSystem(url: string): Promise<void>;
  openWindow(url: string): void;
}

const defaultDeps: ExternalUrlDeps = {
  insideShell: isInsideShell,
  openWithSystem: async (url: string) => {
    await openUrl(url);
  },
  openWindow: (url) => void window.open(url, '_blank', 'noopener,noreferrer'),
};

/** Opens the address in the default browser; never rejects. */
export async function openExternalUrl(url: string, deps: ExternalUrlDeps = defaultDeps): Promise<void> {
  if (!isOpenableUrl(url)) {
    console.warn('Refused to open an address that is not a web, mail or phone address:', url);
    return;
  }
  const address = url.trim();
  if (deps.insideShell()) {
    try {
      await deps.openWithSystem(address);
    } catch (error) {
      console.error('Failed to open URL in system browser:', error);
    }
    return;
  }
  deps.openWindow(address);
}
