// The Test Results view against the engine stand-in: a two-symbol backtest gives a chart tab per symbol with its
// numbered trade markers; Ctrl "=" over the chart zooms the chart and holds back the page zoom (not with Alt);
// the stored open section is closed again when the view is shown anew.

import type { Page } from '@playwright/test';
import { expect, paperAccount, seedPaperAccount, test } from './appFixtures';
import { openWorkbench } from './ideWorkbenchSetup';

test.describe.configure({ timeout: 120_000 });

const strategy = [
  'def on_init():',
  '    pass',
  '',
  'def on_bar(bar_index, bar, fundamentals=None, symbol=None):',
  '    pass',
  '',
  'def on_finish(bars, symbol=None, bars_by_symbol=None):',
  '    pass',
  '',
].join('\n');

const range = { timeframe_ui: '1D', asset_type: 'equity', start_date: '2024-01-02', end_date: '2024-03-28' };
const payload = {
  symbol: ['AAPL', 'MSFT'],
  account: { starting_balance: 100000 },
  ohlcv: {
    source: 'alpaca',
    warmup_bars: 45,
    alpaca: { api_key: paperAccount.apiKey, secret: paperAccount.secret, symbol: ['AAPL', 'MSFT'], ...range },
  },
  inputs: [
    { name: 'FAST', type: 'int', value: '3' },
    { name: 'SLOW', type: 'int', value: '12' },
  ],
};

const SECTION_KEY = 'zv.ide.testResults.sectionState';

/** Hands the submission in as the backtest dialog does; resolves when the backtest has settled. */
const submit = (page: Page) =>
  page.evaluate(
    (submission) =>
      (
        window as unknown as { __orvTestHooks: { submitIdeBacktest(s: unknown): Promise<void> } }
      ).__orvTestHooks.submitIdeBacktest(submission),
    { type: 'single', payload },
  );

/** The number of markers a symbol's chart should carry: each trade's entry and exit, and each open position. */
const expectedMarkers = (page: Page) =>
  page.evaluate(() => {
    const hooks = (
      window as unknown as {
        __orvTestHooks: {
          ideTestResults(): Record<string, { success?: Record<string, { symbol: string; exit_time?: string }[]> }>;
        };
      }
    ).__orvTestHooks;
    const success = Object.values(hooks.ideTestResults())[0]?.success ?? {};
    const count: Record<string, number> = {};
    for (const trade of success.trades ?? []) count[trade.symbol] = (count[trade.symbol] ?? 0) + (trade.exit_time ? 2 : 1);
    for (const open of success.open_positions ?? []) count[open.symbol] = (count[open.symbol] ?? 0) + 1;
    return count;
  });

test('a two-symbol backtest: a chart per symbol with its markers, Ctrl zoom on the chart, sections closed on return', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await engine.resetChannels();
  seedPaperAccount(shell, engine);
  await openWorkbench(page, shell, remote, { 'main.py': strategy });
  await page.evaluate((key) => localStorage.setItem(key, JSON.stringify({ performanceOpen: true })), SECTION_KEY);
  await submit(page);

  const pane = page.getByRole('region', { name: 'Test results' });
  await expect(pane.getByRole('heading', { name: 'Backtest result — main.py' })).toBeVisible();
  const chartTabs = pane.getByRole('tab');
  await expect(chartTabs).toHaveText(['AAPL', 'MSFT']);
  const markers = await expectedMarkers(page);
  expect(markers.AAPL).toBeGreaterThan(0);
  expect(markers.MSFT).toBeGreaterThan(0);
  const chart = pane.getByRole('img', { name: 'Backtest OHLCV chart' });
  for (const symbol of ['AAPL', 'MSFT']) {
    await chartTabs.filter({ hasText: symbol }).click();
    await expect(pane.getByRole('tabpanel', { name: `Chart ${symbol}` })).toBeVisible();
    await expect(chart).toHaveAttribute('data-marker-count', String(markers[symbol]));
    await expect(chart.locator('canvas').first()).toBeVisible();
  }
  // The stored open section was read and stored back as it was.
  expect(JSON.parse((await page.evaluate((key) => localStorage.getItem(key), SECTION_KEY))!)).toEqual({
    performanceOpen: true,
    closedTradesOpen: false,
    openPositionsOpen: false,
  });

  // Ctrl "=" over the chart: the chart zooms, the key's default (the page zoom) is prevented; with Alt, nothing.
  await page.evaluate(() => {
    const seen: boolean[] = [];
    (window as unknown as { zoomKeys: boolean[] }).zoomKeys = seen;
    window.addEventListener('keydown', (event) => {
      if (event.code === 'Equal') seen.push(event.defaultPrevented);
    });
  });
  const box = (await chart.boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const picture = () => chart.screenshot();
  await page.waitForTimeout(300);
  const before = await picture();
  await page.keyboard.press('Control+Alt+Equal');
  await page.waitForTimeout(500);
  expect((await picture()).equals(before)).toBe(true);
  await page.keyboard.press('Control+Equal');
  await expect.poll(async () => (await picture()).equals(before)).toBe(false);
  expect(await page.evaluate(() => (window as unknown as { zoomKeys: boolean[] }).zoomKeys)).toEqual([false, true]);
  expect(await page.evaluate(() => window.visualViewport?.scale ?? 1)).toBe(1);

  // Code and back: every section closed, and stored so.
  await page.getByRole('tab', { name: 'Code Editor' }).click();
  await page.getByRole('tab', { name: 'Test Results' }).click();
  await expect(pane.getByRole('heading', { name: 'Backtest result — main.py' })).toBeVisible();
  await expect
    .poll(async () => JSON.parse((await page.evaluate((key) => localStorage.getItem(key), SECTION_KEY)) ?? 'null'))
    .toEqual({ performanceOpen: false, closedTradesOpen: false, openPositionsOpen: false });
});
