// The indicator requests at 100,000 bars in the program's own web view (WebKitGTK; see figures.ts). The program
// loads the bench page from a loopback server as its development pages.

import { test } from '@playwright/test';
import { RoadSetup } from '../../../tests/e2e-app/support/roadSetup.ts';
import { waitForMainWindow } from '../../../tests/e2e-app/support/road.ts';
import { withBenchPage } from '../../support/benchPage.ts';
import { measureRequests, type BenchPage, type RequestFigure } from '../figures.ts';

type Hooks = { indicatorBench: BenchPage };

test("indicator requests at 100,000 bars in the program's web view", async () => {
  await withBenchPage('indicators', async (site) => {
    const road = new RoadSetup();
    try {
      await road.start();
      const { browser } = await road.startProgram({ ORVANTELIX_DEV_URL: site.url });
      await waitForMainWindow(browser);
      await browser.url(`${site.url}/index.html`);
      await browser.waitUntil(() => browser.execute(() => 'indicatorBench' in window), {
        timeout: 120_000,
        interval: 100,
        timeoutMsg: 'the bench page did not get ready',
      });
      // Each measurement is started by one call and collected by later ones: one WebDriver call may not
      // last as long as fifteen indicators' chart step on a loaded machine.
      const onPage = async <T>(name: 'measure' | 'streamed', args: (number | string | boolean)[]): Promise<T> => {
        await browser.execute(
          (method: string, given: (number | string | boolean)[]) => {
            const page = window as unknown as Hooks & { benchAnswer?: unknown };
            page.benchAnswer = undefined;
            const call = page.indicatorBench[method as 'measure'] as (...a: unknown[]) => Promise<unknown>;
            void call(...given).then(
              (answer) => (page.benchAnswer = { answer }),
              (failure: unknown) => (page.benchAnswer = { failure: String(failure) }),
            );
          },
          name,
          args,
        );
        await browser.waitUntil(
          () => browser.execute(() => (window as unknown as { benchAnswer?: unknown }).benchAnswer !== undefined),
          { timeout: 1_800_000, interval: 250, timeoutMsg: `the page's ${name} did not finish` },
        );
        const got = (await browser.execute(() => (window as unknown as { benchAnswer: unknown }).benchAnswer)) as {
          answer?: T;
          failure?: string;
        };
        if (got.failure !== undefined) throw new Error(got.failure);
        return got.answer as T;
      };
      await measureRequests("the program's web view (WebKitGTK)", {
        measure: (count, set, run, withChart) => onPage<RequestFigure>('measure', [count, set, run, withChart]),
        streamed: (count, set) => onPage<number>('streamed', [count, set]),
      });
    } finally {
      await road.stop();
    }
  });
});
