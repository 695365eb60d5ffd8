// Where the provider keys live: only in the protected store, one entry per provider. The settings record is
// stored in plain with its key fields empty; a key still found in plain (an older record, or one of the two
// older local-storage items) moves into the store once, and leaves its plain place only after the store has
// taken it or is known to hold one. A key the store could not read counts as absent for use, and a save never
// deletes it unless the user emptied that field. The keys in force are scrubbed from every logged text.

import { holdLatestSecret, secretStore, type SecretStore, isObject } from '../../frame';
import {
  defaultModelKeys,
  hasProviderKey,
  normalizeModelKeys,
  providerOrder,
  type ModelKeys,
  type ProviderId,
} from './modelKeys';

export const modelKeySecretNames: Readonly<Record<ProviderId, string>> = {
  anthropic: 'aiKey.anthropic',
  githubCopilot: 'aiKey.githubCopilot',
  cursor: 'aiKey.cursor',
};

/** Local-storage items in which earlier versions kept the whole settings record, keys included. */
export const legacyModelKeyItems = ['orvantelix.orvantelixAi.modelKeys', 'orvantelix.copilot.modelKeys'] as const;

export type ProviderKeys = Partial<Record<ProviderId, string>>;

/** The record as it is written in plain: its key fields empty, except plain keys the store has not taken yet. */
export function withoutModelKeys(keys: ModelKeys, kept: ProviderKeys = {}): ModelKeys {
  const record = { ...keys };
  for (const provider of providerOrder) record[provider] = kept[provider] ?? '';
  return record;
}

type StoreEntry = { kind: 'value'; value: string } | { kind: 'absent' } | { kind: 'unreadable' };

export interface LoadedModelKeys {
  /** The settings with the keys in force. */
  keys: ModelKeys;
  /** Keys of the loaded record that the store has not taken: they stay in the copy they were found in. */
  plainKept: ProviderKeys;
  /** Providers whose stored key could not be read. */
  unreadable: ProviderId[];
}

export interface SavedModelKeys {
  /** Providers whose key the store did not take or remove; their key lives in memory only. */
  failed: ProviderId[];
}

export interface ModelKeySecrets {
  /** Fills a loaded settings record with the stored keys and moves plain keys into the store; never fails. */
  load(record: unknown): Promise<LoadedModelKeys>;
  /** Stores each changed key, removes each emptied one; never fails. */
  save(keys: ModelKeys): Promise<SavedModelKeys>;
  /** The record for the copy the settings were loaded from (see `withoutModelKeys`). */
  plainRecord(keys: ModelKeys): ModelKeys;
  unreadable(): ProviderId[];
}

export interface ModelKeySecretsOptions {
  secrets?: SecretStore;
  storage?: () => Storage | undefined;
}

const pageStorage = (): Storage | undefined => (typeof localStorage === 'undefined' ? undefined : localStorage);

const warn = (message: string, error: unknown) => console.warn(`[orvantelixUi] ${message}`, error);

