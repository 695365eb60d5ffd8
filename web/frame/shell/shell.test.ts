// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import {
  browserShell,
  createBrowserShell,
  emit,
  emitTo,
  getBackendPort,
  getNativeMemoryStats,
  ideTerminalKill,
  ideTerminalListShells,
  ideTerminalResize,
  ideTerminalSpawn,
  ideTerminalWrite,
  invoke,
  isInsideShell,
  listen,
  onTerminalExit,
  onTerminalOutput,
  protectedStoreDelete,
  protectedStoreGet,
  protectedStoreSet,
  resetBrowserShell,
  type ShellEvent,
  type TerminalExit,
  type TerminalOutput,
} from './index';

function enterShell(label = 'main') {
  const shell = createBrowserShell(label);
  window.__ORVANTELIX__ = shell;
  window.__ORVANTELIX_SHELL__ = true;
  return shell;
}

afterEach(() => {
  delete window.__ORVANTELIX__;
  delete window.__ORVANTELIX_SHELL__;
  resetBrowserShell();
});

describe('isInsideShell', () => {
  it('needs the marker set to true and the transport', () => {
    expect(isInsideShell()).toBe(false);
    (window as { __ORVANTELIX_SHELL__?: unknown }).__ORVANTELIX_SHELL__ = 'true';
    window.__ORVANTELIX__ = createBrowserShell();
    expect(isInsideShell()).toBe(false);
    window.__ORVANTELIX_SHELL__ = true;
    expect(isInsideShell()).toBe(true);
    delete window.__ORVANTELIX__;
    expect(isInsideShell()).toBe(false);
  });
});

describe('invoke', () => {
  it('goes through the injected transport inside the shell', async () => {
    const shell = enterShell();
    shell.handle('get_backend_port', () => 41234);
    await expect(getBackendPort()).resolves.toBe(41234);
    expect(shell.calls).toEqual([{ key: 'get_backend_port', args: {} }]);
    expect(browserShell().calls).toEqual([]);
  });

  it('rejects with the plain error text', async () => {
    enterShell();
    const error = await invoke('nope').catch((e: unknown) => e);
    expect(error).toBe('Command nope not found');
  });

  it('answers from the double outside the shell', async () => {
    await expect(invoke('get_backend_port')).rejects.toBe('Command get_backend_port not found');
    browserShell().handle('get_native_memory_stats', () => ({ rss_bytes: 1024 }));
    await expect(getNativeMemoryStats()).resolves.toEqual({ rss_bytes: 1024 });
  });

  it('sends the protected store arguments by name', async () => {
    const secrets = new Map<string, string>();
    const shell = browserShell();
    shell.handle('protected_store_set', ({ name, value }) => {
      secrets.set(String(name), String(value));
      return null;
    });
    shell.handle('protected_store_get', ({ name }) => secrets.get(String(name)) ?? null);
    shell.handle('protected_store_delete', ({ name }) => {
      secrets.delete(String(name));
      return null;
    });

    await protectedStoreSet('session_token', 'Grüße 🚀');
    await expect(protectedStoreGet('session_token')).resolves.toBe('Grüße 🚀');
    await protectedStoreDelete('session_token');
    await expect(protectedStoreGet('session_token')).resolves.toBeNull();
    expect(shell.calls.map((c) => c.key)).toEqual([
      'protected_store_set',
      'protected_store_get',
      'protected_store_delete',
      'protected_store_get',
    ]);
    expect(shell.calls[0]?.args).toEqual({ name: 'session_token', value: 'Grüße 🚀' });
  });
});

