// Strategies attached to a chart on the trade page, against the engine stand-in: the toolbar's algo menu,
// the parameters dialog, the chip of the running algo, removal, the restore after a reload and after a
// lost engine. The stand-in's received actions and the page's run events are the witnesses.

import type { Page } from '@playwright/test';
import { startEngineSubstitute, type EngineSubstitute } from '../../substitutes/py-core/launch';
import { expect, linkedWorkspaceFolder, seedPaperAccount, startSignedIn, test } from './appFixtures';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(180_000) });
test.use({ viewport: { width: 1600, height: 900 } });

const ROOT = '/home/user/strategies';
const BUNDLE = `${ROOT}/trend.morvex.json`;
const bundle = JSON.stringify({
  format: 'orvantelix-runnable-v1',
  entryFlatFilename: 'main.py',
  entryModulePath: 'main',
  files: [
    { flatFilename: 'main.py', modulePath: 'main', content: 'from orvantelix.inputs import params\nx = params.fast\n' },
  ],
});

interface Received {
  action: string;
  run_id?: string;
  symbol?: string[];
  timeframe_ui?: string;
  inputs?: unknown;
  client_meta?: unknown;
  asset_type?: string;
}

async function forward(engine: EngineSubstitute, route: string, body?: unknown): Promise<unknown> {
  const answer = await fetch(`${engine.url}/__test__/forward/${route}`, {
    method: body === undefined ? 'GET' : 'POST',
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  expect(answer.ok).toBe(true);
  return answer.json();
}

const received = async (engine: EngineSubstitute) => {
  const answer = (await forward(engine, 'received')) as Received[] | { received: Received[] };
  return (Array.isArray(answer) ? answer : answer.received).filter((a) => a.run_id !== '__ide_chart_watch__');
};

interface StoredTabs {
  tabs: { tabId: string; orvantelixAlgos: { id: string; forwardRunActive: boolean }[] }[];
}
const storedAlgos = (shell: FakeShellHost) =>
  (JSON.parse(shell.configFolder.get('chart_tabs.json') ?? '{"tabs":[]}') as StoredTabs).tabs[0]?.orvantelixAlgos ?? [];

const chip = (page: Page) => page.getByTestId('attached-algo-chip');
const chipOf = (page: Page, label: string) => chip(page).filter({ hasText: label.toUpperCase() });
const series = async (page: Page) => (await page.getByTestId('main-price-chart-canvas').getAttribute('data-series')) ?? '';

const actions = async (engine: EngineSubstitute) => (await received(engine)).map((a) => `${a.action}:${a.run_id}`);

interface RunEvent {
  eventType: string;
  summary: string;
  level: string;
  runId?: string;
  symbol?: string;
}
/** The page's run-event log, as the e2e build hands it out. */
const runEvents = (page: Page) =>
  page.evaluate(() =>
    (window as unknown as { __orvTestHooks: { runEvents(): RunEvent[] } }).__orvTestHooks
      .runEvents()
      .map(({ eventType, summary, level, runId, symbol }) => ({ eventType, summary, level, runId, symbol })),
  );
/** The events of the given types, in log order, from the first one of type `from` on (all when not given). */
async function eventsOf(page: Page, types: readonly string[], from?: string): Promise<RunEvent[]> {
  const all = await runEvents(page);
  const start = from === undefined ? 0 : all.findIndex((event) => event.eventType === from);
  return start < 0 ? [] : all.slice(start).filter((event) => types.includes(event.eventType));
}
/** Each type's first occurrence, in log order: equal to `types` when every one came, in that order. */
async function firstOccurrences(page: Page, types: readonly string[], from?: string): Promise<string[]> {
  const seen: string[] = [];
  for (const event of await eventsOf(page, types, from)) if (!seen.includes(event.eventType)) seen.push(event.eventType);
  return seen;
}

/** The trade page on one AAPL tab with a paper key-pair account and a workspace folder holding one bundle. */
async function openTradePage(
  page: Page,
  shell: FakeShellHost,
  remote: Parameters<typeof startSignedIn>[2],
  engine: EngineSubstitute,
  algos: unknown[] = [],
) {
  seedPaperAccount(shell, engine);
  shell.files.set(BUNDLE, bundle);
  const tab = { tabId: 't-aapl', asset: 'AAPL', timeframe: 'D1', indicators: [], orvantelixAlgos: algos };
  shell.configFolder.set('chart_tabs.json', JSON.stringify({ tabs: [tab], activeTabId: tab.tabId }));
  await startSignedIn(page, shell, remote, '/trade', undefined, linkedWorkspaceFolder(ROOT));
  await expect
    .poll(async () => (await page.getByTestId('main-price-chart-canvas').getAttribute('data-series')) ?? '', {
      timeout: scaledTime(60_000),
    })
    .toMatch(/^AAPL\|D1\|/);
}

/** Picks the bundle in the toolbar's algo menu, sets its one parameter and applies. */
async function attachBundle(page: Page, fast: string) {
  await page.getByRole('button', { name: 'Algos', exact: true }).click();
  await page.getByRole('menuitem', { name: /trend/ }).click();
  await expect(page.getByText('Algo Trading Parameters')).toBeVisible();
  await page.getByRole('textbox', { name: 'Value for fast' }).fill(fast);
  await page.getByRole('button', { name: 'Apply' }).click();
}

test('with the hub in the slot, the chart watches its symbol and streamed bars move the last candle', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await forward(engine, 'reset', {});
  await openTradePage(page, shell, remote, engine);
  const series = async () => (await page.getByTestId('main-price-chart-canvas').getAttribute('data-series')) ?? '';
  const first = await series();
  await expect.poll(series, { timeout: scaledTime(30_000) }).not.toBe(first);
  const watched = (await (await fetch(`${engine.url}/__test__/hub/received`)).json()) as Received[];
  expect(watched.some((frame) => frame.action === 'chart_watch' && frame.timeframe_ui === 'D1')).toBe(true);
});

test('an algo picked in the toolbar starts, shows its state on the chip, restarts when edited and stops on removal', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await forward(engine, 'reset', {});
  await openTradePage(page, shell, remote, engine);
  await attachBundle(page, '10');

  await expect.poll(async () => (await received(engine)).map((a) => a.action)).toEqual(['start']);
  const [start] = await received(engine);
  const runId = start!.run_id!;
  expect(start).toMatchObject({
    symbol: ['AAPL'],
    timeframe_ui: 'D1',
    asset_type: 'equity',
    inputs: [{ name: 'fast', type: 'int', value: '10' }],
    client_meta: { chartTabId: 't-aapl', symbol: 'AAPL', bundleLabel: 'trend.morvex.json' },
  });
  await expect(chip(page)).toHaveAttribute('data-state', 'running');
  await expect(chip(page)).toContainText('TREND (10)');

  await forward(engine, 'frame', { type: 'error', run_id: runId, message: 'Strategy crashed' });
  await expect(chip(page)).toHaveAttribute('data-state', 'error');
  await expect(chip(page)).toHaveAttribute('title', /Error: Strategy crashed/);

  await chip(page).getByRole('button', { name: 'trend (10)', exact: true }).click();
  await page.getByRole('textbox', { name: 'Value for fast' }).fill('12');
  await page.getByRole('button', { name: 'Apply' }).click();
  await expect
    .poll(async () => (await received(engine)).map((a) => a.action), { timeout: scaledTime(30_000) })
    .toEqual(['start', 'stop', 'start']);
  await expect(chip(page)).toHaveAttribute('data-state', 'running');

  await chip(page).getByRole('button', { name: 'Remove trend (12)' }).click();
  await page.getByRole('button', { name: 'Remove', exact: true }).click();
  await expect.poll(async () => (await received(engine)).map((a) => a.action)).toEqual(['start', 'stop', 'start', 'stop']);
  await expect(chip(page)).toHaveCount(0);
  await expect.poll(() => storedAlgos(shell)).toEqual([]);
});

