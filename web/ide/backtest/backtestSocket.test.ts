import { describe, expect, it, vi } from 'vitest';
import {
  classifyBacktestOutcome,
  runBacktestSocket,
  tracebackLastLine,
  type BacktestRunResult,
  type BacktestSocketDeps,
  type BacktestSocketLike,
} from './backtestSocket';

class FakeSocket implements BacktestSocketLike {
  onopen: BacktestSocketLike['onopen'] = null;
  onmessage: BacktestSocketLike['onmessage'] = null;
  onerror: BacktestSocketLike['onerror'] = null;
  onclose: BacktestSocketLike['onclose'] = null;
  sent: string[] = [];
  closed = 0;
  failSend = false;
  send(data: string) {
    if (this.failSend) throw new Error('socket not open');
    this.sent.push(data);
  }
  close() {
    this.closed += 1;
  }
  frame(value: unknown) {
    this.onmessage?.({ data: typeof value === 'string' ? value : JSON.stringify(value) });
  }
}

function harness(socketUrl: () => Promise<string> = async () => 'ws://127.0.0.1:9/ws/backtest') {
  const socket = new FakeSocket();
  const reports: [string, string, unknown][] = [];
  const calls: [string, unknown][] = [];
  const deps: BacktestSocketDeps = {
    socketUrl,
    openSocket: vi.fn(() => socket),
    report: (step, message, body) => reports.push([step, message, body]),
  };
  const options = {
    onStdoutChunk: (text: string) => calls.push(['stdout', text]),
    onStderrChunk: (text: string) => calls.push(['stderr', text]),
    onPlot: (plot: unknown) => calls.push(['plot', plot]),
    onProgress: (payload: unknown) => calls.push(['progress', payload]),
    onResult: (payload: unknown) => calls.push(['result', payload]),
  };
  return { socket, reports, calls, deps, options };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('runBacktestSocket', () => {
  it('sends the request once on open, hands the frames on in order and settles on done', async () => {
    const h = harness();
    const run = runBacktestSocket({ symbol: ['AAPL'] }, h.options, h.deps);
    await flush();
    expect(h.deps.openSocket).toHaveBeenCalledWith('ws://127.0.0.1:9/ws/backtest');
    h.socket.onopen?.({});
    h.socket.frame({ type: 'stdout', text: 'hello' });
    h.socket.frame('not json');
    h.socket.frame({ type: 'mystery', text: 'x' });
    h.socket.frame({ type: 'stderr', text: 42 });
    h.socket.frame({ type: 'plot', kind: 'matplotlib', png: 'iVBOR' });
    h.socket.frame({ type: 'plot', kind: 'plotly', figure: { data: [] } });
    h.socket.frame({ type: 'plot', kind: 'plotly', figure: 'no' });
    h.socket.frame({ type: 'plot', kind: 'svg', png: 'x' });
    h.socket.frame({ type: 'progress', payload: { phase: 'single', current: 1, total: 4 } });
    h.socket.frame({ type: 'progress', payload: 3 });
    h.socket.frame({ type: 'result', payload: { first: true } });
    h.socket.frame({ type: 'result', payload: 'text result' });
    h.socket.frame({ type: 'done', exit_code: 0 });
    h.socket.frame({ type: 'stdout', text: 'late' });
    h.socket.onclose?.({});
    expect(await run).toEqual({ exitCode: 0, result: 'text result' });
    expect(h.socket.sent).toEqual([JSON.stringify({ symbol: ['AAPL'] })]);
    expect(h.calls).toEqual([
      ['stdout', 'hello'],
      ['stderr', ''],
      ['plot', { kind: 'matplotlib', png: 'iVBOR' }],
      ['plot', { kind: 'plotly', figure: { data: [] } }],
      ['progress', { phase: 'single', current: 1, total: 4 }],
      ['result', { first: true }],
    ]);
    expect(h.socket.closed).toBe(1);
    expect(h.reports).toEqual([]);
  });

  it('done without a numeric exit code settles without one', async () => {
    const h = harness();
    const run = runBacktestSocket({}, h.options, h.deps);
    await flush();
    h.socket.frame({ type: 'done', exit_code: '0' });
    expect(await run).toEqual({ result: undefined });
  });

  it('a backtest error writes its type, message and traceback to the error output and reports the last line', async () => {
    const h = harness();
    const run = runBacktestSocket({}, h.options, h.deps);
    await flush();
    const traceback =
      'Traceback (most recent call last):\n  File "main.py", line 3\n    secret_logic()\nValueError: bad window\n';
    h.socket.frame({ type: 'backtest_error', payload: { type: 'ValueError', message: 'bad window', traceback } });
    expect(await run).toEqual({ error: 'bad window' });
    expect(h.calls).toEqual([['stderr', `\n[ValueError] bad window\n${traceback}`]]);
    expect(h.reports).toEqual([
      [
        'backtest_error',
        'bad window',
        {
          type: 'backtest_error',
          payload: { type: 'ValueError', message: 'bad window', traceback: 'ValueError: bad window' },
        },
      ],
    ]);
  });

  it.each<[string, unknown, BacktestRunResult, string, unknown[]]>([
    ['a backtest error without a payload', { type: 'backtest_error' }, { error: 'Backtest failed' }, 'backtest_error', []],
    [
      'a backtest error without type or message',
      { type: 'backtest_error', payload: {} },
      { error: 'Backtest failed' },
      'backtest_error',
      [['stderr', '\n[Error] Backtest failed\n']],
    ],
    ['an error frame', { type: 'error', message: 'No bars for ZZZZ' }, { error: 'No bars for ZZZZ' }, 'error', []],
    ['an error frame without a message', { type: 'error', message: 7 }, { error: 'Backtest failed' }, 'error', []],
  ])('%s', async (_name, frame, outcome, step, calls) => {
    const h = harness();
    const run = runBacktestSocket({}, h.options, h.deps);
    await flush();
    h.socket.frame(frame);
    expect(await run).toEqual(outcome);
    expect(h.calls).toEqual(calls);
    expect(h.reports.map(([reported]) => reported)).toEqual([step]);
    expect(h.socket.closed).toBe(1);
  });

  it.each([
    ['error', 'connection', 'Could not connect to run the backtest. Is Orvantelix fully started?'],
    ['close', 'close', 'Connection closed before backtest finished'],
  ] as const)('a socket %s before settling reports once and settles', async (event, step, message) => {
    const h = harness();
    const run = runBacktestSocket({}, h.options, h.deps);
    await flush();
    h.socket.frame({ type: 'result', payload: { shown: true } });
    if (event === 'error') h.socket.onerror?.({});
    else h.socket.onclose?.({});
    h.socket.onclose?.({});
    expect(await run).toEqual({ error: message });
    expect(h.reports).toEqual([[step, message, undefined]]);
  });

  it('a failing send reports and settles', async () => {
    const h = harness();
    h.socket.failSend = true;
    const run = runBacktestSocket({}, h.options, h.deps);
    await flush();
    h.socket.onopen?.({});
    expect(await run).toEqual({ error: 'Failed to send backtest payload' });
    expect(h.reports.map(([step, message]) => [step, message])).toEqual([['send', 'Failed to send backtest payload']]);
  });

  it('an unknown engine port reports resolve_url and opens nothing', async () => {
    const h = harness(async () => {
      throw new Error('Orvantelix could not reach its local engine. Quit and reopen the app.');
    });
    const outcome = await runBacktestSocket({}, h.options, h.deps);
    expect(outcome).toEqual({ error: 'Orvantelix could not reach its local engine. Quit and reopen the app.' });
    expect(h.reports.map(([step]) => step)).toEqual(['resolve_url']);
    expect(h.deps.openSocket).not.toHaveBeenCalled();
  });

  it('a signal aborted before the call opens nothing', async () => {
    const h = harness();
    const controller = new AbortController();
    controller.abort();
    expect(await runBacktestSocket({}, { ...h.options, signal: controller.signal }, h.deps)).toEqual({ error: 'Aborted' });
    expect(h.deps.openSocket).not.toHaveBeenCalled();
  });

  it('an abort during the run closes the socket; the later close reports nothing', async () => {
    const h = harness();
    const controller = new AbortController();
    const run = runBacktestSocket({}, { ...h.options, signal: controller.signal }, h.deps);
    await flush();
    h.socket.onopen?.({});
    h.socket.frame({ type: 'stdout', text: 'bar 1' });
    controller.abort();
    h.socket.onclose?.({});
    h.socket.frame({ type: 'stdout', text: 'bar 2' });
    expect(await run).toEqual({ error: 'Aborted' });
    expect(h.socket.closed).toBe(1);
    expect(h.reports).toEqual([]);
    expect(h.calls).toEqual([['stdout', 'bar 1']]);
  });
});

describe('classifyBacktestOutcome', () => {
  const seen = { metrics: 1 };
  it.each<[string, BacktestRunResult, unknown, boolean, object]>([
    [
      'an error before anything else',
      { error: 'No bars for ZZZZ', exitCode: 3, result: seen },
      seen,
      false,
      { error: 'No bars for ZZZZ' },
    ],
    ['an empty error text', { error: '' }, seen, false, { error: 'Backtest failed.' }],
    [
      'a bad exit without error output',
      { exitCode: 2, result: seen },
      seen,
      false,
      { error: 'Backtest exited with code 2' },
    ],
    ['a bad exit with error output and a result', { exitCode: 2 }, seen, true, { success: seen }],
    ['the result seen during the run', { exitCode: 0, result: { later: 1 } }, seen, false, { success: seen }],
    ['the outcome result object', { exitCode: 0, result: { later: 1 } }, undefined, false, { success: { later: 1 } }],
    [
      'an outcome result that is no object',
      { exitCode: 0, result: 'text' },
      undefined,
      false,
      { error: 'No backtest results were returned.' },
    ],
    ['nothing', {}, null, false, { error: 'No backtest results were returned.' }],
  ])('%s', (_name, outcome, resultSeen, stderrSeen, expected) => {
    expect(classifyBacktestOutcome(outcome, resultSeen, stderrSeen)).toEqual(expected);
  });
});

describe('tracebackLastLine', () => {
  it.each([
    ['Traceback:\n  line\nKeyError: x\n\n', 'KeyError: x'],
    ['', ''],
    [undefined, ''],
  ])('%j', (value, line) => {
    expect(tracebackLastLine(value)).toBe(line);
  });
});
