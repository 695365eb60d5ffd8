// Each file's editor view state (cursor and scroll), kept in the application configuration under
// "orvantelix_ide_editor_ui". States are queued and written together 400 ms after the last one; the queue
// belongs to the page, not to the workspace provider.

import { appConfig, isObject } from '../../frame';

export const EDITOR_UI_CONFIG_KEY = 'orvantelix_ide_editor_ui';
export const EDITOR_UI_WRITE_DELAY_MS = 400;

/** One file's view state as the editor makes it; kept as given. */
export type IdeEditorUiState = Record<string, unknown>;

/** The part of the configuration store the queue uses. */
export interface EditorUiConfigStore {
  init(): Promise<unknown>;
  get<T = unknown>(key: string, defaultValue?: T): T | undefined;
  set(key: string, value: unknown): Promise<void>;
}

export interface EditorUiStateQueue {
  queue(tabId: string, state: unknown): void;
  flush(): Promise<void>;
  loadByTabId(): Promise<Record<string, IdeEditorUiState>>;
  removeForTab(tabId: string): Promise<void>;
}

export function createEditorUiStateQueue(store: EditorUiConfigStore): EditorUiStateQueue {
  let pending = new Map<string, IdeEditorUiState>();
  // Taken from `pending` for a write that has not landed yet: a load that reads the store before that write
  // still gets them.
  const writing = new Map<string, IdeEditorUiState>();
  let timer: ReturnType<typeof setTimeout> | null = null;
  // Read-modify-writes of the key run one after the other, so that none writes over another's change.
  let chain: Promise<void> = Promise.resolve();
  const serially = (step: () => Promise<void>): Promise<void> => {
    const run = chain.then(step);
    chain = run.catch(() => undefined);
    return run;
  };
  const storedByTabId = async (): Promise<Record<string, IdeEditorUiState>> => {
    await store.init();
    const stored = store.get<unknown>(EDITOR_UI_CONFIG_KEY);
    const byTabId = isObject(stored) ? stored.byTabId : undefined;
    return isObject(byTabId) ? ({ ...byTabId } as Record<string, IdeEditorUiState>) : {};
  };

  const mergePendingIntoConfig = (): Promise<void> => {
    if (pending.size === 0) return chain;
    const taken = pending;
    pending = new Map();
    for (const [tabId, state] of taken) writing.set(tabId, state);
    return serially(async () => {
      const byTabId = await storedByTabId();
      for (const [tabId, state] of taken) byTabId[tabId] = state;
      await store.set(EDITOR_UI_CONFIG_KEY, { byTabId });
    })
      .catch((error: unknown) => console.warn('[ideEditorUiLocalConfig] mergePendingIntoConfig:', error))
      .finally(() => {
        for (const [tabId, state] of taken) if (writing.get(tabId) === state) writing.delete(tabId);
      });
  };

  return {
    queue(tabId, state) {
      if (!tabId || !isObject(state)) return;
      pending.set(tabId, state);
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        void mergePendingIntoConfig();
      }, EDITOR_UI_WRITE_DELAY_MS);
    },
    flush() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      return mergePendingIntoConfig();
    },
    async loadByTabId() {
      try {
        await chain;
        // States still waiting for their write, or being written, are newer than what is stored: a tab shown
        // again within the write delay gets its latest state.
        const stored = await storedByTabId();
        return { ...stored, ...Object.fromEntries(writing), ...Object.fromEntries(pending) };
      } catch (error) {
        console.warn('[ideEditorUiLocalConfig] loadIdeEditorUiByTabId:', error);
        return {};
      }
    },
    removeForTab(tabId) {
      if (!tabId) return Promise.resolve();
      return serially(async () => {
        const byTabId = await storedByTabId();
        if (!Object.hasOwn(byTabId, tabId)) return;
        delete byTabId[tabId];
        await store.set(EDITOR_UI_CONFIG_KEY, { byTabId });
      }).catch((error: unknown) => console.warn('[ideEditorUiLocalConfig] removeIdeEditorUiStateForTab:', error));
    },
  };
}

const pageQueue = createEditorUiStateQueue(appConfig);

/** Queues a tab's view state; written with the others 400 ms after the last one queued. */
export const queueIdeEditorUiState = (tabId: string, state: unknown): void => pageQueue.queue(tabId, state);
/** Writes the queued states now. */
export const flushIdeEditorUiState = (): Promise<void> => pageQueue.flush();
/** The states by tab id ({} when none): the stored ones, overridden by those queued or being written. */
export const loadIdeEditorUiByTabId = (): Promise<Record<string, IdeEditorUiState>> => pageQueue.loadByTabId();
/** Forgets a tab's stored state; one still queued is written when its timer fires. */
export const removeIdeEditorUiStateForTab = (tabId: string): Promise<void> => pageQueue.removeForTab(tabId);
