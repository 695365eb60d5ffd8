// Indicators under a fast stream in Chromium, loaded from source by the development server: the chart tab's
// indicator runner with the real worker and the real chart library, ten indicators on 5,000 bars, a bar
// streamed every 50 ms (the forming bar changed, every fourth step a new bar appended).

import type { Page } from '@playwright/test';
import { useDevServer, type DevServer } from './devServer';
import { expect, test } from './fixtures';
import { scaledTime } from '../support/timeScale';

let dev: DevServer;
let page: Page;

test.describe.configure({ mode: 'serial', timeout: scaledTime(120_000) });

test.beforeAll(async ({ browser }) => {
  test.setTimeout(scaledTime(180_000));
  dev = await useDevServer();
  page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(`${dev.url}/`);
});

test.afterAll(async () => {
  await page?.close();
  await dev?.stop();
});

interface StreamOutcome {
  indicators: string[];
  /** Per indicator: ms from the stream's start until it was first drawn (null: never). */
  firstDrawnMs: Record<string, number | null>;
  /** Per indicator: the most bars its drawn values were behind the newest bar, once drawn. */
  mostBarsBehind: Record<string, number>;
  /** Per indicator: whether its drawn values at the end are those of the newest bars. */
  currentAtEnd: Record<string, boolean>;
  /** Moments at which the indicators showed different bar lists (a run drew only part of the set). */
  unevenSamples: number;
  /** Series removed while they held values. */
  removedWithValues: number;
  bars: number;
}

