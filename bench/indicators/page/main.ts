// The measurements the indicator bench calls, in the page with a worker of its own that answers as the
// program's does. A request is what the page pays for a set of indicators over a bar list it has not sent
// before: from the post of the columns (transferred) to the values in the page's hands, the worker keeping the
// columns and computing in between; the columns' building from the page's bars before is reported apart. The compute is the same set's computation in the worker over the bar
// list it keeps (a request that changes nothing), measured inside the worker. The chart step that follows is
// timed apart: the points built from the values and set on the series, beside the chart library's own setData
// of the same points ready-made.

import { createChart } from 'lightweight-charts';
import {
  INDICATOR_CATALOG,
  defaultIndicatorParams,
  getIndicatorDefinition,
} from '../../../web/markets/indicators/indicatorCatalog';
import type { IndicatorInputBar, IndicatorResult } from '../../../web/markets/indicators/indicatorCompute';
import { barColumns, columnBuffers, readIndicatorReply } from '../../../web/markets/indicators/indicatorProtocol';
import {
  addIndicatorSeries,
  updateIndicatorSeries,
  type AppliedIndicator,
} from '../../../web/markets/indicators/indicatorSeries';
import type { RequestFigure } from '../figures';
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

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

// One chart per set, its series drawn on the first request.
const charts = new Map<string, AppliedIndicator[]>();

function drawnSet(setName: keyof typeof sets, results: IndicatorResult[]): AppliedIndicator[] {
  let drawn = charts.get(setName);
  if (drawn) return drawn;
  const box = document.createElement('div');
  box.title = setName;
  box.style.width = '1600px';
  box.style.height = '400px';
  document.getElementById('root')!.appendChild(box);
  const chart = createChart(box, { width: 1600, height: 400, autoSize: false });
  drawn = sets[setName].map(({ indicatorId, params }, i) => ({
    indicatorId,
    params,
    seriesByKey: addIndicatorSeries(chart, getIndicatorDefinition(indicatorId)!, results[i]!, params).seriesByKey,
  }));
  charts.set(setName, drawn);
  return drawn;
}

function ourChartStep(drawn: readonly AppliedIndicator[], reply: unknown): void {
  const results = readIndicatorReply(reply).results ?? [];
  drawn.forEach((entry, i) => updateIndicatorSeries(entry.seriesByKey, getIndicatorDefinition(entry.indicatorId)!, results[i]!));
}

function libraryChartStep(drawn: readonly AppliedIndicator[], ready: readonly IndicatorResult[]): void {
  drawn.forEach((entry, i) => {
    for (const [key, series] of Object.entries(entry.seriesByKey)) series.setData((ready[i]![key] ?? []) as never);
  });
}

async function timed(step: () => void): Promise<number> {
  await nextFrame();
  const start = performance.now();
  step();
  const ms = performance.now() - start;
  // The drawing the step asked for happens in the next frame, outside the figure.
  await nextFrame();
  return ms;
}

async function measure(
  count: number,
  setName: keyof typeof sets,
  run: number,
  withChart: boolean,
): Promise<RequestFigure> {
  const set = sets[setName];
  const bars = series(count, run);
  const start = performance.now();
  const columns = barColumns(bars);
  const columnsMs = performance.now() - start;
  const full = await ask({ set, from: 0, bars: columns }, columnBuffers(columns));
  const request = full.ms;
  const workerMs = (full.data as { workerMs: number }).workerMs;
  const kept = await ask({ set, from: 0 });
  const ready = readIndicatorReply(full.data).results ?? [];
  const points = ready.reduce((sum, result) => sum + Object.values(result).reduce((n, list) => n + list.length, 0), 0);
  const figure = { compute: (kept.data as { workerMs: number }).workerMs, request, columnsMs, workerMs, points };
  if (!withChart) return { ...figure, chartOurs: Number.NaN, chartFloor: Number.NaN };
  const drawn = drawnSet(setName, ready);
  // Taken in turn, so that neither always finds the other's garbage.
  let chartOurs = 0;
  let chartFloor = 0;
  if (run % 2 === 0) {
    chartOurs = await timed(() => ourChartStep(drawn, full.data));
    chartFloor = await timed(() => libraryChartStep(drawn, ready));
  } else {
    chartFloor = await timed(() => libraryChartStep(drawn, ready));
    chartOurs = await timed(() => ourChartStep(drawn, full.data));
  }
  return { ...figure, chartOurs, chartFloor };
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
