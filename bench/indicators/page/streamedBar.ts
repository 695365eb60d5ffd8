// A streamed bar onto a long bar list with ten indicators drawn, three ways on three charts of the same size:
// - after: the indicator runner as the chart uses it, where the set's computation answers on the page by the
//   worker's own protocol (the tail's columns in, the tail's values back), so the figure is the work of the bar
//   on both threads without the crossing's wait;
// - before: each indicator recomputed over the whole list and every point of each series set again;
// - floor: the chart library's own update() of one point on each of ten series.
// Each figure is the synchronous work until the chart has taken the values; the drawing follows in the next
// frame, awaited between bars and measured by none of them.

import { createChart, LineSeries, type IChartApi, type ISeriesApi, type SeriesType } from 'lightweight-charts';
import type { IndicatorInstance } from '../../../web/markets/tabs/chartTabModel';
import {
  INDICATOR_CATALOG,
  defaultIndicatorParams,
  getIndicatorDefinition,
} from '../../../web/markets/indicators/indicatorCatalog';
import { changedTailFrom } from '../../../web/markets/indicators/indicatorClient';
import {
  computeIndicatorSync,
  type IndicatorInputBar,
  type IndicatorParamMap,
  type IndicatorResult,
} from '../../../web/markets/indicators/indicatorCompute';
import {
  answerIndicatorRequest,
  barColumns,
  emptyBarStore,
  readIndicatorReply,
  type WorkerBarStore,
} from '../../../web/markets/indicators/indicatorProtocol';
import { IndicatorRunner, indicatorKey, type IndicatorHost } from '../../../web/markets/indicators/indicatorRunner';
import {
  addIndicatorSeries,
  removeIndicatorSeries,
  updateIndicatorSeries,
  type AppliedIndicator,
} from '../../../web/markets/indicators/indicatorSeries';

const INDICATORS = 10;
const FLOOR_SERIES = 10;
const STEP_SECONDS = 60;

type IndicatorSet = { indicatorId: string; params: IndicatorParamMap }[];
type Point = Parameters<ISeriesApi<SeriesType>['update']>[0];

function barAt(i: number, shift = 0): IndicatorInputBar {
  const c = 100 + Math.sin(i / 50) * 10 + Math.sin(i / 7) + shift;
  return { time: 946_684_800 + i * STEP_SECONDS, o: c - 0.2, h: c + 1, l: c - 1, c, v: 1000 + (i % 97) };
}

