// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBrowserShell } from '../shell';

afterEach(() => {
  delete window.__ORVANTELIX__;
  delete window.__ORVANTELIX_SHELL__;
  vi.resetModules();
});

describe('the shared secret store', () => {
  it('inside the shell goes through the protected-store commands', async () => {
    const shell = createBrowserShell();
    const stored = new Map<string, string>();
    shell.handle('protected_store_set', ({ name, value }) => void stored.set(String(name), String(value)));
    shell.handle('protected_store_get', ({ name }) => stored.get(String(name)) ?? null);
    shell.handle('protected_store_delete', ({ name }) => void stored.delete(String(name)));
    window.__ORVANTELIX__ = shell;
    window.__ORVANTELIX_SHELL__ = true;
    const { secretStore } = await import('./secretStore');

    await secretStore().set('trading_account:A:api_key', 'PK1');
    expect(await secretStore().get('trading_account:A:api_key')).toBe('PK1');
    await secretStore().delete('trading_account:A:api_key');
    expect(await secretStore().get('trading_account:A:api_key')).toBeNull();
    expect(shell.calls.map((c) => c.key)).toEqual([
      'protected_store_set',
      'protected_store_get',
      'protected_store_delete',
      'protected_store_get',
    ]);
    expect(shell.calls[0]!.args).toEqual({ name: 'trading_account:A:api_key', value: 'PK1' });
  });

  it('passes the shell error text on', async () => {
    const shell = createBrowserShell();
    shell.handle('protected_store_set', () => {
      throw 'protected store write: disk full';
    });
    window.__ORVANTELIX__ = shell;
    window.__ORVANTELIX_SHELL__ = true;
    const { secretStore } = await import('./secretStore');
    await expect(secretStore().set('x', 'y')).rejects.toBe('protected store write: disk full');
  });

  it('outside the shell keeps secrets in memory', async () => {
    const { secretStore } = await import('./secretStore');
    await secretStore().set('session_token', 't');
    expect(await secretStore().get('session_token')).toBe('t');
    expect(await secretStore().get('other')).toBeNull();
  });
});
