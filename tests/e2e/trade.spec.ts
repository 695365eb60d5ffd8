// The trading view in the built interface against the engine stand-in: the candle chart of the active tab,
// its legend, older bars at the left edge, switching tabs and the tab strip, and a failing engine.

import type { Page } from '@playwright/test';
import { expect, seedPaperAccount, startSignedIn, test } from './appFixtures';
import { chartTab, seedTabs } from './chartTabSeeds';
import { chartCanvasPixels } from '../support/chartCanvas';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(150_000) });
test.use({ viewport: { width: 1600, height: 900 } });

test.beforeEach(async ({ engine }) => {
  await engine.resetBroker();
});

interface StoredTabs {
  tabs: { tabId: string; asset: string; timeframe: string }[];
  activeTabId: string | null;
}

const storedTabs = (shell: FakeShellHost) =>
  JSON.parse(shell.configFolder.get('chart_tabs.json') ?? '{"tabs":[],"activeTabId":null}') as StoredTabs;

const chartElement = (page: Page) => page.getByTestId('main-price-chart-canvas');
/** What the chart's series show: "symbol|timeframe|count|last bar …", or "" while empty. */
const series = async (page: Page) => (await chartElement(page).getAttribute('data-series')) ?? '';

const CHART = '[data-testid="main-price-chart-canvas"]';
const paintedPixels = (page: Page) => page.evaluate(chartCanvasPixels, CHART);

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
    await expect.poll(() => series(page), { timeout: scaledTime(60_000) }).toMatch(/^AAPL\|D1\|200\|/);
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
    // Without factor tables the factor regression asks for no daily history, whose windowed /ohlc
    // requests would count here as load-more requests.
    await remote.settings({ factors_source: 'elsewhere' });
    await startSignedIn(page, shell, remote, '/trade');
    await expect.poll(() => series(page), { timeout: scaledTime(60_000) }).toMatch(/^AAPL\|D1\|200\|/);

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
    await expect.poll(() => series(page), { timeout: scaledTime(60_000) }).toMatch(/^AAPL\|D1\|/);

    // MSFT's bars fail: the chart of the new tab stays empty rather than showing AAPL's candles.
    await engine.failBroker({ route: '/ohlc', status: 502, json: { success: false, error: 'bars unavailable' }, times: 0 });
    await page.getByTestId('chart-tab').filter({ hasText: 'MSFT' }).getByText('MSFT (D1)').click();
    const tryAgain = page.getByRole('button', { name: 'Try again' });
    await expect(tryAgain).toBeVisible({ timeout: scaledTime(30_000) });
    await expect(page.getByText('bars unavailable').first()).toBeVisible();
    await expect.poll(() => series(page)).not.toMatch(/^AAPL/);
    expect((await paintedPixels(page)).candles).toBe(0);

    await engine.resetBroker();
    await tryAgain.click();
    await expect.poll(() => series(page), { timeout: scaledTime(30_000) }).toMatch(/^MSFT\|D1\|/);
    await expect(tryAgain).toHaveCount(0);

    // Another timeframe of the same symbol: its own series, never the daily one.
    await page.getByTestId('chart-tab').filter({ hasText: 'AAPL (1Hour)' }).getByText('AAPL (1Hour)').click();
    await expect.poll(() => series(page), { timeout: scaledTime(30_000) }).toMatch(/^AAPL\|1Hour\|/);
    await page.getByTestId('chart-tab').filter({ hasText: 'AAPL (D1)' }).getByText('AAPL (D1)').click();
    await expect.poll(() => series(page), { timeout: scaledTime(30_000) }).toMatch(/^AAPL\|D1\|/);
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
    await expect(tabs).toHaveCount(3, { timeout: scaledTime(60_000) });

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

test.describe('the engine stand-in’s forward-run hub', () => {
  test('answers a chart watch with bars and ticks, and obeys its knobs', async ({ page, engine }) => {
    await engine.resetHub();
    // A page of the engine's own origin: Chromium lets a blank page open no connection to a local address.
    await page.goto(`${engine.url}/openapi.json`);
    const hub = engine.url.replace('http', 'ws') + '/ws/forward_run';
    await page.evaluate((url) => {
      const w = window as unknown as { frames_: Record<string, unknown>[]; socket: WebSocket; hubClosed: boolean };
      w.frames_ = [];
      w.hubClosed = false;
      w.socket = new WebSocket(url);
      w.socket.onmessage = (event) => w.frames_.push(JSON.parse(String(event.data)) as Record<string, unknown>);
      w.socket.onclose = () => (w.hubClosed = true);
      w.socket.onopen = () =>
        w.socket.send(
          JSON.stringify({
            action: 'chart_watch',
            run_id: '__ide_chart_watch__',
            alpaca: { api_key: 'PK', secret: 'S' },
            symbol: ['AAPL'],
            timeframe_ui: 'D1',
          }),
        );
    }, hub);
    type Frame = { type: string; symbol?: string; symbols?: string[]; bar?: { t: string }; price?: number };
    const frames = () => page.evaluate(() => (window as unknown as { frames_: Frame[] }).frames_);
    const send = (frame: object) =>
      page.evaluate((f) => (window as unknown as { socket: WebSocket }).socket.send(JSON.stringify(f)), frame);
    await expect
      .poll(async () => (await frames()).map((f) => f.type).slice(0, 3))
      .toEqual(['chart_started', 'chart_ohlc', 'chart_tick']);
    const [started, ohlc, tick] = await frames();
    expect(started).toMatchObject({ symbols: ['AAPL'], timeframe_ui: 'D1' });
    // The forming bar is the daily bar of today, the period /ohlc's last bar has.
    expect(ohlc!.bar!.t).toBe(`${new Date().toISOString().slice(0, 10)}T00:00:00Z`);
    expect(tick).toMatchObject({ symbol: 'AAPL', price: expect.any(Number) });
    expect(JSON.stringify(await engine.hubReceived())).not.toContain('PK');

    await engine.setHubStream({ foreign_symbol: 'MSFT' });
    await expect.poll(async () => (await frames()).at(-1)?.symbol, { timeout: scaledTime(10_000) }).toBe('MSFT');
    await engine.setHubStream({ foreign_symbol: null, paused: true });
    await page.waitForTimeout(1500);
    const count = (await frames()).length;
    await page.waitForTimeout(2500);
    expect((await frames()).length).toBe(count);
    await engine.setHubStream({ paused: false });

    await send({ action: 'stop', run_id: '__ide_chart_watch__' });
    await expect.poll(async () => (await frames()).at(-1)?.type).toBe('stopped');
    await engine.closeHub();
    await expect.poll(() => page.evaluate(() => (window as unknown as { hubClosed: boolean }).hubClosed)).toBe(true);
    await engine.resetHub();
  });
});
