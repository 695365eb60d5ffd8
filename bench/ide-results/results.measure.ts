// The Test Results view in Chromium at 1600 × 900: a parsed backtest result of 100,000 one-minute bars (and
// 1,000 trades) from rendering the pane to its first painted chart, and buildTradeMarkers over 50,000 closed
// trades, with the chart library's own marker set of those markers (set and drawn) beside it. Reports
// min/median/max and the median's ratio to each limit.

import { expect, test } from '@playwright/test';
import { withBenchPage } from '../support/benchPage';
import { figureLine } from '../support/figures';

const RUNS = 7;
const BARS = 100_000;
const TRADES = 50_000;
const TRADES_EXPORTED = 100_000;

const report = (name: string, times: number[], limit?: number) => figureLine(name, times, { limit });

test('the Test Results view at 100,000 bars and 50,000 trades', async ({ page }) => {
  await withBenchPage('ide-results', async (site) => {
    await page.goto(`${site.url}/index.html`);
    await page.waitForFunction(() => 'resultsBench' in window);
    const call = (name: string, ...args: number[]) =>
      page.evaluate(
        ([n, a]) =>
          (window as unknown as { resultsBench: Record<string, (...x: number[]) => Promise<Record<string, number>>> })
            .resultsBench[n as string]!(...(a as number[])),
        [name, args] as const,
      );

    // One warm-up round: the first run also compiles the code.
    await call('firstPaint', BARS, 1_000);
    await call('markers', TRADES);

    const work: number[] = [];
    const painted: number[] = [];
    const built: number[] = [];
    const library: number[] = [];
    for (let run = 0; run < RUNS; run++) {
      const figure = await call('firstPaint', BARS, 1_000);
      expect(figure.markers).toBe(2_000);
      expect(figure.candles).toBeGreaterThan(0);
      work.push(figure.work!);
      painted.push(figure.painted!);
      const marks = await call('markers', TRADES);
      expect(marks.count).toBe(2 * TRADES);
      built.push(marks.built!);
      library.push(marks.library!);
    }
    // The result sections and exports at 100,000 closed trades.
    await call('closedTradesPaint', TRADES_EXPORTED);
    await call('csv', TRADES_EXPORTED);
    await call('report', TRADES_EXPORTED);
    const sectionPaint: number[] = [];
    const csv: number[] = [];
    const reportTimes: number[] = [];
    let reportBytes = 0;
    for (let run = 0; run < RUNS; run++) {
      const paint = await call('closedTradesPaint', TRADES_EXPORTED);
      expect(paint.rows).toBeLessThan(500);
      sectionPaint.push(paint.painted!);
      const text = await call('csv', TRADES_EXPORTED);
      expect(text.lines).toBe(TRADES_EXPORTED + 1);
      csv.push(text.time!);
      const html = await call('report', TRADES_EXPORTED);
      reportTimes.push(html.time!);
      reportBytes = html.bytes!;
    }
    console.log(
      [
        report('100,000-bar result, pane render to first painted chart, work', work, 3000),
        report('100,000-bar result, pane render to first painted chart, until drawn', painted, 3000),
        report('buildTradeMarkers over 50,000 trades (100,000 markers)', built, 200),
        report("the chart library's marker set of those markers, set and drawn", library),
        report('Closed trades section opened over 100,000 trades, until drawn', sectionPaint, 1000),
        report('CSV text of 100,000 closed trades', csv, 500),
        report(`HTML report of 100,000 closed trades (${(reportBytes / 1e6).toFixed(1)} MB)`, reportTimes, 3000),
      ].join('\n'),
    );
  });
});