test('after a reload the persisted algos are stopped, then started one by one once the chart stream is up', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await forward(engine, 'reset', {});
  const algo = {
    id: 'zv-algo-1700000000000-restore',
    bundlePath: BUNDLE,
    label: 'trend',
    forwardParams: { fast: { type: 'int', value: '7' } },
    forwardRunActive: true,
    forwardRunStartedAtMs: 1700000000000,
  };
  // A second one that stopped with an error: started once, so it comes back too, after the first.
  const failed = {
    id: 'zv-algo-1700000000001-failed',
    bundlePath: BUNDLE,
    label: 'trend',
    forwardParams: { fast: { type: 'int', value: '8' } },
    forwardRunError: 'Strategy crashed',
  };
  await openTradePage(page, shell, remote, engine, [algo, failed]);
  await expect
    .poll(async () => (await received(engine)).filter((a) => a.run_id === algo.id).map((a) => `${a.action}:${a.run_id}`), {
      timeout: scaledTime(30_000),
    })
    .toEqual([`stop:${algo.id}`, `stop:${algo.id}`, `start:${algo.id}`]);
  await expect(chip(page)).toHaveCount(2);
  await expect(chipOf(page, 'trend (7)')).toHaveAttribute('data-state', 'running');

  // Both stale sessions are stopped first; then one run at a time, the next after the first has started.
  await expect
    .poll(() => actions(engine), { timeout: scaledTime(30_000) })
    .toEqual([
      `stop:${algo.id}`,
      `stop:${failed.id}`,
      `stop:${algo.id}`,
      `start:${algo.id}`,
      `stop:${failed.id}`,
      `start:${failed.id}`,
    ]);
  await expect(chipOf(page, 'trend (8)')).toHaveAttribute('data-state', 'running');
  const steps = [
    'chart_started',
    'forward_restore_chart_ready',
    'forward_restore_batch',
    'forward_restore_starting',
    'forward_restore_initialized',
    'forward_restore_gap',
  ];
  await expect.poll(() => firstOccurrences(page, steps)).toEqual(steps);
  const restore = await eventsOf(page, steps.slice(2));
  expect(restore.map((event) => [event.eventType, event.runId])).toEqual([
    ['forward_restore_batch', undefined],
    ['forward_restore_starting', algo.id],
    ['forward_restore_initialized', algo.id],
    ['forward_restore_gap', algo.id],
    ['forward_restore_starting', failed.id],
    ['forward_restore_initialized', failed.id],
  ]);
  expect(restore[0]!.summary).toBe(
    'Restoring 2 persisted forward run(s); 2000ms between each after server reports started.',
  );
  expect(restore[1]!.summary).toMatch(/^\[1\/2\] Starting restore AAPL \(trend\.morvex\.json\) at \d{4}-/);
  expect(restore[5]!.summary).toMatch(/^\[2\/2\] Initialized AAPL \(trend\.morvex\.json\) at .*ms since restore start/);
});

