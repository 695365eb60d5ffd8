// 200 run ids × 10 frames a second from the engine stand-in's flood, through the page's hub into the run-event
// log, with and without the forward-run log panel drawing it. Long tasks come from the browser's long-task
// timing (tasks of 50 ms and more); the heap is sampled every 2 s without forcing a collection.

import type { CDPSession, Page } from '@playwright/test';
import { startEngineSubstitute, type EngineSubstitute } from '../../substitutes/py-core/launch';
import { expect, test } from '../../tests/e2e/galleryFixtures';
import { figureLine } from '../support/figures';

const RUNS = 200;
const RATE = 10;
const SECONDS = Number(process.env.FLOOD_SECONDS ?? 60);
const LATENCY_P99_LIMIT_MS = 250;
const TASK_LIMIT_MS = 50;
const PAINTS_PER_SECOND_GOAL = 50;

interface BenchWindow {
  hubBench: { latencies: number[]; paints: number[]; connect(): Promise<void>; reset(): void };
  benchLongTasks: number[];
}

const quantile = (sorted: number[], q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;

/** Least-squares slope of the samples, in units per second. */
function slope(samples: { t: number; v: number }[]): number {
  const n = samples.length;
  if (n < 2) return 0;
  const mt = samples.reduce((s, x) => s + x.t, 0) / n;
  const mv = samples.reduce((s, x) => s + x.v, 0) / n;
  const num = samples.reduce((s, x) => s + (x.t - mt) * (x.v - mv), 0);
  const den = samples.reduce((s, x) => s + (x.t - mt) ** 2, 0);
  return den === 0 ? 0 : num / den;
}

let engine: EngineSubstitute;
test.beforeAll(async ({ galleryBuild }) => {
  engine = await startEngineSubstitute({ origins: [galleryBuild.origin] });
});
test.afterAll(async () => {
  await engine?.stop();
});

async function flood(page: Page, cdp: CDPSession, gallery: string, panel: boolean) {
  const url = gallery.replace(
    'gallery/index.html',
    `gallery/forward-hub-bench.html?engine=${engine.port}&panel=${panel ? 1 : 0}`,
  );
  await page.goto(url);
  await page.waitForFunction(() => (window as unknown as BenchWindow).hubBench !== undefined);
  await page.evaluate(() => (window as unknown as BenchWindow).hubBench.connect());
  await fetch(`${engine.url}/__test__/forward/reset`, { method: 'POST' });
  await page.evaluate(() => {
    const w = window as unknown as BenchWindow;
    w.hubBench.reset();
    w.benchLongTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) w.benchLongTasks.push(entry.duration);
    }).observe({ type: 'longtask', buffered: false });
  });
  const answer = await fetch(`${engine.url}/__test__/forward/flood`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ runs: RUNS, rate: RATE, seconds: SECONDS }),
  });
  expect(((await answer.json()) as { ok: boolean }).ok).toBe(true);
  const start = Date.now();
  const heap: { t: number; v: number }[] = [];
  while (Date.now() - start < SECONDS * 1000) {
    const { usedSize } = (await cdp.send('Runtime.getHeapUsage')) as { usedSize: number };
    heap.push({ t: (Date.now() - start) / 1000, v: usedSize / 2 ** 20 });
    await page.waitForTimeout(2000);
  }
  await page.waitForTimeout(1500);
  const result = await page.evaluate(() => {
    const w = window as unknown as BenchWindow;
    return { latencies: w.hubBench.latencies, paints: w.hubBench.paints, tasks: w.benchLongTasks };
  });
  const sorted = [...result.latencies].sort((a, b) => a - b);
  const expected = RUNS * RATE * SECONDS;
  const lastHalf = heap.filter((sample) => sample.t >= SECONDS - 30);
  const growth30 = slope(lastHalf) * 30;
  const first = result.paints[0] ?? 0;
  const perSecond: number[] = [];
  for (const time of result.paints) {
    const second = Math.floor((time - first) / 1000);
    if (second < SECONDS) perSecond[second] = (perSecond[second] ?? 0) + 1;
  }
  const fullSeconds = perSecond.slice(1, Math.max(1, SECONDS - 1)).map((count) => count ?? 0);
  const paints = figureLine('frames painted per second', fullSeconds, {
    unit: '',
    digits: 0,
    limit: PAINTS_PER_SECOND_GOAL,
    goal: 'target ≥',
    compare: 'min',
  });
  const name = panel ? 'hub + log + panel' : 'hub + log';
  const longest = Math.max(0, ...result.tasks);
  console.log(
    [
      `${name}: ${result.latencies.length} of ${expected} frames logged in ${SECONDS} s`,
      `  send-to-log-entry ms: min ${sorted[0]?.toFixed(0)}  median ${quantile(sorted, 0.5).toFixed(0)}  p99 ${quantile(sorted, 0.99).toFixed(0)}  max ${sorted[sorted.length - 1]?.toFixed(0)}  limit p99 ${LATENCY_P99_LIMIT_MS}  p99/limit ${(quantile(sorted, 0.99) / LATENCY_P99_LIMIT_MS).toFixed(3)}`,
      `  main-thread tasks of 50 ms or more: ${result.tasks.length}  longest ${longest.toFixed(0)} ms  limit ${TASK_LIMIT_MS} ms  longest/limit ${(longest / TASK_LIMIT_MS).toFixed(3)}`,
      `  heap MiB: at 0 s ${heap[0]?.v.toFixed(1)}  at end ${heap[heap.length - 1]?.v.toFixed(1)}  growth over the last 30 s (fit) ${growth30.toFixed(2)}`,
      panel ? `  ${paints}` : '',
    ]
      .filter(Boolean)
      .join('\n'),
  );
  return result;
}

test('the hub and the run-event log under a flood, then with the log panel drawing', async ({ page, gallery }) => {
  const cdp = await page.context().newCDPSession(page);
  await flood(page, cdp, gallery, false);
  await flood(page, cdp, gallery, true);
});
