// Parameter searches from the IDE against the engine stand-in: a grid whose runs give different results (the
// stand-in's crossover windows are the first two numeric inputs), a failing run listed while the search goes
// on, a seeded genetic search with its progress, notes and ranking, Stop at any point of either search, and a
// tab deleted during a search.

import type { Page } from '@playwright/test';
import type { ChannelScenarioStep } from '../../substitutes/py-core/launch';
import { expect, paperAccount, seedPaperAccount, test } from './appFixtures';
import { openWorkbench } from './ideWorkbenchSetup';
import { operate } from './ideWorkspaceHooks';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(180_000) });

const strategy = [
  'from orvantelix.inputs import params',
  '',
  'def on_init():',
  '    print("windows", params.FAST, params.SLOW)',
  '',
  'def on_bar(bar_index, bar, fundamentals=None, symbol=None):',
  '    pass',
  '',
  'def on_finish(bars, symbol=None, bars_by_symbol=None):',
  '    pass',
  '',
].join('\n');

const range = { timeframe_ui: '1D', asset_type: 'equity', start_date: '2024-01-02', end_date: '2024-06-28' };
const payloadOf = (inputs: unknown[]) => ({
  symbol: ['AAPL'],
  account: { starting_balance: 100000 },
  ohlcv: {
    source: 'alpaca',
    warmup_bars: 45,
    alpaca: { api_key: paperAccount.apiKey, secret: paperAccount.secret, symbol: ['AAPL'], ...range },
  },
  inputs,
});

/** FAST 2..maxFast × SLOW 10, 20, FAST varying slowest, as the backtest dialog builds a grid. */
const gridSubmission = (maxFast = 5) => {
  const runs = [];
  for (let fast = 2; fast <= maxFast; fast += 1) {
    for (const slow of [10, 20]) {
      runs.push({
        label: `FAST=${fast}, SLOW=${slow}`,
        payload: payloadOf([
          { name: 'FAST', type: 'int', value: String(fast) },
          { name: 'SLOW', type: 'int', value: String(slow) },
        ]),
      });
    }
  }
  return { type: 'optimization', runs };
};

const geneticSubmission = {
  type: 'genetic_optimization',
  payloadBase: {
    source: 'alpaca',
    activeAccount: { apiKey: paperAccount.apiKey, secret: paperAccount.secret },
    symbols: ['AAPL'],
    timeframeUi: '1D',
    assetType: 'equity',
    startDate: range.start_date,
    endDate: range.end_date,
    account: { starting_balance: 100000 },
  },
  genetic: {
    paramNames: ['FAST', 'SLOW'],
    genes: [
      { name: 'FAST', type: 'int', alleles: ['2', '3', '4', '5', '6', '7'] },
      { name: 'SLOW', type: 'int', alleles: ['10', '20', '30'] },
    ],
    populationSize: 4,
    generations: 3,
    elitism: 1,
    crossoverRate: 0.7,
    mutationRate: 0.3,
    fitnessMetric: 'total_pnl',
    seed: 'e2e',
  },
};

interface Run {
  label: string;
  success?: { trades?: unknown[] };
  error?: string;
}
interface Entry {
  running?: boolean;
  partialRuns?: Run[];
  error?: string;
  runs?: Run[];
  stoppedEarly?: boolean;
  geneticSummary?: Record<string, unknown>;
}

/** Hands a submission to the workbench as the backtest dialog does; resolves when the search has ended. */
const submit = (page: Page, submission: unknown) =>
  page.evaluate(
    (s) =>
      (
        window as unknown as { __orvTestHooks: { submitIdeBacktest(s: unknown): Promise<void> } }
      ).__orvTestHooks.submitIdeBacktest(s),
    submission,
  );

/** Every tab's test entry. */
const entries = (page: Page) =>
  page.evaluate(() =>
    (window as unknown as { __orvTestHooks: { ideTestResults(): Record<string, Entry> } }).__orvTestHooks.ideTestResults(),
  );
const mainEntry = async (page: Page) => Object.values(await entries(page))[0];

const output = (page: Page) => page.getByRole('region', { name: 'Output panel' });
const progress = (page: Page) => output(page).getByTestId('output-progress');

/** Every backtest of the engine waits this long, then runs for real. */
const slowRuns: ChannelScenarioStep[] = [{ delay_ms: 1500 }, { run: true }];
/** Every backtest of the engine runs after a pause longer than the output list's wait before it follows. */
const pausedRuns: ChannelScenarioStep[] = [{ delay_ms: 200 }, { run: true }];
/** Every backtest of the engine waits until it is stopped. */
const hangingRuns: ChannelScenarioStep[] = [{ await: { type: 'never sent' } }];

/**
 * Records every text the progress bar and the output panel show from now on: the output keeps only the rows in
 * view in the page, and a progress state may last less than a poll.
 */
