// The trading view in the built interface against the engine stand-in: the candle chart of the active tab,
// its legend, older bars at the left edge, switching tabs and the tab strip, and a failing engine.

import type { Page } from '@playwright/test';
import { expect, seedPaperAccount, startSignedIn, test } from './appFixtures';
import type { FakeShellHost } from './shellHost';

test.describe.configure({ timeout: 150_000 });
test.use({ viewport: { width: 1600, height: 900 } });

test.beforeEach(async ({ engine }) => {
  await engine.resetBroker();
});

interface StoredTabs {
  tabs: { tabId: string; asset: string; timeframe: string }[];
  activeTabId: string | null;
}

const chartTab = (tabId: string, asset: string, timeframe = 'D1') => ({
  tabId,
  asset,
  timeframe,
  indicators: [],
  orvantelixAlgos: [],
});

function seedTabs(shell: FakeShellHost, tabs: ReturnType<typeof chartTab>[], activeTabId: string) {
  shell.configFolder.set('chart_tabs.json', JSON.stringify({ tabs, activeTabId }));
}

const storedTabs = (shell: FakeShellHost) =>
  JSON.parse(shell.configFolder.get('chart_tabs.json') ?? '{"tabs":[],"activeTabId":null}') as StoredTabs;

const chartElement = (page: Page) => page.getByTestId('main-price-chart-canvas');
/** What the chart's series show: "symbol|timeframe|count|last bar …", or "" while empty. */
const series = async (page: Page) => (await chartElement(page).getAttribute('data-series')) ?? '';

/**
 * Coloured pixels of the chart's largest canvas (its pane), in the candle part (top 60 %) and the volume
 * part (bottom 30 %): a blank chart has none in either.
 */
async function paintedPixels(page: Page): Promise<{ candles: number; volume: number }> {
  return chartElement(page).evaluate((element) => {
    const canvases = [...element.querySelectorAll('canvas')];
    const pane = canvases.sort((a, b) => b.width * b.height - a.width * a.height)[0];
    if (!pane) return { candles: 0, volume: 0 };
    const context = pane.getContext('2d');
    if (!context) return { candles: 0, volume: 0 };
    const { data, width, height } = context.getImageData(0, 0, pane.width, pane.height);
    let candles = 0;
    let volume = 0;
    for (let y = 0; y < height; y += 2) {
      for (let x = 0; x < width; x += 2) {
        const i = (y * width + x) * 4;
        const [r, g, b, a] = [data[i]!, data[i + 1]!, data[i + 2]!, data[i + 3]!];
        // Candles and volume are drawn in the up and down colours: clearly coloured, not grey grid lines.
        const coloured = a > 200 && Math.max(r, g, b) - Math.min(r, g, b) > 60;
        if (!coloured) continue;
        if (y < height * 0.6) candles += 1;
        else if (y > height * 0.7) volume += 1;
      }
    }
    return { candles, volume };
  });
}

/** Drags the chart to the right (towards older bars) `times` times. */
async function dragTowardsOlderBars(page: Page, times: number) {
  const box = (await chartElement(page).boundingBox())!;
  const y = box.y + box.height * 0.4;
  for (let i = 0; i < times; i++) {
    await page.mouse.move(box.x + 100, y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 100, y, { steps: 8 });
    await page.mouse.up();
  }
}

const loadMoreRequests = async (engine: { brokerRequests(): Promise<{ route: string; fields: string[] | null }[]> }) =>
  (await engine.brokerRequests()).filter((r) => r.route === '/ohlc' && (r.fields ?? []).includes('start')).length;

