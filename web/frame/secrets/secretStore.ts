// The user's secrets (session token, broker keys) live in the desktop shell's protected store; the
// interface reaches them only through these three operations and never keeps them in files or storage.

import { invoke, isInsideShell, type InvokeArgs } from '../shell';

export interface SecretStore {
  /** The stored text, or null when none is stored under that name. */
  get(name: string): Promise<string | null>;
  /** Stores the value, replacing an earlier one. */
  set(name: string, value: string): Promise<void>;
  /** Removes the name; an unknown name is no error. */
  delete(name: string): Promise<void>;
}

export type InvokeFn = (command: string, args?: InvokeArgs) => Promise<unknown>;

/** The protected store behind the shell's commands. */
export function createShellSecretStore(invoke: InvokeFn): SecretStore {
  return {
    async get(name) {
      const value = await invoke('protected_store_get', { name });
      return typeof value === 'string' ? value : null;
    },
    async set(name, value) {
      await invoke('protected_store_set', { name, value });
    },
    async delete(name) {
      await invoke('protected_store_delete', { name });
    },
  };
}

export interface MemorySecretStore extends SecretStore {
  readonly values: Map<string, string>;
}

/** A store held in memory, for tests and for the interface outside the shell. */
export function createMemorySecretStore(initial: Record<string, string> = {}): MemorySecretStore {
  const values = new Map(Object.entries(initial));
  return {
    values,
    async get(name) {
      return values.get(name) ?? null;
    },
    async set(name, value) {
      values.set(name, value);
    },
    async delete(name) {
      values.delete(name);
    },
  };
}

let defaultStore: SecretStore | null = null;

/**
 * The store the shared services use: the shell's protected store inside the desktop shell, else one
 * held in memory for the life of the page.
 */
export function secretStore(): SecretStore {
  defaultStore ??= isInsideShell() ? createShellSecretStore(invoke) : createMemorySecretStore();
  return defaultStore;
}

export const tradingAccountSecretNames = (id: string) => ({
  apiKey: `trading_account:${id}:api_key`,
  secret: `trading_account:${id}:secret`,
});
