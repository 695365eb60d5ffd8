import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { scrubText } from '../../frame';
import { type LogPlot } from '../../workspace';
import type { IdeFolder, IdeTab } from '../../workspace';
import { RUN_DISCLAIMER_SKIP_KEY } from '../workbench/workbenchRules';
import { holdRequestSecrets, lastTracebackLine, requestSecretValues } from './channelReports';
import { RUN_DISCLAIMER_TEXTS, RunDisclaimerModal } from './RunDisclaimerModal';
import {
  RUN_ABORTED,
  RUN_CLOSED_EARLY,
  RUN_CONNECT_FAILED,
  RUN_SEND_FAILED,
  defaultRunChannelDeps,
  runScriptSocket,
  scriptRunFrame,
  type ScriptRunOptions,
  type ScriptRunResult,
} from './runScriptSocket';
import { NO_OUTPUT_TEXT, RUN_STOPPED_TEXT, runScriptFlow, workspaceRunModules } from './scriptRunFlow';
import { scriptedChannel, type ScriptedSocket } from './testing/scriptedChannel';

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});

const tab = (tabId: string, title: string, content: unknown, folderId: string | null = null): IdeTab =>
  ({ tabId, title, content, folderId }) as IdeTab;

describe('the first frame of a script run', () => {
  const modules = [{ filename: 'helpers.py', content: 'X = 1' }];
  it.each([
    ['no modules', undefined, 'main.py', { code: 'print(1)' }],
    ['an empty module list', [], 'main.py', { code: 'print(1)' }],
    ['a blank entry', modules, '  ', { code: 'print(1)' }],
    ['no entry', modules, undefined, { code: 'print(1)' }],
    [
      'modules and an entry (trimmed)',
      modules,
      ' main.py ',
      { code: 'print(1)', workspace_modules: modules, entry_filename: 'main.py' },
    ],
    [
      'a module without text content',
      [{ filename: 'data.json', content: null as unknown as string }],
      'main.py',
      { code: 'print(1)', workspace_modules: [{ filename: 'data.json', content: '' }], entry_filename: 'main.py' },
    ],
  ])('%s', (_name, workspaceModules, entryFilename, expected) => {
    expect(scriptRunFrame('print(1)', workspaceModules, entryFilename)).toEqual(expected);
  });

  it('is sent once on open, with every tab and the active tab live text under flat names', async () => {
    const folders: IdeFolder[] = [{ id: 'f1', name: 'lib', parentId: null }];
    const tabs = [tab('a', 'main.py', 'stored text'), tab('b', 'util.py', 'U = 2', 'f1'), tab('c', 'raw.bin', 7)];
    const modules = workspaceRunModules(tabs, folders, 'a', 'live text');
    expect(modules).toEqual({
      entryFilename: 'main.py',
      workspaceModules: [
        { filename: 'main.py', content: 'live text' },
        { filename: 'lib.util.py', content: 'U = 2' },
        { filename: 'raw.bin', content: '' },
      ],
    });
    expect(workspaceRunModules([], folders, null, 'x')).toBeNull();
    expect(workspaceRunModules(tabs, folders, 'gone', 'x')).toBeNull();

    const channel = scriptedChannel();
    const result = runScriptSocket('live text', { ...modules! }, channel.deps);
    await channel.settle();
    const socket = channel.latest();
    expect(socket.url).toBe('ws://127.0.0.1:8000/ws/run');
    expect(socket.sent).toEqual([]);
    socket.open();
    expect(socket.sent).toHaveLength(1);
    expect(socket.firstFrame()).toEqual({
      code: 'live text',
      workspace_modules: modules!.workspaceModules,
      entry_filename: 'main.py',
    });
    socket.receive({ type: 'done', exit_code: 0 });
    await expect(result).resolves.toEqual({ stdout: '', stderr: '', exitCode: 0 });
  });
});

interface Case {
  name: string;
  drive(socket: ScriptedSocket): void;
  result: ScriptRunResult;
  reports?: Array<{ stage: string; message: string }>;
}

const plotly = { kind: 'plotly', figure: { data: [], layout: {} } } as const;