test('a lost engine: the hub reconnects to a fresh engine on the same port and the run comes back', async ({
  page,
  shell,
  remote,
  appSite,
}) => {
  let engine = await startEngineSubstitute({ origins: [appSite], env: { ORV_ENGINE_STREAM_MS: '300' } });
  try {
    await openTradePage(page, shell, remote, engine);
    await attachBundle(page, '10');
    await expect.poll(async () => (await received(engine)).map((a) => a.action)).toEqual(['start']);
    const runId = (await received(engine))[0]!.run_id!;
    await expect(chip(page)).toHaveAttribute('data-state', 'running');

    const port = engine.port;
    await engine.kill();
    engine = await startEngineSubstitute({ origins: [appSite], port, env: { ORV_ENGINE_STREAM_MS: '300' } });
    await expect
      .poll(async () => (await received(engine)).map((a) => `${a.action}:${a.run_id}`), { timeout: scaledTime(60_000) })
      .toEqual([`stop:${runId}`, `stop:${runId}`, `start:${runId}`]);
    await expect(chip(page)).toHaveAttribute('data-state', 'running');
    const comeback = [
      'hub_disconnected',
      'chart_started',
      'forward_restore_chart_ready',
      'forward_restore_batch',
      'forward_restore_starting',
      'started',
      'forward_restore_initialized',
    ];
    await expect.poll(() => firstOccurrences(page, comeback, 'hub_disconnected')).toEqual(comeback);
  } finally {
    await engine.stop();
  }
});

