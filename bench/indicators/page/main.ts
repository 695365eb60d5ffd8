// The measurements the indicator bench calls, in the page with a worker of its own that answers as the
// program's does. A request is what the page pays for a set of indicators over a bar list it has not sent
// before: the columns built and transferred, the worker's bar list built, the computation, the values
// transferred back and turned into points. The compute is the same set's computation in the worker over the
// bar list it keeps (a request that changes nothing), measured inside the worker.

import { INDICATOR_CATALOG, defaultIndicatorParams } from '../../../web/markets/indicators/indicatorCatalog';
import type { IndicatorInputBar } from '../../../web/markets/indicators/indicatorCompute';
import { barColumns, columnBuffers, readIndicatorReply } from '../../../web/markets/indicators/indicatorProtocol';
import { streamedBar } from './streamedBar';

const worker = new Worker(new URL('./timedWorker.ts', import.meta.url), {
  type: 'module',
});
let nextId = 0;

function ask(message: Record<string, unknown>, transfer: Transferable[] = []): Promise<{ data: unknown; ms: number }> {
  const requestId = nextId++;
  const start = performance.now();
  return new Promise((resolve) => {
    const onMessage = (event: MessageEvent<unknown>) => {
      if ((event.data as { requestId?: number }).requestId !== requestId) return;
      worker.removeEventListener('message', onMessage);
      resolve({ data: event.data, ms: performance.now() - start });
    };
    worker.addEventListener('message', onMessage);
    worker.postMessage({ requestId, ...message }, { transfer });
  });
}

function series(count: number, shift: number): IndicatorInputBar[] {
  return Array.from({ length: count }, (_, i) => {
    const c = 100 + Math.sin((i + shift) / 50) * 10 + Math.sin(i / 7);
    return {
      time: 946_684_800 + i * 60,
      o: c - 0.2,
      h: c + 1,
      l: c - 1,
      c,
      v: 1000 + (i % 97),
    };
  });
}

const sets = {
  all: INDICATOR_CATALOG.map((entry) => ({
    indicatorId: entry.id,
    params: defaultIndicatorParams(entry),
  })),
  sma: [{ indicatorId: 'sma', params: {} }],
};

interface Figure {
  request: number;
  compute: number;
  points: number;
  /** Of the request: the worker's part (bar list built and computed) and the points built on the page. */
  workerMs: number;
  pointsMs: number;
}

async function measure(count: number, setName: keyof typeof sets, run: number): Promise<Figure> {
  const set = sets[setName];
  const bars = series(count, run);
  const start = performance.now();
  const columns = barColumns(bars);
  const full = await ask({ set, from: 0, bars: columns }, columnBuffers(columns));
  const arrived = performance.now();
  const results = readIndicatorReply(full.data).results ?? [];
  const request = performance.now() - start;
  const pointsMs = performance.now() - arrived;
  const workerMs = (full.data as { workerMs: number }).workerMs;
  const points = results.reduce((sum, result) => sum + Object.values(result).reduce((n, list) => n + list.length, 0), 0);
  const kept = await ask({ set, from: 0 });
  return {
    request,
    compute: (kept.data as { workerMs: number }).workerMs,
    points,
    workerMs,
    pointsMs,
  };
}

/** A streamed bar onto the kept list: the page's round trip for the changed last bar's tail. */
async function streamed(count: number, setName: keyof typeof sets): Promise<number> {
  const bars = series(count, 0);
  const columns = barColumns(bars);
  await ask({ set: sets[setName], from: 0, bars: columns }, columnBuffers(columns));
  const last = { ...bars[count - 1]!, c: bars[count - 1]!.c + 0.5 };
  const start = performance.now();
  const tail = barColumns([last]);
  const reply = await ask({ set: sets[setName], from: count - 1, tail, tailFrom: count - 1 }, columnBuffers(tail));
  readIndicatorReply(reply.data);
  return performance.now() - start;
}

Object.assign(window, { indicatorBench: { measure, streamed, streamedBar } });