describe('a script run settles once', () => {
  const cases: Case[] = [
    {
      name: 'output, error output and plots stream until done',
      drive: (s) => {
        s.receive({ type: 'stdout', text: 'a\n' });
        s.receive({ type: 'stderr', text: 'warn\n' });
        s.receive({ type: 'stdout', text: 42 });
        s.receive({ type: 'plot', kind: 'matplotlib', png: 'iVBOR' });
        s.receive({ type: 'plot', ...plotly });
        s.receive({ type: 'done', exit_code: 3 });
      },
      result: { stdout: 'a\n', stderr: 'warn\n', exitCode: 3 },
    },
    {
      name: 'done without exit_code is a clean end',
      drive: (s) => s.receive({ type: 'done' }),
      result: { stdout: '', stderr: '' },
    },
    {
      name: 'done with a code that is not a number leaves it out',
      drive: (s) => s.receive({ type: 'done', exit_code: '1' }),
      result: { stdout: '', stderr: '' },
    },
    {
      name: 'an empty error message is mapped from "Run failed"',
      drive: (s) => s.receive({ type: 'error', message: '   ' }),
      result: { stdout: '', stderr: '', error: 'Run failed' },
      reports: [{ stage: 'error', message: 'Run failed' }],
    },
    {
      name: 'an error message that is not a text counts as empty',
      drive: (s) => s.receive({ type: 'error', message: { detail: 1 } }),
      result: { stdout: '', stderr: '', error: 'Run failed' },
      reports: [{ stage: 'error', message: 'Run failed' }],
    },
    {
      name: 'an error message is trimmed',
      drive: (s) => s.receive({ type: 'error', message: '  Entry file not found  ' }),
      result: { stdout: '', stderr: '', error: 'Entry file not found' },
      reports: [{ stage: 'error', message: 'Entry file not found' }],
    },
    {
      name: 'a second done or a close after done changes nothing',
      drive: (s) => {
        s.receive({ type: 'stdout', text: 'x' });
        s.receive({ type: 'done', exit_code: 0 });
        s.receive({ type: 'done', exit_code: 9 });
        s.receive({ type: 'stdout', text: 'late' });
        s.receive({ type: 'error', message: 'late' });
        s.error();
        s.drop();
      },
      result: { stdout: 'x', stderr: '', exitCode: 0 },
    },
    {
      name: 'a close before the end',
      drive: (s) => {
        s.receive({ type: 'stdout', text: 'partial' });
        s.drop();
      },
      result: { stdout: 'partial', stderr: '', error: RUN_CLOSED_EARLY },
      reports: [{ stage: 'close', message: RUN_CLOSED_EARLY }],
    },
    {
      name: 'a socket error, then its close',
      drive: (s) => {
        s.error();
        s.drop();
      },
      result: { stdout: '', stderr: '', error: RUN_CONNECT_FAILED },
      reports: [{ stage: 'connection', message: RUN_CONNECT_FAILED }],
    },
    {
      name: 'text that is not JSON, unknown types and plots of another kind are ignored',
      drive: (s) => {
        s.receive('not json {');
        s.receive('[1,2]');
        s.receive({ type: 'progress', payload: {} });
        s.receive({ type: 'plot', kind: 'bokeh', png: 'x' });
        s.receive({ type: 'plot', kind: 'matplotlib' });
        s.receive({ type: 'plot', kind: 'plotly', figure: null });
        s.receive({ type: 'done', exit_code: 0 });
      },
      result: { stdout: '', stderr: '', exitCode: 0 },
    },
  ];

  it.each(cases)('$name', async ({ drive, result, reports }) => {
    const channel = scriptedChannel();
    const seen = { stdout: [] as string[], stderr: [] as string[], plots: [] as LogPlot[] };
    const run = runScriptSocket(
      'print(1)',
      {
        onStdoutChunk: (text) => seen.stdout.push(text),
        onStderrChunk: (text) => seen.stderr.push(text),
        onPlot: (plot) => seen.plots.push(plot),
      },
      channel.deps,
    );
    await channel.settle();
    const socket = channel.latest();
    socket.open();
    drive(socket);
    await expect(run).resolves.toEqual(result);
    expect(channel.reports).toEqual(reports ?? []);
    // The runner closes the socket once the engine has said done or error.
    if (!('error' in result) || reports?.[0]?.stage === 'error') expect(socket.closed).toBe(true);
    expect(seen.stdout.join('')).toBe(result.stdout);
    expect(seen.stderr.join('')).toBe(result.stderr);
  });

  it('passes each chunk and each plot of a known kind to its callback', async () => {
    const channel = scriptedChannel();
    const seen: unknown[] = [];
    const run = runScriptSocket(
      'x',
      {
        onStdoutChunk: (text) => seen.push(['out', text]),
        onStderrChunk: (text) => seen.push(['err', text]),
        onPlot: (plot) => seen.push(plot),
      },
      channel.deps,
    );
    await channel.settle();
    const socket = channel.latest();
    socket.open();
    socket.receive({ type: 'stdout', text: '' });
    socket.receive({ type: 'stderr', text: 'e' });
    socket.receive({ type: 'plot', kind: 'matplotlib', png: 'iVBOR', extra: 1 });
    socket.receive({ type: 'plot', ...plotly });
    socket.receive({ type: 'done', exit_code: 0 });
    await run;
    expect(seen).toEqual([['out', ''], ['err', 'e'], { kind: 'matplotlib', png: 'iVBOR' }, plotly]);
  });

  it('reports an engine error under "py-core.ws.run" with its last line only, never a source line', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const channel = scriptedChannel();
    const run = runScriptSocket('x', {}, { ...channel.deps, report: defaultRunChannelDeps.report });
    await channel.settle();
    channel.latest().open();
    const traceback = 'Traceback (most recent call last):\n  File "main.py", line 3\n    key = "abc"\nValueError: bad key\n';
    channel.latest().receive({ type: 'error', message: traceback });
    // A traceback reads as technical: the run shows the fallback.
    await expect(run).resolves.toEqual({ stdout: '', stderr: '', error: 'Run failed' });
    const records = logged.mock.calls.map((call) => String(call[0]));
    logged.mockRestore();
    expect(records).toHaveLength(1);
    const record = JSON.parse(records[0]!) as Record<string, unknown>;
    expect(record).toMatchObject({ operation: 'py-core.ws.run', wsType: 'error', failureMessage: 'ValueError: bad key' });
    expect(records[0]).not.toContain('key = ');
    expect(records[0]).not.toContain('main.py');
  });

  it('an abort closes the socket and settles "Aborted"; later frames change nothing', async () => {
    const channel = scriptedChannel();
    const controller = new AbortController();
    const run = runScriptSocket('x', { signal: controller.signal }, channel.deps);
    await channel.settle();
    const socket = channel.latest();
    socket.open();
    socket.receive({ type: 'stdout', text: 'tick' });
    controller.abort();
    socket.receive({ type: 'done', exit_code: 0 });
    socket.drop();
    await expect(run).resolves.toEqual({ stdout: 'tick', stderr: '', error: RUN_ABORTED });
    expect(socket.closed).toBe(true);
    expect(channel.reports).toEqual([]);
  });

  it('an abort before the start opens no socket', async () => {
    const channel = scriptedChannel();
    const controller = new AbortController();
    controller.abort();
    await expect(runScriptSocket('x', { signal: controller.signal }, channel.deps)).resolves.toEqual({
      stdout: '',
      stderr: '',
      error: RUN_ABORTED,
    });
    expect(channel.sockets).toEqual([]);
  });

  it.each([
    [
      'a failure with a message',
      new Error('Orvantelix could not reach its local engine. Quit and reopen the app.'),
      'Orvantelix could not reach its local engine. Quit and reopen the app.',
    ],
    ['a failure without a message', new Error(''), 'Could not start the strategy runtime'],
  ])('no engine address (%s) settles at once and reports "resolve_url"', async (_name, failure, text) => {
    const channel = scriptedChannel({ socketUrl: () => Promise.reject(failure) });
    const result = await runScriptSocket('x', {}, channel.deps);
    expect(result).toEqual({ stdout: '', stderr: '', error: text });
    expect(channel.reports).toEqual([{ stage: 'resolve_url', message: failure.message || text }]);
    expect(channel.sockets).toEqual([]);
  });

  it('a first frame that cannot be sent settles "Failed to send code"', async () => {
    const channel = scriptedChannel({ failSends: true });
    const run = runScriptSocket('x', {}, channel.deps);
    await channel.settle();
    channel.latest().open();
    await expect(run).resolves.toEqual({ stdout: '', stderr: '', error: RUN_SEND_FAILED });
    expect(channel.reports).toEqual([{ stage: 'send', message: RUN_SEND_FAILED }]);
    expect(channel.latest().closed).toBe(true);
  });
});

