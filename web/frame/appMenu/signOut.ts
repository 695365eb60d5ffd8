// Signing out: what other parts of the interface must keep is saved first, then the user, the web view's
// storage and the session token go, and the interface returns to "/".

import { createSaveHooks, settledWithin, type SaveHook } from './saveHooks';

export type BeforeSignOutHook = SaveHook;

const beforeSignOut = createSaveHooks('[signOut] saving before sign-out failed:');

/** How long sign-out waits for the saves of the registered hooks before it goes on. */
export const beforeSignOutLimitMs = 5000;

/**
 * Registers work to do before sign-out clears the storage (the IDE saves its workspace). Returns the
 * function that removes the hook again.
 */
export function registerBeforeSignOut(hook: BeforeSignOutHook): () => void {
  return beforeSignOut.register(hook);
}

export interface SignOutDeps {
  clearStorage(): void;
  deleteSessionToken(): Promise<void>;
}

function finishSignOut(reset: () => void, navigate: (to: string) => void, deps: SignOutDeps): void {
  reset();
  deps.clearStorage();
  deps.deleteSessionToken().catch((error: unknown) => console.warn('Failed to delete the session token:', error));
  navigate('/');
}

/**
 * Signs the user out. With no hook saving asynchronously it completes before it returns; otherwise it
 * waits for those saves (at most `beforeSignOutLimitMs`). Never rejects.
 */
export function signOutWith(reset: () => void, navigate: (to: string) => void, deps: SignOutDeps): Promise<void> {
  const pending = beforeSignOut.run();
  if (pending.length === 0) {
    finishSignOut(reset, navigate, deps);
    return Promise.resolve();
  }
  return settledWithin(pending, beforeSignOutLimitMs).then(() => finishSignOut(reset, navigate, deps));
}
