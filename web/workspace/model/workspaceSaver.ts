// Saving the workspace 650 ms after the last change, and never dropping a pending save: it can be written at
// once (sign-out, closing the window, the provider's end) or copied synchronously to browser storage (the
// page going away).

import { saveIdeWorkspace, saveIdeWorkspaceFallback, workspaceRecord, type WorkspaceFileDeps } from './workspaceFile';
import type { WorkspaceState, WorkspaceStore } from './workspaceStore';

export const WORKSPACE_SAVE_DELAY_MS = 650;

export interface WorkspaceSaver {
  /** Writes a waiting save now; resolves when every save started so far has ended. */
  flush(): Promise<void>;
  /** Copies a waiting save to browser storage synchronously (the timer keeps waiting). */
  copyPendingToFallback(): void;
  /** Stops watching the store; a waiting save is dropped unless flushed first. */
  stop(): void;
}

const savedKeys = [
  'tabs',
  'activeTabId',
  'folders',
  'openTabIds',
  'workspaceReady',
  'workspaceRootPath',
  'diskDigests',
] as const;

/** Starts saving every change of the store's stored state, beginning with one save 650 ms from now. */
export function startWorkspaceSaver(store: WorkspaceStore, deps: WorkspaceFileDeps): WorkspaceSaver {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let saves: Promise<void> = Promise.resolve();
  let last: WorkspaceState = store.getState();

  const save = () => {
    timer = null;
    const state = store.getState();
    // One save after the other, each with the state of the moment its timer fired.
    saves = saves.then(async () => {
      await saveIdeWorkspace(state, deps);
      const root = state.workspaceRootPath.trim();
      if (root === '') return;
      try {
        await store.disk().mirror(state.tabs, state.folders, root);
      } catch (error) {
        console.warn('[useIdeTabs] Failed to save workspace or disk sync:', error);
      }
    });
    return saves;
  };
  const schedule = () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => void save(), WORKSPACE_SAVE_DELAY_MS);
  };

  schedule();
  const unsubscribe = store.subscribe(() => {
    const next = store.getState();
    const changed = savedKeys.some((key) => next[key] !== last[key]);
    last = next;
    if (changed) schedule();
  });

  return {
    flush() {
      if (timer === null) return saves;
      clearTimeout(timer);
      return save();
    },
    copyPendingToFallback() {
      if (timer !== null) saveIdeWorkspaceFallback(workspaceRecord(store.getState(), deps.now()), deps);
    },
    stop() {
      unsubscribe();
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}
