// The Tools & Resources panel's record "orvantelixUi": the chosen tab, the open documentation article and the
// assistant's provider settings. It is kept in the configuration file with a copy in the web view's storage;
// the provider keys live only in the protected store, so both copies carry the key fields empty (a plain key
// of an older installation stays in the copy it was found in until the store has taken it).

import { appConfig, secretStore, type SecretStore, isObject } from '../../frame';
import type { ChatsConfig } from '../chat/chatStore';
import { defaultModelKeys, hasProviderKey, normalizeModelKeys, providerOrder, type ModelKeys } from '../chat/modelKeys';
import { createModelKeySecrets, legacyModelKeyItems, withoutModelKeys, type ModelKeySecrets } from '../chat/modelKeySecrets';
import { isDocumentationArticleId, type DocumentationArticleId } from '../docs/docTopics';

export const uiStateKey = 'orvantelixUi';

export type ResourceTab = 'documentation' | 'orvantelixAi';

export interface ResourcePanelState {
  resourceTab: ResourceTab;
  docsActiveDocumentId: DocumentationArticleId | null;
  orvantelixAiModelKeys: ModelKeys;
}

export function defaultUiState(): ResourcePanelState {
  return { resourceTab: 'documentation', docsActiveDocumentId: null, orvantelixAiModelKeys: defaultModelKeys() };
}

export function normalizeUiState(value: unknown): ResourcePanelState {
  if (!isObject(value)) return defaultUiState();
  const settings = isObject(value.orvantelixAiModelKeys)
    ? value.orvantelixAiModelKeys
    : isObject(value.copilotModelKeys)
      ? value.copilotModelKeys
      : undefined;
  return {
    resourceTab: value.resourceTab === 'orvantelixAi' || value.resourceTab === 'copilot' ? 'orvantelixAi' : 'documentation',
    docsActiveDocumentId: isDocumentationArticleId(value.docsActiveDocumentId) ? value.docsActiveDocumentId : null,
    orvantelixAiModelKeys: normalizeModelKeys({ ...defaultModelKeys(), ...(settings ?? {}) }),
  };
}

const pageStorage = (): Storage | undefined => (typeof localStorage === 'undefined' ? undefined : localStorage);

/**
 * The settings of the first older local-storage item that holds an object, taken over whole, when the state
 * holds no provider key; the state unchanged otherwise, and when the first item does not parse. The items
 * themselves are removed, and their keys moved, by the provider-key store once it has taken them.
 */
export function migrateLegacyModelKeys(
  state: ResourcePanelState,
  storage: () => Storage | undefined = pageStorage,
): ResourcePanelState {
  let store: Storage | undefined;
  try {
    store = storage();
  } catch {
    return state;
  }
  if (!store || providerOrder.some((provider) => hasProviderKey(state.orvantelixAiModelKeys, provider))) return state;
  for (const name of legacyModelKeyItems) {
    let value: unknown;
    try {
      const text = store.getItem(name);
      if (!text) continue;
      value = JSON.parse(text);
    } catch {
      return state;
    }
    if (isObject(value)) return { ...state, orvantelixAiModelKeys: normalizeModelKeys({ ...defaultModelKeys(), ...value }) };
  }
  return state;
}

export interface UiStateStores {
  config?: ChatsConfig;
  storage?: () => Storage | undefined;
  secrets?: SecretStore;
}

export interface UiStateStore {
  loadUiState(): Promise<ResourcePanelState>;
  saveUiState(state: ResourcePanelState): Promise<void>;
}

const warn = (message: string, error: unknown) => console.warn(`[${uiStateKey}] ${message}`, error);

/** Load and save over one set of stores; the provider-key store remembers what it took at load. */
export function createUiStateStore({
  config = appConfig,
  storage = pageStorage,
  secrets = secretStore(),
}: UiStateStores = {}): UiStateStore {
  const keySecrets: ModelKeySecrets = createModelKeySecrets({ secrets, storage });
  // The copy the record was loaded from keeps a plain key the store has not taken; the other never gets it.
  let loadedFrom: 'config' | 'storage' | undefined;

  return {
    async loadUiState() {
      let stored: unknown = null;
      try {
        await config.init();
        stored = config.get(uiStateKey, null) ?? null;
      } catch (error) {
        warn('the configuration store is unavailable:', error);
        stored = null;
      }
      let state = normalizeUiState(stored);
      loadedFrom = stored === null ? undefined : 'config';
      if (stored === null) {
        try {
          const text = storage()?.getItem(uiStateKey);
          if (typeof text === 'string') {
            state = normalizeUiState(JSON.parse(text));
            loadedFrom = 'storage';
          }
        } catch {
          // A broken copy counts as none.
        }
      }
      const loaded = await keySecrets.load(state.orvantelixAiModelKeys);
      state = { ...state, orvantelixAiModelKeys: loaded.keys };
      return migrateLegacyModelKeys(state, storage);
    },

    async saveUiState(given) {
      const record = normalizeUiState(given);
      const keys = record.orvantelixAiModelKeys;
      await keySecrets.save(keys);
      const plainFor = (copy: 'config' | 'storage') =>
        loadedFrom === copy ? keySecrets.plainRecord(keys) : withoutModelKeys(keys);
      try {
        await config.init();
        await config.set(uiStateKey, { ...record, orvantelixAiModelKeys: plainFor('config') });
      } catch (error) {
        warn('saving the configuration failed, using the web view storage:', error);
      }
      try {
        storage()?.setItem(uiStateKey, JSON.stringify({ ...record, orvantelixAiModelKeys: plainFor('storage') }));
      } catch (error) {
        console.error(`[${uiStateKey}] localStorage save failed:`, error);
      }
    },
  };
}

let defaultStore: UiStateStore | undefined;
const uiStateStore = () => (defaultStore ??= createUiStateStore());

export const loadUiState = (): Promise<ResourcePanelState> => uiStateStore().loadUiState();
export const saveUiState = (state: ResourcePanelState): Promise<void> => uiStateStore().saveUiState(state);
