// The Test Results view against the engine stand-in: a two-symbol backtest gives a chart tab per symbol with its
// numbered trade markers; Ctrl "=" over the chart zooms the chart and holds back the page zoom (not with Alt);
// the stored open section is closed again when the view is shown anew.

import type { Page } from '@playwright/test';
import { expect, seedPaperAccount, test } from './appFixtures';
import { submitBacktest, twoSymbolPayload } from './ideBacktestSetup';
import { openWorkbench } from './ideWorkbenchSetup';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(120_000) });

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

const SECTION_KEY = 'zv.ide.testResults.sectionState';

/** Signed in with main.py open, the stored section state as given, and the two-symbol backtest settled. */
async function backtestShown(
  { page, shell, remote, engine }: Pick<Parameters<Parameters<typeof test>[2]>[0], 'page' | 'shell' | 'remote' | 'engine'>,
  storedSections: unknown,
) {
  await engine.resetChannels();
  seedPaperAccount(shell, engine);
  await openWorkbench(page, shell, remote, { 'main.py': strategy });
  await page.evaluate(([key, stored]) => localStorage.setItem(key, JSON.stringify(stored)), [
    SECTION_KEY,
    storedSections,
  ] as const);
  await submitBacktest(page, twoSymbolPayload);
  const pane = page.getByRole('region', { name: 'Test results' });
  await expect(pane.getByRole('heading', { name: 'Backtest result — main.py' })).toBeVisible();
  await expect(pane.getByRole('tab')).toHaveText(['AAPL', 'MSFT']);
  return pane;
}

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
  const pane = await backtestShown({ page, shell, remote, engine }, { performanceOpen: true });
  const chartTabs = pane.getByRole('tab');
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

test('the result sections, Export CSV through the shell and through the save picker, and Export HTML of both charts', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  const pane = await backtestShown({ page, shell, remote, engine }, {});

  // Performance opens alone; the metrics show.
  await pane.getByRole('button', { name: /^Performance/ }).click();
  const performance = pane.getByRole('region', { name: /^Performance/ });
  await expect(performance.getByRole('region', { name: 'Performance metrics' })).toContainText('Sharpe');
  await expect(performance.getByRole('region', { name: 'Account balances' })).toContainText('Starting balance');
  await page.screenshot({ path: test.info().outputPath('performance-open.png') });
  await pane.getByRole('button', { name: /^Closed trades/ }).click();
  await expect(performance).toHaveCount(0);
  const trades = await page.evaluate(
    () =>
      Object.values(
        (
          window as unknown as { __orvTestHooks: { ideTestResults(): Record<string, { success: { trades: unknown[] } }> } }
        ).__orvTestHooks.ideTestResults(),
      )[0]!.success.trades.length,
  );
  await expect(pane.getByRole('table', { name: 'Closed backtest trades' }).locator('tbody tr')).toHaveCount(2 * trades);

  // Inside the shell: its save dialog and writer.
  shell.dialogPath = '/home/user/closed.csv';
  await pane.getByRole('button', { name: 'Export closed trades to CSV' }).click();
  await expect.poll(() => shell.files.get('/home/user/closed.csv')?.slice(0, 20)).toBe('\uFEFFposition_id,symbol,');

  // In a plain browser: the save picker writes the file; a cancelled picker writes and downloads nothing.
  let downloads = 0;
  page.on('download', () => (downloads += 1));
  await page.evaluate(() => {
    const w = window as unknown as {
      __ORVANTELIX_SHELL__?: boolean;
      saved: string[];
      cancel: boolean;
      showSaveFilePicker: unknown;
    };
    w.__ORVANTELIX_SHELL__ = false;
    w.saved = [];
    w.cancel = false;
    w.showSaveFilePicker = async () => {
      if (w.cancel) throw new DOMException('The user aborted a request.', 'AbortError');
      return {
        createWritable: async () => ({
          write: async (blob: Blob) =>
            void w.saved.push(new TextDecoder('utf-8', { ignoreBOM: true }).decode(await blob.arrayBuffer())),
          close: async () => {},
        }),
      };
    };
  });
  const saved = () => page.evaluate(() => (window as unknown as { saved: string[] }).saved);
  await pane.getByRole('button', { name: 'Export closed trades to CSV' }).click();
  await expect.poll(async () => (await saved()).length).toBe(1);
  const csv = (await saved())[0]!;
  expect(
    csv.startsWith('\uFEFFposition_id,symbol,side,qty,entry_price,exit_price,entry_time,exit_time,realized_pnl\r\n'),
  ).toBe(true);
  expect(csv.split('\r\n')).toHaveLength(trades + 1);
  await page.evaluate(() => ((window as unknown as { cancel: boolean }).cancel = true));
  await pane.getByRole('button', { name: 'Export closed trades to CSV' }).click();
  await page.waitForTimeout(500);
  expect(await saved()).toHaveLength(1);
  expect(downloads).toBe(0);
  await page.evaluate(() => ((window as unknown as { __ORVANTELIX_SHELL__: boolean }).__ORVANTELIX_SHELL__ = true));

  // Export HTML with MSFT selected: one image per symbol, and MSFT selected again afterwards.
  await pane.getByRole('tab', { name: 'MSFT' }).click();
  shell.dialogPath = '/home/user/report.html';
  const exportHtml = pane.getByRole('button', { name: 'Export test results as HTML' });
  await exportHtml.click();
  await expect.poll(() => shell.files.has('/home/user/report.html'), { timeout: scaledTime(30_000) }).toBe(true);
  const report = shell.files.get('/home/user/report.html')!;
  expect(report.match(/<figcaption>(AAPL|MSFT)<\/figcaption><img src="data:image\/png;base64,/g)).toHaveLength(2);
  expect(report).toContain('<h1>main.py</h1>');
  await expect(exportHtml).toHaveText('Export HTML');
  await expect(pane.getByRole('tab', { name: 'MSFT' })).toHaveAttribute('aria-selected', 'true');
});
