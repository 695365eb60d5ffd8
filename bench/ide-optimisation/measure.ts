// Measurements of the parameter searches. The backtest socket is a stand-in that opens at once and answers from
// memory with result frames the engine stand-in wrote, so the figures are the interface's own work per run:
// building and serialising the request, parsing and settling the result, scoring it, re-ranking the list and
// writing the tab's entry.

import { readFileSync } from 'node:fs';
import type { BacktestSubmission } from '../../web/ide/backtest/backtestRequest';
import type { IdeTab } from '../../web/workspace/naming/types';
import { runOptimization } from '../../web/ide/optimisation/optimizationLoops';
import { buildOptimizationSubmission } from '../../web/ide/optimisation/submission';
import type { TestResultEntry } from '../../web/ide/workbench/workbenchRules';
import { answeringSocket, benchFlowDeps } from '../support/backtestSocket';
import { figureLine } from '../support/figures';
import { measure } from '../support/timing';

declare const test: (name: string, fn: () => void | Promise<void>) => void;

const POPULATION = 20;
const GENERATIONS = 20;
const heapMb = () => process.memoryUsage().heapUsed / 1_048_576;
const collect = () => (globalThis as { gc?: () => void }).gc?.();

const report = (name: string, times: readonly number[], limit: number, unit: string) =>
  console.log(figureLine(name, times, { limit, unit, digits: 2, width: 72 }));

const payloadBase = {
  source: 'alpaca',
  activeAccount: null,
  symbols: ['AAPL'],
  timeframeUi: '1Hour',
  startDate: '2023-01-01',
  endDate: '2024-12-31',
  account: { starting_balance: 100000 },
};
const searchForm = (settings: Record<string, { type: string; value: string; optStep: string; optMax: string }>) => ({
  inputParamsByName: settings,
  optimizeMode: 'genetic' as 'brute' | 'genetic',
  geneticPopulationSize: String(POPULATION),
  geneticGenerations: String(GENERATIONS),
  geneticElitism: '2',
  geneticCrossoverRate: '0.65',
  geneticMutationRate: '0.15',
  geneticFitnessMetric: 'sharpe_ratio',
  geneticSeed: 'bench',
});

test('grid refusal', async () => {
  const million = { type: 'int', value: '1', optStep: '1', optMax: '1,000,000' };
  const form = { ...searchForm({ A: million, B: million, C: million }), optimizeMode: 'brute' as const };
  let message = '';
  const times = await measure(15, () => {
    const built = buildOptimizationSubmission(form, ['A', 'B', 'C'], payloadBase);
    message = built.ok ? '' : built.message;
  });
  if (!message.startsWith('Too many combinations (1000000000000000000).')) throw new Error(`not refused: ${message}`);
  report('refuse a grid of three ranges of 1,000,000 values', times, 300, 'ms');
});

test('genetic search of 400 runs', async () => {
  const frames = JSON.parse(readFileSync(process.env.OPTIMISATION_BENCH_FRAMES!, 'utf8')) as Record<string, string>;
  const form = searchForm({
    FAST: { type: 'int', value: '2', optStep: '1', optMax: '5' },
    SLOW: { type: 'int', value: '10', optStep: '10', optMax: '20' },
  });
  const built = buildOptimizationSubmission(form, ['FAST', 'SLOW'], payloadBase);
  if (!built.ok) throw new Error(built.message);

  const code = 'from orvantelix.inputs import params\n' + 'x = 1\n'.repeat(200);
  const tab: IdeTab = { tabId: 't0', title: 'main.py', content: code, folderId: null };
  const sentAt: number[] = [];
  let bytesSent = 0;
  const openSocket = answeringSocket((data) => {
    sentAt.push(performance.now());
    bytesSent += data.length;
    const { inputs } = JSON.parse(data) as { inputs: { value: string }[] };
    return frames[inputs.map((input) => input.value).join(',')]!;
  });
  // The workbench keeps the tab's latest entry and the panel its last 200 output items.
  let entry: TestResultEntry = {};
  const lines: string[] = [];
  const deps = benchFlowDeps(openSocket, {
    appendOutputLine: (text) => {
      lines.push(text);
      if (lines.length > 200) lines.shift();
    },
    setEntry: (_tabId, next) => (entry = next),
  });
  collect();
  const heapBefore = heapMb();
  const context = { text: code, tabId: 't0', activeTab: tab, tabs: [tab], folders: [], account: undefined };
  const cpuBefore = process.cpuUsage();
  const started = performance.now();
  await runOptimization('genetic', built.submission as BacktestSubmission, context, deps);
  const finished = performance.now();
  const cpu = process.cpuUsage(cpuBefore);
  if (sentAt.length !== POPULATION * GENERATIONS) throw new Error(`${sentAt.length} runs sent`);
  if (entry.runs?.length !== POPULATION || !entry.runs[0]!.label.startsWith('#1 ')) throw new Error('no ranking');
  // A run's client time: from one request sent to the next, the answer coming at once; the last run ends with the
  // search's final ranking.
  const perRun = sentAt.map((at, i) => (sentAt[i + 1] ?? finished) - at);
  report(
    `client time per run (${POPULATION * GENERATIONS} runs, ${(frames['5,20']!.length / 1e6).toFixed(1)} MB result frames)`,
    perRun,
    20,
    'ms',
  );
  // The wall time on a loaded machine also counts waits for a core; the process CPU time does not (it counts the
  // collector's threads too).
  const cpuPerRun = (cpu.user + cpu.system) / 1000 / sentAt.length;
  console.log(`  process CPU time per run: ${cpuPerRun.toFixed(2)} ms (limit 20 ms, ratio ${(cpuPerRun / 20).toFixed(3)})`);
  collect();
  const held = heapMb();
  report('heap after the search (its entry held)', [held], 500, 'MB');
  console.log(
    `  search ${((finished - started) / 1000).toFixed(1)} s; heap before ${heapBefore.toFixed(0)} MB; ${(bytesSent / 1e6).toFixed(1)} MB of requests; gc ${typeof (globalThis as { gc?: unknown }).gc === 'function' ? 'exposed' : 'not exposed'}`,
  );
});
