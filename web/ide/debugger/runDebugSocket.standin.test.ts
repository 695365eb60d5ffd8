// @vitest-environment node
// Debug runs against the engine stand-in's debug channel: the code is debugged for real, over real sockets.
import { WebSocket } from 'undici';
import { describe, expect, it } from 'vitest';
import { engineChannelsPerFile } from '../runs/testing/engineChannels';
import type { ChannelDeps, ChannelSocket } from '../runs/runScriptSocket';
import type { DebugScope, DebugVariable } from './debugModel';
import { runDebugSocket, sendDebugCommand, type DebugRunOptions, type DebugSocket } from './runDebugSocket';

const engine = engineChannelsPerFile();

const deps: () => ChannelDeps = () => ({
  socketUrl: () => Promise.resolve(`ws://127.0.0.1:${engine().port}/ws/debug_run`),
  createSocket: (url) => new WebSocket(url) as unknown as ChannelSocket,
  report: () => undefined,
});

interface Pause {
  file: string;
  line: number;
  frames: Array<{ id: number; name: string; file: string; line: number }>;
  scopes: DebugScope[];
}

/**
 * A debug run driven by a script: at each pause (once its variables arrived) `onPause` gets the pause and a
 * function that asks for the children of a reference; it returns the command to send.
 */
function drive(
  code: string,
  modules: Record<string, string>,
  breakpoints: DebugRunOptions['breakpoints'],
  onPause: (pause: Pause, children: (ref: number) => Promise<DebugVariable[]>) => Promise<[string, object?]>,
) {
  let socket: DebugSocket | null = null;
  const pauses: Pause[] = [];
  let current: Partial<Pause> = {};
  const waiting = new Map<number, (variables: DebugVariable[]) => void>();
  const children = (ref: number) =>
    new Promise<DebugVariable[]>((resolve) => {
      waiting.set(ref, resolve);
      sendDebugCommand(socket, 'variables', { variablesReference: ref });
    });
  const result = runDebugSocket(
    code,
    {
      breakpoints,
      workspaceModules: Object.entries(modules).map(([filename, content]) => ({ filename, content })),
      entryFilename: 'main.py',
      onSocketOpen: (opened) => {
        socket = opened;
      },
      onPaused: ({ file, line }) => {
        current = { file, line };
      },
      onStack: (frames) => {
        current.frames = frames as Pause['frames'];
      },
      onVariables: ({ scopes }) => {
        if (current.scopes !== undefined) return;
        current.scopes = scopes;
        const pause = current as Pause;
        pauses.push(pause);
        void onPause(pause, children).then(([type, fields]) => sendDebugCommand(socket, type, fields as never));
      },
      onVariablesChildren: ({ parentRef, variables }) => waiting.get(parentRef)?.(variables),
    },
    deps(),
  );
  return { result, pauses };
}

const names = (items: ReadonlyArray<{ name: string }>) => items.map((item) => item.name);

describe('the stand-in debugs for real', () => {
  it('stops at a module breakpoint, steps, lists workspace frames by key and library frames by path', async () => {
    const main = 'import json\nfrom lib.util import double\nx = double(3)\ntext = json.dumps({"x": x})\nprint(text)\n';
    const util = 'def double(n):\n    m = n * 2\n    return m\n';
    const script: Array<[string, object?]> = [
      ['step', { command: 'stepOver' }],
      ['step', { command: 'stepOut' }],
      ['step', { command: 'stepIn' }],
      ['continue'],
    ];
    const { result, pauses } = drive(
      main,
      { 'main.py': '', 'lib.util.py': util },
      [{ filename: 'lib.util.py', lines: [2] }],
      () => Promise.resolve(script.shift()!),
    );
    const outcome = await result;
    expect(outcome).toEqual({ stdout: '{"x": 6}\n', stderr: '', exitCode: 0 });
    expect(pauses.map((pause) => `${pause.file}:${pause.line}`).slice(0, 3)).toEqual([
      'lib.util.py:2',
      'lib.util.py:3',
      'main.py:4',
    ]);
    expect(pauses).toHaveLength(4);
    const [atBreakpoint, afterStep] = pauses;
    expect(atBreakpoint!.frames.map((frame) => [frame.name, frame.file, frame.line])).toEqual([
      ['double', 'lib.util.py', 2],
      ['<module>', 'main.py', 3],
    ]);
    expect(names(atBreakpoint!.scopes)).toEqual(['Locals', 'Globals']);
    expect(afterStep!.scopes[0]!.variables).toContainEqual({ name: 'm', value: '6', type: 'int', variablesReference: 0 });
    // Step Into json.dumps stops in the library, whose frame carries its real path.
    const inLibrary = pauses[pauses.length - 1]!;
    expect(inLibrary.frames[0]!.file).toMatch(/^\/.*json\/__init__\.py$/);
    expect(inLibrary.frames[1]).toMatchObject({ name: '<module>', file: 'main.py', line: 4 });
  }, 30_000);

  it('gives the children of dicts, lists and objects by reference', async () => {
    const main = [
      'class Point:',
      '    def __init__(self):',
      '        self.x = 1',
      '        self.tags = ["a", "b"]',
      'data = {"k": [1, 2, 3]}',
      'p = Point()',
      'done = True',
      '',
    ].join('\n');
    let seen: Record<string, string[]> = {};
    const { result } = drive(main, { 'main.py': '' }, [{ filename: 'main.py', lines: [7] }], async (pause, children) => {
      const globals = pause.scopes.find((scope) => scope.name === 'Globals')!.variables;
      const ref = (name: string, list: readonly DebugVariable[]) => list.find((v) => v.name === name)!.variablesReference;
      const data = await children(ref('data', globals));
      const list = await children(ref("'k'", data));
      const point = await children(ref('p', globals));
      seen = { data: names(data), list: names(list), point: names(point), types: data.map((v) => v.type ?? '') };
      return ['continue'];
    });
    expect((await result).exitCode).toBe(0);
    expect(seen).toEqual({ data: ["'k'"], list: ['0', '1', '2'], point: ['x', 'tags'], types: ['list'] });
  }, 30_000);

  it('answers "stop" while paused with "stopped" and ends the program; a closed socket ends it too', async () => {
    const controller = new AbortController();
    const first = runDebugSocket(
      'a = 1\nb = 2\n',
      {
        signal: controller.signal,
        breakpoints: [{ filename: 'main.py', lines: [2] }],
        workspaceModules: [{ filename: 'main.py', content: '' }],
        entryFilename: 'main.py',
        onPaused: () => controller.abort(),
      },
      deps(),
    );
    expect(await first).toEqual({ stdout: '', stderr: '', stopped: true });
    const [received] = await engine().channelReceived('/ws/debug_run');
    expect(received!.frames.slice(1)).toEqual([{ type: 'stop' }]);
    await expect.poll(async () => (await engine().channelRuns()).every((run) => !run.running)).toBe(true);

    let socket: DebugSocket | null = null;
    const second = runDebugSocket(
      'import time\nwhile True:\n    time.sleep(0.1)\n',
      { onSocketOpen: (opened) => void (socket = opened) },
      deps(),
    );
    await expect.poll(async () => (await engine().channelRuns()).filter((run) => run.running).length).toBe(1);
    (socket as DebugSocket | null)?.close();
    await second;
    await expect.poll(async () => (await engine().channelRuns()).every((run) => !run.running)).toBe(true);
  }, 30_000);
});