test('an "already active" answer: the chart start shows it on the chip, the restore stops and retries once', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await forward(engine, 'reset', {});
  await openTradePage(page, shell, remote, engine);
  await attachBundle(page, '10');
  await expect.poll(() => actions(engine)).toHaveLength(1);
  const runId = (await received(engine))[0]!.run_id!;
  await expect(chip(page)).toHaveAttribute('data-state', 'running');

  // The engine answers the restart's stop but still holds the session: the chart's start does not retry.
  await forward(engine, 'knobs', { keep_on_stop: 1 });
  await chip(page).getByRole('button', { name: 'Restart trend (10) forward run' }).click();
  const held = `Run ${runId} is already active`;
  await expect(chip(page)).toHaveAttribute('data-state', 'error', { timeout: scaledTime(30_000) });
  await expect(chip(page)).toHaveAttribute('title', new RegExp(`Error: ${held}`));
  const failed = await eventsOf(page, ['connecting', 'connection', 'forward_restore_retry']);
  expect(failed.map((event) => [event.eventType, event.summary])).toContainEqual(['connection', held]);
  expect(failed.map((event) => event.eventType)).not.toContain('forward_restore_retry');

  // After a reload the restore meets the same held session: one stop and retry, and the run starts.
  await forward(engine, 'knobs', { keep_on_stop: 2 });
  await page.reload();
  const afterApply = [`start:${runId}`, `stop:${runId}`, `start:${runId}`];
  await expect
    .poll(() => actions(engine), { timeout: scaledTime(60_000) })
    .toEqual([...afterApply, `stop:${runId}`, `stop:${runId}`, `start:${runId}`, `stop:${runId}`, `start:${runId}`]);
  await expect(chip(page)).toHaveAttribute('data-state', 'running');
  const steps = ['forward_restore_starting', 'connection', 'forward_restore_retry', 'forward_restore_initialized'];
  await expect.poll(() => firstOccurrences(page, [...steps, 'forward_restore_start_failed'])).toEqual(steps);
  const [, answer, retry] = await eventsOf(page, steps);
  expect(answer).toMatchObject({ level: 'error', summary: held, runId });
  expect(retry).toMatchObject({ level: 'info', summary: `Stale session for ${runId}; stopping and retrying start…`, runId });
});