export function createModelKeySecrets({
  secrets = secretStore(),
  storage = pageStorage,
}: ModelKeySecretsOptions = {}): ModelKeySecrets {
  const entries = new Map<ProviderId, StoreEntry>(providerOrder.map((p) => [p, { kind: 'absent' }]));
  let plainKept: ProviderKeys = {};

  const entry = (provider: ProviderId): StoreEntry => entries.get(provider) ?? { kind: 'absent' };
  const storedValue = (provider: ProviderId): string | undefined => {
    const held = entry(provider);
    return held.kind === 'value' ? held.value : undefined;
  };

  const hold = (keys: ModelKeys) => {
    for (const provider of providerOrder) {
      const key = keys[provider];
      holdLatestSecret(modelKeySecretNames[provider], typeof key === 'string' ? key : '');
    }
  };

  async function readEntry(provider: ProviderId): Promise<void> {
    try {
      const value = await secrets.get(modelKeySecretNames[provider]);
      entries.set(provider, value ? { kind: 'value', value } : { kind: 'absent' });
    } catch (error) {
      entries.set(provider, { kind: 'unreadable' });
      warn(`the stored ${provider} key could not be read:`, error);
    }
  }

  /** Offers a plain key to the store; true when its plain place may now be cleared. */
  async function offer(provider: ProviderId, value: string): Promise<boolean> {
    const held = entry(provider);
    if (held.kind === 'value') return true;
    if (held.kind === 'unreadable') return false;
    try {
      await secrets.set(modelKeySecretNames[provider], value);
      entries.set(provider, { kind: 'value', value });
      return true;
    } catch (error) {
      warn(`the ${provider} key could not be moved into the protected store:`, error);
      return false;
    }
  }

  /** An older item's record; an item that is not one (it does not parse, or is no object) holds nothing usable. */
  function readLegacy(name: string): { found: boolean; value?: Record<string, unknown> } {
    try {
      const text = storage()?.getItem(name);
      if (!text) return { found: false };
      const value: unknown = JSON.parse(text);
      return isObject(value) ? { found: true, value } : { found: true };
    } catch {
      return { found: true };
    }
  }

  const removeLegacy = (name: string) => {
    try {
      storage()?.removeItem(name);
    } catch (error) {
      warn(`the older item ${name} could not be removed:`, error);
    }
  };

  /** Deals with the older items: their keys move into the store, an item goes once its keys are taken. */
  async function moveLegacyItems(keys: ModelKeys): Promise<{ keys: ModelKeys; inMemory: ProviderKeys }> {
    let result = keys;
    const inMemory: ProviderKeys = {};
    let takenOver = false;
    // Each item is read on its own: one that cannot be read neither hides the next nor stays behind.
    for (const name of legacyModelKeyItems) {
      const { found, value } = readLegacy(name);
      if (!found) continue;
      if (!value) {
        removeLegacy(name);
        continue;
      }
      if (!takenOver && !providerOrder.some((provider) => hasProviderKey(result, provider))) {
        result = normalizeModelKeys({ ...defaultModelKeys(), ...value });
        takenOver = true;
      }
      let allTaken = true;
      for (const provider of providerOrder) {
        if (!hasProviderKey(value, provider)) continue;
        const key = value[provider] as string;
        if (await offer(provider, key)) continue;
        allTaken = false;
        inMemory[provider] ??= key;
      }
      if (allTaken) removeLegacy(name);
    }
    return { keys: result, inMemory: takenOver ? inMemory : {} };
  }

  return {
    async load(record) {
      const loaded = normalizeModelKeys(record);
      await Promise.all(providerOrder.map(readEntry));
      plainKept = {};
      for (const provider of providerOrder) {
        if (!hasProviderKey(loaded, provider)) continue;
        const key = loaded[provider] as string;
        if (!(await offer(provider, key))) plainKept[provider] = key;
      }
      const current = { ...loaded };
      for (const provider of providerOrder) current[provider] = storedValue(provider) ?? plainKept[provider] ?? '';
      const moved = await moveLegacyItems(current);
      const keys = { ...moved.keys };
      for (const provider of providerOrder) {
        keys[provider] = storedValue(provider) ?? plainKept[provider] ?? moved.inMemory[provider] ?? '';
      }
      hold(keys);
      return { keys, plainKept: { ...plainKept }, unreadable: this.unreadable() };
    },

    async save(keys) {
      const failed: ProviderId[] = [];
      for (const provider of providerOrder) {
        const key = typeof keys[provider] === 'string' ? (keys[provider] as string) : '';
        const held = entry(provider);
        if (key === '') {
          // The field was emptied: its plain copy goes, and a stored key is removed, unless it could not be read.
          delete plainKept[provider];
          if (held.kind !== 'value') continue;
          try {
            await secrets.delete(modelKeySecretNames[provider]);
            entries.set(provider, { kind: 'absent' });
          } catch (error) {
            failed.push(provider);
            warn(`the ${provider} key could not be removed from the protected store:`, error);
          }
          continue;
        }
        if (held.kind === 'value' && held.value === key) {
          delete plainKept[provider];
          continue;
        }
        // A plain key beside an unreadable entry is not written over what the store may hold.
        if (held.kind === 'unreadable' && plainKept[provider] === key) continue;
        try {
          await secrets.set(modelKeySecretNames[provider], key);
          entries.set(provider, { kind: 'value', value: key });
          delete plainKept[provider];
        } catch (error) {
          failed.push(provider);
          warn(`the ${provider} key could not be stored; it is kept for this session only:`, error);
        }
      }
      hold(keys);
      return { failed };
    },

    plainRecord(keys) {
      const kept: ProviderKeys = {};
      for (const provider of providerOrder) {
        if (plainKept[provider] !== undefined && plainKept[provider] === keys[provider]) kept[provider] = keys[provider];
      }
      return withoutModelKeys(keys, kept);
    },

    unreadable() {
      return providerOrder.filter((provider) => entry(provider).kind === 'unreadable');
    },
  };
}
