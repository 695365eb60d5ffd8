// A script printing 200,000 lines run through the engine stand-in's run channel into the IDE's output, as the
// Run button does: wall time from the start to the settled run (limit 10 s) and the longest main-thread task
// meanwhile (limit 100 ms). Long tasks come from the browser's long-task timing (tasks of 50 ms and more).

import { expect } from '@playwright/test';
import { startEngineSubstitute } from '../../substitutes/py-core/launch';
import { test } from '../../tests/e2e/galleryFixtures';
import { figureLine } from '../support/figures';
import { watchLongTasks } from './longTasks';

const RUNS = 3;
const LINES = 200_000;
const SETTLE_LIMIT_S = 10;
const TASK_LIMIT_MS = 100;

type BenchWindow = Window & {
  benchLongTasks?: number[];
  galleryRunScript?(code: string, socketUrl: string): Promise<void>;
};

test(`a script printing ${LINES} lines through the engine stand-in`, async ({ page, gallery, galleryBuild }) => {
  const engine = await startEngineSubstitute({ origins: [galleryBuild.origin] });
  try {
    await page.goto(gallery);
    await page.getByTestId('ide-bottom-panel').scrollIntoViewIfNeeded();
    await page.waitForFunction(() => (window as BenchWindow).galleryRunScript !== undefined);
    await watchLongTasks(page);
    const code = `for i in range(${LINES}):\n    print(f"run line {i} " + "y" * 40)\n`;
    const socketUrl = `ws://127.0.0.1:${engine.port}/ws/run`;
    const settled: number[] = [];
    const longest: number[] = [];
    for (let run = 0; run < RUNS; run++) {
      const result = await page.evaluate(
        async ({ text, url }) => {
          const w = window as BenchWindow;
          w.benchLongTasks = [];
          const start = performance.now();
          await w.galleryRunScript?.(text, url);
          const seconds = (performance.now() - start) / 1000;
          // Let the last commit settle before the tasks are read.
          await new Promise((resolve) => setTimeout(resolve, 500));
          return { seconds, longest: Math.max(0, ...(w.benchLongTasks ?? [])) };
        },
        { text: code, url: socketUrl },
      );
      await expect(page.getByTestId('ide-bottom-panel').locator('[data-log-row]').last()).toContainText(
        `run line ${LINES - 1}`,
      );
      settled.push(result.seconds);
      longest.push(result.longest);
    }
    const lines = [
      `IDE script run: ${LINES.toLocaleString('en-US')} printed lines through the engine stand-in; ${RUNS} runs`,
      figureLine('wall time to the settled run', settled, { limit: SETTLE_LIMIT_S, unit: 's', digits: 2, width: 58 }),
      figureLine('longest main-thread task (0 = none of 50 ms)', longest, { limit: TASK_LIMIT_MS, width: 58 }),
    ];
    console.log(lines.join('\n'));
  } finally {
    await engine.stop();
  }
});