test('timeframe and symbol changes restart the right algos, another symbol restarts nothing that runs, a paused stream brings the quote fallback', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await forward(engine, 'reset', {});
  const idle = {
    id: 'zv-algo-1700000000002-idle',
    bundlePath: BUNDLE,
    label: 'trend',
    forwardParams: { fast: { type: 'int', value: '3' } },
  };
  await openTradePage(page, shell, remote, engine, [idle]);
  await attachBundle(page, '10');
  await expect.poll(() => actions(engine)).toHaveLength(1);
  const runId = (await received(engine))[0]!.run_id!;
  await expect(chipOf(page, 'trend (10)')).toHaveAttribute('data-state', 'running');
  await expect(chipOf(page, 'trend (3)')).toHaveAttribute('data-state', 'idle');

  // A timeframe change re-initializes every attached algo, running or not, in list order.
  await page.getByRole('button', { name: 'Timeframe' }).click();
  await page.getByRole('menuitem', { name: '1 Hour' }).click();
  const afterTimeframe = [`start:${runId}`, `stop:${idle.id}`, `start:${idle.id}`, `stop:${runId}`, `start:${runId}`];
  await expect.poll(() => actions(engine), { timeout: scaledTime(60_000) }).toEqual(afterTimeframe);
  expect((await received(engine)).filter((a) => a.action === 'start').map((a) => a.timeframe_ui)).toEqual([
    'D1',
    '1Hour',
    '1Hour',
  ]);
  await expect(chipOf(page, 'trend (3)')).toHaveAttribute('data-state', 'running');
  expect((await eventsOf(page, ['timeframe_changed_restart'])).map((event) => event.summary)).toEqual([
    'Chart timeframe changed D1 -> 1Hour; re-initializing 2 attached algo(s).',
  ]);

  // A symbol change re-initializes only the algos that run.
  await forward(engine, 'frame', { type: 'error', run_id: idle.id, message: 'Strategy crashed' });
  await expect(chipOf(page, 'trend (3)')).toHaveAttribute('data-state', 'error');
  await page.evaluate(() =>
    (
      window as unknown as { __orvTestHooks: { setChartTabAsset(tabId: string, asset: string): void } }
    ).__orvTestHooks.setChartTabAsset('t-aapl', 'MSFT'),
  );
  const afterSymbol = [...afterTimeframe, `stop:${runId}`, `start:${runId}`];
  await expect.poll(() => actions(engine), { timeout: scaledTime(60_000) }).toEqual(afterSymbol);
  expect((await received(engine)).at(-1)).toMatchObject({ symbol: ['MSFT'], timeframe_ui: '1Hour' });
  expect((await eventsOf(page, ['symbol_changed_restart'])).map((event) => event.summary)).toEqual([
    'Chart symbol changed AAPL -> MSFT; re-initializing 1 running algo(s).',
  ]);
  await expect(chipOf(page, 'trend (10)')).toHaveAttribute('data-state', 'running');

  // Opening another symbol arms the restore: the running algo is left alone, the failed one comes back.
  const sidebar = page.getByRole('complementary', { name: 'Symbols' });
  await sidebar.getByRole('tab', { name: 'Crypto' }).click();
  await sidebar.getByPlaceholder('Search symbol...').fill('BTC');
  await sidebar.getByTestId('symbol-row').first().locator('button').first().click();
  await expect.poll(() => series(page), { timeout: scaledTime(60_000) }).toMatch(/^BTC\/USD\|1Hour\|/);
  await expect
    .poll(() => actions(engine), { timeout: scaledTime(60_000) })
    .toEqual([...afterSymbol, `stop:${idle.id}`, `stop:${idle.id}`, `start:${idle.id}`]);
  const restored = await eventsOf(
    page,
    ['forward_restore_batch', 'forward_restore_starting'],
    'forward_restore_chart_ready',
  );
  expect(restored.map((event) => [event.eventType, event.runId])).toEqual([
    ['forward_restore_batch', undefined],
    ['forward_restore_starting', idle.id],
  ]);
  await expect(chipOf(page, 'trend (10)')).toHaveCount(0);
  expect((await eventsOf(page, ['symbol_changed_restart', 'timeframe_changed_restart'])).length).toBe(2);

  // On the crypto tab (polled at any hour), daily: with the stream paused, the quote fallback moves the last candle.
  await page.getByRole('button', { name: 'Timeframe' }).click();
  await page.getByRole('menuitem', { name: 'Daily' }).click();
  await expect.poll(() => series(page), { timeout: scaledTime(60_000) }).toMatch(/^BTC\/USD\|1D\|/);
  expect((await eventsOf(page, ['timeframe_changed_restart'])).at(-1)!.summary).toBe(
    'Chart timeframe changed 1Hour -> 1D; re-initializing 0 attached algo(s).',
  );
  const streamed = await series(page);
  await expect.poll(() => series(page), { timeout: scaledTime(30_000) }).not.toBe(streamed);
  await fetch(`${engine.url}/__test__/hub/stream`, { method: 'POST', body: JSON.stringify({ paused: true }) });
  let last = await series(page);
  await expect
    .poll(
      async () => {
        const now = await series(page);
        const still = now === last;
        last = now;
        return still;
      },
      { intervals: [3_000], timeout: scaledTime(30_000) },
    )
    .toBe(true);
  await expect.poll(() => series(page), { timeout: scaledTime(45_000) }).not.toBe(last);
  expect(await actions(engine)).toHaveLength(afterSymbol.length + 3);
});
