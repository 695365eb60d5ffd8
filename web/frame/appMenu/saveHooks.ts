// Work that must finish before the page lets go of its state (sign-out, closing the window): hooks that
// save what is pending, run together and waited for within a bound.

export type SaveHook = () => void | Promise<void>;

export interface SaveHooks {
  /** Adds a hook; returns the function that removes it again. */
  register(hook: SaveHook): () => void;
  /** Runs every hook now; the promises of those that save asynchronously (never rejecting). */
  run(): Promise<unknown>[];
}

/** `failureText` prefixes the console warning of a hook that failed. */
export function createSaveHooks(failureText: string): SaveHooks {
  const hooks = new Set<SaveHook>();
  return {
    register(hook) {
      hooks.add(hook);
      return () => {
        hooks.delete(hook);
      };
    },
    run() {
      const pending: Promise<unknown>[] = [];
      for (const hook of [...hooks]) {
        try {
          const result = hook();
          if (result instanceof Promise) pending.push(result.catch((error: unknown) => console.warn(failureText, error)));
        } catch (error) {
          console.warn(failureText, error);
        }
      }
      return pending;
    },
  };
}

/** Resolves when every save has settled or `limitMs` has passed, whichever comes first. */
export function settledWithin(pending: readonly Promise<unknown>[], limitMs: number): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, limitMs);
  });
  return Promise.race([Promise.allSettled(pending), limit]).then(() => clearTimeout(timer));
}
