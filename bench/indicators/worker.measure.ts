// The indicator requests at 100,000 bars in Chromium (see figures.ts).

import path from 'node:path';
import { test } from '@playwright/test';
import { serveStatic } from '../../tests/e2e/staticServer';
import { withTempFolder } from '../../tests/support/tempFolder';
import { buildBenchPage } from '../support/benchPage';
import { measureRequests, type BenchPage } from './figures';

type Hooks = { indicatorBench: BenchPage };

test('indicator requests at 100,000 bars against their compute in the worker', async ({ page }) => {
  await withTempFolder('orv-indicator-bench-', async (outDir) => {
    await buildBenchPage(path.join(__dirname, 'vite.config.mjs'), outDir);
    const site = await serveStatic(outDir);
    try {
      await page.goto(`${site.url}/index.html`);
      await page.waitForFunction(() => 'indicatorBench' in window);
      await measureRequests('Chromium', {
        measure: (count, set, run) =>
          page.evaluate(
            ([c, s, r]) => (window as unknown as Hooks).indicatorBench.measure(c, s, r),
            [count, set, run] as const,
          ),
        streamed: (count, set) =>
          page.evaluate(([c, s]) => (window as unknown as Hooks).indicatorBench.streamed(c, s), [count, set] as const),
      });
    } finally {
      await site.close();
    }
  });
});
