import { describe, expect, it } from 'vitest';
import type { BacktestPayloadArgs, BacktestRequest, BacktestSubmission } from '../backtest/backtestRequest';
import type { BacktestRunResult, BacktestSocketOptions } from '../backtest/backtestSocket';
import type { IdeTab } from '../../workspace';
import { requestBacktestStop, runBacktestSubmission, type BacktestFlowDeps } from '../workbench/backtestFlow';
import type { TestResultEntry } from '../workbench/workbenchRules';
import type { Gene } from './grid';
import { runOptimization } from './optimizationLoops';

const main: IdeTab = { tabId: 't1', title: 'main.py', content: 'stored', folderId: null };
const context = { text: 'live code', activeTab: main, tabs: [main], folders: [], account: undefined };

type Script = (
  request: BacktestRequest,
  options: BacktestSocketOptions,
  stop: () => void,
) => Promise<BacktestRunResult> | BacktestRunResult;

function harness(script: Script) {
  const events: unknown[][] = [];
  const sent: BacktestRequest[] = [];
  const deps: BacktestFlowDeps = {
    appendOutputLine: (text, options) => events.push(['line', text, ...(options?.variant === 'error' ? ['error'] : [])]),
    appendOutputPlot: (plot) => events.push(['plot', plot]),
    clearOutput: () => events.push(['clearOutput']),
    setBacktestProgress: (progress) => events.push(['progress', progress]),
    clearBacktestProgress: () => events.push(['clearProgress']),
    setEntry: (tabId, entry) => events.push(['entry', tabId, entry]),
    showTestResults: () => events.push(['view']),
    setPending: (tabId) => events.push(['pending', tabId]),
    stop: { requested: false, controller: null },
    attachToken: async () => undefined,
    runSocket: async (request, options) => {
      sent.push(request as BacktestRequest);
      return script(request as BacktestRequest, options, () => requestBacktestStop(deps.stop));
    },
  };
  deps.runOptimization = (kind, submission, run) => runOptimization(kind, submission, run, deps);
  const submit = (submission: BacktestSubmission) => runBacktestSubmission(submission, context, deps);
  const lines = () => events.filter((event) => event[0] === 'line').map((event) => event.slice(1));
  const entries = () => events.filter((event) => event[0] === 'entry').map((event) => event[2] as TestResultEntry);
  return { deps, events, sent, submit, lines, entries };
}

/** An engine stand-in's answer: the result reports its input as metrics, or an error for a chosen value. */
const answer =
  (failOn: string | null = null): Script =>
  (request, options) => {
    const value = request.inputs?.find((input) => input.name === 'FAST')?.value ?? '';
    if (value === failOn) return { exitCode: 0 };
    options.onStdoutChunk?.(`ran ${value}`);
    options.onResult?.({ account: { metrics: { sharpe_ratio: Number(value) / 10 } }, fast: value });
    return { exitCode: 0 };
  };

const payload = (value: string): BacktestRequest => ({
  symbol: ['AAPL'],
  account: { starting_balance: 1000 },
  ohlcv: {
    source: 'b2',
    warmup_bars: 45,
    b2: { token: '', symbol: ['AAPL'], timeframe_ui: 'd', start_date: '2024-01-01', end_date: '2024-02-01' },
  },
  inputs: [{ name: 'FAST', type: 'int', value }],
});
const grid = (...values: string[]): BacktestSubmission => ({
  type: 'optimization',
  runs: values.map((value) => ({ label: `FAST=${value}`, payload: payload(value) })),
});

