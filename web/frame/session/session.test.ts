import { afterEach, describe, expect, it, vi } from 'vitest';
import type { UserData } from '../store/appStore';
import { restoreSignedInUser, sessionTokenSecret, storeSignedInUser, userDataKey, type SessionDeps } from './session';

function harness(stored: string | null, secrets: Record<string, string> = {}, signedIn?: boolean) {
  const storage = new Map<string, string>(stored === null ? [] : [[userDataKey, stored]]);
  const vault = new Map(Object.entries(secrets));
  const state: { user?: UserData; isAuthenticated?: boolean } = { isAuthenticated: signedIn };
  const deps: SessionDeps = {
    storage: {
      getItem: (key) => storage.get(key) ?? null,
      setItem: (key, value) => void storage.set(key, value),
    },
    secrets: {
      get: vi.fn(async (name: string) => vault.get(name) ?? null),
      set: vi.fn(async (name: string, value: string) => void vault.set(name, value)),
      delete: vi.fn(async (name: string) => void vault.delete(name)),
    },
    store: {
      isAuthenticated: () => state.isAuthenticated,
      setUser: (user) => (state.user = user),
      setIsAuthenticated: (value) => (state.isAuthenticated = value),
    },
  };
  return { deps, storage, vault, state };
}

afterEach(() => vi.restoreAllMocks());

describe('restoreSignedInUser', () => {
  it('moves a token left in the record into the protected store once', async () => {
    const first = harness(JSON.stringify({ email: 'a@b.c', token: 'tok-1' }));
    await restoreSignedInUser(first.deps);
    expect(first.vault.get(sessionTokenSecret)).toBe('tok-1');
    expect(JSON.parse(first.storage.get(userDataKey) ?? '')).toEqual({ email: 'a@b.c' });
    expect(first.state).toEqual({ user: { email: 'a@b.c', token: 'tok-1' }, isAuthenticated: true });

    // The next start finds no token in the record and reads the store only.
    const second = harness(first.storage.get(userDataKey) ?? '', { [sessionTokenSecret]: 'tok-1' });
    await restoreSignedInUser(second.deps);
    expect(second.deps.secrets.set).not.toHaveBeenCalled();
    expect(second.state.user).toEqual({ email: 'a@b.c', token: 'tok-1' });
  });

  it('keeps the token in the record when the store refuses it, and signs in all the same', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const h = harness(JSON.stringify({ email: 'a@b.c', token: 'tok-1' }));
    h.deps.secrets.set = async () => {
      throw 'protected store write: disk full';
    };
    await restoreSignedInUser(h.deps);
    expect(JSON.parse(h.storage.get(userDataKey) ?? '')).toEqual({ email: 'a@b.c', token: 'tok-1' });
    expect(h.state).toEqual({ user: { email: 'a@b.c', token: 'tok-1' }, isAuthenticated: true });
  });

  it('signs in without a token when the store cannot be read', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const h = harness(JSON.stringify({ email: 'a@b.c' }));
    h.deps.secrets.get = async () => {
      throw 'protected store read: damaged';
    };
    await restoreSignedInUser(h.deps);
    expect(h.state).toEqual({ user: { email: 'a@b.c' }, isAuthenticated: true });
  });

  it.each([
    ['no record', null],
    ['an empty record', ''],
  ])('signs out with %s', async (_name, stored) => {
    const h = harness(stored);
    await restoreSignedInUser(h.deps);
    expect(h.state).toEqual({ isAuthenticated: false });
  });

  it.each([['{broken'], ['42'], ['[1]']])('signs out and keeps the value for a record %s', async (stored) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const h = harness(stored);
    await restoreSignedInUser(h.deps);
    expect(h.state).toEqual({ isAuthenticated: false });
    expect(h.storage.get(userDataKey)).toBe(stored);
    expect(error.mock.calls[0]?.[0]).toBe('Failed to parse user data from localStorage:');
  });

  it('leaves a signed-in user alone, and a stale run changes nothing', async () => {
    const signedIn = harness(JSON.stringify({ email: 'a@b.c' }), {}, true);
    await restoreSignedInUser(signedIn.deps);
    expect(signedIn.state).toEqual({ isAuthenticated: true });

    const stale = harness(JSON.stringify({ email: 'a@b.c' }));
    await restoreSignedInUser(stale.deps, () => false);
    expect(stale.state).toEqual({ isAuthenticated: undefined });
  });
});

describe('storeSignedInUser', () => {
  it('puts the token into the protected store and the rest into storage', async () => {
    const h = harness(null);
    const user = await storeSignedInUser({ email: 'a@b.c', token: 'tok-2' }, h.deps);
    expect(user).toEqual({ email: 'a@b.c', token: 'tok-2' });
    expect(h.vault.get(sessionTokenSecret)).toBe('tok-2');
    expect(JSON.parse(h.storage.get(userDataKey) ?? '')).toEqual({ email: 'a@b.c' });
  });

  const refused = async () => {
    throw 'protected store write: disk full';
  };
  it.each([
    {
      name: 'the store refuses the new token',
      user: { email: 'new@b.c', token: 'tok-new' },
      failSet: true,
      failDelete: false,
    },
    {
      name: 'the store refuses the token and the deletion',
      user: { email: 'new@b.c', token: 'tok-new' },
      failSet: true,
      failDelete: true,
    },
    { name: 'the new user comes without a token', user: { email: 'new@b.c' }, failSet: false, failDelete: false },
  ])('never pairs the new user with an earlier session token when $name', async ({ user, failSet, failDelete }) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const h = harness(JSON.stringify({ email: 'old@b.c' }), { [sessionTokenSecret]: 'tok-stale' });
    if (failSet) h.deps.secrets.set = refused;
    if (failDelete) h.deps.secrets.delete = refused;
    expect(await storeSignedInUser(user, h.deps)).toEqual(user);
    if (!failDelete) expect(h.vault.has(sessionTokenSecret)).toBe(false);

    // The next start.
    const next = harness(h.storage.get(userDataKey) ?? '', Object.fromEntries(h.vault));
    if (failSet) next.deps.secrets.set = refused;
    await restoreSignedInUser(next.deps);
    expect(next.state).toEqual({ user, isAuthenticated: true });
  });
});
