import { describe, expect, it } from 'vitest';
import { createAppStore, heldSecrets } from './appStore';

describe('user and accounts', () => {
  it('signs the user in and out, and notifies only subscribers of changed fields', () => {
    const store = createAppStore();
    expect(store.getState().isAuthenticated).toBeUndefined();
    const seen: string[] = [];
    store.subscribe((state, prev) => {
      if (state.accounts !== prev.accounts) seen.push('accounts');
      if (state.user !== prev.user) seen.push('user');
    });
    store.getState().setUser({ email: 'a@b.c', token: 'tok' });
    store.getState().setIsAuthenticated(true);
    const list = [{ id: 'A' }] as never[];
    store.getState().setAccounts(list);
    expect(store.getState().accounts).not.toBe(list);
    store.getState().clearUserAndIsAuthenticated();
    expect(store.getState()).toMatchObject({ user: undefined, isAuthenticated: false });
    expect(seen).toEqual(['user', 'accounts', 'user']);
  });

  it('lists the secrets it holds for the failure reports', () => {
    expect(
      heldSecrets({
        user: { token: 'session-token' },
        accounts: [{ apiKey: 'PKX', secret: 'SX' } as never, { apiKey: '', secret: '' } as never],
      }),
    ).toEqual(['session-token', 'PKX', 'SX']);
  });
});
