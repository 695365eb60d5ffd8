// The main price chart at 50,000 one-minute bars in Chromium at 1600 × 900: a chart from the cache to its
// first drawing (the cache's ordering check and the conversion included), one streamed bar to its drawn
// update, and a 5,000-bar load-more onto the 50,000 (a full redraw). Reports min/median/max of the work
// (synchronous write and render plus the chart's frame callbacks) and of the time until drawn, and the
// median's ratio to each limit; and of the work, the part inside the chart library and the rest.

import { expect, test } from '@playwright/test';
import { withBenchPage } from '../support/benchPage';
import { figureLine } from '../support/figures';

const RUNS = 9;
const BARS = 50_000;
const MORE = 5_000;
const STREAMED_PER_RUN = 5;

interface Figure {
  work: number;
  painted: number;
  library: number;
}

const report = (name: string, figures: Figure[], key: 'work' | 'painted', limit: number) => {
  const values = figures.map((f) => f[key]);
  return figureLine(name, values, { limit });
};

const split = (name: string, figures: Figure[]) => {
  const library = figures.map((f) => f.library);
  const rest = figures.map((f) => f.work - f.library);
  return [figureLine(`${name}, work inside the chart library`, library), figureLine(`${name}, work outside it`, rest)].join(
    '\n',
  );
};

test('the main price chart at 50,000 bars', async ({ page }) => {
  await withBenchPage('chart', async (site) => {
    await page.goto(`${site.url}/index.html`);
    await page.waitForFunction(() => 'chartBench' in window);
    type Bench = {
      firstPaint(count: number): Promise<Figure>;
      streamBar(): Promise<Figure>;
      loadMore(count: number): Promise<Figure>;
      bareChartBars(count: number, runs: number): Promise<Figure[]>;
      state(): { series: string; bars: number; candles: number; volume: number };
    };
    const call = <K extends keyof Bench>(name: K, arg?: number, arg2?: number) =>
      page.evaluate(
        ([n, a, b]) =>
          (window as unknown as { chartBench: Record<string, (x?: number, y?: number) => unknown> }).chartBench[n]!(a, b),
        [name, arg, arg2] as const,
      ) as ReturnType<Bench[K]>;

    // One warm-up round: the first run also compiles the code.
    await call('firstPaint', BARS);
    await call('streamBar');
    await call('loadMore', MORE);

    const first: Figure[] = [];
    const streamed: Figure[] = [];
    const more: Figure[] = [];
    for (let run = 0; run < RUNS; run++) {
      first.push(await call('firstPaint', BARS));
      const drawn = await call('state');
      expect(drawn.bars).toBe(BARS);
      expect(drawn.series).toMatch(new RegExp(`^BENCH\\|1Min\\|${BARS}\\|`));
      expect(drawn.candles).toBeGreaterThan(0);
      for (let i = 0; i < STREAMED_PER_RUN; i++) streamed.push(await call('streamBar'));
      more.push(await call('loadMore', MORE));
      expect((await call('state')).bars).toBe(BARS + STREAMED_PER_RUN + MORE);
    }
    // The library's own floor for a streamed bar, without this interface around it.
    await call('bareChartBars', BARS, 2);
    const bare = await call('bareChartBars', BARS, RUNS * STREAMED_PER_RUN);
    const lines = [
      report('50,000 bars from the cache to the first drawing, work', first, 'work', 250),
      report('50,000 bars from the cache to the first drawing, until drawn', first, 'painted', 250),
      split('50,000 bars from the cache to the first drawing', first),
      report('a streamed bar at 50,000 bars to its drawn update, work', streamed, 'work', 16),
      report('a streamed bar at 50,000 bars to its drawn update, until drawn', streamed, 'painted', 16),
      split('a streamed bar at 50,000 bars', streamed),
      report('a bar onto 50,000 in a bare chart of the library (no interface), work', bare, 'work', 16),
      report('5,000 bars loaded onto 50,000 (full redraw), work', more, 'work', 250),
      report('5,000 bars loaded onto 50,000 (full redraw), until drawn', more, 'painted', 250),
      split('5,000 bars loaded onto 50,000', more),
    ];
    console.log(lines.join('\n'));
  });
});