test.describe('the candle chart', () => {
  test('shows candles and volume for the active tab; the legend follows the crosshair', async ({
    page,
    shell,
    remote,
    engine,
  }) => {
    seedPaperAccount(shell, engine);
    seedTabs(shell, [chartTab('t-aapl', 'AAPL'), chartTab('t-msft', 'MSFT')], 't-aapl');
    await startSignedIn(page, shell, remote, '/trade');
    await expect.poll(() => series(page), { timeout: 60_000 }).toMatch(/^AAPL\|D1\|200\|/);
    await expect.poll(async () => (await paintedPixels(page)).candles).toBeGreaterThan(200);
    expect((await paintedPixels(page)).volume).toBeGreaterThan(50);

    const legend = page.getByTestId('ohlc-legend');
    await expect(legend).toHaveCount(0);
    const box = (await chartElement(page).boundingBox())!;
    await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5);
    await expect(legend).toBeVisible();
    await expect(legend).toContainText(/Open \d/);
    await expect(legend).toContainText(/Vol \d/);
    const first = await legend.textContent();
    await page.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.5);
    await expect.poll(() => legend.textContent()).not.toBe(first);
    // Off the chart the legend goes away.
    await page.mouse.move(box.x + box.width / 2, box.y - 60);
    await expect(legend).toHaveCount(0);
  });

  test('asks for older bars at the left edge one load at a time, and no more after an empty answer', async ({
    page,
    shell,
    remote,
    engine,
  }) => {
    seedPaperAccount(shell, engine);
    seedTabs(shell, [chartTab('t-aapl', 'AAPL')], 't-aapl');
    await startSignedIn(page, shell, remote, '/trade');
    await expect.poll(() => series(page), { timeout: 60_000 }).toMatch(/^AAPL\|D1\|200\|/);

    await dragTowardsOlderBars(page, 2);
    await expect.poll(() => loadMoreRequests(engine)).toBe(1);
    // A year of daily bars before the oldest, prepended: the series is set anew with more bars.
    await expect.poll(async () => Number((await series(page))?.split('|')[2])).toBeGreaterThan(400);

    // The next load answers late and with nothing: while it runs no second one starts; after it, none.
    await engine.failBroker({ route: '/ohlc', json: { success: true, bars: [] }, delay_ms: 4000 });
    const before = await loadMoreRequests(engine);
    await dragTowardsOlderBars(page, 6);
    await expect.poll(() => loadMoreRequests(engine)).toBe(before + 1);
    await dragTowardsOlderBars(page, 3);
    await page.waitForTimeout(5000);
    await dragTowardsOlderBars(page, 3);
    await page.waitForTimeout(1000);
    expect(await loadMoreRequests(engine)).toBe(before + 1);
  });

  test("switching symbol or timeframe never shows the previous symbol's candles; a failing engine gives the toast and Try again", async ({
    page,
    shell,
    remote,
    engine,
  }) => {
    seedPaperAccount(shell, engine);
    seedTabs(
      shell,
      [chartTab('t-aapl', 'AAPL'), chartTab('t-msft', 'MSFT'), chartTab('t-aapl-h', 'AAPL', '1Hour')],
      't-aapl',
    );
    await startSignedIn(page, shell, remote, '/trade');
    await expect.poll(() => series(page), { timeout: 60_000 }).toMatch(/^AAPL\|D1\|/);

    // MSFT's bars fail: the chart of the new tab stays empty rather than showing AAPL's candles.
    await engine.failBroker({ route: '/ohlc', status: 502, json: { success: false, error: 'bars unavailable' }, times: 0 });
    await page.getByTestId('chart-tab').filter({ hasText: 'MSFT' }).getByText('MSFT (D1)').click();
    const tryAgain = page.getByRole('button', { name: 'Try again' });
    await expect(tryAgain).toBeVisible({ timeout: 30_000 });
    await expect(page.getByText('bars unavailable').first()).toBeVisible();
    await expect.poll(() => series(page)).not.toMatch(/^AAPL/);
    expect((await paintedPixels(page)).candles).toBe(0);

    await engine.resetBroker();
    await tryAgain.click();
    await expect.poll(() => series(page), { timeout: 30_000 }).toMatch(/^MSFT\|D1\|/);
    await expect(tryAgain).toHaveCount(0);

    // Another timeframe of the same symbol: its own series, never the daily one.
    await page.getByTestId('chart-tab').filter({ hasText: 'AAPL (1Hour)' }).getByText('AAPL (1Hour)').click();
    await expect.poll(() => series(page), { timeout: 30_000 }).toMatch(/^AAPL\|1Hour\|/);
    await page.getByTestId('chart-tab').filter({ hasText: 'AAPL (D1)' }).getByText('AAPL (D1)').click();
    await expect.poll(() => series(page), { timeout: 30_000 }).toMatch(/^AAPL\|D1\|/);
  });
});

