import { afterEach, describe, expect, it } from 'vitest';
import {
  createBrowserShell,
  ideTerminalKill,
  ideTerminalListShells,
  ideTerminalResize,
  ideTerminalSpawn,
  ideTerminalWrite,
  onTerminalExit,
  onTerminalOutput,
  type TerminalExit,
  type TerminalOutput,
} from './index';

function enterShell() {
  const shell = createBrowserShell('main');
  window.__ORVANTELIX__ = shell;
  window.__ORVANTELIX_SHELL__ = true;
  return shell;
}

afterEach(() => {
  delete window.__ORVANTELIX__;
  delete window.__ORVANTELIX_SHELL__;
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
    const stopOutput = await onTerminalOutput((output) => outputs.push(output));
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
});
