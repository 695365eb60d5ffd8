// The user's trading accounts: the records live under "trading_accounts" in the application
// configuration without their keys; each key pair lives in the protected store. The functions that
// read or change the list run one at a time, so concurrent changes never undo one another.

import { appConfig, WRITE_REFUSED_MESSAGE, type AppConfigStore } from '../config/appConfigStore';
import { secretStore, tradingAccountSecretNames, type SecretStore } from '../secrets/secretStore';
import type { TradingAccount } from './tradingAccountTypes';
import { isObject } from '../jsonShape';

export const TRADING_ACCOUNTS_KEY = 'trading_accounts';
export const ACCOUNT_ID_REQUIRED = 'Account ID is required';

export interface AddAccountDetails {
  name: string;
  apiKey?: string;
  secret?: string;
  alpacaAuth?: string;
  zvOauthLinkId?: string;
}

export interface LoadOptions {
  forceReload?: boolean;
}

export interface TradingAccountDeps {
  config: AppConfigStore;
  secrets: SecretStore;
  now?: () => Date;
}

type StoredRecord = Record<string, unknown>;
type SecretWrite = [name: string, value: string];

function nonEmptyText(value: unknown): value is string {
  return typeof value === 'string' && value !== '';
}

function deepCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

function withoutSecrets(record: StoredRecord): StoredRecord {
  const { apiKey: _apiKey, secret: _secret, ...rest } = record;
  return rest;
}

function secretWrites(id: string, apiKey: unknown, secret: unknown): SecretWrite[] {
  const names = tradingAccountSecretNames(id);
  const writes: SecretWrite[] = [];
  if (nonEmptyText(apiKey)) writes.push([names.apiKey, apiKey]);
  if (nonEmptyText(secret)) writes.push([names.secret, secret]);
  return writes;
}

const notFound = (id: string) => new Error(`Account with ID ${id} not found`);