describe('grid search', () => {
  it('runs one backtest after the other, records a failure and goes on', async () => {
    const h = harness(answer('2'));
    await h.submit(grid('1', '2', '3'));
    expect(h.sent.map((request) => [request.inputs, request.code])).toEqual(
      ['1', '2', '3'].map((value) => [[{ name: 'FAST', type: 'int', value }], 'live code']),
    );
    expect(h.lines()).toEqual([
      ['Optimization (brute force): 3 backtest run(s).'],
      ['\n── Run 1/3: FAST=1 ──'],
      ['ran 1'],
      ['\n── Run 2/3: FAST=2 ──'],
      ['\n── Run 3/3: FAST=3 ──'],
      ['ran 3'],
      ['\nOptimization finished (3 run(s)).'],
    ]);
    const one = { label: 'FAST=1', success: { account: { metrics: { sharpe_ratio: 0.1 } }, fast: '1' } };
    const two = { label: 'FAST=2', error: 'No backtest results were returned.' };
    const three = { label: 'FAST=3', success: { account: { metrics: { sharpe_ratio: 0.3 } }, fast: '3' } };
    expect(h.entries()).toEqual([
      { optimization: true, running: true, progress: { current: 1, total: 3 }, partialRuns: [] },
      { optimization: true, running: true, progress: { current: 1, total: 3 }, partialRuns: [one] },
      { optimization: true, running: true, progress: { current: 2, total: 3 }, partialRuns: [one] },
      { optimization: true, running: true, progress: { current: 2, total: 3 }, partialRuns: [one, two] },
      { optimization: true, running: true, progress: { current: 3, total: 3 }, partialRuns: [one, two] },
      { optimization: true, running: false, progress: { current: 3, total: 3 }, partialRuns: [one, two, three] },
      { optimization: true, runs: [one, two, three] },
    ]);
    const progress = h.events.filter((event) => event[0] === 'progress').map((event) => event[1]);
    expect(progress).toEqual([1, 1, 2, 2, 3, 3].map((current) => ({ current, total: 3 })));
    expect(h.events.at(-1)).toEqual(['clearProgress']);
  });

  it.each<[string, (k: number) => 'abort' | 'flag' | null, TestResultEntry, string[]]>([
    [
      'Stop during the first run',
      (k) => (k === 1 ? 'abort' : null),
      { error: 'Stopped before any run completed.' },
      ['Backtest stopped by user.', '\nOptimization stopped (0 run(s) completed).'],
    ],
    [
      'Stop during the second run',
      (k) => (k === 2 ? 'abort' : null),
      { optimization: true, runs: [{ label: 'FAST=1', success: { fast: '1' } }], stoppedEarly: true },
      ['Backtest stopped by user.', '\nOptimization stopped (1 run(s) completed).'],
    ],
    [
      'Stop as the second run ends',
      (k) => (k === 2 ? 'flag' : null),
      {
        optimization: true,
        runs: [
          { label: 'FAST=1', success: { fast: '1' } },
          { label: 'FAST=2', success: { fast: '2' } },
        ],
        stoppedEarly: true,
      },
      ['Backtest stopped by user.', '\nOptimization stopped (2 run(s) completed).'],
    ],
  ])('%s', async (_, when, final, tail) => {
    let k = 0;
    const h = harness((request, options, stop) => {
      k += 1;
      const value = request.inputs![0]!.value;
      if (when(k) === 'abort') {
        // The run in flight ends with "Aborted" once Stop aborts it.
        return new Promise<BacktestRunResult>((resolve) => {
          options.signal?.addEventListener('abort', () => resolve({ error: 'Aborted' }));
          stop();
        });
      }
      options.onResult?.({ fast: value });
      if (when(k) === 'flag') stop();
      return { exitCode: 0 };
    });
    await h.submit(grid('1', '2', '3'));
    expect(h.entries().at(-1)).toEqual(final);
    expect(h.lines().slice(-2)).toEqual(tail.map((line) => [line]));
    expect(h.sent.length).toBe(Math.min(k, 3));
    expect(h.deps.stop).toEqual({ requested: false, controller: null });
  });
});

