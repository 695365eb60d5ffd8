// @vitest-environment node
// Script runs against the engine stand-in's run channel: real processes, real sockets.
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { WebSocket } from 'undici';
import { beforeEach, describe, expect, it } from 'vitest';
import { engineChannelsPerFile } from './testing/engineChannels';
import {
  RUN_ABORTED,
  RUN_CONNECT_FAILED,
  runScriptSocket,
  type ChannelDeps,
  type ChannelSocket,
  type ScriptRunOptions,
} from './runScriptSocket';

const engine = engineChannelsPerFile();
const reports: Array<{ stage: string; message: string }> = [];

beforeEach(() => {
  reports.length = 0;
});

const deps = (origin?: string): ChannelDeps => ({
  socketUrl: () => Promise.resolve(`ws://127.0.0.1:${engine().port}/ws/run`),
  createSocket: (url) =>
    new WebSocket(url, origin ? { headers: { Origin: origin } } : undefined) as unknown as ChannelSocket,
  report: (stage, message) => reports.push({ stage, message }),
});

const run = (code: string, options: ScriptRunOptions = {}, origin?: string) => runScriptSocket(code, options, deps(origin));

async function until(check: () => Promise<boolean>, what: string): Promise<void> {
  const end = Date.now() + 15_000;
  while (Date.now() < end) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`timed out waiting for ${what}`);
}

const alive = (pid: number) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

describe('the stand-in runs the code for real', () => {
  it.each([
    ['a print', 'print("hi")', { stdout: 'hi\n', stderr: '', exitCode: 0 }],
    ['a silent script', 'x = 1', { stdout: '', stderr: '', exitCode: 0 }],
    [
      'error output and exit code 1',
      'import sys\nsys.stderr.write("bad\\n")\nsys.exit(1)',
      { stdout: '', stderr: 'bad\n', exitCode: 1 },
    ],
  ])('%s', async (_name, code, expected) => {
    await expect(run(code)).resolves.toEqual(expected);
    expect(reports).toEqual([]);
  });

  it('a line written in pieces arrives as one chunk; lines written apart arrive apart', async () => {
    const chunks: string[] = [];
    // Each piece is its own write, a moment after the one before, as an unbuffered print of several values.
    const code = [
      'import sys, time',
      'for i in range(3):',
      '    for piece in ("value", " ", str(i), "\\n"):',
      '        sys.stdout.write(piece)',
      '        time.sleep(0.005)',
      '    time.sleep(0.3)',
    ].join('\n');
    await expect(run(code, { onStdoutChunk: (text) => chunks.push(text) })).resolves.toMatchObject({ exitCode: 0 });
    expect(chunks).toEqual(['value 0\n', 'value 1\n', 'value 2\n']);
  });

  it('imports the workspace modules by their module paths; the request is the first frame', async () => {
    const workspaceModules = [
      { filename: 'main.py', content: 'stored' },
      { filename: 'helpers.py', content: 'Y = 7' },
      { filename: 'lib.util.py', content: 'X = 5' },
      { filename: 'settings.json', content: '{"a": 1}' },
    ];
    const code = 'import json, helpers\nfrom lib.util import X\nprint(X, helpers.Y, json.load(open("settings.json"))["a"])';
    await expect(run(code, { workspaceModules, entryFilename: 'main.py' })).resolves.toEqual({
      stdout: '5 7 1\n',
      stderr: '',
      exitCode: 0,
    });
    const [received] = await engine().channelReceived('/ws/run');
    expect(received?.frames).toEqual([{ code, workspace_modules: workspaceModules, entry_filename: 'main.py' }]);
  });

  it('an abort closes the socket and the stand-in kills the script', async () => {
    const controller = new AbortController();
    let started = false;
    const result = run('import time\nprint("started", flush=True)\nwhile True:\n    time.sleep(0.1)', {
      signal: controller.signal,
      onStdoutChunk: () => (started = true),
    });
    await until(async () => started, 'the script to start');
    const [live] = await engine().channelRuns();
    expect(live?.running).toBe(true);
    controller.abort();
    await expect(result).resolves.toEqual({ stdout: 'started\n', stderr: '', error: RUN_ABORTED });
    await until(async () => (await engine().channelRuns())[0]?.running === false, 'the run to end');
    expect(alive(live!.pid)).toBe(false);
  });
});

describe('what the stand-in refuses', () => {
  it('a socket from a foreign page', async () => {
    const result = await run('print(1)', {}, 'http://evil.example');
    expect(result).toEqual({ stdout: '', stderr: '', error: RUN_CONNECT_FAILED });
    expect(await engine().channelRuns()).toEqual([]);
  });

  it('a socket from the application or the development server is served', async () => {
    for (const origin of ['orvantelix://localhost', 'http://localhost:1420']) {
      await expect(run('print(2)', {}, origin)).resolves.toEqual({ stdout: '2\n', stderr: '', exitCode: 0 });
    }
  });

  it.each(['../x.py', '/tmp/x.py', '.hidden.py', 'a\\x.py', ''])(
    'a module named %j: an error frame and nothing written',
    async (filename) => {
      const outside = path.join(tmpdir(), 'x.py');
      expect(existsSync(outside)).toBe(false);
      const result = await run('print(1)', {
        workspaceModules: [
          { filename: 'main.py', content: '' },
          { filename, content: 'print("written")' },
        ],
        entryFilename: 'main.py',
      });
      expect(result).toMatchObject({ stdout: '', stderr: '' });
      expect('error' in result && result.error).toMatch(/not a flat file name|needs a file name/);
      expect(reports.map((report) => report.stage)).toEqual(['error']);
      expect(existsSync(outside)).toBe(false);
      expect(await engine().channelRuns()).toEqual([]);
    },
  );
});

describe('scenarios', () => {
  it('plays frames, text that is not JSON, unknown types, plots and a flood, then a second done changes nothing', async () => {
    await engine().setChannelScenario('/ws/run', [
      { text: 'not json' },
      { frame: { type: 'mystery' } },
      { plot: 'matplotlib' },
      { plot: 'plotly' },
      { stdout_flood: { lines: 1000, per_frame: 100 } },
      { delay_ms: 50 },
      { frame: { type: 'done', exit_code: 0 } },
      { frame: { type: 'done', exit_code: 5 } },
    ]);
    const plots: string[] = [];
    let chunks = 0;
    const result = await run('ignored', { onPlot: (plot) => plots.push(plot.kind), onStdoutChunk: () => (chunks += 1) });
    expect(plots).toEqual(['matplotlib', 'plotly']);
    expect(chunks).toBe(10);
    expect(result).toMatchObject({ exitCode: 0, stderr: '' });
    expect(result.stdout.split('\n')).toHaveLength(1001);
  });

  it.each([
    ['a close before the end', [{ close: 1000 }], 'close', 'Connection closed before run finished'],
    ['an error with an empty message', [{ frame: { type: 'error', message: '' } }], 'error', 'Run failed'],
    ['a broken connection', [{ socket_error: true }], 'connection', RUN_CONNECT_FAILED],
  ] as const)('%s', async (_name, steps, stage, error) => {
    await engine().setChannelScenario('/ws/run', [{ frame: { type: 'stdout', text: 'a' } }, ...steps]);
    await expect(run('x')).resolves.toEqual({ stdout: 'a', stderr: '', error });
    expect(reports.map((report) => report.stage)).toEqual([stage]);
  });
});