function chartIn(title: string): IChartApi {
  const box = document.createElement('div');
  box.title = title;
  box.style.width = '1600px';
  box.style.height = '280px';
  document.getElementById('root')!.appendChild(box);
  return createChart(box, { width: 1600, height: 280, autoSize: false });
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/**
 * The set computed as the worker answers it, on this thread: the kept list changed by the streamed tail's
 * columns (or replaced by the whole list's), the values of the bars from `from` on read back into points.
 */
function pageWorker() {
  const store: WorkerBarStore = emptyBarStore();
  let kept: readonly IndicatorInputBar[] | null = null;
  return async (set: readonly { indicatorId: string; params: IndicatorParamMap }[], bars: IndicatorInputBar[], from = 0) => {
    const tailFrom = kept === null ? -1 : changedTailFrom(kept, bars);
    kept = bars;
    const change = tailFrom < 0 ? { bars: barColumns(bars) } : { tail: barColumns(bars, tailFrom), tailFrom };
    const reply = readIndicatorReply(answerIndicatorRequest({ requestId: 0, set: [...set], from, ...change }, store));
    if (reply.error) throw new Error(reply.error);
    return reply.results ?? [];
  };
}

interface Bench {
  bars: IndicatorInputBar[];
  run(bars: IndicatorInputBar[]): Promise<void>;
  before(bars: IndicatorInputBar[]): void;
  floor(bar: IndicatorInputBar): void;
}

let bench: Bench | null = null;

async function setUp(count: number): Promise<Bench> {
  const bars = Array.from({ length: count }, (_, i) => barAt(i));
  const set: IndicatorSet = INDICATOR_CATALOG.slice(0, INDICATORS).map((entry) => ({
    indicatorId: entry.id,
    params: defaultIndicatorParams(entry),
  }));
  const indicators: IndicatorInstance[] = set.map(({ indicatorId, params }) => ({ indicatorId, params: { ...params } }));

  const host: IndicatorHost = { chart: chartIn('after'), indicatorInstances: [], appliedIndicatorsKey: null };
  const runner = new IndicatorRunner(() => host, {
    compute: async (id, list, params) => computeIndicatorSync(id, list, params),
    computeSet: pageWorker(),
    add: addIndicatorSeries,
    update: updateIndicatorSeries,
    remove: removeIndicatorSeries,
  });
  const key = indicatorKey('bench', indicators);
  const run = async (list: IndicatorInputBar[]) => {
    runner.request({ tabId: 'bench', key, indicators, input: () => list, barCount: list.length });
    await runner.idle;
  };
  await run(bars);
  if (host.indicatorInstances.length !== INDICATORS) throw new Error('the runner drew not every indicator');

  const beforeChart = chartIn('before');
  const drawnBefore: AppliedIndicator[] = set.map(({ indicatorId, params }) => ({
    indicatorId,
    params,
    seriesByKey: addIndicatorSeries(
      beforeChart,
      getIndicatorDefinition(indicatorId)!,
      computeIndicatorSync(indicatorId, bars, params),
      params,
    ).seriesByKey,
  }));
  const before = (list: IndicatorInputBar[]) => {
    for (const { indicatorId, params, seriesByKey } of drawnBefore) {
      const result: IndicatorResult = computeIndicatorSync(indicatorId, list, params);
      for (const [output, series] of Object.entries(seriesByKey)) series.setData((result[output] ?? []) as Point[]);
    }
  };

  const floorChart = chartIn('floor');
  const floorSeries = Array.from({ length: FLOOR_SERIES }, (_, k) => {
    const series = floorChart.addSeries(LineSeries, { lineWidth: 2, priceLineVisible: false, lastPriceAnimation: 0 });
    series.setData(bars.map((bar) => ({ time: bar.time, value: bar.c + k })) as Point[]);
    return series;
  });
  const floor = (bar: IndicatorInputBar) => {
    for (let k = 0; k < floorSeries.length; k += 1) floorSeries[k]!.update({ time: bar.time, value: bar.c + k } as Point);
  };
  await nextFrame();
  return { bars, run, before, floor };
}

export interface StreamedBarFigures {
  after: number[];
  before: number[];
  floor: number[];
}

/**
 * `steps` streamed bars onto the list, alternately a changed last bar and a new bar after it, each taken by
 * the three charts in turn; the first `warmUp` bars are not reported.
 */
export async function streamedBar(count: number, steps: number, warmUp: number): Promise<StreamedBarFigures> {
  bench ??= await setUp(count);
  const figures: StreamedBarFigures = { after: [], before: [], floor: [] };
  let bars = bench.bars;
  for (let step = 0; step < warmUp + steps; step += 1) {
    const last = bars.length - 1;
    bars = step % 2 === 0 ? [...bars.slice(0, last), barAt(last, 0.5 + step / 100)] : [...bars, barAt(bars.length)];
    const bar = bars.at(-1)!;
    const floorStart = performance.now();
    bench.floor(bar);
    const floorMs = performance.now() - floorStart;
    const afterStart = performance.now();
    await bench.run(bars);
    const afterMs = performance.now() - afterStart;
    const beforeStart = performance.now();
    bench.before(bars);
    const beforeMs = performance.now() - beforeStart;
    if (step >= warmUp) {
      figures.floor.push(floorMs);
      figures.after.push(afterMs);
      figures.before.push(beforeMs);
    }
    await nextFrame();
  }
  bench.bars = bars;
  return figures;
}
