// What both output benches share: the page's long tasks (tasks of 50 ms and more, from the browser's long-task
// timing) collected into `window.benchLongTasks`.
import type { Page } from '@playwright/test';

export type LongTaskWindow = Window & { benchLongTasks?: number[] };

/** Starts collecting the page's long tasks from now on; a test empties `benchLongTasks` before each run. */
export async function watchLongTasks(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = window as LongTaskWindow;
    w.benchLongTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) w.benchLongTasks?.push(entry.duration);
    }).observe({ type: 'longtask', buffered: false });
  });
}
