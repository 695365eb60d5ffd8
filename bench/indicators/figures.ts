// The indicator requests at 100,000 bars, driven and reported alike in every engine the bench measures in:
// the compute in the worker, the request as the page sees it against that compute (target 1.2), the chart's
// point step against the chart library's own setData of ready-made points (target 1.1), and a streamed bar's
// round trip.

import { figures as spread, median } from '../support/figures';

/** One request's figures, each in milliseconds. */
export interface RequestFigure {
  /** The set's computation in the worker over the bar list it keeps (a request that changes nothing). */
  compute: number;
  /** A request over a bar list not sent before, as the page sees it: from the post to the values in hand. */
  request: number;
  /** Before the post, the columns built from the page's bars. */
  columnsMs: number;
  /** Of the request, the worker's part: the columns kept, and the computation. */
  workerMs: number;
  /** The chart's points built from the values and set on the series, as the runner does. */
  chartOurs: number;
  /** The chart library alone: setData of the same points, ready-made, on the same series. */
  chartFloor: number;
  points: number;
}

export const BARS = 100_000;
// Requests are cheap and vary run to run with the engine's garbage collection: many runs. The chart step of
// fifteen indicators takes long (tens of seconds in WebKitGTK): fewer.
const REQUEST_RUNS = 15;
const CHART_RUNS = 5;
const STREAMED_RUNS = 5;
const REQUEST_TARGET = 1.2;
const CHART_TARGET = 1.1;
const SETS = { sma: 'SMA', all: 'all fifteen indicators' } as const;
export type SetName = keyof typeof SETS;

/** The page's measurements as an engine's driver calls them. */
export interface BenchPage {
  /** Without the chart, the chart's figures are NaN. */
  measure(count: number, set: SetName, run: number, withChart: boolean): Promise<RequestFigure>;
  streamed(count: number, set: SetName): Promise<number>;
}

function against(name: string, ours: readonly number[], reference: readonly number[], target: number): string {
  const ratios = ours.map((value, i) => value / reference[i]!);
  const ratio = median(ours) / median(reference);
  const verdict = ratio <= target ? 'met' : 'not met';
  return `${name}: per run ${spread(ratios, { unit: '', digits: 2 })}  medians ${ratio.toFixed(2)}  target ${target}: ${verdict}`;
}

export async function measureRequests(engine: string, page: BenchPage): Promise<void> {
  console.log(`\nindicator requests at ${BARS.toLocaleString('en-US')} bars in ${engine}`);
  for (const [set, label] of Object.entries(SETS) as [SetName, string][]) {
    const figures: RequestFigure[] = [];
    // The first run warms the engine up and is not reported.
    for (let run = 0; run <= REQUEST_RUNS; run++) {
      const figure = await page.measure(BARS, set, run, run <= CHART_RUNS);
      if (!(figure.points > BARS / 2)) throw new Error(`${label}: ${figure.points} points for ${BARS} bars`);
      if (run > 0) figures.push(figure);
    }
    // A run without the chart step has no chart figures (NaN on the page; null once through WebDriver).
    const of = (name: keyof RequestFigure) =>
      figures.map((figure) => figure[name]).filter((value) => typeof value === 'number' && Number.isFinite(value));
    console.log(`${label}, ${figures[0]!.points.toLocaleString('en-US')} points`);
    console.log(`  compute (in the worker)                     ${spread(of('compute'))}`);
    console.log(`  request (post to values in hand, page)      ${spread(of('request'))}`);
    console.log(`  request's part in the worker                ${spread(of('workerMs'))}`);
    console.log(`  columns built on the page, before the post  ${spread(of('columnsMs'))}`);
    console.log(`  ${against('request/compute', of('request'), of('compute'), REQUEST_TARGET)}`);
    console.log(`  chart points, ours (built and set)          ${spread(of('chartOurs'))}`);
    console.log(`  chart points, library floor (setData)       ${spread(of('chartFloor'))}`);
    console.log(`  ${against('ours/floor', of('chartOurs'), of('chartFloor'), CHART_TARGET)}`);
    const streamed: number[] = [];
    for (let run = 0; run < STREAMED_RUNS; run++) streamed.push(await page.streamed(BARS, set));
    console.log(`  a streamed bar's tail (page round trip)     ${spread(streamed, { digits: 2 })}`);
  }
}
