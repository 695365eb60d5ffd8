// What both output benches share: the min / median / max rows of their table, and the page's long tasks
// (tasks of 50 ms and more, from the browser's long-task timing) collected into `window.benchLongTasks`.
import type { Page } from '@playwright/test';

export const stats = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { min: sorted[0] ?? 0, median: sorted[Math.floor(sorted.length / 2)] ?? 0, max: sorted[sorted.length - 1] ?? 0 };
};

export const row = (label: string, values: number[], digits = 1) => {
  const { min, median, max } = stats(values);
  return `${label.padEnd(44)} ${min.toFixed(digits).padStart(9)} ${median.toFixed(digits).padStart(9)} ${max.toFixed(digits).padStart(9)}`;
};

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
