// Forward runs when the engine is lost, as a trader whose engine crashes would meet it: three chart runs and a
// local bulk job, the engine stand-in killed (SIGKILL) and started again on the same port after 10 s and after
// 200 s (past the hub's twelve reconnects). Every chip and card says the engine is unreachable while it is gone,
// the chart runs come back running, and the bulk card says its job stopped and offers to start it again.

import type { Page } from '@playwright/test';
import { startEngineSubstitute, type EngineSubstitute } from '../../substitutes/py-core/launch';
import { expect, seedPaperAccount, startSignedIn, test } from './appFixtures';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

test.use({ viewport: { width: 1600, height: 900 } });

const ROOT = '/home/user/strategies';
const BUNDLE = `${ROOT}/trend.morvex.json`;
const entryScript = 'from orvantelix.inputs import params\nx = params.fast\n';
const bundle = JSON.stringify({
  format: 'orvantelix-runnable-v1',
  entryFlatFilename: 'main.py',
  entryModulePath: 'main',
  files: [{ flatFilename: 'main.py', modulePath: 'main', content: entryScript }],
});
const engineEnv = { ORV_ENGINE_STREAM_MS: '300' };

/** Three algos that were running when the program last ran: the restore starts them. */
const algos = ['one', 'two', 'three'].map((name, index) => ({
  id: `zv-algo-170000000000${index}-${name}`,
  bundlePath: BUNDLE,
  label: 'trend',
  forwardParams: { fast: { type: 'int', value: String(index + 1) } },
  forwardRunActive: true,
  forwardRunStartedAtMs: 1700000000000,
}));

interface Received {
  action: string;
  run_id?: string;
}
const received = async (engine: EngineSubstitute): Promise<Received[]> =>
  (await (await fetch(`${engine.url}/__test__/forward/received`)).json()) as Received[];
const editStateAnswers = async (engine: EngineSubstitute): Promise<number> =>
  ((await (await fetch(`${engine.url}/__test__/forward/edit-state-answers`)).json()) as { count: number }).count;
const startedRuns = async (engine: EngineSubstitute) =>
  (await received(engine))
    .filter((action) => action.action === 'start')
    .map((action) => action.run_id)
    .sort();

const chips = (page: Page) => page.getByTestId('attached-algo-chip');
const rail = (page: Page) => page.getByRole('navigation');
const bulkCard = (page: Page) => page.getByRole('article', { name: 'Bulk forward (batch)' });
const runCards = (page: Page) => page.getByRole('article', { name: 'Forward run AAPL' });

async function openTradePage(
  page: Page,
  shell: FakeShellHost,
  remote: Parameters<typeof startSignedIn>[2],
  engine: EngineSubstitute,
) {
  seedPaperAccount(shell, engine);
  shell.files.set(BUNDLE, bundle);
  const tab = { tabId: 't-aapl', asset: 'AAPL', timeframe: 'D1', indicators: [], orvantelixAlgos: algos };
  shell.configFolder.set('chart_tabs.json', JSON.stringify({ tabs: [tab], activeTabId: tab.tabId }));
  await page.addInitScript((root) => localStorage.setItem('orvantelix-ide-workspace-root-path', root), ROOT);
  await startSignedIn(page, shell, remote, '/trade');
}

/** A bulk job of two symbols, started through the page's own hub as the editor would send it. */
async function startBulkJob(page: Page): Promise<void> {
  await page.evaluate(
    ({ code }) => {
      const hooks = (window as unknown as { __orvTestHooks: Record<string, unknown> }).__orvTestHooks;
      const operations = hooks.forwardRunOperations as { startBulkForward(payload: unknown): Promise<void> };
      void operations.startBulkForward({
        bulk_run_id: 'bulk-lost-1',
        code,
        entry_filename: 'main.py',
        workspace_modules: [{ filename: 'main.py', content: code }],
        target_mode: 'listed',
        equity_symbols: ['AAPL', 'MSFT'],
        crypto_symbols: [],
        period_minutes: 5,
        timeframe_ui: '1D',
        data_feed: 'iex',
        paper: true,
        inputs: [{ name: 'fast', type: 'int', value: '4' }],
      });
    },
    { code: entryScript },
  );
}

