// A cloud runner's bulk job log in the cloud runners page, against the runner stand-in: the job's log holds
// 50,000 events, and the Logs tab is opened until its last 500 rows are on screen (the tab counts 500 and the
// newest line is drawn), five times (the first also takes the events socket's replay of the whole log). Then
// the stand-in sends 200 events a second for TAIL_SECONDS; the tail is paused at a third of it and resumed at
// two thirds, and every main-thread task of 50 ms or more in that time is counted.

import { expect, test, type Page } from '@playwright/test';
import { startCloudRunnerSubstitute } from '../../substitutes/cloud-runner/launch';
import { withBenchPage } from '../support/benchPage';
import { figureLine } from '../support/figures';

const EVENTS = 50_000;
const SHOWN = 500;
const RUNS = 5;
const READ_RUNS = 3;
const FIRST_LOAD_LIMIT_S = 10;
const RATE = 200;
const TAIL_SECONDS = Number(process.env.TAIL_SECONDS ?? 60);
const TASK_LIMIT_MS = 50;
const LAST_LINE = 'the last line of the long log';

interface BenchWindow {
  cloudLogsBench: {
    now(): number;
    longTasks(since: number): { start: number; duration: number }[];
    readLog(runner: Record<string, string>, bulkRunId: string): Promise<number>;
  };
}

const card = (page: Page) => page.getByRole('article', { name: 'Cloud bulk forward' });

/** Opens the Logs tab and returns the seconds until its last rows are on screen. */
async function openLogs(page: Page, newest: string): Promise<number> {
  await card(page).getByRole('tab', { name: 'Details' }).click();
  await expect(card(page).getByRole('tab', { name: 'Logs', exact: true })).toBeVisible();
  const t0 = await page.evaluate(() => {
    const tab = [...document.querySelectorAll<HTMLElement>('article[aria-label="Cloud bulk forward"] [role="tab"]')].find(
      (element) => element.textContent === 'Logs',
    )!;
    const start = performance.now();
    tab.click();
    return start;
  });
  const handle = await page.waitForFunction(
    ({ t0, newest, shown }) => {
      const article = document.querySelector('article[aria-label="Cloud bulk forward"]');
      const tab = [...(article?.querySelectorAll('[role="tab"]') ?? [])].find((e) => e.textContent?.startsWith('Logs'));
      const drawn = tab?.textContent === `Logs${shown}` && (article?.textContent ?? '').includes(newest);
      return drawn ? (performance.now() - t0) / 1000 : false;
    },
    { t0, newest, shown: SHOWN },
    { polling: 'raf', timeout: 120_000 },
  );
  return (await handle.jsonValue()) as number;
}

