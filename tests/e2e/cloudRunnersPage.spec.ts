// The cloud runners page against the remote stand-in's runner directory and one cloud-runner stand-in: a runner
// in warm-up counts down without reaching the runner and turns Ready by itself; a bulk job's log loads its last
// page and then follows the live tail, with pause, refresh, clear and CSV; a hidden window slows the status poll
// and closes the events socket, and showing it again reloads at once; the card's dependencies dialog follows an
// install through the runner's restart, and never shows the key.

import type { Page } from '@playwright/test';
import { startCloudRunnerSubstitute, type CloudRunnerSubstitute } from '../../substitutes/cloud-runner/launch';
import type { RemoteSubstitute } from '../../substitutes/remote/launch';
import { expect, startSignedIn, test } from './appFixtures';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

const STATUS = '/cloud/v1/bulk-forward-runs/status';
const LOGS = '/cloud/v1/bulk-forward-runs/logs';

let stand: CloudRunnerSubstitute;

test.beforeAll(async ({ appSite }) => {
  // The job's own ticks never come in a test: every live line is one the test sends.
  stand = await startCloudRunnerSubstitute({
    env: { ORV_CLOUD_RUNNER_ALLOWED_ORIGINS: appSite, ORV_CLOUD_RUNNER_TICK_MS: '3600000' },
  });
});
test.afterAll(async () => {
  await stand?.stop();
});
test.beforeEach(async () => {
  await stand.reset();
});

const runnerRecord = (createdAt?: string) => ({
  base_url: stand.url,
  api_key: stand.key,
  endpoint_id: 'ep-stand',
  label: 'Stand-in',
  ...(createdAt === undefined ? {} : { created_at: createdAt }),
});

/** A running job on the runner, started through its own API; gives its bulk run id. */
async function startJob(): Promise<string> {
  const answer = await fetch(`${stand.url}/cloud/v1/bulk-forward-runs`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${stand.key}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ clear_revision: 0, symbols: ['AAPL', 'MSFT'], target_mode: 'listed', timeframe_ui: '1D' }),
  });
  return String(((await answer.json()) as { bulk_run_id: string }).bulk_run_id);
}

const countOf = async (path: string) => (await stand.requests()).filter((r) => r.path === path).length;
const openSockets = async () => (await stand.sockets()).open;

async function openCloudPage(page: Page, shell: FakeShellHost, remote: RemoteSubstitute): Promise<void> {
  await remote.cloudDirectory([runnerRecord()]);
  await startSignedIn(page, shell, remote, '/sarnevolt');
}

/** The runner card's bulk job card, opened on its Logs tab. */
async function jobLogs(page: Page) {
  const job = page.getByRole('article', { name: 'Cloud bulk forward' });
  await expect(job.getByText('RUNNING', { exact: true })).toBeVisible();
  await job.getByRole('button', { name: 'Expand bulk run details' }).click();
  await job.getByRole('tab', { name: /Logs/ }).click();
  return job;
}

