// Strategies attached to a chart on the trade page, against the engine stand-in: the toolbar's algo menu,
// the parameters dialog, the chip of the running algo, removal, the restore after a reload and after a
// lost engine. The stand-in's received actions are the witnesses.

import type { Page } from '@playwright/test';
import { startEngineSubstitute, type EngineSubstitute } from '../../substitutes/py-core/launch';
import { expect, seedPaperAccount, startSignedIn, test } from './appFixtures';
import type { FakeShellHost } from './shellHost';

test.describe.configure({ timeout: 180_000 });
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
  await startSignedIn(page, shell, remote, '/trade');
  await page.evaluate((root) => localStorage.setItem('orvantelix-ide-workspace-root-path', root), ROOT);
  await expect
    .poll(async () => (await page.getByTestId('main-price-chart-canvas').getAttribute('data-series')) ?? '', {
      timeout: 60_000,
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
  await expect.poll(series, { timeout: 30_000 }).not.toBe(first);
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
    .poll(async () => (await received(engine)).map((a) => a.action), { timeout: 30_000 })
    .toEqual(['start', 'stop', 'start']);
  await expect(chip(page)).toHaveAttribute('data-state', 'running');

  await chip(page).getByRole('button', { name: 'Remove trend (12)' }).click();
  await page.getByRole('button', { name: 'Remove', exact: true }).click();
  await expect.poll(async () => (await received(engine)).map((a) => a.action)).toEqual(['start', 'stop', 'start', 'stop']);
  await expect(chip(page)).toHaveCount(0);
  await expect.poll(() => storedAlgos(shell)).toEqual([]);
});

test('after a reload the persisted algo is stopped and started again once the chart stream is up', async ({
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
  await openTradePage(page, shell, remote, engine, [algo]);
  await expect
    .poll(async () => (await received(engine)).map((a) => `${a.action}:${a.run_id}`), { timeout: 30_000 })
    .toEqual([`stop:${algo.id}`, `stop:${algo.id}`, `start:${algo.id}`]);
  await expect(chip(page)).toHaveAttribute('data-state', 'running');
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
      .poll(async () => (await received(engine)).map((a) => `${a.action}:${a.run_id}`), { timeout: 60_000 })
      .toEqual([`stop:${runId}`, `stop:${runId}`, `start:${runId}`]);
    await expect(chip(page)).toHaveAttribute('data-state', 'running');
  } finally {
    await engine.stop();
  }
});