describe('the Run flow', () => {
  interface FlowCase {
    name: string;
    play(options: ScriptRunOptions): ScriptRunResult | Promise<ScriptRunResult>;
    lines: Array<[string, 'default' | 'error'] | 'plot'>;
  }
  const flowCases: FlowCase[] = [
    { name: 'a silent script', play: () => ({ stdout: '', stderr: '', exitCode: 0 }), lines: [[NO_OUTPUT_TEXT, 'default']] },
    {
      name: 'a plot-only run',
      play: (o) => {
        o.onPlot?.({ kind: 'matplotlib', png: 'iVBOR' });
        return { stdout: '', stderr: '', exitCode: 0 };
      },
      lines: ['plot'],
    },
    {
      name: 'an empty output chunk still counts as output',
      play: (o) => {
        o.onStdoutChunk?.('');
        return { stdout: '', stderr: '' };
      },
      lines: [['', 'default']],
    },
    {
      name: 'error output and exit code 1',
      play: (o) => {
        o.onStderrChunk?.('boom\n');
        return { stdout: '', stderr: 'boom\n', exitCode: 1 };
      },
      lines: [['boom\n', 'error']],
    },
    {
      name: 'exit code 2 without error output',
      play: (o) => {
        o.onStdoutChunk?.('hi\n');
        return { stdout: 'hi\n', stderr: '', exitCode: 2 };
      },
      lines: [
        ['hi\n', 'default'],
        ['(exit code 2)', 'error'],
      ],
    },
    {
      name: 'an error text',
      play: () => ({ stdout: '', stderr: '', error: ' Connection closed before run finished ' }),
      lines: [['Connection closed before run finished', 'error']],
    },
    {
      name: 'an abort',
      play: () => ({ stdout: '', stderr: '', error: RUN_ABORTED }),
      lines: [[RUN_STOPPED_TEXT, 'default']],
    },
    {
      name: 'an exception',
      play: () => Promise.reject(new Error('socket factory broke')),
      lines: [['Run failed: socket factory broke', 'error']],
    },
  ];

  it.each(flowCases)('$name', async ({ play, lines }) => {
    const written: Array<[string, 'default' | 'error'] | 'plot'> = [];
    const output = {
      clearOutput: vi.fn(() => written.push(['<clear>', 'default'])),
      appendOutputLine: (text: string, options?: { variant?: 'default' | 'error' }) =>
        written.push([text, options?.variant ?? 'default']),
      appendOutputPlot: () => written.push('plot'),
    };
    const run = vi.fn((_code: string, options: ScriptRunOptions) => Promise.resolve().then(() => play(options)));
    await runScriptFlow({ code: 'print(1)', modules: null, output, run });
    expect(written).toEqual([['<clear>', 'default'], ...lines]);
  });

  it('passes the modules and the Stop signal to the run', async () => {
    const controller = new AbortController();
    const run = vi.fn(() => Promise.resolve({ stdout: 'x', stderr: '', exitCode: 0 }));
    const modules = { entryFilename: 'main.py', workspaceModules: [{ filename: 'main.py', content: 'x' }] };
    const output = { clearOutput: vi.fn(), appendOutputLine: vi.fn(), appendOutputPlot: vi.fn() };
    await runScriptFlow({ code: 'x', modules, output, run, signal: controller.signal });
    expect(run).toHaveBeenCalledWith('x', expect.objectContaining({ ...modules, signal: controller.signal }));
  });
});