test.describe('the chart tab strip', () => {
  test('drags, selects and closes tabs; closing the last leaves one placeholder', async ({
    page,
    shell,
    remote,
    engine,
  }) => {
    seedPaperAccount(shell, engine);
    seedTabs(shell, [chartTab('a', 'AAPL'), chartTab('b', 'MSFT'), chartTab('c', 'TSLA')], 'a');
    await startSignedIn(page, shell, remote, '/trade');
    const tabs = page.getByTestId('chart-tab');
    await expect(tabs).toHaveCount(3, { timeout: 60_000 });

    // A press on the grip that moves less than 8 px neither drags nor selects.
    const grip = tabs.nth(0).getByTestId('chart-tab-grip');
    const g = (await grip.boundingBox())!;
    await page.mouse.move(g.x + g.width / 2, g.y + g.height / 2);
    await page.mouse.down();
    await page.mouse.move(g.x + g.width / 2 + 4, g.y + g.height / 2, { steps: 2 });
    await page.mouse.up();
    expect(storedTabs(shell).tabs.map((t) => t.tabId)).toEqual(['a', 'b', 'c']);
    expect(storedTabs(shell).activeTabId).toBe('a');

    // Dragging AAPL by its grip onto TSLA moves it to the end; the active tab stays.
    const target = (await tabs.nth(2).boundingBox())!;
    await page.mouse.move(g.x + g.width / 2, g.y + g.height / 2);
    await page.mouse.down();
    await page.mouse.move(g.x + 40, g.y + g.height / 2, { steps: 5 });
    await page.mouse.move(target.x + target.width * 0.75, g.y + g.height / 2, { steps: 10 });
    await page.mouse.up();
    await expect.poll(() => storedTabs(shell).tabs.map((t) => t.tabId)).toEqual(['b', 'c', 'a']);
    expect(storedTabs(shell).activeTabId).toBe('a');

    await tabs.filter({ hasText: 'TSLA' }).getByText('TSLA (D1)').click();
    await expect.poll(() => storedTabs(shell).activeTabId).toBe('c');
    await expect(tabs.filter({ hasText: 'TSLA' })).toHaveAttribute('data-active', 'true');

    // Closing another tab keeps the active one; closing the active one activates its left neighbour.
    await tabs.filter({ hasText: 'AAPL' }).getByTestId('chart-tab-close').click();
    await expect.poll(() => storedTabs(shell).tabs.map((t) => t.tabId)).toEqual(['b', 'c']);
    expect(storedTabs(shell).activeTabId).toBe('c');
    await tabs.filter({ hasText: 'TSLA' }).getByTestId('chart-tab-close').click();
    await expect.poll(() => storedTabs(shell).activeTabId).toBe('b');
    await tabs.filter({ hasText: 'MSFT' }).getByTestId('chart-tab-close').click();

    await expect(tabs).toHaveCount(1);
    await expect(tabs.first()).toHaveText(/^Chart$/);
    await expect(page.getByText('Select a Ticker to see chart data.')).toBeVisible();
    await expect
      .poll(() => {
        const stored = storedTabs(shell);
        return stored.tabs.map((t) => [t.asset, t.timeframe, t.tabId === stored.activeTabId]);
      })
      .toEqual([['Chart', 'D1', true]]);
  });
});