export function createTradingAccounts(deps: TradingAccountDeps) {
  const { config, secrets } = deps;
  const now = () => (deps.now ? deps.now() : new Date()).toISOString();

  let queue: Promise<unknown> = Promise.resolve();
  function queued<T>(operation: () => Promise<T>): Promise<T> {
    const result = queue.then(operation);
    queue = result.catch(() => undefined);
    return result;
  }

  // Secrets already read from or written to the protected store, so that repeated loads (the account
  // page polls while a broker sign-in is under way) do not ask the store for every record each time.
  const known = new Map<string, string>();

  async function storeSecrets(writes: readonly SecretWrite[]): Promise<void> {
    for (const [name, value] of writes) {
      await secrets.set(name, value);
      known.set(name, value);
    }
  }

  async function readSecret(name: string): Promise<string> {
    const cached = known.get(name);
    if (cached !== undefined) return cached;
    try {
      const value = (await secrets.get(name)) ?? '';
      known.set(name, value);
      return value;
    } catch {
      return '';
    }
  }

  async function forgetSecrets(id: string): Promise<void> {
    for (const name of Object.values(tradingAccountSecretNames(id))) {
      known.delete(name);
      await secrets.delete(name).catch(() => undefined);
    }
  }

  interface Loaded {
    list: TradingAccount[];
    /** The stored value the list was read from: a write replaces only that value. */
    raw: unknown;
    /** The configuration did not load: the list is empty for want of a reading, not for want of accounts. */
    unread: boolean;
    /** Ids of records whose plain keys could not be moved to the protected store yet. */
    pending: Set<string>;
  }

  async function load(forceReload: boolean): Promise<Loaded> {
    if (forceReload) await config.load();
    else await config.init();
    let raw = config.get<unknown>(TRADING_ACCOUNTS_KEY);
    const stored = (Array.isArray(raw) ? deepCopy(raw) : []).filter((entry): entry is StoredRecord => isObject(entry));

    // Keys left in plain in the file (an earlier installation, an imported configuration) move to the
    // protected store once; the file keeps them until every one of them has been stored.
    const plain = stored.filter((record) => nonEmptyText(record.apiKey) || nonEmptyText(record.secret));
    const pending = new Set<string>();
    if (plain.length > 0) {
      try {
        await storeSecrets(plain.flatMap((r) => secretWrites(String(r.id), r.apiKey, r.secret)));
        try {
          await config.setIfUnchanged(TRADING_ACCOUNTS_KEY, raw, stored.map(withoutSecrets));
          raw = config.get<unknown>(TRADING_ACCOUNTS_KEY);
        } catch (err) {
          console.error('Failed to remove moved trading account keys from the configuration:', err);
        }
      } catch (err) {
        console.error('Failed to move trading account keys to the protected store:', err);
        for (const record of plain) pending.add(String(record.id));
      }
    }

    const list: TradingAccount[] = [];
    for (const record of stored) {
      const names = tradingAccountSecretNames(String(record.id));
      const apiKey = nonEmptyText(record.apiKey) ? record.apiKey : await readSecret(names.apiKey);
      const secret = nonEmptyText(record.secret) ? record.secret : await readSecret(names.secret);
      list.push({ ...record, apiKey, secret } as TradingAccount);
    }
    return { list, raw, unread: config.loadFailed, pending };
  }

  /** Stores the given keys (and any still held in plain), then writes the list without keys. */
  async function writeList(base: Loaded, list: TradingAccount[], writes: SecretWrite[]): Promise<void> {
    const { pending, raw } = base;
    const all = [...writes];
    for (const record of list) {
      if (pending.has(record.id)) all.push(...secretWrites(record.id, record.apiKey, record.secret));
    }
    await storeSecrets(all);
    await config.setIfUnchanged(TRADING_ACCOUNTS_KEY, raw, deepCopy(list.map(withoutSecrets)));
  }

  interface Change {
    next: TradingAccount[];
    /** Keys to store with the new list. */
    writes?: SecretWrite[];
    /** Ids whose keys leave the protected store once the new list is written. */
    forget?: string[];
  }

  /**
   * Reads the list, lets `edit` make the new one and writes it, with its keys, then answers it. An edit
   * that gives back the list it got changes nothing and writes nothing.
   */
  async function changeList(edit: (list: TradingAccount[]) => Change): Promise<TradingAccount[]> {
    const base = await load(false);
    // A list that could not be read is no base for a new one: it would replace the stored accounts.
    if (base.unread) throw new Error(WRITE_REFUSED_MESSAGE);
    const { list } = base;
    const { next, writes = [], forget = [] } = edit(list);
    if (next === list) return next;
    await writeList(base, next, writes);
    for (const id of forget) await forgetSecrets(id);
    return next;
  }

  return {
    loadTradingAccounts(options: LoadOptions = {}): Promise<TradingAccount[]> {
      return queued(async () => (await load(options.forceReload === true)).list);
    },

    addTradingAccount(account: Record<string, unknown>, details: AddAccountDetails): Promise<TradingAccount[]> {
      return queued(() => {
        const id = account?.id;
        if (typeof id !== 'string' || id.trim() === '') throw new Error(ACCOUNT_ID_REQUIRED);
        return changeList((list) => {
          if (list.some((record) => record.id === id)) throw new Error(`Account with ID ${id} already exists`);
          const first = list.length === 0;
          const record: TradingAccount = {
            ...account,
            id,
            name: details.name,
            apiKey: details.apiKey ?? '',
            secret: details.secret ?? '',
            broker: 'Alpaca',
            alpaca_auth: details.alpacaAuth === 'oauth' ? 'oauth' : 'api_key',
            ...(nonEmptyText(details.zvOauthLinkId) ? { zv_oauth_link_id: details.zvOauthLinkId } : {}),
            is_default: first,
            torvane_active: first,
            added_at: now(),
          };
          return { next: [...list, record], writes: secretWrites(id, record.apiKey, record.secret) };
        });
      });
    },

    updateTradingAccount(id: string, changes: Record<string, unknown>): Promise<TradingAccount[]> {
      return queued(() =>
        changeList((list) => {
          const index = list.findIndex((record) => record.id === id);
          const old = list[index];
          if (!old) throw notFound(id);
          const record: Record<string, unknown> = { ...old, ...changes, last_updated: now() };
          for (const kept of ['id', 'created_at', 'added_at'] as const) {
            if (kept in old) record[kept] = old[kept];
            else delete record[kept];
          }
          const next = list.slice();
          next[index] = record as TradingAccount;
          return { next, writes: secretWrites(id, changes.apiKey, changes.secret) };
        }),
      );
    },

    deleteTradingAccount(id: string): Promise<TradingAccount[]> {
      return queued(() =>
        changeList((list) => {
          if (!list.some((record) => record.id === id)) throw notFound(id);
          return { next: list.filter((record) => record.id !== id), forget: [id] };
        }),
      );
    },

    removeOAuthAccounts(): Promise<TradingAccount[]> {
      return queued(() =>
        changeList((list) => {
          const kept = list.filter((record) => record.alpaca_auth !== 'oauth');
          if (kept.length === list.length) return { next: list };
          const dropped = list.filter((record) => record.alpaca_auth === 'oauth');
          let next = kept;
          if (next.length > 0) {
            if (!next.some((record) => record.is_default === true)) {
              next = next.map((record, i) => ({ ...record, is_default: i === 0 }));
            }
            if (!next.some((record) => record.torvane_active === true)) {
              next = next.map((record, i) => ({ ...record, torvane_active: i === 0 }));
            }
          }
          return { next, forget: dropped.map((record) => record.id) };
        }),
      );
    },

    setActiveTradingAccount(id: string): Promise<TradingAccount[]> {
      return queued(() =>
        changeList((list) => {
          if (!list.some((record) => record.id === id)) throw notFound(id);
          const stamp = now();
          return { next: list.map((record) => ({ ...record, torvane_active: record.id === id, last_updated: stamp })) };
        }),
      );
    },
  };
}

const shared = createTradingAccounts({ config: appConfig, secrets: secretStore() });

export const {
  loadTradingAccounts,
  addTradingAccount,
  updateTradingAccount,
  deleteTradingAccount,
  removeOAuthAccounts,
  setActiveTradingAccount,
} = shared;