describe('what a channel report may carry', () => {
  it.each([
    [
      'Traceback (most recent call last):\n  File "main.py", line 2, in <module>\n    secret = 1/0\nZeroDivisionError: division by zero\n',
      'ZeroDivisionError: division by zero',
    ],
    ['one line', 'one line'],
    ['\n\n', ''],
    [undefined, ''],
    [`x\n${'y'.repeat(900)}`, 'y'.repeat(500)],
  ])('the last line of %j', (text, line) => {
    expect(lastTracebackLine(text)).toBe(line);
  });

  it('holds the secret values of a request for its life', () => {
    const request = {
      code: 'print(1)',
      ohlcv: { alpaca: { api_key: 'PKLIVEKEY123', secret: 'very-secret-value', symbol: ['AAPL'] } },
      fundamentals: { token: 'session-token-abc', paths: ['fundamentals/AAPL.json.gz'] },
      nested: [{ oauth_token: 'oauth-token-xyz' }],
    };
    expect(requestSecretValues(request).sort()).toEqual(
      ['PKLIVEKEY123', 'oauth-token-xyz', 'session-token-abc', 'very-secret-value'].sort(),
    );
    const text = 'failed with PKLIVEKEY123 very-secret-value session-token-abc oauth-token-xyz';
    const release = holdRequestSecrets(request);
    const scrubbed = scrubText(text);
    for (const secret of requestSecretValues(request)) expect(scrubbed).not.toContain(secret);
    release();
    expect(scrubText(text)).toContain('very-secret-value');
  });
});