const genes: Gene[] = [
  { name: 'FAST', type: 'int', alleles: ['1', '2', '3', '4', '5', '6', '7', '8'] },
  { name: 'MODE', type: 'str', alleles: ['x'] },
];
const payloadBase: Omit<BacktestPayloadArgs, 'inputs'> = {
  source: 'b2',
  zvToken: 'session',
  symbols: ['aapl'],
  timeframeUi: 'd',
  startDate: '2024-01-01',
  endDate: '2024-02-01',
  account: { starting_balance: 1000 },
};
const genetic = (over: Record<string, unknown> = {}): BacktestSubmission =>
  ({
    type: 'genetic_optimization',
    payloadBase,
    genetic: {
      paramNames: ['FAST', 'MODE'],
      genes,
      populationSize: 4,
      generations: 3,
      elitism: 1,
      crossoverRate: 0.7,
      mutationRate: 0.3,
      fitnessMetric: ' sharpe_ratio ',
      seed: 'fixed',
      ...over,
    },
  }) as BacktestSubmission;

describe('genetic search', () => {
  it('backtests every individual of every generation, and ranks the last one', async () => {
    const h = harness(answer('1'));
    await h.submit(genetic());
    expect(h.sent).toHaveLength(12);
    // The payload comes from the base arguments with the chromosome's inputs, then the code.
    expect(h.sent[0]).toMatchObject({
      symbol: ['AAPL'],
      ohlcv: { source: 'b2', b2: { token: 'session' } },
      code: 'live code',
    });
    expect(h.sent[0]!.inputs![1]).toEqual({ name: 'MODE', type: 'str', value: 'x' });
    const values = h.sent.map((request) => request.inputs![0]!.value);
    expect(values.slice(8)).toContain('1');

    const lines = h.lines().map(([text]) => text as string);
    expect(lines[0]).toBe('Genetic optimization: population 4, 3 generation(s), fitness = sharpe_ratio.');
    const headers = lines.filter((line) => line.startsWith('\n── Gen'));
    expect(headers).toEqual(
      values.map((value, n) => `\n── Gen ${Math.floor(n / 4) + 1}/3, indiv ${(n % 4) + 1}/4: FAST=${value}, MODE=x ──`),
    );
    const scores = lines.filter((line) => line.startsWith('  fitness'));
    expect(scores).toEqual(
      values.map((value) =>
        value === '1'
          ? '  fitness: (failed) — No backtest results were returned.'
          : `  fitness (sharpe_ratio): ${String(Number(value) / 10)}`,
      ),
    );
    expect(lines.at(-1)).toBe('\nGenetic optimization finished: 4 individual(s) in final generation (sorted by fitness).');

    const progress = h.events.filter((event) => event[0] === 'progress').map((event) => event[1]);
    expect(progress[2]).toEqual({
      phase: 'genetic',
      generation: 1,
      generations: 3,
      individual: 2,
      populationSize: 4,
      totalSteps: 12,
      currentStep: 2,
    });
    expect(progress).toHaveLength(24);

    const summary = { fitnessMetric: 'sharpe_ratio', populationSize: 4, generations: 3 };
    const entries = h.entries();
    expect(entries[0]).toEqual({ optimization: true, running: true, progress: progress[0], geneticSummary: summary });
    expect(entries[1]!.partialRuns).toHaveLength(1);
    const partial = entries.at(-2)!.partialRuns!;
    expect(partial).toHaveLength(12);
    expect(partial[0]!.label).toMatch(/^#1 G\d·FAST=\d, MODE=x · sharpe_ratio=0\.\d00000$/);

    const last = values.slice(8);
    const ranked = last
      .map((value, i) => ({ value, i, score: value === '1' ? -1e18 : Number(value) / 10 }))
      .sort((a, b) => b.score - a.score || a.i - b.i);
    const final = entries.at(-1)!;
    expect(final.geneticSummary).toEqual(summary);
    expect(final.runs!.map((run) => run.label)).toEqual(
      ranked.map(
        ({ value, score }, k) =>
          `#${k + 1} FAST=${value}, MODE=x · sharpe_ratio=${score > -1e17 ? score.toPrecision(6) : 'failed/n/a'}`,
      ),
    );
  });

  it('a seed reproduces the whole search', async () => {
    const inputsOf = async (seed: string) => {
      const h = harness(answer());
      await h.submit(genetic({ seed, populationSize: 6, generations: 4, elitism: 2 }));
      return h.sent.map((request) => request.inputs![0]!.value).join(' ');
    };
    const first = await inputsOf('repeat');
    expect(await inputsOf('repeat')).toBe(first);
    expect(await inputsOf('other')).not.toBe(first);
  });

  it('Stop keeps every scored individual over the generations, ranked with its generation', async () => {
    let k = 0;
    const h = harness((_request, options, stop) => {
      k += 1;
      if (k === 6) {
        stop();
        return { error: 'Aborted' };
      }
      options.onResult?.({ account: { metrics: { sharpe_ratio: k === 2 ? 9 : 1 } } });
      return { exitCode: 0 };
    });
    await h.submit(genetic());
    const final = h.entries().at(-1)!;
    expect(final.geneticSummary).toEqual({
      fitnessMetric: 'sharpe_ratio',
      populationSize: 4,
      generations: 3,
      stopped: true,
    });
    expect(final.runs!.map((run) => run.label.replace(/FAST=\d/, 'FAST=n'))).toEqual([
      '#1 G1·FAST=n, MODE=x · sharpe_ratio=9.00000',
      '#2 G1·FAST=n, MODE=x · sharpe_ratio=1.00000',
      '#3 G1·FAST=n, MODE=x · sharpe_ratio=1.00000',
      '#4 G1·FAST=n, MODE=x · sharpe_ratio=1.00000',
      '#5 G2·FAST=n, MODE=x · sharpe_ratio=1.00000',
    ]);
    expect(h.lines().slice(-2)).toEqual([
      ['Backtest stopped by user.'],
      ['\nGenetic optimization stopped: 5 completed run(s) (sorted by fitness).'],
    ]);
  });

  it.each<[string, Record<string, unknown>, boolean, string[][], TestResultEntry | undefined]>([
    [
      'Stop before any run finished',
      {},
      true,
      [['Backtest stopped by user.'], ['Genetic optimization stopped before any run finished.']],
      { error: 'Stopped before any run completed.' },
    ],
    [
      'genes that do not match the names',
      { genes: genes.slice(0, 1) },
      false,
      [['Invalid genetic optimization config.', 'error']],
      undefined,
    ],
    ['no names', { paramNames: [], genes: [] }, false, [['Invalid genetic optimization config.', 'error']], undefined],
    [
      'no generation',
      { generations: 0.5 },
      false,
      [['Genetic optimization produced no scores.', 'error']],
      { error: 'Genetic optimization failed to evaluate population.' },
    ],
  ])('%s', async (_, over, stopFirst, tail, final) => {
    const h = harness((_request, _options, stop) => {
      stop();
      return { error: 'Aborted' };
    });
    if (!stopFirst) h.deps.runSocket = async () => ({ exitCode: 0 });
    await h.submit(genetic(over));
    expect(h.lines().slice(-tail.length)).toEqual(tail);
    expect(h.entries().at(-1)).toEqual(final);
  });

  it('a metric the results lack scores n/a; an empty metric is the Sharpe ratio', async () => {
    const h = harness((_request, options) => {
      options.onResult?.({ account: { metrics: {} } });
      return { exitCode: 0 };
    });
    await h.submit(genetic({ fitnessMetric: '', generations: 1 }));
    expect(h.lines()).toContainEqual(['  fitness (sharpe_ratio): n/a']);
    expect(h.entries().at(-1)!.runs![0]!.label).toMatch(/^#1 FAST=\d, MODE=x · sharpe_ratio=failed\/n\/a$/);
  });
});
