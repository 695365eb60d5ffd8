import { describe, expect, it, vi } from 'vitest';
import { scrubText, type TradingAccount } from '../../frame';
import type { BacktestRequest } from '../backtest/backtestRequest';
import type { BacktestRunResult, BacktestSocketOptions } from '../backtest/backtestSocket';
import type { IdeTab } from '../../workspace';
import {
  classifySubmission,
  requestBacktestStop,
  runBacktestSubmission,
  workspaceModulesOf,
  type BacktestFlowDeps,
} from './backtestFlow';

const payload: BacktestRequest = {
  symbol: ['AAPL'],
  account: { starting_balance: 1000 },
  ohlcv: {
    source: 'alpaca',
    warmup_bars: 45,
    alpaca: {
      oauth_token: '',
      paper: true,
      symbol: ['AAPL'],
      timeframe_ui: '1D',
      asset_type: 'equity',
      start_date: '2024-01-02',
      end_date: '2024-02-01',
    },
  },
};
const main: IdeTab = { tabId: 't1', title: 'main.py', content: 'stored', folderId: 'f1' };
const helper: IdeTab = { tabId: 't2', title: 'helper.py', content: 'x = 1', folderId: null };
const context = {
  text: 'live code',
  activeTab: main,
  tabs: [main, helper],
  folders: [{ id: 'f1', name: 'strategies', parentId: null }],
  account: undefined as TradingAccount | undefined,
};

type Script = (options: BacktestSocketOptions) => BacktestRunResult | Promise<BacktestRunResult>;

function harness(script: Script, attach?: BacktestFlowDeps['attachToken']) {
  const events: unknown[][] = [];
  const sent: unknown[] = [];
  const deps: BacktestFlowDeps = {
    appendOutputLine: (text, options) => events.push(['line', text, options?.variant ?? 'default']),
    appendOutputPlot: (plot) => events.push(['plot', plot]),
    clearOutput: () => events.push(['clearOutput']),
    setBacktestProgress: (progress) => events.push(['progress', progress]),
    clearBacktestProgress: () => events.push(['clearProgress']),
    setEntry: (tabId, entry) => events.push(['entry', tabId, entry]),
    showTestResults: () => events.push(['view']),
    setPending: (tabId) => events.push(['pending', tabId]),
    stop: { requested: false, controller: null },
    attachToken: attach ?? (async () => undefined),
    runSocket: async (request, options) => {
      sent.push(request);
      return script(options);
    },
  };
  return { events, sent, deps };
}

const run = (h: ReturnType<typeof harness>, submission: unknown = { type: 'single', payload }, ctx = context) =>
  runBacktestSubmission(submission, ctx, h.deps);

const start = [
  ['clearOutput'],
  ['clearProgress'],
  ['pending', 't1'],
  ['progress', { phase: 'single', current: 0, total: 1 }],
  ['entry', 't1', { running: true }],
];
const end = [['pending', null], ['clearProgress']];

