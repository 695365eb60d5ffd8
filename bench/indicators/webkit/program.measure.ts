// The indicator requests at 100,000 bars in the program's own web view (WebKitGTK; see figures.ts). The program
// loads the bench page from a loopback server as its development pages.

import path from 'node:path';
import { test } from '@playwright/test';
import { serveStatic } from '../../../tests/e2e/staticServer.ts';
import { RoadSetup } from '../../../tests/e2e-app/support/roadSetup.ts';
import { waitForMainWindow } from '../../../tests/e2e-app/support/road.ts';
import { withTempFolder } from '../../../tests/support/tempFolder.ts';
import { buildBenchPage } from '../../support/benchPage.ts';
import { measureRequests, type BenchPage, type RequestFigure } from '../figures.ts';

type Hooks = { indicatorBench: BenchPage };

test("indicator requests at 100,000 bars in the program's web view", async () => {
  await withTempFolder('orv-indicator-bench-', async (outDir) => {
    await buildBenchPage(path.join(__dirname, '..', 'vite.config.mjs'), outDir);
    const site = await serveStatic(outDir);
    const road = new RoadSetup();
    try {
      await road.start();
      const { browser } = await road.startProgram({ ORVANTELIX_DEV_URL: site.url });
      await waitForMainWindow(browser);
      // A run of fifteen indicators over 100,000 bars may take long on a loaded machine.
      await browser.setTimeout({ script: 600_000 });
      await browser.url(`${site.url}/index.html`);
      await browser.waitUntil(() => browser.execute(() => 'indicatorBench' in window), {
        timeout: 120_000,
        interval: 100,
        timeoutMsg: 'the bench page did not get ready',
      });
      await measureRequests("the program's web view (WebKitGTK)", {
        measure: (count, set, run) =>
          browser.executeAsync(
            (c: number, s: string, r: number, done: (figure: RequestFigure) => void) =>
              void (window as unknown as Hooks).indicatorBench.measure(c, s as never, r).then(done),
            count,
            set,
            run,
          ),
        streamed: (count, set) =>
          browser.executeAsync(
            (c: number, s: string, done: (ms: number) => void) =>
              void (window as unknown as Hooks).indicatorBench.streamed(c, s as never).then(done),
            count,
            set,
          ),
      });
    } finally {
      await road.stop();
      await site.close();
    }
  });
});
