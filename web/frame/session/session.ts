// The signed-in user across restarts: the record lives in the web view's storage without its session
// token, the token lives only in the protected store, and both meet again in memory at start.

import type { UserData } from '../store/appStore';
import { isObject } from '../jsonShape';

export const userDataKey = 'userData';
export const sessionTokenSecret = 'session_token';

export interface SessionStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export interface SessionSecrets {
  get(name: string): Promise<string | null>;
  set(name: string, value: string): Promise<void>;
  delete(name: string): Promise<void>;
}

export interface SessionStoreAccess {
  isAuthenticated(): boolean | undefined;
  setUser(user: UserData): void;
  setIsAuthenticated(value: boolean): void;
}

export interface SessionDeps {
  storage: SessionStorage;
  secrets: SessionSecrets;
  store: SessionStoreAccess;
}

function withoutToken(record: Record<string, unknown>): Record<string, unknown> {
  const rest = { ...record };
  delete rest.token;
  return rest;
}

/**
 * Decides the sign-in state from the stored record. A token an earlier installation left in the record
 * is moved into the protected store once (and only after the store took it, removed from the record).
 * `isCurrent` tells whether this run still matters; a stale run changes nothing.
 */
export async function restoreSignedInUser(deps: SessionDeps, isCurrent: () => boolean = () => true): Promise<void> {
  const { storage, secrets, store } = deps;
  const raw = storage.getItem(userDataKey);
  const signedIn = store.isAuthenticated() === true;
  if (raw === null || raw === '') {
    if (!signedIn) store.setIsAuthenticated(false);
    return;
  }
  if (signedIn) return;

  let record: Record<string, unknown>;
  try {
    const parsed: unknown = JSON.parse(raw);
    if (!isObject(parsed)) throw new Error('the stored user is not a JSON object');
    record = parsed;
  } catch (error) {
    console.error('Failed to parse user data from localStorage:', error);
    store.setIsAuthenticated(false);
    return;
  }

  let token: string | undefined;
  if (typeof record.token === 'string' && record.token !== '') {
    token = record.token;
    try {
      await secrets.set(sessionTokenSecret, token);
      record = withoutToken(record);
      storage.setItem(userDataKey, JSON.stringify(record));
    } catch (error) {
      console.warn('Failed to move the session token into the protected store:', error);
    }
  } else {
    try {
      token = (await secrets.get(sessionTokenSecret)) ?? undefined;
    } catch (error) {
      console.warn('Failed to read the session token:', error);
      token = undefined;
    }
  }
  if (!isCurrent() || store.isAuthenticated() === true) return;
  const user: UserData = { ...withoutToken(record) };
  if (token !== undefined && token !== '') user.token = token;
  store.setUser(user);
  store.setIsAuthenticated(true);
}

/**
 * Keeps a freshly signed-in user: the token in the protected store, the rest of the record in storage.
 * When the store does not take the token, the token stays in the record (the next start moves it, as it
 * does for a record of an earlier installation) and any token stored for an earlier session is deleted,
 * so that it is never restored with this user. Gives the record with the token, for memory.
 */
export async function storeSignedInUser(user: UserData, deps: Omit<SessionDeps, 'store'>): Promise<UserData> {
  const token = typeof user.token === 'string' ? user.token : '';
  let record = withoutToken(user);
  let stored = false;
  if (token !== '') {
    try {
      await deps.secrets.set(sessionTokenSecret, token);
      stored = true;
    } catch (error) {
      console.warn('Failed to store the session token:', error);
      record = { ...record, token };
    }
  }
  if (!stored) {
    // A record with its token wins over the store at the next start; deleting is for a record without.
    await deps.secrets.delete(sessionTokenSecret).catch((error: unknown) => {
      console.warn('Failed to delete the session token of an earlier sign-in:', error);
    });
  }
  deps.storage.setItem(userDataKey, JSON.stringify(record));
  return user;
}

/**
 * Keeps a changed record of the signed-in user (new profile or avatar) in storage, never with its token:
 * the token stays where the sign-in put it.
 */
export function storeUserRecord(user: UserData, storage: SessionStorage): void {
  storage.setItem(userDataKey, JSON.stringify(withoutToken(user)));
}
