// The AutoTrading page against the engine stand-in: a local bulk run from a bundle of the workspace folder
// starts, logs, is edited under the same id, stopped and deleted; a stop without a hub shows its toast; the
// cards of chart-attached runs follow the chart tabs.

import type { Locator, Page } from '@playwright/test';
import type { EngineSubstitute } from '../../substitutes/py-core/launch';
import type { RemoteSubstitute } from '../../substitutes/remote/launch';
import { expect, seedPaperAccount, startSignedIn, test } from './appFixtures';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

const WORKSPACE = '/home/user/ws';
const BUNDLE = `${WORKSPACE}/momentum.morvex.json`;
const entryScript = 'from orvantelix.inputs import params\n\nLOOKBACK = params.LOOKBACK\n';

function bundleText(): string {
  return JSON.stringify({
    format: 'orvantelix-runnable-v1',
    entryFlatFilename: 'main.py',
    entryModulePath: 'main',
    files: [
      { flatFilename: 'main.py', modulePath: 'main', content: entryScript },
      { flatFilename: 'helpers.py', modulePath: 'helpers', content: 'X = 1\n' },
    ],
  });
}

async function control(engineUrl: string, route: string, body?: unknown): Promise<unknown> {
  const answer = await fetch(`${engineUrl}/__test__/forward/${route}`, {
    method: body === undefined ? 'GET' : 'POST',
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return answer.json();
}

async function bulkStarts(engineUrl: string): Promise<Array<Record<string, unknown>>> {
  const received = (await control(engineUrl, 'received')) as Array<Record<string, unknown>>;
  return received.filter((action) => action.action === 'bulk_start');
}

async function openPage(page: Page, shell: FakeShellHost): Promise<void> {
  shell.files.set(BUNDLE, bundleText());
  await page.addInitScript((root) => localStorage.setItem('orvantelix-ide-workspace-root-path', root), WORKSPACE);
}

/** Signed in on the AutoTrading page with the paper account; the new-run editor open with the bundle chosen. */
async function editorWithBundle(
  { page, shell, remote, engine }: { page: Page; shell: FakeShellHost; remote: RemoteSubstitute; engine: EngineSubstitute },
  lookback: string,
  config: Record<string, unknown> = {},
): Promise<Locator> {
  seedPaperAccount(shell, engine, config);
  await openPage(page, shell);
  await startSignedIn(page, shell, remote, '/auto-trading');
  await expect(page.getByText('No active runs')).toBeVisible();
  await page.getByRole('button', { name: 'Configure a new batch run' }).click();
  const editor = page.getByRole('dialog', { name: 'New Bulk Run' });
  await editor.getByRole('button', { name: /Algorithm \(bundle\)/ }).click();
  await page.getByRole('option', { name: /momentum/ }).click();
  const value = editor.getByRole('textbox', { name: 'Value for LOOKBACK' });
  await expect(value).toBeVisible();
  await value.fill(lookback);
  return editor;
}

test.beforeEach(async ({ engine }) => {
  await control(engine.url, 'reset', {});
});

test('a local bulk run starts from the bundle, logs, is edited, stopped and deleted', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  test.setTimeout(scaledTime(120_000));
  const editor = await editorWithBundle({ page, shell, remote, engine }, '20', {
    auto_trading_bulk_draft: { old: true },
    auto_trading_bulk_last_submit_meta: 1,
  });
  await editor.getByRole('tab', { name: 'Schedule & data' }).click();
  await editor.getByLabel('Period (minutes)').fill('15');
  await editor.getByRole('button', { name: 'Run' }).click();
  await expect(editor).toBeHidden({ timeout: scaledTime(30_000) });

  const [start] = await bulkStarts(engine.url);
  expect(start).toMatchObject({
    action: 'bulk_start',
    clear_revision: 0,
    code: entryScript,
    entry_filename: 'main.py',
    workspace_modules: [
      { filename: 'main.py', content: entryScript },
      { filename: 'helpers.py', content: 'X = 1\n' },
    ],
    paper: true,
    account: { starting_balance: 100000 },
    period_minutes: 15,
    target_mode: 'all_equity',
    asset_type: 'equity',
    data_feed: 'iex',
    warmup_bars: 200,
    timeframe_ui: '1D',
    inputs: [{ name: 'LOOKBACK', type: 'int', value: '20' }],
  });
  const bulkId = String(start?.bulk_run_id);
  expect(bulkId).toMatch(/^[0-9a-f-]{36}$/);

  const card = page.getByRole('article', { name: 'Bulk forward (batch)' });
  await expect(card.getByText('RUNNING')).toBeVisible();
  await expect(card.getByText('15 min / cycle')).toBeVisible();
  await card.getByRole('button', { name: 'Expand bulk run details' }).click();
  await card.getByRole('tab', { name: /Logs/ }).click();
  await expect(card.getByText('Starting bulk forward (all_equity, 1D bars, 15 min period)…')).toBeVisible();
  await expect(card.getByText('Bulk forward job is running. Watch Trade Manager logs for progress.')).toBeVisible();

  // Edit: the saved run loads, the period changes, the same id restarts.
  await card.getByRole('button', { name: 'Edit bulk run and restart with new options' }).click();
  const edit = page.getByRole('dialog', { name: 'Edit Bulk Run' });
  await expect(edit.getByText('main.py')).toBeVisible();
  await edit.getByRole('tab', { name: 'Schedule & data' }).click();
  await expect(edit.getByLabel('Period (minutes)')).toHaveValue('15');
  await edit.getByLabel('Period (minutes)').fill('30');
  await edit.getByRole('button', { name: 'Save & restart' }).click();
  await expect(edit).toBeHidden({ timeout: scaledTime(30_000) });
  const starts = await bulkStarts(engine.url);
  expect(starts).toHaveLength(2);
  expect(starts[1]).toMatchObject({ bulk_run_id: bulkId, period_minutes: 30, code: entryScript, warmup_bars: 200 });
  await expect(card.getByText('30 min / cycle')).toBeVisible();
  await expect(card.getByText('Bulk forward restarted with your edits. Logs update on the bulk card.')).toBeVisible();

  // Stop, then delete: the job, its log lines and the two old configuration keys go.
  await card.getByRole('button', { name: 'Stop bulk forward run' }).click();
  await page.getByRole('dialog', { name: 'Stop bulk forward run?' }).getByRole('button', { name: 'Stop run' }).click();
  await expect(card.getByText('STOPPED', { exact: true })).toBeVisible();
  await card.getByRole('button', { name: 'Delete bulk forward run and saved configuration' }).click();
  await page.getByRole('dialog', { name: 'Delete bulk forward run?' }).getByRole('button', { name: 'Delete' }).click();
  await expect(card).toBeHidden();
  await expect(page.getByText('No active runs')).toBeVisible();
  await expect(page.getByRole('button', { name: 'Configure a new batch run' })).toBeVisible();
  await expect
    .poll(() => Object.keys(JSON.parse(shell.configFolder.get('app_config.json') ?? '{}')))
    .not.toContain('auto_trading_bulk_draft');
  const config = JSON.parse(shell.configFolder.get('app_config.json') ?? '{}') as Record<string, unknown>;
  expect(config).not.toHaveProperty('auto_trading_bulk_last_submit_meta');
  expect(config).toHaveProperty('trading_accounts');
});

test('a bundle that does not parse gives its toast and sends nothing', async ({ page, shell, remote, engine }) => {
  const editor = await editorWithBundle({ page, shell, remote, engine }, '5');
  shell.files.set(BUNDLE, '{ not json');
  await editor.getByRole('button', { name: 'Run' }).click();
  await expect(page.getByText('Invalid JSON.')).toBeVisible();
  await expect(editor).toBeVisible();
  expect(await bulkStarts(engine.url)).toHaveLength(0);
});

test('a stop without a reachable hub shows its toast and keeps the job', async ({ page, shell, remote, engine }) => {
  const editor = await editorWithBundle({ page, shell, remote, engine }, '5');
  await editor.getByRole('button', { name: 'Run' }).click();
  await expect(editor).toBeHidden({ timeout: scaledTime(30_000) });
  const card = page.getByRole('article', { name: 'Bulk forward (batch)' });
  await expect(card.getByText('RUNNING')).toBeVisible();

  // The hub's socket drops and no new one can be made.
  await control(engine.url, 'knobs', { refuse_sockets: true });
  await page.evaluate(() => {
    const Native = window.WebSocket;
    window.WebSocket = class extends Native {
      constructor(url: string | URL, protocols?: string | string[]) {
        if (String(url).includes('/ws/forward_run')) throw new Error('Forward run hub: WebSocket error');
        super(url, protocols);
      }
    };
  });
  await control(engine.url, 'close', { code: 1012 });
  await card.getByRole('button', { name: 'Stop bulk forward run' }).click();
  await page.getByRole('dialog', { name: 'Stop bulk forward run?' }).getByRole('button', { name: 'Stop run' }).click();
  await expect(page.getByText('Could not stop the bulk run.')).toBeVisible({ timeout: scaledTime(30_000) });
  await expect(card.getByText('RUNNING', { exact: true })).toBeVisible();
  expect((await control(engine.url, 'received')) as unknown[]).not.toContainEqual(
    expect.objectContaining({ action: 'bulk_stop' }),
  );
});

const activeAlgo = (id: string, over: Record<string, unknown> = {}) => ({
  id,
  bundlePath: BUNDLE,
  label: '',
  forwardParams: {},
  fundamentalsPaths: [],
  timerIntervalMs: 45_000,
  forwardRunActive: true,
  ...over,
});

/** What the page showed at any moment since the watch began: the bulk card gone, the fewest chart cards. */
interface Watched {
  bulkGone: boolean;
  fewestChartCards: number;
  emptyState: boolean;
}

test('chart-run cards appear from the chart tabs and stay, with the bulk card, across brief empty answers', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  test.setTimeout(scaledTime(90_000));
  seedPaperAccount(shell, engine);
  const attachedAtMs = Date.now() - 2 * 3_600_000;
  shell.configFolder.set(
    'chart_tabs.json',
    JSON.stringify({
      tabs: [
        { tabId: 'tab-a', asset: 'AAPL', timeframe: '1D', indicators: [], orvantelixAlgos: [activeAlgo('zv-a1')] },
        {
          tabId: 'tab-b',
          asset: 'AAPL',
          timeframe: '1H',
          indicators: [],
          orvantelixAlgos: [activeAlgo('zv-b1'), activeAlgo('zv-b2', { forwardRunActive: false })],
        },
        {
          tabId: 'tab-c',
          asset: 'Chart 2',
          timeframe: 'D1',
          indicators: [],
          orvantelixAlgos: [activeAlgo('zv-c1', { attachedAtMs })],
        },
      ],
      activeTabId: 'tab-a',
    }),
  );
  await openPage(page, shell);
  await startSignedIn(page, shell, remote, '/auto-trading');

  // Two tabs with the same symbol give two cards; the inactive algo gives none.
  const chartCards = page.getByRole('article', { name: /^Forward run / });
  await expect(chartCards).toHaveCount(3);
  await expect(page.getByRole('article', { name: 'Forward run AAPL' })).toHaveCount(2);
  const noTicker = page.getByRole('article', { name: 'Forward run Chart (no symbol)' });
  await expect(noTicker.getByText('tab-c')).toBeVisible();
  await noTicker.getByRole('button', { name: 'Expand strategy details' }).click();
  await expect(noTicker.getByText('zv-c1')).toBeVisible();
  await expect(noTicker.getByText(/^2h \dm$/)).toBeVisible();

  // A bulk job the engine already runs, started over the hub from another client.
  await page.evaluate(async (url) => {
    const socket = new WebSocket(`${url.replace(/^http/, 'ws')}/ws/forward_run`);
    await new Promise((resolve) => socket.addEventListener('open', resolve, { once: true }));
    socket.send(
      JSON.stringify({ action: 'bulk_start', bulk_run_id: 'job-1', target_mode: 'listed', equity_symbols: ['MSFT'] }),
    );
    await new Promise((resolve) => socket.addEventListener('message', resolve, { once: true }));
    socket.close();
  }, engine.url);
  const bulk = page.getByRole('article', { name: 'Bulk forward (batch)' });
  await expect(bulk.getByText('RUNNING')).toBeVisible();

  await page.evaluate(() => {
    const seen: Watched = { bulkGone: false, fewestChartCards: Infinity, emptyState: false };
    const look = () => {
      if (!document.querySelector('article[aria-label="Bulk forward (batch)"]')) seen.bulkGone = true;
      const cards = document.querySelectorAll('article[aria-label^="Forward run "]').length;
      seen.fewestChartCards = Math.min(seen.fewestChartCards, cards);
      if (document.body.textContent?.includes('No active runs')) seen.emptyState = true;
    };
    look();
    new MutationObserver(look).observe(document.body, { childList: true, subtree: true, characterData: true });
    (window as unknown as { watched: Watched }).watched = seen;
  });
  const watched = () => page.evaluate(() => (window as unknown as { watched: Watched }).watched);
  const emptyLeft = async () => ((await control(engine.url, 'knobs', {})) as { empty_status: number }).empty_status;

  // Two empty answers in a row: nothing leaves.
  await control(engine.url, 'knobs', { empty_status: 2 });
  await expect.poll(emptyLeft, { timeout: scaledTime(15_000) }).toBe(0);
  await page.waitForTimeout(2_000); // more than one poll after the last empty answer
  expect(await watched()).toEqual({ bulkGone: false, fewestChartCards: 3, emptyState: false });

  // A third one in a row takes the bulk card away; the chart-run cards stay, and the job's next answer brings
  // the bulk card back.
  await control(engine.url, 'knobs', { empty_status: 3 });
  await expect.poll(async () => (await watched()).bulkGone, { timeout: scaledTime(15_000) }).toBe(true);
  await expect(bulk.getByText('RUNNING')).toBeVisible({ timeout: scaledTime(15_000) });
  expect(await watched()).toMatchObject({ fewestChartCards: 3, emptyState: false });
  await expect(chartCards).toHaveCount(3);
});