/** Checks every second, until `ms` have passed, that no chip says running. */
async function neverRunningFor(page: Page, ms: number): Promise<void> {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    await expect(chips(page)).toHaveCount(3);
    expect(await page.locator('[data-testid="attached-algo-chip"][data-state="running"]').count()).toBe(0);
    await page.waitForTimeout(Math.min(1000, Math.max(0, end - Date.now())));
  }
}

for (const outageMs of [10_000, 200_000]) {
  test(`an engine gone ${outageMs / 1000} s: unreachable everywhere, the chart runs restored, the bulk job offered again`, async ({
    page,
    shell,
    remote,
    appSite,
  }) => {
    test.setTimeout(outageMs + scaledTime(240_000));
    let engine = await startEngineSubstitute({ origins: [appSite], env: engineEnv });
    try {
      await openTradePage(page, shell, remote, engine);
      await expect
        .poll(() => startedRuns(engine), { timeout: scaledTime(60_000) })
        .toEqual(algos.map((algo) => algo.id).sort());
      await expect(page.locator('[data-testid="attached-algo-chip"][data-state="running"]')).toHaveCount(3, {
        timeout: scaledTime(30_000),
      });
      await startBulkJob(page);
      await rail(page).getByRole('link', { name: 'AutoTrading' }).click();
      await expect(runCards(page)).toHaveCount(3);
      await expect(bulkCard(page).getByText('RUNNING')).toBeVisible({ timeout: scaledTime(30_000) });
      // The page reads the running job's saved run once, when it first sees the job running; the engine is lost
      // only once that answer has gone out, which on a slow machine can be well after the card shows the job.
      await expect.poll(() => editStateAnswers(engine), { timeout: scaledTime(30_000) }).toBeGreaterThan(0);

      const port = engine.port;
      await engine.kill();
      // The hub's socket closes with the process: the cards follow at once.
      await expect(page.getByTestId('engine-unreachable')).toHaveCount(4, { timeout: scaledTime(2_000) });
      await expect(page.getByText('RUNNING')).toHaveCount(0);
      await expect(bulkCard(page).getByTestId('engine-unreachable')).toHaveText(/^Engine unreachable for \d+s$/);

      await rail(page).getByRole('link', { name: 'Trade' }).click();
      await expect(page.locator('[data-testid="attached-algo-chip"][data-state="unreachable"]')).toHaveCount(3);
      await expect(chips(page).first().getByTestId('engine-unreachable')).toHaveText(/^Engine unreachable for /);
      await neverRunningFor(page, outageMs - 2_000);

      engine = await startEngineSubstitute({ origins: [appSite], port, env: engineEnv });
      // The hub reconnects (every 30 s past its twelfth try) and the restore starts the three runs again.
      await expect
        .poll(() => startedRuns(engine), { timeout: scaledTime(120_000) })
        .toEqual(algos.map((algo) => algo.id).sort());
      await expect(page.locator('[data-testid="attached-algo-chip"][data-state="running"]')).toHaveCount(3, {
        timeout: scaledTime(30_000),
      });
      await expect(page.getByTestId('engine-unreachable')).toHaveCount(0);

      await rail(page).getByRole('link', { name: 'AutoTrading' }).click();
      await expect(runCards(page).getByText('RUNNING')).toHaveCount(3);
      const card = bulkCard(page);
      await expect(card.getByRole('status')).toHaveText(/This bulk job stopped when the engine was lost\./, {
        timeout: scaledTime(30_000),
      });
      await card.getByRole('button', { name: 'Start the bulk run again from its saved run' }).click();
      const editor = page.getByRole('dialog', { name: 'Edit Bulk Run' });
      await expect(editor.getByText('main.py')).toBeVisible();
      await editor.getByRole('button', { name: 'Cancel' }).click();
      await expect(editor).toBeHidden();
      // Offered, never started by itself.
      expect((await received(engine)).filter((action) => action.action === 'bulk_start')).toEqual([]);
      await expect(card.getByRole('status')).toBeVisible();
    } finally {
      await engine.stop();
    }
  });
}