describe('the run disclaimer', () => {
  const renderModal = (variant: 'run' | 'info' | undefined) => {
    const onClose = vi.fn();
    const onAcknowledgeRun = vi.fn();
    const view = render(<RunDisclaimerModal open variant={variant} onClose={onClose} onAcknowledgeRun={onAcknowledgeRun} />);
    return { onClose, onAcknowledgeRun, view };
  };

  it('shows the three paragraphs; the info variant has no checkbox and only closes', () => {
    const { onClose, onAcknowledgeRun } = renderModal(undefined);
    expect(screen.getByRole('dialog', { name: 'Disclaimer' })).toBeTruthy();
    for (const text of [RUN_DISCLAIMER_TEXTS.execution, RUN_DISCLAIMER_TEXTS.trust, RUN_DISCLAIMER_TEXTS.responsibility]) {
      expect(screen.getByText(text)).toBeTruthy();
    }
    expect(screen.queryByRole('checkbox')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'I understand' }));
    expect(onAcknowledgeRun).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    [true, '1'],
    [false, null],
  ])('the run variant acknowledges, storing the skip flag only when ticked (%s)', (tick, stored) => {
    const { onClose, onAcknowledgeRun } = renderModal('run');
    const box = screen.getByRole('checkbox', { name: "Don't show this again." });
    expect((box as HTMLInputElement).checked).toBe(false);
    if (tick) fireEvent.click(box);
    fireEvent.click(screen.getByRole('button', { name: 'I understand' }));
    expect(window.localStorage.getItem(RUN_DISCLAIMER_SKIP_KEY)).toBe(stored);
    expect(onAcknowledgeRun).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('Escape and the close button only close', () => {
    const { onClose, onAcknowledgeRun } = renderModal('run');
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Close modal' }));
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(onAcknowledgeRun).not.toHaveBeenCalled();
    expect(window.localStorage.getItem(RUN_DISCLAIMER_SKIP_KEY)).toBeNull();
  });

  it('opens unticked again after a close', () => {
    const { view } = renderModal('run');
    fireEvent.click(screen.getByRole('checkbox'));
    view.rerender(<RunDisclaimerModal open={false} variant="run" onClose={() => undefined} />);
    view.rerender(<RunDisclaimerModal open variant="run" onClose={() => undefined} />);
    expect((screen.getByRole('checkbox') as HTMLInputElement).checked).toBe(false);
  });
});
