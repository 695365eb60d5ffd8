// The AutoTrading page with 200 active chart algos and its status poll running against the engine stand-in
// (a bulk job running there, so each answer changes the bulk card): every commit of the page, from its
// render's start to the end of its commit, first with the forward-run cards closed, then with every card's
// details open (their elapsed times change each second). The one-second clock's commits are the figure; the
// poll's own commits are shown beside them.

import { expect, test, type Page } from '@playwright/test';
import { startEngineSubstitute } from '../../substitutes/py-core/launch';
import { withBenchPage } from '../support/benchPage';
import { figureLine } from '../support/figures';

const ALGOS = 200;
const SECONDS = Number(process.env.AUTOTRADING_SECONDS ?? 30);
const TICK_LIMIT_MS = 16;

interface Commit {
  at: number;
  clock: boolean;
  render: number;
  total: number;
}
interface Bench {
  startBulkJob(port: number): Promise<void>;
  expandAll(): number;
  reset(): void;
  result(): { commits: Commit[]; longTasks: number[] };
}
const call = <K extends keyof Bench>(page: Page, name: K, arg?: number) =>
  page.evaluate(
    ([n, a]) => (window as unknown as { autoTradingBench: Record<string, (x?: number) => unknown> }).autoTradingBench[n]!(a),
    [name, arg] as const,
  ) as Promise<Awaited<ReturnType<Bench[K]>>>;

async function phase(page: Page, name: string): Promise<string> {
  await call(page, 'reset');
  await page.waitForTimeout(SECONDS * 1000);
  const { commits, longTasks } = await call(page, 'result');
  const ticks = commits.filter((c) => c.clock);
  const others = commits.filter((c) => !c.clock);
  expect(ticks.length).toBeGreaterThanOrEqual(Math.floor(SECONDS / 2));
  const longest = Math.max(0, ...longTasks);
  return [
    figureLine(
      `${name}: one-second tick, render to commit end`,
      ticks.map((c) => c.total),
      { limit: TICK_LIMIT_MS, compare: 'max' },
    ),
    figureLine(
      `${name}: one-second tick, render alone`,
      ticks.map((c) => c.render),
      { limit: TICK_LIMIT_MS, compare: 'max' },
    ),
    others.length > 0
      ? figureLine(
          `${name}: other commits (poll answers), render to commit end`,
          others.map((c) => c.total),
          { limit: TICK_LIMIT_MS, compare: 'max' },
        )
      : `${name}: no other commits`,
    `${name}: main-thread tasks of 50 ms or more: ${longTasks.length}  longest ${longest.toFixed(0)} ms`,
  ].join('\n');
}

test('the AutoTrading page with 200 active chart algos and the poll running', async ({ page }) => {
  await withBenchPage(
    'autotrading',
    async (site) => {
      const engine = await startEngineSubstitute({ origins: [site.url] });
      try {
        site.setFile('/backend_port.json', JSON.stringify({ port: engine.port }));
        await page.goto(`${site.url}/index.html`);
        await page.waitForFunction(() => 'autoTradingBench' in window);
        await call(page, 'startBulkJob', engine.port);
        await expect(page.locator('article[aria-label^="Forward run "]')).toHaveCount(ALGOS, { timeout: 60_000 });
        await expect(page.getByRole('article', { name: 'Bulk forward (batch)' })).toBeVisible({ timeout: 60_000 });
        await page.waitForTimeout(2000); // the first answers and the fonts settle

        const closed = await phase(page, 'cards closed');
        expect(await call(page, 'expandAll')).toBe(ALGOS);
        await expect(page.getByRole('button', { name: 'Collapse strategy details' })).toHaveCount(ALGOS);
        await page.waitForTimeout(2000);
        const open = await phase(page, 'cards open');
        console.log(`${ALGOS} active chart algos, ${SECONDS} s each\n${closed}\n${open}`);
      } finally {
        await engine.stop();
      }
    },
    { profiling: true },
  );
});
