import { afterEach, describe, expect, it, vi } from 'vitest';
import { beforeSignOutLimitMs, registerBeforeSignOut, signOutWith } from './signOut';

const removals: (() => void)[] = [];
afterEach(() => {
  removals.splice(0).forEach((remove) => remove());
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function harness() {
  const steps: string[] = [];
  return {
    steps,
    reset: () => steps.push('reset'),
    navigate: (to: string) => steps.push(`navigate ${to}`),
    deps: {
      clearStorage: () => steps.push('clear storage'),
      deleteSessionToken: async () => {
        steps.push('delete token');
      },
    },
  };
}

describe('signOut', () => {
  it('clears the user, the storage and the token, then goes home, at once without waiting hooks', () => {
    const h = harness();
    removals.push(registerBeforeSignOut(() => void h.steps.push('save workspace')));
    void signOutWith(h.reset, h.navigate, h.deps);
    expect(h.steps).toEqual(['save workspace', 'reset', 'clear storage', 'delete token', 'navigate /']);
  });

  it('waits for saves in flight before the storage is cleared', async () => {
    const h = harness();
    let finish: () => void = () => undefined;
    removals.push(
      registerBeforeSignOut(
        () =>
          new Promise<void>((resolve) => {
            finish = () => {
              h.steps.push('saved');
              resolve();
            };
          }),
      ),
    );
    const done = signOutWith(h.reset, h.navigate, h.deps);
    await Promise.resolve();
    expect(h.steps).toEqual([]);
    finish();
    await done;
    expect(h.steps).toEqual(['saved', 'reset', 'clear storage', 'delete token', 'navigate /']);
  });

  it('goes on when a hook fails or hangs, and when the token cannot be deleted', async () => {
    vi.useFakeTimers();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const h = harness();
    h.deps.deleteSessionToken = async () => {
      throw 'protected store write: Permission denied';
    };
    removals.push(
      registerBeforeSignOut(() => {
        throw new Error('boom');
      }),
    );
    removals.push(registerBeforeSignOut(() => new Promise<void>(() => undefined)));
    const done = signOutWith(h.reset, h.navigate, h.deps);
    await vi.advanceTimersByTimeAsync(beforeSignOutLimitMs);
    await done;
    expect(h.steps).toEqual(['reset', 'clear storage', 'navigate /']);
    await vi.advanceTimersByTimeAsync(0);
    expect(warn).toHaveBeenCalledWith('Failed to delete the session token:', 'protected store write: Permission denied');
  });

  it('forgets a removed hook', () => {
    const h = harness();
    const hook = vi.fn();
    registerBeforeSignOut(hook)();
    void signOutWith(h.reset, h.navigate, h.deps);
    expect(hook).not.toHaveBeenCalled();
  });
});
