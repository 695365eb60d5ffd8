// Signing out: what other parts of the interface must keep is saved first, then the user, the web view's
// storage and the session token go, and the interface returns to "/".

export type BeforeSignOutHook = () => void | Promise<void>;

const beforeSignOut = new Set<BeforeSignOutHook>();

/** How long sign-out waits for the saves of the registered hooks before it goes on. */
export const beforeSignOutLimitMs = 5000;

/**
 * Registers work to do before sign-out clears the storage (the IDE saves its workspace). Returns the
 * function that removes the hook again.
 */
export function registerBeforeSignOut(hook: BeforeSignOutHook): () => void {
  beforeSignOut.add(hook);
  return () => {
    beforeSignOut.delete(hook);
  };
}

export interface SignOutDeps {
  clearStorage(): void;
  deleteSessionToken(): Promise<void>;
}

/** Runs every hook; the promises of those that save asynchronously. */
function runHooks(): Promise<unknown>[] {
  const pending: Promise<unknown>[] = [];
  for (const hook of [...beforeSignOut]) {
    try {
      const result = hook();
      if (result instanceof Promise) {
        pending.push(result.catch((error: unknown) => console.warn('[signOut] saving before sign-out failed:', error)));
      }
    } catch (error) {
      console.warn('[signOut] saving before sign-out failed:', error);
    }
  }
  return pending;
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
  const pending = runHooks();
  if (pending.length === 0) {
    finishSignOut(reset, navigate, deps);
    return Promise.resolve();
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, beforeSignOutLimitMs);
  });
  return Promise.race([Promise.allSettled(pending), limit]).then(() => {
    clearTimeout(timer);
    finishSignOut(reset, navigate, deps);
  });
}