const watchPanel = (page: Page) =>
  page.evaluate(() => {
    const seen = { progress: [] as string[], output: [] as string[] };
    (window as unknown as { __panelSeen: typeof seen }).__panelSeen = seen;
    const add = (list: string[], text: string | null | undefined) => {
      if (text && list.at(-1) !== text) list.push(text);
    };
    new MutationObserver(() => {
      add(seen.progress, document.querySelector('[data-testid="output-progress"]')?.textContent);
      add(seen.output, document.querySelector('[aria-label="Output panel"]')?.textContent);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
const panelSeen = (page: Page) =>
  page.evaluate(() => (window as unknown as { __panelSeen: { progress: string[]; output: string[] } }).__panelSeen);

/** Stop once at least `finished` runs of the search have ended; the entry and the runs it kept. */
async function stopAfter(page: Page, settled: Promise<void>, finished: number) {
  await expect
    .poll(async () => (await mainEntry(page))?.partialRuns?.length ?? 0, { timeout: scaledTime(60_000) })
    .toBeGreaterThanOrEqual(finished);
  await page.getByRole('button', { name: 'Stop backtest' }).click();
  await settled;
  const entry = (await mainEntry(page))!;
  expect(entry.runs!.length).toBeGreaterThanOrEqual(finished);
  return entry;
}

// Signed in on the IDE with the strategy open as main.py in a linked folder, the engine's channels fresh.
test.beforeEach(async ({ page, shell, remote, engine }) => {
  await engine.resetChannels();
  seedPaperAccount(shell, engine);
  await openWorkbench(page, shell, remote, { 'main.py': strategy }, '/home/user/searches');
});

test('a grid runs every combination in order, lists a failing run and goes on; Stop ends it at any run', async ({
  page,
  engine,
}) => {
  // The first backtest fails at the engine; the other seven run the strategy.
  await engine.setChannelScenario('/ws/backtest', [{ frame: { type: 'error', message: 'No bars for AAPL' } }]);
  const grid = gridSubmission();
  await submit(page, grid);
  const labels = grid.runs.map((run) => run.label);
  expect(labels).toEqual([
    'FAST=2, SLOW=10',
    'FAST=2, SLOW=20',
    'FAST=3, SLOW=10',
    'FAST=3, SLOW=20',
    'FAST=4, SLOW=10',
    'FAST=4, SLOW=20',
    'FAST=5, SLOW=10',
    'FAST=5, SLOW=20',
  ]);
  const done = (await mainEntry(page))!;
  expect(done.running).toBeUndefined();
  expect(done.runs!.map((run) => run.label)).toEqual(labels);
  expect(done.runs![0]).toEqual({ label: 'FAST=2, SLOW=10', error: 'No bars for AAPL' });
  const trades = done.runs!.slice(1).map((run) => JSON.stringify(run.success!.trades));
  expect(new Set(trades).size).toBeGreaterThan(1);
  const requests = (await engine.channelReceived('/ws/backtest')).map((socket) => socket.frames[0] as { inputs: unknown });
  expect(requests.map((request) => request.inputs)).toEqual(grid.runs.map((run) => run.payload.inputs));
  await expect(output(page)).toContainText('── Run 8/8: FAST=5, SLOW=20 ──');
  await expect(output(page)).toContainText('windows 5 20');
  await expect(output(page)).toContainText('Optimization finished (8 run(s)).');
  await expect(page.getByRole('tab', { name: 'Test Results' })).toHaveAttribute('aria-selected', 'true');
  // One tab per run on screen, in run order, under its label; the failed run's tab shows its error.
  const results = page.getByRole('region', { name: 'Optimization results' });
  await expect(results.getByRole('tab')).toHaveText(labels);
  await expect(results.getByRole('tabpanel')).toContainText('No bars for AAPL');

  // Stop after two runs: the runs that ended are kept in run order.
  await engine.setChannelScenario('/ws/backtest', slowRuns, 0);
  const stopped = await stopAfter(page, submit(page, grid), 2);
  const kept = stopped.runs!.length;
  expect(stopped).toEqual({
    optimization: true,
    runs: labels.slice(0, kept).map((label) => expect.objectContaining({ label, success: expect.anything() })),
    stoppedEarly: true,
  });
  await expect(output(page)).toContainText('Backtest stopped by user.');
  await expect(output(page)).toContainText(`Optimization stopped (${kept} run(s) completed).`);

  // Stop during the first run: nothing kept.
  await engine.setChannelScenario('/ws/backtest', hangingRuns, 0);
  let settled = submit(page, grid);
  await expect(progress(page)).toContainText('Run 1/8 (13%)');
  await expect(output(page)).toContainText('Optimization (brute force): 8 backtest run(s).');
  await expect(output(page)).toContainText('── Run 1/8: FAST=2, SLOW=10 ──');
  await page.getByRole('button', { name: 'Stop backtest' }).click();
  await settled;
  expect(await mainEntry(page)).toEqual({ error: 'Stopped before any run completed.' });
  await expect(output(page)).toContainText('Optimization stopped (0 run(s) completed).');

  // The tab deleted during a search: no entry is written and leaving asks nothing.
  await engine.setChannelScenario('/ws/backtest', slowRuns, 0);
  settled = submit(page, gridSubmission(2));
  await expect(progress(page)).toContainText('Run 1/2');
  await operate(page, `w.deleteTab(window.__orvTestHooks.ideWorkspace.tabs.find((t) => t.title === 'main.py').tabId);`);
  await settled;
  expect(await entries(page)).toEqual({});
  await page.getByRole('navigation').getByRole('link', { name: 'Trade' }).click();
  await expect(page).toHaveURL(/\/trade$/);
  await expect(page.getByRole('dialog')).toHaveCount(0);
});

test('a seeded genetic search shows its progress and notes and ranks its entries; Stop keeps what was scored', async ({
  page,
  engine,
}) => {
  await watchPanel(page);
  // The output list moves to its end only once its lines have been still for 120 ms; each backtest waits
  // 200 ms before it runs, so that every individual's heading is in view at least once, however fast the rest.
  await engine.setChannelScenario('/ws/backtest', pausedRuns, 0);
  await submit(page, geneticSubmission);
  const seen = await panelSeen(page);
  expect(seen.progress).toContain('Gen 2/3 · 1/4 (42%)');
  expect(seen.progress.filter((text) => text.startsWith('Gen '))).toHaveLength(12);
  const shown = seen.output.join('\n');
  expect(shown).toContain('Genetic optimization: population 4, 3 generation(s), fitness = total_pnl.');
  for (const gen of [1, 2, 3]) expect(shown).toMatch(new RegExp(`── Gen ${gen}/3, indiv 4/4: FAST=\\d, SLOW=\\d0 ──`));
  expect(shown).toMatch(/ {2}fitness \(total_pnl\): -?\d/);
  await expect(output(page)).toContainText(
    'Genetic optimization finished: 4 individual(s) in final generation (sorted by fitness).',
  );
  const done = (await mainEntry(page))!;
  expect(done.geneticSummary).toEqual({ fitnessMetric: 'total_pnl', populationSize: 4, generations: 3 });
  expect(done.runs!.map((run) => run.label)).toEqual(
    [1, 2, 3, 4].map((k) => expect.stringMatching(new RegExp(`^#${k} FAST=\\d, SLOW=\\d0 · total_pnl=`))),
  );
  const requests = await engine.channelReceived('/ws/backtest');
  expect(requests).toHaveLength(12);
  const sequence = requests.map((socket) => JSON.stringify((socket.frames[0] as { inputs: unknown }).inputs));

  // The same seed runs the same parameter sets; Stop keeps every scored individual, with its generation.
  await engine.resetChannels();
  await engine.setChannelScenario('/ws/backtest', slowRuns, 0);
  const stopped = await stopAfter(page, submit(page, geneticSubmission), 2);
  const kept = stopped.runs!.length;
  expect(stopped.geneticSummary).toEqual({ fitnessMetric: 'total_pnl', populationSize: 4, generations: 3, stopped: true });
  expect(stopped.runs!.map((run) => run.label)).toEqual(
    Array.from({ length: kept }, (_, k) =>
      expect.stringMatching(new RegExp(`^#${k + 1} G[123]·FAST=\\d, SLOW=\\d0 · total_pnl=`)),
    ),
  );
  await expect(output(page)).toContainText('Backtest stopped by user.');
  await expect(output(page)).toContainText(`Genetic optimization stopped: ${kept} completed run(s) (sorted by fitness).`);
  const again = (await engine.channelReceived('/ws/backtest')).map((socket) =>
    JSON.stringify((socket.frames[0] as { inputs: unknown }).inputs),
  );
  // The run in flight when Stop came was sent too, unless Stop came between two runs.
  expect(again).toEqual(sequence.slice(0, again.length));
  expect([kept, kept + 1]).toContain(again.length);

  // Stopped before any individual was scored.
  await engine.setChannelScenario('/ws/backtest', hangingRuns, 0);
  const settled = submit(page, geneticSubmission);
  await expect(progress(page)).toContainText('Gen 1/3 · 1/4');
  await page.getByRole('button', { name: 'Stop backtest' }).click();
  await settled;
  expect(await mainEntry(page)).toEqual({ error: 'Stopped before any run completed.' });
  await expect(output(page)).toContainText('Genetic optimization stopped before any run finished.');
});
