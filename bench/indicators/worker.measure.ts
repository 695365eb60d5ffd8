// The indicator requests at 100,000 bars in Chromium (see figures.ts).

import { test } from '@playwright/test';
import { withBenchPage } from '../support/benchPage';
import { measureRequests, type BenchPage } from './figures';

type Hooks = { indicatorBench: BenchPage };

test('indicator requests at 100,000 bars against their compute in the worker', async ({ page }) => {
  await withBenchPage('indicators', async (site) => {
    await page.goto(`${site.url}/index.html`);
    await page.waitForFunction(() => 'indicatorBench' in window);
    await measureRequests('Chromium', {
      measure: (count, set, run, withChart) =>
        page.evaluate(([c, s, r, w]) => (window as unknown as Hooks).indicatorBench.measure(c, s, r, w), [
          count,
          set,
          run,
          withChart,
        ] as const),
      streamed: (count, set) =>
        page.evaluate(([c, s]) => (window as unknown as Hooks).indicatorBench.streamed(c, s), [count, set] as const),
    });
  });
});