function streamIndicators(durationMs: number): Promise<StreamOutcome> {
  return page.evaluate(async (durationMs) => {
    const load = (path: string) => import(/* @vite-ignore */ path);
    // The chart library exactly as the page's modules get it, so its series kinds are the same objects.
    const seriesSource = await (await fetch('/markets/indicators/indicatorSeries.ts')).text();
    const libraryUrl = /from\s+["']([^"']*lightweight-charts[^"']*)["']/.exec(seriesSource)![1]!;
    const library = await load(libraryUrl);
    const seriesModule = await load('/markets/indicators/indicatorSeries.ts');
    const runnerModule = await load('/markets/indicators/indicatorRunner.ts');
    const client = await load('/markets/indicators/indicatorClient.ts');
    const compute = await load('/markets/indicators/indicatorCompute.ts');

    type Bar = { time: number; o: number; h: number; l: number; c: number; v: number };
    type Point = { time: number; value: number };
    const price = (i: number, step: number) => 100 + Math.sin(i / 9) * 8 + i * 0.003 + step * 0.01;
    const barAt = (i: number, step: number): Bar => {
      const c = price(i, step);
      return { time: 1_700_000_000 + i * 60, o: c - 0.1, h: c + 0.7, l: c - 0.9, c, v: 100 + ((i * 37) % 1000) };
    };
    let bars: Bar[] = Array.from({ length: 5000 }, (_, i) => barAt(i, 0));
    const ids = ['sma', 'ema', 'wma', 'bollinger', 'rsi', 'macd', 'stochastic', 'cci', 'atr', 'adx'];
    const indicators = ids.map((indicatorId) => ({ indicatorId, params: {} }));

    const element = document.createElement('div');
    element.style.cssText = 'position:fixed;inset:0;width:1200px;height:760px';
    document.body.append(element);
    const chart = library.createChart(element, { autoSize: false, width: 1200, height: 760 });
    const host = {
      chart,
      indicatorInstances: [] as { indicatorId: string; seriesByKey: Record<string, unknown> }[],
      appliedIndicatorsKey: null,
    };
    let removedWithValues = 0;
    const runner = new runnerModule.IndicatorRunner(() => host, {
      compute: client.computeIndicator,
      computeSet: client.computeIndicatorSet,
      add: seriesModule.addIndicatorSeries,
      update: seriesModule.updateIndicatorSeries,
      remove: (target: unknown, applied: { seriesByKey: Record<string, { data(): unknown[] }> }[]) => {
        for (const indicator of applied)
          for (const series of Object.values(indicator.seriesByKey)) if (series.data().length > 0) removedWithValues += 1;
        seriesModule.removeIndicatorSeries(target, applied);
      },
    });
    const key = runnerModule.indicatorKey('t1', indicators);
    const ask = () => {
      const given = bars;
      runner.request({ tabId: 't1', key, indicators, input: () => given, barCount: given.length });
    };

    // Each indicator's first output as drawn, against the same output computed on the page thread.
    const firstKey = (id: string) => Object.keys(compute.computeIndicatorSync(id, bars.slice(0, 400), {}))[0]!;
    const keys = Object.fromEntries(ids.map((id) => [id, firstKey(id)]));
    const drawnLast = (id: string): Point | null => {
      const applied = host.indicatorInstances.find((a) => a.indicatorId === id);
      const series = applied?.seriesByKey[keys[id]!] as { data(): Point[] } | undefined;
      const data = series?.data() ?? [];
      return data.length > 0 ? data[data.length - 1]! : null;
    };
    const history: Bar[][] = [];
    const expectedLast = new Map<Bar[], Record<string, Point | undefined>>();
    const lastOf = (list: Bar[]) => {
      let known = expectedLast.get(list);
      if (!known) {
        known = Object.fromEntries(ids.map((id) => [id, compute.computeIndicatorSync(id, list, {})[keys[id]!]?.at(-1)]));
        expectedLast.set(list, known);
      }
      return known;
    };
    const same = (a: Point | undefined, b: Point) =>
      a !== undefined && a.time === b.time && Math.abs(a.value - b.value) <= 1e-9 * Math.max(1, Math.abs(a.value));
    /** How many bar lists before the newest of `newest` lists the drawn point belongs to. */
    const barsBehind = (id: string, drawn: Point, newest: number): number => {
      for (let back = 0; back < newest; back++) if (same(lastOf(history[newest - 1 - back]!)[id], drawn)) return back;
      return newest;
    };

    // What is drawn just before each next bar arrives; compared with the expected values once the stream ends,
    // so that the checking costs the page nothing while it streams.
    const samples: { at: number; newest: number; drawn: Record<string, Point | null> }[] = [];
    const sample = () =>
      samples.push({
        at: performance.now() - started,
        newest: history.length,
        drawn: Object.fromEntries(ids.map((id) => [id, drawnLast(id)])),
      });
    const started = performance.now();
    history.push(bars);
    ask();
    let step = 0;
    await new Promise<void>((done) => {
      const timer = setInterval(() => {
        sample();
        if (performance.now() - started >= durationMs) {
          clearInterval(timer);
          done();
          return;
        }
        step += 1;
        const last = bars.length - 1;
        bars = step % 4 === 0 ? [...bars, barAt(bars.length, step)] : [...bars.slice(0, last), barAt(last, step)];
        history.push(bars);
        ask();
      }, 50);
    });
    await runner.idle;
    sample();
    const firstDrawnMs: Record<string, number | null> = Object.fromEntries(ids.map((id) => [id, null]));
    const mostBarsBehind: Record<string, number> = Object.fromEntries(ids.map((id) => [id, 0]));
    // Indicators drawn from one bar list agree on some list; a value that several lists share counts for each.
    const listsMatching = (id: string, point: Point, newest: number) => {
      const backs = new Set<number>();
      for (let back = 0; back < newest; back++) if (same(lastOf(history[newest - 1 - back]!)[id], point)) backs.add(back);
      return backs;
    };
    let unevenSamples = 0;
    for (const { at, newest, drawn } of samples) {
      const matching: Set<number>[] = [];
      for (const id of ids) {
        const point = drawn[id];
        if (!point) continue;
        if (firstDrawnMs[id] === null) firstDrawnMs[id] = at;
        else mostBarsBehind[id] = Math.max(mostBarsBehind[id]!, barsBehind(id, point, newest));
        matching.push(listsMatching(id, point, newest));
      }
      const common = matching.reduce<Set<number> | null>(
        (shared, backs) => (shared === null ? backs : new Set([...shared].filter((back) => backs.has(back)))),
        null,
      );
      if (common !== null && common.size === 0) unevenSamples += 1;
    }
    const final = samples.at(-1)!;
    const currentAtEnd = Object.fromEntries(
      ids.map((id) => [id, final.drawn[id] !== null && barsBehind(id, final.drawn[id]!, final.newest) === 0]),
    );
    runner.stop();
    chart.remove();
    element.remove();
    return {
      indicators: ids,
      unevenSamples,
      firstDrawnMs,
      mostBarsBehind,
      currentAtEnd,
      removedWithValues,
      bars: bars.length,
    };
  }, durationMs);
}

// How fast they follow is the bench's to measure (bench/indicators); here what must hold at any speed: every
// indicator drawn while the stream goes on, the whole set drawn together from one bar list each time, the
// newest bars drawn once the stream stops, and no series removed while it holds values.
test('ten indicators on 5,000 bars under a bar every 50 ms: all drawn, always together, never removed, current at the end', async () => {
  const outcome = await streamIndicators(5000);
  test.info().annotations.push({ type: 'outcome', description: JSON.stringify(outcome) });
  for (const id of outcome.indicators) {
    expect(outcome.firstDrawnMs[id], `${id} drawn while the stream goes on`).not.toBeNull();
    expect(outcome.firstDrawnMs[id]!, `${id} drawn while the stream goes on`).toBeLessThan(5000);
    expect(outcome.currentAtEnd[id], `${id} shows the newest bar once the stream stops`).toBe(true);
  }
  expect(outcome.unevenSamples).toBe(0);
  expect(outcome.removedWithValues).toBe(0);
  expect(outcome.bars).toBeGreaterThan(5000);
});
