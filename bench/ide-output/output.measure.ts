// 200,000 one-line appends to the IDE's output, each from a task of its own as a socket delivers them, as fast
// as the page takes them; then one line of 50 MB. Long tasks come from the browser's long-task timing (tasks of
// 50 ms and more); the heap is read after a full collection.

import { expect, type CDPSession, type Page } from '@playwright/test';
import { test } from '../../tests/e2e/galleryFixtures';
import { figureLine, median } from '../support/figures';
import { watchLongTasks } from './longTasks';

const RUNS = 3;
const LINES = 200_000;
const BIG_LINE_BYTES = 50 * 1024 * 1024;
const TASK_LIMIT_MS = 100;

interface OutputApi {
  appendOutputLine(text: string): void;
  clearOutput(): void;
}
type BenchWindow = Window & { galleryIdeOutput?: OutputApi; benchLongTasks?: number[] };

async function heapMiB(page: Page, cdp: CDPSession): Promise<number> {
  await page.waitForTimeout(300);
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = (await cdp.send('Runtime.getHeapUsage')) as { usedSize: number };
  return usedSize / 2 ** 20;
}

test('the output panel under a flood of lines and one 50 MB line', async ({ page, gallery }) => {
  await page.goto(gallery);
  await page.getByTestId('ide-bottom-panel').scrollIntoViewIfNeeded();
  await page.waitForFunction(() => (window as BenchWindow).galleryIdeOutput !== undefined);
  await watchLongTasks(page);
  const cdp = await page.context().newCDPSession(page);

  const flood = { longest: [] as number[], over: [] as number[], seconds: [] as number[], heap: [] as number[] };
  const big = { longest: [] as number[], show: [] as number[] };
  const heapKept: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    await page.evaluate(() => (window as BenchWindow).galleryIdeOutput?.clearOutput());
    // The heap with the panel holding its 200 items.
    await page.evaluate(() => {
      const output = (window as BenchWindow).galleryIdeOutput;
      for (let i = 0; i < 200; i++) output?.appendOutputLine(`kept line ${i} ${'x'.repeat(40)}`);
    });
    await expect(page.getByTestId('ide-bottom-panel').locator('[data-log-row]').last()).toContainText('kept line 199');
    heapKept.push(await heapMiB(page, cdp));

    const result = await page.evaluate(async (lines) => {
      const w = window as BenchWindow;
      const output = w.galleryIdeOutput;
      w.benchLongTasks = [];
      const start = performance.now();
      // One line per task, as messages of a socket arrive: a message channel runs them back to back.
      await new Promise<void>((resolve) => {
        const channel = new MessageChannel();
        let sent = 0;
        channel.port1.onmessage = () => {
          output?.appendOutputLine(`flood line ${sent} ${'y'.repeat(40)}`);
          sent += 1;
          if (sent < lines) channel.port2.postMessage(0);
          else resolve();
        };
        channel.port2.postMessage(0);
      });
      const appended = performance.now() - start;
      // Let the last commit and the list's follow-up settle.
      await new Promise((resolve) => setTimeout(resolve, 500));
      const tasks = w.benchLongTasks ?? [];
      return { appended, longest: Math.max(0, ...tasks), over: tasks.filter((t) => t > 100).length };
    }, LINES);
    await expect(page.getByTestId('ide-bottom-panel').locator('[data-log-row]').last()).toContainText(
      `flood line ${LINES - 1}`,
    );
    flood.longest.push(result.longest);
    flood.over.push(result.over);
    flood.seconds.push(result.appended / 1000);
    flood.heap.push(await heapMiB(page, cdp));

    const bigLine = await page.evaluate(async (bytes) => {
      const w = window as BenchWindow;
      const text = `big ${'z'.repeat(bytes - 4)}`;
      w.benchLongTasks = [];
      const start = performance.now();
      w.galleryIdeOutput?.appendOutputLine(text);
      const shown = await new Promise<number>((resolve) => {
        const check = () => {
          const rows = document.querySelectorAll('[data-testid="ide-bottom-panel"] [data-log-row]');
          const last = rows[rows.length - 1];
          if (last?.textContent?.includes('big zzz')) resolve(performance.now() - start);
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      });
      await new Promise((resolve) => setTimeout(resolve, 500));
      return { shown, longest: Math.max(0, ...(w.benchLongTasks ?? [])) };
    }, BIG_LINE_BYTES);
    big.longest.push(bigLine.longest);
    big.show.push(bigLine.shown);
  }

  const lines = [
    `IDE output: ${LINES.toLocaleString('en-US')} one-line appends (one per task), then one ${BIG_LINE_BYTES / 2 ** 20} MiB line; ${RUNS} runs`,
    figureLine('flood: longest main-thread task (0 = none of 50 ms)', flood.longest, { limit: TASK_LIMIT_MS, width: 58 }),
    figureLine('flood: tasks over 100 ms', flood.over, { unit: '', digits: 0, width: 58 }),
    figureLine('flood: time to append all lines', flood.seconds, { unit: 's', digits: 2, width: 58 }),
    figureLine('heap holding 200 lines', heapKept, { unit: 'MiB', width: 58 }),
    figureLine('heap after the flood', flood.heap, { unit: 'MiB', width: 58 }),
    figureLine('50 MiB line: longest task', big.longest, { width: 58 }),
    figureLine('50 MiB line: time to show', big.show, { width: 58 }),
    // The first run's baseline: in later runs the previous run's 50 MiB line may still be held by the state React
    // keeps of the render before, until a further commit replaces it.
    `heap after the flood (median) against the first run's heap holding 200 lines: ${(median(flood.heap) / (heapKept[0] ?? 1)).toFixed(2)}`,
  ];
  console.log(lines.join('\n'));
});
