// The indicator computation in Chromium, loaded from source by the development server: short histories on the
// page thread, long ones in the real module worker, and a worker script that fails to load, then recovers.

import type { Page } from '@playwright/test';
import { useDevServer, type DevServer } from './devServer';
import { expect, test } from './fixtures';
import { scaledTime } from '../support/timeScale';

let dev: DevServer;
let page: Page;

test.describe.configure({ mode: 'serial', timeout: scaledTime(120_000) });

test.beforeAll(async ({ browser }) => {
  test.setTimeout(scaledTime(180_000));
  dev = await useDevServer();
  page = await browser.newPage();
  await page.goto(`${dev.url}/`);
});

test.afterAll(async () => {
  await page?.close();
  await dev?.stop();
});

interface Outcome {
  workers: number;
  results?: string[];
  equal?: boolean;
  error?: string;
}

/** Runs each indicator on `count` bars through computeIndicator and compares with the page-thread result. */
function run(count: number): Promise<Outcome> {
  return page.evaluate(async (count) => {
    const client = await import(/* @vite-ignore */ '/markets/indicators/indicatorClient.ts' as string);
    const compute = await import(/* @vite-ignore */ '/markets/indicators/indicatorCompute.ts' as string);
    const catalog = await import(/* @vite-ignore */ '/markets/indicators/indicatorCatalog.ts' as string);
    const own = window as unknown as { e2eWorkers?: number; e2eCounting?: boolean };
    if (!own.e2eCounting) {
      const Original = window.Worker;
      own.e2eWorkers = 0;
      window.Worker = class extends Original {
        constructor(url: string | URL, options?: WorkerOptions) {
          super(url, options);
          own.e2eWorkers = (own.e2eWorkers ?? 0) + 1;
        }
      };
      own.e2eCounting = true;
    }
    const bars = Array.from({ length: count }, (_, i) => {
      const c = 100 + Math.sin(i / 9) * 8 + i * 0.003;
      return { time: 1_700_000_000 + i * 60, o: c - 0.1, h: c + 0.7, l: c - 0.9, c, v: (i * 37) % 1000 };
    });
    const entries = catalog.INDICATOR_CATALOG as { id: string }[];
    try {
      const results = await Promise.all(entries.map((entry) => client.computeIndicator(entry.id, bars, {})));
      const equal = entries.every(
        (entry, i) => JSON.stringify(results[i]) === JSON.stringify(compute.computeIndicatorSync(entry.id, bars, {})),
      );
      return { workers: own.e2eWorkers!, results: results.map((r) => Object.keys(r).join(',')), equal };
    } catch (error) {
      return { workers: own.e2eWorkers!, error: (error as Error).message };
    }
  }, count);
}

test('below the threshold on the page thread, from it in one module worker, with equal results', async () => {
  const below = await run(1499);
  expect(below).toMatchObject({ workers: 0, equal: true });
  const above = await run(1500);
  expect(above).toMatchObject({ workers: 1, equal: true });
  expect(above.results).toContain('macd,signal,histogram');
  expect(await run(3000)).toMatchObject({ workers: 1, equal: true });
});

test('a worker that fails rejects what is pending, and the next long request starts a fresh one', async () => {
  // A new worker is made only after the first one failed, so first break the one that is running.
  await page.route('**/indicatorCompute.worker*', (route) => route.fulfill({ status: 500, body: 'broken' }));
  await page.evaluate(() => {
    const own = window as unknown as { e2eWorkers: number };
    own.e2eWorkers = 0;
  });
  await page.evaluate(async () => {
    const client = await import(/* @vite-ignore */ '/markets/indicators/indicatorClient.ts' as string);
    const worker = client.getIndicatorWorker() as Worker;
    worker.dispatchEvent(new ErrorEvent('error', { message: 'stopped for the test' }));
  });
  const failed = await run(1600);
  expect(failed.workers).toBe(1);
  expect(failed.error).toBeTruthy();
  await page.unroute('**/indicatorCompute.worker*');
  expect(await run(1600)).toMatchObject({ workers: 2, equal: true });
});