async function setWindowHidden(page: Page, hidden: boolean): Promise<void> {
  await page.evaluate((hide) => {
    if (hide) {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    } else {
      // The document's own getters come back from its prototype.
      delete (document as { visibilityState?: unknown }).visibilityState;
      delete (document as { hidden?: unknown }).hidden;
    }
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

test('a runner in warm-up counts down, reaches nothing, and turns Ready by itself', async ({ page, shell, remote }) => {
  await page.clock.install();
  await startSignedIn(page, shell, remote, '/settings');
  // Created two minutes before the page shows it.
  await remote.cloudDirectory([runnerRecord(new Date(Date.now() - 120_000).toISOString())]);
  await stand.clearRequests();
  await page.getByRole('link', { name: 'Sarnevolt' }).click();

  const card = page.getByRole('article', { name: 'Cloud runner Stand-in' });
  await expect(card.getByText('Warmup', { exact: true })).toBeVisible();
  await expect(card.getByRole('status')).toContainText('~3 min left');
  await expect(card.getByText('Runner warming up.')).toBeVisible();
  for (const name of [
    'Start a new cloud bulk run on this runner',
    'Add PyPI dependencies on this runner',
    "Refresh this runner's bulk status",
  ])
    await expect(card.getByRole('button', { name })).toBeDisabled();

  await page.clock.runFor(65_000);
  await expect(card.getByRole('status')).toContainText('~2 min left');
  expect(await stand.requests()).toEqual([]);
  expect((await stand.sockets()).accepted).toBe(0);

  // The clock's last tick comes when the warm-up ends: the card turns Ready and reads the status at once.
  await page.clock.runFor(120_000);
  await expect(card.getByText('Ready', { exact: true })).toBeVisible();
  await expect(card.getByRole('status')).toHaveCount(0);
  await expect(card.getByText('No bulk run.')).toBeVisible();
  await expect(card.getByRole('button', { name: 'Start a new cloud bulk run on this runner' })).toBeEnabled();
  await expect(card.getByRole('button', { name: 'Add PyPI dependencies on this runner' })).toBeEnabled();
  await expect.poll(() => countOf(STATUS)).toBeGreaterThanOrEqual(1);
  for (const request of await stand.requests()) expect(request.key).toBe('valid');
});

test('a bulk job’s log loads its last page, then follows the live tail with pause, refresh, clear and CSV', async ({
  page,
  shell,
  remote,
}) => {
  const bulkId = await startJob();
  // 600 lines on the runner: the first load reads two pages and keeps the newest 500.
  await stand.preload(600, bulkId);
  await openCloudPage(page, shell, remote);
  const job = await jobLogs(page);
  const logsTab = job.getByRole('tab', { name: /Logs/ });
  await expect(logsTab).toContainText('500');
  expect(await countOf(LOGS)).toBe(2);
  await expect.poll(openSockets).toBe(1);
  // The tail starts after the last line loaded, so the socket does not send the log again.
  const sockets = (await stand.requests()).filter((r) => r.method === 'WS');
  expect(sockets).toHaveLength(1);
  expect(Number(/since_seq=(\d+)/.exec(sockets[0]!.query)?.[1])).toBeGreaterThanOrEqual(600);

  await stand.emit({ type: 'stdout', text: 'live line one' });
  await expect(job.getByText('live line one')).toBeVisible();
  await expect(logsTab).toContainText('500');

  // Paused: new lines wait in the queue; Resume puts them in.
  await job.getByRole('button', { name: 'Pause live log tail' }).click();
  await expect(job.getByText(/^Live tail paused\./)).toBeVisible();
  await stand.emit({ type: 'stdout', text: 'queued line one' });
  await stand.emit({ type: 'stderr', text: 'queued line two' });
  await page.waitForTimeout(1_000); // well past the 120 ms batch a live tail would have shown them in
  await expect(job.getByText('queued line one')).toHaveCount(0);
  await job.getByRole('button', { name: 'Resume live log tail' }).click();
  await expect(job.getByText('queued line one')).toBeVisible();
  await expect(job.getByText('queued line two')).toBeVisible();
  await expect(job.getByText(/^Live tail paused\./)).toHaveCount(0);

  // The CSV holds the newest 500 lines under the job's log id.
  shell.dialogPath = '/home/user/cloud-bulk.csv';
  await job.getByRole('button', { name: 'Download bulk run logs as CSV' }).click();
  await expect.poll(() => shell.files.get('/home/user/cloud-bulk.csv') ?? '').toContain('queued line two');
  const csv = shell.files.get('/home/user/cloud-bulk.csv') ?? '';
  expect(csv.split(`__bulk_forward__${bulkId}`)).toHaveLength(501);
  expect(csv).toContain('print 109');
  expect(csv).not.toContain('print 89');

  // Refresh reads the runner's log again; Clear empties the list, and the tail fills it again.
  await job.getByRole('button', { name: 'Reload bulk run logs from cloud runner' }).click();
  await expect.poll(() => countOf(LOGS)).toBe(4);
  await expect(job.getByText('queued line two')).toBeVisible();
  await job.getByRole('button', { name: 'Clear log list in this panel only' }).click();
  await expect(job.getByText(/^No log lines for this cloud bulk job yet\./)).toBeVisible();
  await expect(job.getByRole('button', { name: 'Download bulk run logs as CSV' })).toBeDisabled();
  await stand.emit({ type: 'stdout', text: 'after the clear' });
  await expect(job.getByText('after the clear')).toBeVisible();
  await expect(logsTab).toContainText('1');
});

test('a hidden window polls the status every 30 s and closes the socket; shown again, it reloads at once', async ({
  page,
  shell,
  remote,
}) => {
  await startJob();
  await page.clock.install();
  await openCloudPage(page, shell, remote);
  const job = await jobLogs(page);
  await expect.poll(openSockets).toBe(1);
  await stand.emit({ type: 'stdout', text: 'kept while hidden' });
  await expect(job.getByText('kept while hidden')).toBeVisible();

  // Visible: one status read per 5 s (the page's clock also runs on while the test waits, hence the range).
  await stand.clearRequests();
  for (let reads = 1; reads <= 3; reads += 1) {
    await page.clock.runFor(5_000);
    await expect.poll(() => countOf(STATUS)).toBeGreaterThanOrEqual(reads);
  }
  expect(await countOf(STATUS)).toBeLessThanOrEqual(4);

  // Hidden: the socket closes, the rows stay, and the next read comes 30 s later, not before.
  const directoryReads = async () => (await remote.requests()).filter((r) => r.path === '/api/v1/cloud/runners').length;
  const directoryBefore = await directoryReads();
  await setWindowHidden(page, true);
  await expect.poll(openSockets).toBe(0);
  await expect(job.getByText('kept while hidden')).toBeVisible();
  await stand.clearRequests();
  await page.clock.runFor(25_000);
  await page.waitForTimeout(500); // a read the poll started would have reached the runner by now
  expect(await countOf(STATUS)).toBe(0);
  await page.clock.runFor(10_000);
  await expect.poll(() => countOf(STATUS)).toBe(1);
  expect((await stand.requests()).filter((r) => r.method === 'WS')).toEqual([]);
  expect(await directoryReads()).toBe(directoryBefore);

  // Shown again: the directory and the status are read at once, and the open Logs tab connects again.
  await setWindowHidden(page, false);
  await expect.poll(directoryReads).toBe(directoryBefore + 1);
  await expect.poll(() => countOf(STATUS)).toBeGreaterThanOrEqual(2);
  await expect.poll(openSockets).toBe(1);
  await expect(job.getByText('kept while hidden')).toBeVisible();
});

test.describe('the dependencies dialog of a runner card', () => {
  const seen = { console: [] as string[], logPosts: [] as string[] };
  const card = (page: Page) => page.getByRole('article', { name: 'Cloud runner Stand-in' });
  const dialog = (page: Page) => page.getByRole('dialog', { name: 'Add dependencies' });
  const installLog = (page: Page) => card(page).getByRole('button', { name: /^Install log/ });
  const dependenciesButton = (page: Page) =>
    card(page).getByRole('button', { name: 'Add PyPI dependencies on this runner' });

  /** The card while the dialog's install runs: its install log shows it installing and the dialog cannot open again. */
  async function expectCardInstalling(page: Page): Promise<void> {
    await expect(installLog(page)).toContainText('Installing…');
    await expect(dependenciesButton(page)).toBeDisabled();
  }

  /** The card once the dialog's install has ended: its install log stays open and the dialog may open again. */
  async function expectCardInstallEnded(page: Page): Promise<void> {
    await expect(installLog(page)).toHaveText(/▲$/);
    await expect(installLog(page)).not.toContainText('Installing…');
    await expect(dependenciesButton(page)).toBeEnabled();
  }

  async function install(page: Page, shell: FakeShellHost, remote: RemoteSubstitute, packages: string) {
    // The test has set the runner's knobs already.
    page.on('console', (message) => seen.console.push(message.text()));
    await page.route('**/api/v1/misc/log', async (route) => {
      seen.logPosts.push(route.request().postData() ?? '');
      await route.fulfill({ status: 200, contentType: 'application/json', body: '{"success":true}' });
    });
    await openCloudPage(page, shell, remote);
    await dependenciesButton(page).click();
    await dialog(page).getByLabel('Packages').fill(packages);
    await dialog(page).getByRole('button', { name: 'Install' }).click();
  }

  test.afterEach(async ({ page }) => {
    // No toast or text of the page, console line or client-log post shows the key.
    expect(await page.locator('body').innerText()).not.toContain(stand.key);
    for (const text of [...seen.console, ...seen.logPosts]) expect(text).not.toContain(stand.key);
    seen.console = [];
    seen.logPosts = [];
  });

  test('an install that succeeds follows the restart and closes the dialog', async ({ page, shell, remote }) => {
    // Held after its start, so that the locked dialog and card are seen however long the page takes to show them.
    await stand.knobs({ restart_ms: 2000, install_held: true });
    await install(page, shell, remote, ' pandas, scipy ');
    await expect(dialog(page).getByRole('button', { name: 'Cancel' })).toBeDisabled();
    await expectCardInstalling(page);
    await stand.knobs({ install_held: false });
    await expect(dialog(page).getByText('Installed scipy')).toBeVisible({ timeout: scaledTime(15_000) });
    await expect(dialog(page)).toBeHidden({ timeout: scaledTime(20_000) });
    await expectCardInstallEnded(page);
    const posted = (await stand.requests()).filter((r) => r.method === 'POST');
    expect(posted).toEqual([expect.objectContaining({ path: '/cloud/v1/runner/dependencies', key: 'valid' })]);
    expect((await stand.requests()).some((r) => r.path === '/cloud/v1/health')).toBe(true);
  });

  test('an install that fails on the runner unlocks the dialog with its log', async ({ page, shell, remote }) => {
    await stand.knobs({ install_fails: true, install_held: true });
    await install(page, shell, remote, 'nosuchpkg');
    await expectCardInstalling(page);
    await stand.knobs({ install_held: false });
    await expect(dialog(page).getByText('Install failed')).toBeVisible({ timeout: scaledTime(15_000) });
    await expect(dialog(page).getByRole('button', { name: 'Cancel' })).toBeEnabled();
    await expect(dialog(page).getByRole('button', { name: 'Install' })).toBeEnabled();
    await expectCardInstallEnded(page);
  });

  test('a runner that never answers after its restart unlocks the dialog with the notice', async ({
    page,
    shell,
    remote,
  }) => {
    // The page has no way to shorten the client's health wait (40 reads 1.5 s apart): the page's clock runs it.
    await page.clock.install();
    await stand.knobs({ restart_ms: -1 });
    await install(page, shell, remote, 'pandas');
    await expect(dialog(page).getByText(/^Runner is restarting/)).toBeVisible({ timeout: scaledTime(15_000) });
    const notice = dialog(page).getByText(
      'The runner did not answer after its restart. Close this dialog and refresh the runner.',
    );
    // Each jump fires the pause before the next health read, once that read has come back.
    await expect(async () => {
      await page.clock.fastForward(1_500);
      await expect(notice).toBeVisible({ timeout: scaledTime(50) });
    }).toPass({ timeout: scaledTime(30_000), intervals: [50] });
    await expect(dialog(page).getByRole('button', { name: 'Cancel' })).toBeEnabled();
    await expectCardInstallEnded(page);
    await page.keyboard.press('Escape');
    await expect(dialog(page)).toBeHidden();
  });

  test('a refused install shows the runner’s text and hint in a toast, never the key', async ({ page, shell, remote }) => {
    await stand.override({
      path: '/cloud/v1/runner/dependencies',
      method: 'POST',
      status: 503,
      json: { detail: 'restarting' },
    });
    await install(page, shell, remote, 'pandas');
    await expect(
      page.getByText(
        'restarting The cloud runner may be restarting after installing packages. Wait a few seconds and refresh.',
      ),
    ).toBeVisible();
    await expect(dialog(page).getByRole('button', { name: 'Install' })).toBeEnabled();
    await expectCardInstallEnded(page);
  });
});
