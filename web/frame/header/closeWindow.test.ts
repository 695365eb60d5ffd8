import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { browserShell, resetBrowserShell } from '../shell';
import {
  appCloseRequestedEvent,
  beforeCloseLimitMs,
  closeAppWindow,
  listenForCloseRequests,
  registerBeforeClose,
} from './closeWindow';

const removals: (() => void)[] = [];
beforeEach(() => {
  resetBrowserShell();
  browserShell().handle('plugin:window|close', () => null);
});
afterEach(() => {
  removals.splice(0).forEach((remove) => remove());
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const closes = () => browserShell().calls.filter((call) => call.key === 'plugin:window|close').length;

describe('closing the window', () => {
  it('writes what the hooks save before it asks the shell to close, and joins a second call', async () => {
    const steps: string[] = [];
    let finish: () => void = () => undefined;
    removals.push(
      registerBeforeClose(
        () =>
          new Promise<void>((resolve) => {
            finish = () => {
              steps.push(`saved with ${closes()} close(s)`);
              resolve();
            };
          }),
      ),
    );
    removals.push(registerBeforeClose(() => void steps.push('sync hook')));
    const first = closeAppWindow();
    const second = closeAppWindow();
    expect(second).toBe(first);
    await Promise.resolve();
    expect(closes()).toBe(0);
    finish();
    await first;
    expect(steps).toEqual(['sync hook', 'saved with 0 close(s)']);
    expect(closes()).toBe(1);
  });

  it('closes after the bound when a hook hangs, and when one fails', async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    removals.push(registerBeforeClose(() => new Promise<void>(() => undefined)));
    removals.push(
      registerBeforeClose(() => {
        throw new Error('boom');
      }),
    );
    const done = closeAppWindow();
    await vi.advanceTimersByTimeAsync(beforeCloseLimitMs - 1);
    expect(closes()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(closes()).toBe(1);
  });

  it("answers the shell's close request by closing after the hooks", async () => {
    const hook = vi.fn();
    removals.push(registerBeforeClose(hook));
    const unlisten = await listenForCloseRequests();
    browserShell().emitFromNative(appCloseRequestedEvent);
    await vi.waitFor(() => expect(closes()).toBe(1));
    expect(hook).toHaveBeenCalledTimes(1);
    await unlisten();
    browserShell().emitFromNative(appCloseRequestedEvent);
    await Promise.resolve();
    expect(closes()).toBe(1);
  });

  it('may be tried again after the shell refused', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    browserShell().handle('plugin:window|close', () => {
      throw 'window not found: main';
    });
    await expect(closeAppWindow()).rejects.toBe('window not found: main');
    browserShell().handle('plugin:window|close', () => null);
    await closeAppWindow();
  });
});
