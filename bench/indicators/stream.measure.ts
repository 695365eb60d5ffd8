// A streamed bar onto 50,000 bars with ten indicators drawn, in Chromium: the work per bar of the runner's tail
// update (after) and of the full recompute it replaced (before), beside the chart library's own update() of
// one point on each of ten series in the same run (the floor). Reports min/median/max and the ratios.

import { expect, test } from '@playwright/test';
import { withBenchPage } from '../support/benchPage';
import { figureLine, median as medianOf } from '../support/figures';

const BARS = 50_000;
const STEPS = 41;
const WARM_UP = 6;

interface Figures {
  after: number[];
  before: number[];
  floor: number[];
}

const line = (name: string, values: readonly number[]) => figureLine(name, values, { digits: 3, width: 50 });

test('a streamed bar onto 50,000 bars with 10 indicators: before and after against the update() floor', async ({ page }) => {
  await withBenchPage('indicators', async (site) => {
    await page.goto(`${site.url}/index.html`);
    await page.waitForFunction(() => 'indicatorBench' in window);
    const figures = (await page.evaluate(
      ([count, steps, warmUp]) =>
        (
          window as unknown as {
            indicatorBench: { streamedBar(c: number, s: number, w: number): Promise<unknown> };
          }
        ).indicatorBench.streamedBar(count, steps, warmUp),
      [BARS, STEPS, WARM_UP] as const,
    )) as Figures;
    expect(figures.after).toHaveLength(STEPS);
    console.log(
      `${STEPS} streamed bars (a changed last bar and a new bar in turn) onto ${BARS.toLocaleString('en-US')} bars`,
    );
    console.log(line('floor: update() of one point on 10 series', figures.floor));
    console.log(line('after: tail recompute and update()', figures.after));
    console.log(line('before: full recompute and setData()', figures.before));
    const [floor, after, before] = [figures.floor, figures.after, figures.before].map(medianOf) as [number, number, number];
    // The steps alternate from the first reported one: a changed last bar, then a new bar.
    const ofKind = (values: readonly number[], kind: number) => values.filter((_, i) => i % 2 === kind);
    for (const [kind, name] of [
      [0, 'changed last bar'],
      [1, 'new bar'],
    ] as const) {
      const medians = [figures.floor, figures.after, figures.before].map((values) => medianOf(ofKind(values, kind)));
      console.log(
        `${name.padEnd(17)} medians: floor ${medians[0]!.toFixed(2)} ms  after ${medians[1]!.toFixed(2)} ms  before ${medians[2]!.toFixed(2)} ms`,
      );
    }
    console.log(
      `medians: after/floor ${(after / floor).toFixed(1)}  before/after ${(before / after).toFixed(1)}  before/floor ${(before / floor).toFixed(1)}`,
    );
  });
});