describe('events', () => {
  it('delivers in emission order with intact payloads until unlistened', async () => {
    const seen: ShellEvent<{ n: number; text: string }>[] = [];
    const unlisten = await listen<{ n: number; text: string }>('ide-terminal-output', (e) => {
      seen.push(e);
    });
    const text = '</script>"\'\\\n\u2028 ünï';
    for (let n = 0; n < 1000; n++) await emit('ide-terminal-output', { n, text });
    await emit('other-event', { n: -1, text });
    expect(seen.map((e) => e.payload.n)).toEqual([...Array(1000).keys()]);
    expect(seen.every((e) => e.event === 'ide-terminal-output' && e.payload.text === text)).toBe(true);

    await unlisten();
    await unlisten();
    await emit('ide-terminal-output', { n: 1000, text });
    expect(seen).toHaveLength(1000);
    expect(browserShell().calls.filter((c) => c.key === 'plugin:event|unlisten')).toHaveLength(1);
  });

  it('sends the contract arguments to the shell', async () => {
    const shell = enterShell('main');
    const seen: unknown[] = [];
    const unlisten = await listen('deep-link://new-url', (e) => void seen.push(e), { target: 'main' });
    shell.emitFromNative('deep-link://new-url', ['orvantelix://app/x']);
    await emitTo('splash', 'deep-link://new-url', 'not for main');
    await emitTo('main', 'deep-link://new-url');
    await unlisten();

    expect(seen).toEqual([
      { event: 'deep-link://new-url', id: 1, payload: ['orvantelix://app/x'] },
      { event: 'deep-link://new-url', id: 1, payload: null },
    ]);
    const listenCall = shell.calls[0];
    expect(listenCall?.key).toBe('plugin:event|listen');
    expect(listenCall?.args).toEqual({
      event: 'deep-link://new-url',
      target: 'main',
      handler: expect.any(Number),
    });
    expect(shell.calls.at(-1)).toEqual({
      key: 'plugin:event|unlisten',
      args: { event: 'deep-link://new-url', eventId: 1 },
    });
    expect(shell.calls[1]).toEqual({
      key: 'plugin:event|emit_to',
      args: { target: 'splash', event: 'deep-link://new-url', payload: 'not for main' },
    });
  });

  it('drops the callback when the shell refuses the subscription', async () => {
    const shell = enterShell();
    let handlerId = -1;
    shell.handle('plugin:event|listen', (args) => {
      handlerId = Number(args.handler);
      throw 'Command plugin:event|listen not allowed by ACL';
    });
    let called = false;
    const refused = listen('x', () => {
      called = true;
    });
    await expect(refused).rejects.toBe('Command plugin:event|listen not allowed by ACL');
    shell.runCallback(handlerId, { event: 'x', id: 1, payload: null });
    expect(called).toBe(false);
  });

  it('runs a once callback a single time', () => {
    const shell = createBrowserShell();
    const runs: unknown[] = [];
    const id = shell.transformCallback((p) => runs.push(p), true);
    shell.runCallback(id, 1);
    shell.runCallback(id, 2);
    expect(runs).toEqual([1]);
  });

  it('answers what the callback returned from its run, and nothing for a callback that is gone', () => {
    const shell = createBrowserShell();
    const kept = shell.transformCallback((p) => ({ ran: p }));
    const once = shell.transformCallback(() => 'first', true);
    expect(shell.runCallback(kept, 1)).toEqual({ ran: 1 });
    expect(shell.runCallback(once, null)).toBe('first');
    expect(shell.runCallback(once, null)).toBeUndefined();
    shell.unregisterCallback(kept);
    expect(shell.runCallback(kept, 2)).toBeUndefined();
  });

  it('hands the promise a listener returns back to the shell that runs it', async () => {
    const shell = enterShell();
    const held = new Promise<void>(() => undefined);
    await listen('ide-terminal-output', () => held);
    await listen('ide-terminal-exit', () => undefined);
    const run = (event: string) => {
      const listenCall = shell.calls.find((call) => call.key === 'plugin:event|listen' && call.args.event === event);
      return shell.runCallback(Number(listenCall?.args.handler), { event, id: 1, payload: null });
    };
    expect(run('ide-terminal-output')).toBe(held);
    expect(run('ide-terminal-exit')).toBeUndefined();
    // Delivered within the page, an event's promise is not waited for.
    await emit('ide-terminal-output', null);
  });
});

describe('terminal commands', () => {
  it('send the argument keys the native side takes', async () => {
    const shell = enterShell();
    shell.handle('ide_terminal_list_shells', () => [{ id: 'linux-bash', label: 'Bash' }]);
    shell.handle('ide_terminal_spawn', () => 7);
    for (const key of ['ide_terminal_write', 'ide_terminal_resize', 'ide_terminal_kill']) {
      shell.handle(key, () => null);
    }

    await expect(ideTerminalListShells()).resolves.toEqual([{ id: 'linux-bash', label: 'Bash' }]);
    await expect(ideTerminalSpawn('/work', 'linux-sh')).resolves.toBe(7);
    await expect(ideTerminalSpawn()).resolves.toBe(7);
    await expect(ideTerminalWrite(7, 'aGk=')).resolves.toBeNull();
    await expect(ideTerminalResize(7, 30, 100)).resolves.toBeNull();
    await expect(ideTerminalKill(7)).resolves.toBeNull();
    expect(shell.calls).toEqual([
      { key: 'ide_terminal_list_shells', args: {} },
      { key: 'ide_terminal_spawn', args: { cwd: '/work', shellId: 'linux-sh' } },
      { key: 'ide_terminal_spawn', args: { cwd: null, shellId: null } },
      { key: 'ide_terminal_write', args: { id: 7, dataB64: 'aGk=' } },
      { key: 'ide_terminal_resize', args: { id: 7, rows: 30, cols: 100 } },
      { key: 'ide_terminal_kill', args: { id: 7 } },
    ]);
  });

  it('reject with the native error text unchanged', async () => {
    const shell = enterShell();
    shell.handle('ide_terminal_write', () => {
      throw 'terminal session not found';
    });
    await expect(ideTerminalWrite(3, '')).rejects.toBe('terminal session not found');
  });
});

describe('terminal events', () => {
  it('hand each payload to its handler until unlistened', async () => {
    const shell = enterShell();
    const outputs: TerminalOutput[] = [];
    const exits: TerminalExit[] = [];
    const stopOutput = await onTerminalOutput((output) => void outputs.push(output));
    await onTerminalExit((exit) => exits.push(exit));

    shell.emitFromNative('ide-terminal-output', { id: 1, dataB64: 'aGk=' });
    shell.emitFromNative('ide-terminal-output', { id: 2, dataB64: 'eA==' });
    shell.emitFromNative('ide-terminal-exit', { id: 1, code: null });
    await stopOutput();
    shell.emitFromNative('ide-terminal-output', { id: 2, dataB64: 'eQ==' });
    shell.emitFromNative('ide-terminal-exit', { id: 2, code: 3 });

    expect(outputs).toEqual([
      { id: 1, dataB64: 'aGk=' },
      { id: 2, dataB64: 'eA==' },
    ]);
    expect(exits).toEqual([
      { id: 1, code: null },
      { id: 2, code: 3 },
    ]);
  });

  it('pass on the promise by which the output handler holds the shell back', async () => {
    const shell = enterShell();
    const held = Promise.resolve();
    await onTerminalOutput((output) => (output.id === 1 ? held : undefined));
    const [listenCall] = shell.calls;
    const run = (payload: TerminalOutput) =>
      shell.runCallback(Number(listenCall?.args.handler), { event: 'ide-terminal-output', id: 1, payload });
    expect(run({ id: 1, dataB64: 'aGk=' })).toBe(held);
    expect(run({ id: 2, dataB64: 'aGk=' })).toBeUndefined();
  });
});