test('a cloud runner log of 50,000 events, then a live tail of 200 events a second', async ({ page }) => {
  await withBenchPage('cloud-logs', async (site) => {
    const runner = await startCloudRunnerSubstitute({ env: { ORV_CLOUD_RUNNER_ALLOWED_ORIGINS: site.url } });
    try {
      // A running job that sends nothing of its own, whose log is then the long one.
      await runner.knobs({ tick_ms: 3_600_000 });
      const started = await fetch(`${runner.url}/cloud/v1/bulk-forward-runs`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${runner.key}` },
        body: JSON.stringify({ clear_revision: 0, symbols: ['AAPL', 'MSFT', 'NVDA', 'AMZN', 'TSLA'], timeframe_ui: '5Min' }),
      });
      const { bulk_run_id: bulkRunId } = (await started.json()) as { bulk_run_id: string };
      await runner.preload(EVENTS - 1, bulkRunId);
      await runner.emit({ type: 'stdout', text: LAST_LINE });

      const directoryEntry = {
        base_url: runner.url,
        api_key: runner.key,
        endpoint_id: 'bench-runner',
        label: 'Bench runner',
      };
      // The directory names the stand-in; the remote service's address is the bench's own site.
      await page.addInitScript((origin) => {
        (globalThis as { __ORVANTELIX_REMOTE_SERVER_URL__?: string }).__ORVANTELIX_REMOTE_SERVER_URL__ = origin;
      }, site.url);
      await page.route(`${site.url}/api/v1/cloud/runners`, (route) =>
        route.fulfill({
          contentType: 'application/json',
          body: JSON.stringify({
            status: 'active',
            runners: [directoryEntry],
          }),
        }),
      );
      await page.goto(`${site.url}/sarnevolt`);
      await expect(card(page)).toBeVisible({ timeout: 60_000 });
      await card(page).getByRole('button', { name: 'Expand bulk run details' }).click();

      const firstLoads: number[] = [];
      for (let run = 0; run < RUNS; run++) firstLoads.push(await openLogs(page, LAST_LINE));
      // The share of the runner and the connection: the same paged read with nothing drawn.
      const reads: number[] = [];
      for (let run = 0; run < READ_RUNS; run++)
        reads.push(
          await page.evaluate(([entry, id]) => (window as unknown as BenchWindow).cloudLogsBench.readLog(entry, id), [
            directoryEntry,
            bulkRunId,
          ] as const),
        );
      const sockets = (await runner.requests()).filter((request) => request.method === 'WS');

      // The live tail, with pause and resume.
      const since = await page.evaluate(() => (window as unknown as BenchWindow).cloudLogsBench.now());
      const sentAt = Date.now();
      await runner.flood(RATE, TAIL_SECONDS);
      await page.waitForTimeout((TAIL_SECONDS * 1000) / 3);
      await card(page).getByRole('button', { name: 'Pause live log tail' }).click();
      await page.waitForTimeout((TAIL_SECONDS * 1000) / 3);
      await card(page).getByRole('button', { name: 'Resume live log tail' }).click();
      const newest = `flood line ${RATE * TAIL_SECONDS - 1}`;
      await expect(card(page).getByText(newest, { exact: true })).toBeVisible({ timeout: TAIL_SECONDS * 1000 });
      const tailSeconds = (Date.now() - sentAt) / 1000;
      await expect(card(page).getByRole('tab', { name: new RegExp(`^Logs\\s*${SHOWN}$`) })).toBeVisible();
      const tasks = await page.evaluate((t) => (window as unknown as BenchWindow).cloudLogsBench.longTasks(t), since);
      const longest = Math.max(0, ...tasks.map((task) => task.duration));

      console.log(
        [
          `first load runs (s): ${firstLoads.map((s) => s.toFixed(2)).join('  ')}`,
          figureLine(
            `${EVENTS.toLocaleString('en')}-event log, Logs opened to its last ${SHOWN} rows on screen`,
            firstLoads,
            { limit: FIRST_LOAD_LIMIT_S, unit: 's', digits: 2, compare: 'max' },
          ),
          figureLine(`  the paged read alone (${EVENTS / SHOWN} pages, nothing drawn)`, reads, {
            limit: FIRST_LOAD_LIMIT_S,
            unit: 's',
            digits: 2,
            compare: 'max',
          }),
          `  events socket opened ${sockets.length} time(s) by then, first with query "${sockets[0]?.query ?? ''}"`,
          `live tail: ${RATE * TAIL_SECONDS} events at ${RATE}/s, paused at ${(TAIL_SECONDS / 3).toFixed(0)} s and resumed at ${((2 * TAIL_SECONDS) / 3).toFixed(0)} s, newest line on screen after ${tailSeconds.toFixed(1)} s`,
          `  main-thread tasks of 50 ms or more: ${tasks.length}  longest ${longest.toFixed(0)} ms  limit ${TASK_LIMIT_MS} ms  longest/limit ${(longest / TASK_LIMIT_MS).toFixed(3)}`,
          tasks.length > 0
            ? `  those tasks (ms after the tail began: duration): ${tasks.map((task) => `${((task.start - since) / 1000).toFixed(1)} s: ${task.duration.toFixed(0)}`).join(', ')}`
            : '',
        ]
          .filter(Boolean)
          .join('\n'),
      );
    } finally {
      await runner.stop();
    }
  });
});
