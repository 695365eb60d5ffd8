// Measurements of the indicator computation. The worker runs the very module measured here, so its compute
// time is this figure; the round trip adds the structured copy of the request and the result, measured with a
// worker thread that echoes the same messages.

import { Worker } from 'node:worker_threads';
import { INDICATOR_CATALOG, defaultIndicatorParams } from '../../web/markets/indicators/indicatorCatalog';
import { computeIndicatorSync, type IndicatorInputBar } from '../../web/markets/indicators/indicatorCompute';
import { INDICATOR_WORKER_MIN_BARS } from '../../web/markets/indicators/indicatorClient';
import { figureLine, median } from '../support/figures';
import { measure } from '../support/timing';

declare const test: (name: string, fn: () => void | Promise<void>) => void;

function series(count: number): IndicatorInputBar[] {
  const out: IndicatorInputBar[] = [];
  for (let i = 0; i < count; i++) {
    const c = 100 + Math.sin(i / 50) * 10 + Math.sin(i / 7);
    out.push({ time: 946_684_800 + i * 60, o: c - 0.2, h: c + 1, l: c - 1, c, v: 1000 + (i % 97) });
  }
  return out;
}

// One warm-up call: a call over a million bars takes long enough on its own.
const measureOnce = (runs: number, fn: () => unknown) => measure(runs, fn, 1);

const report = (name: string, times: number[], limit?: number, extra = '') =>
  console.log(`${figureLine(name, times, { limit, digits: 2, width: 46 })}${extra}`);

async function echoTimes(worker: Worker, request: unknown, reply: unknown, runs: number): Promise<number[]> {
  const times: number[] = [];
  for (let i = 0; i <= runs; i++) {
    const start = performance.now();
    await new Promise<void>((resolve) => {
      worker.once('message', () => resolve());
      worker.postMessage({ request, reply });
    });
    if (i > 0) times.push(performance.now() - start);
  }
  return times.sort((a, b) => a - b);
}

test('fifteen indicators on 100,000 bars', async () => {
  // Echoes the result back, so one round trip copies the request in and the result out, as the worker does.
  const worker = new Worker(
    "const { parentPort } = require('node:worker_threads'); parentPort.on('message', (m) => parentPort.postMessage(m.reply));",
    { eval: true },
  );
  const bars = series(100_000);
  for (const entry of INDICATOR_CATALOG) {
    const params = defaultIndicatorParams(entry);
    const result = computeIndicatorSync(entry.id, bars, params);
    const copy = await echoTimes(worker, { requestId: 1, indicatorId: entry.id, bars, params }, result, 3);
    report(
      `${entry.id} (100,000 bars)`,
      await measureOnce(5, () => computeIndicatorSync(entry.id, bars, params)),
      150,
      `  copy round trip median ${median(copy).toFixed(2)} ms`,
    );
  }
  await worker.terminate();
});

test('all fifteen just below the worker threshold', async () => {
  const below = series(INDICATOR_WORKER_MIN_BARS - 1);
  report(
    'all fifteen (1,499 bars, page thread)',
    await measureOnce(30, () => {
      for (const entry of INDICATOR_CATALOG) computeIndicatorSync(entry.id, below, defaultIndicatorParams(entry));
    }),
    16,
  );
});

test('1,000,000 bars and long periods', async () => {
  const million = series(1_000_000);
  for (const [id, params] of [
    ['sma', { period: 200 }],
    ['sma', { period: 500 }],
    ['bollinger', { period: 200 }],
    ['bollinger', { period: 500 }],
    ['wma', { period: 500 }],
    ['donchian', { period: 500 }],
    ['cci', { period: 300 }],
    ['ema', {}],
    ['adx', {}],
  ] as const) {
    report(
      `${id} ${JSON.stringify(params)} (1,000,000 bars)`,
      await measureOnce(3, () => computeIndicatorSync(id, million, params)),
    );
  }
});