describe('single backtest', () => {
  it('sends the payload with the code and every workspace file, and leaves the submission unchanged', async () => {
    const h = harness(() => ({ exitCode: 0, result: { ok: 1 } }));
    const submission = { type: 'single', payload };
    await run(h, submission);
    expect(h.sent).toEqual([
      {
        ...payload,
        code: 'live code',
        entry_filename: 'strategies.main.py',
        workspace_modules: [
          { filename: 'strategies.main.py', content: 'live code' },
          { filename: 'helper.py', content: 'x = 1' },
        ],
      },
    ]);
    expect(submission.payload).not.toHaveProperty('code');
  });

  it.each<[string, Script, unknown[][]]>([
    [
      'progress and a result, then done',
      (o) => {
        o.onStdoutChunk?.('hello');
        o.onPlot?.({ kind: 'matplotlib', png: 'iVBOR' });
        o.onProgress?.({ phase: 'single', current: 5, total: 10 });
        o.onResult?.({ metrics: 1 });
        return { exitCode: 0, result: { metrics: 1 } };
      },
      [
        ['line', 'hello', 'default'],
        ['plot', { kind: 'matplotlib', png: 'iVBOR' }],
        ['progress', { phase: 'single', current: 5, total: 10 }],
        ['progress', { phase: 'single', current: 1, total: 1 }],
        ['entry', 't1', { success: { metrics: 1 } }],
        ['view'],
        ['view'],
      ],
    ],
    [
      'done with a result that was not shown during the run',
      () => ({ exitCode: 0, result: { late: true } }),
      [['entry', 't1', { success: { late: true } }], ['view']],
    ],
    [
      'done without a result',
      () => ({ exitCode: 0 }),
      [['entry', 't1', { error: 'No backtest results were returned.' }], ['view']],
    ],
    [
      'an error after a result replaces it',
      (o) => {
        o.onResult?.({ metrics: 1 });
        return { error: 'Connection closed before backtest finished' };
      },
      [
        ['progress', { phase: 'single', current: 1, total: 1 }],
        ['entry', 't1', { success: { metrics: 1 } }],
        ['view'],
        ['line', 'Connection closed before backtest finished', 'error'],
        ['entry', 't1', { error: 'Connection closed before backtest finished' }],
        ['view'],
      ],
    ],
    [
      'a non-zero exit without error output',
      () => ({ exitCode: 3, result: { metrics: 1 } }),
      [
        ['line', 'Backtest exited with code 3', 'error'],
        ['entry', 't1', { error: 'Backtest exited with code 3' }],
        ['view'],
      ],
    ],
    [
      'a non-zero exit after error output',
      (o) => {
        o.onStderrChunk?.('warning');
        return { exitCode: 3 };
      },
      [['line', 'warning', 'error'], ['entry', 't1', { error: 'No backtest results were returned.' }], ['view']],
    ],
    [
      'a stop',
      () => ({ error: 'Aborted' }),
      [['line', 'Backtest stopped by user.', 'default'], ['entry', 't1', { error: 'Stopped by user.' }], ['view']],
    ],
  ])('%s', async (_name, script, middle) => {
    const h = harness(script);
    await run(h);
    expect(h.events).toEqual([...start, ...middle, ...end]);
    expect(h.deps.stop).toEqual({ requested: false, controller: null });
  });

  it('a failed token fetch sends nothing and settles as the run failure', async () => {
    const h = harness(
      () => ({ exitCode: 0 }),
      async () => {
        throw new Error('Could not get Alpaca broker token for backtest.');
      },
    );
    await run(h);
    expect(h.sent).toEqual([]);
    expect(h.events).toEqual([
      ...start,
      ['line', 'Could not get Alpaca broker token for backtest.', 'error'],
      ['entry', 't1', { error: 'Could not get Alpaca broker token for backtest.' }],
      ['view'],
      ...end,
    ]);
  });

  it('the broker token is scrubbed from reports while its run lasts, and only then', async () => {
    let during = '';
    const h = harness(
      () => {
        during = scrubText('sent fresh-oauth-token-123');
        return { exitCode: 0 };
      },
      async (request) => {
        ((request as BacktestRequest).ohlcv as { alpaca: { oauth_token: string } }).alpaca.oauth_token =
          'fresh-oauth-token-123';
      },
    );
    await run(h);
    expect(during).toBe('sent [REDACTED]');
    expect(scrubText('sent fresh-oauth-token-123')).toBe('sent fresh-oauth-token-123');
  });

  it('Stop aborts the run in flight and raises the flag', async () => {
    let seen: AbortSignal | undefined;
    const h = harness(
      (o) =>
        new Promise((resolve) => {
          seen = o.signal;
          o.signal?.addEventListener('abort', () => resolve({ error: 'Aborted' }));
        }),
    );
    const running = run(h);
    await vi.waitFor(() => expect(seen).toBeDefined());
    expect(h.deps.stop.controller).not.toBeNull();
    requestBacktestStop(h.deps.stop);
    expect(h.deps.stop.requested).toBe(true);
    await running;
    expect(seen?.aborted).toBe(true);
    expect(h.events).toContainEqual(['entry', 't1', { error: 'Stopped by user.' }]);
    expect(h.deps.stop).toEqual({ requested: false, controller: null });
  });
});

describe('backtest submission', () => {
  it.each<[string, unknown, Partial<typeof context>, string]>([
    ['no active tab', { type: 'single', payload }, { activeTab: undefined }, 'Open a file before running a backtest.'],
    [
      'blank code',
      { type: 'single', payload },
      { text: ' \n' },
      'Open a file with strategy code before running a backtest.',
    ],
    ['an unknown type', { type: 'other', payload }, {}, 'Invalid backtest submission.'],
    ['a grid without runs', { type: 'optimization', runs: [] }, {}, 'Invalid backtest submission.'],
  ])('%s only says so', async (_name, submission, changes, line) => {
    const h = harness(() => ({ exitCode: 0 }));
    await run(h, submission, { ...context, ...changes } as typeof context);
    expect(h.events).toEqual([['line', line, 'error']]);
  });

  it('a failure outside the run is shown as the backtest failure', async () => {
    const h = harness(() => ({ exitCode: 0 }));
    await run(h, { type: 'optimization', runs: [{ label: 'a', payload }] });
    expect(h.events).toEqual([
      ['clearOutput'],
      ['clearProgress'],
      ['pending', 't1'],
      ['line', 'Backtest failed: Optimisation runs are not available.', 'error'],
      ['entry', 't1', { error: 'Optimisation runs are not available.' }],
      ['view'],
      ...end,
    ]);
  });

  it.each([
    [{ type: 'single', payload }, 'single'],
    [{ type: 'optimization', runs: [{ label: 'a', payload }] }, 'grid'],
    [{ type: 'genetic_optimization', payloadBase: {}, genetic: {} }, 'genetic'],
    [{ type: 'genetic_optimization', payloadBase: {} }, null],
    [{ type: 'single' }, null],
    [null, null],
  ])('classifies %j as %s', (submission, kind) => {
    expect(classifySubmission(submission)).toBe(kind);
  });

  it('sends no workspace keys without tabs', () => {
    expect(workspaceModulesOf([], [], main, 'x')).toEqual({});
    expect(workspaceModulesOf([main], [], undefined, 'x')).toEqual({});
  });
});
