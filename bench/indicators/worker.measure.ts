// The indicator worker in Chromium at 100,000 bars: the page's cost of a request over a bar list it has not
// sent before (columns transferred, values transferred back and turned into points) against the computation
// itself, measured inside the worker (target: request/compute at most 1.2); and a streamed bar's round trip.

import path from 'node:path';
import { expect, test } from '@playwright/test';
import { serveStatic } from '../../tests/e2e/staticServer';
import { withTempFolder } from '../../tests/support/tempFolder';
import { buildBenchPage } from '../support/benchPage';

const RUNS = 9;
const BARS = 100_000;
const here = __dirname;

const spread = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)]!;
  return {
    median,
    text: `min ${sorted[0]!.toFixed(1)} ms  median ${median.toFixed(1)} ms  max ${sorted.at(-1)!.toFixed(1)} ms`,
  };
};

test('indicator requests at 100,000 bars against their compute in the worker', async ({ page }) => {
  await withTempFolder('orv-indicator-bench-', async (outDir) => {
    await buildBenchPage(path.join(here, 'vite.config.mjs'), outDir);
    const site = await serveStatic(outDir);
    try {
      await page.goto(`${site.url}/index.html`);
      await page.waitForFunction(() => 'indicatorBench' in window);
      for (const setName of ['sma', 'all'] as const) {
        const figures: { request: number; compute: number; points: number; workerMs: number; pointsMs: number }[] = [];
        for (let run = 0; run <= RUNS; run++) {
          const figure = await page.evaluate(
            ([count, name, at]) =>
              (
                window as unknown as {
                  indicatorBench: {
                    measure(c: number, s: string, r: number): Promise<never>;
                  };
                }
              ).indicatorBench.measure(count, name, at),
            [BARS, setName, run] as const,
          );
          expect((figure as { points: number }).points).toBeGreaterThan(BARS / 2);
          if (run > 0) figures.push(figure);
        }
        const request = spread(figures.map((f) => f.request));
        const compute = spread(figures.map((f) => f.compute));
        const ratios = spread(figures.map((f) => f.request / f.compute));
        const label = setName === 'all' ? 'all fifteen indicators' : 'SMA';
        console.log(`${label}, request (page): ${request.text}`);
        console.log(`${label}, compute (in the worker): ${compute.text}`);
        console.log(`${label}, request's part in the worker: ${spread(figures.map((f) => f.workerMs)).text}`);
        console.log(`${label}, request's points built on the page: ${spread(figures.map((f) => f.pointsMs)).text}`);
        console.log(
          `${label}, request/compute: ${ratios.text.replace(/ ms/g, '')}  median/compute ratio ${(request.median / compute.median).toFixed(2)}  target 1.2`,
        );
        const streamedTimes: number[] = [];
        for (let run = 0; run < RUNS; run++) {
          streamedTimes.push(
            await page.evaluate(
              ([count, name]) =>
                (
                  window as unknown as {
                    indicatorBench: {
                      streamed(c: number, s: string): Promise<number>;
                    };
                  }
                ).indicatorBench.streamed(count, name),
              [BARS, setName] as const,
            ),
          );
        }
        console.log(`${label}, a streamed bar's tail (page round trip): ${spread(streamedTimes).text}`);
      }
    } finally {
      await site.close();
    }
  });
});
