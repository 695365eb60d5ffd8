// The markets road of the built program: a paper key-pair account stored in "trading_accounts", the demo
// user signed in at the remote-service stand-in, and the dashboard drawn from the engine stand-in's invented
// market data and the remote stand-in's macro series. The engine serves 2,000 bars a chart, so that its
// indicators are computed in the module worker, loaded from the program's packed assets.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { expect, test, type TestInfo } from '@playwright/test';
import { Key } from 'webdriverio';
import { readText } from './support/program.ts';
import { afterPaint, shot as saveShot, submitSignIn, waitForMainWindow } from './support/road.ts';
import { RoadSetup } from './support/roadSetup.ts';
import { chartCanvasPixels } from '../support/chartCanvas.ts';
import { storedPaperAccount } from '../support/tradingAccount.ts';
import { scaledTime } from '../support/timeScale.ts';

test.describe.configure({ mode: 'serial' });

const road = new RoadSetup();
const program = () => road.program!;

const paper = { id: 'road-paper', name: 'Road Paper', apiKey: 'PKROADPAPER01', secret: 'road-paper-secret-01' };

const chartBars = 2000;

const card = (title: string) => `//section[@aria-label=${JSON.stringify(title)}]`;
const textIn = (title: string, text: string) => `${card(title)}//*[normalize-space()=${JSON.stringify(text)}]`;

/** A screenshot once the page has painted what it holds. */
async function shot(browser: WebdriverIO.Browser, info: TestInfo, name: string): Promise<void> {
  await afterPaint(browser);
  await saveShot(browser, info, name);
}

test.beforeAll(async () => {
  await road.start();
  // The account as a configuration import leaves it: the record with its key pair, which the program keeps.
  mkdirSync(road.folders.appConfigDir, { recursive: true });
  const account = storedPaperAccount(paper);
  writeFileSync(path.join(road.folders.appConfigDir, 'app_config.json'), JSON.stringify({ trading_accounts: [account] }));
});

test.afterAll(async ({}, info) => {
  road.keepLogs(path.join(info.project.outputDir, 'markets-road-logs'));
  await road.stop();
});

test('the demo user signs in and the dashboard shows the stand-ins’ data for the paper account', async ({}, info) => {
  const { browser } = await road.startProgram({ ORV_ENGINE_BARS: String(chartBars) });
  await waitForMainWindow(browser);
  await submitSignIn(browser);

  for (const title of ['Account Overview', 'Macro Indicators', 'Top News', 'Market Overview', 'Top Gainers', 'Top Losers']) {
    await (await browser.$(card(title))).waitForDisplayed({ timeout: scaledTime(30_000), timeoutMsg: `no ${title} card` });
  }
  await (await browser.$(textIn('Account Overview', 'PAPER TRADING'))).waitForDisplayed({ timeout: scaledTime(60_000) });
  await (await browser.$(textIn('Account Overview', paper.name))).waitForDisplayed({ timeout: scaledTime(10_000) });
  await (await browser.$(textIn('Market Overview', 'AAPL'))).waitForDisplayed({ timeout: scaledTime(60_000) });
  await (
    await browser.$(textIn('Macro Indicators', 'Gross domestic product'))
  ).waitForDisplayed({ timeout: scaledTime(60_000) });
  await (
    await browser.$(`${card('Top News')}//button[contains(., "invented item 1)")]`)
  ).waitForDisplayed({ timeout: scaledTime(60_000) });
  await shot(browser, info, 'markets-01-dashboard');

  // The answers were kept in the configuration for the next start.
  const config = readText(path.join(road.folders.appConfigDir, 'app_config.json'));
  const stored = JSON.parse(config) as Record<string, { rows?: unknown[] } | undefined>;
  expect(stored.market_summary?.rows?.length).toBeGreaterThan(0);
  expect(stored.macro_open?.rows).toHaveLength(7);
});

test('a symbol of the dashboard opens its chart on the trading view, with candles drawn', async ({}, info) => {
  const { browser } = program();
  await (await browser.$(`${card('Market Overview')}//button[normalize-space()="AAPL"]`)).click();
  await browser.waitUntil(async () => new URL(await browser.getUrl()).pathname === '/trade', {
    timeout: scaledTime(30_000),
    timeoutMsg: 'the trading view did not open',
  });
  const chart = await browser.$('[data-testid="main-price-chart-canvas"]');
  await chart.waitForDisplayed({ timeout: scaledTime(60_000), timeoutMsg: 'no chart on the trading view' });
  await browser.waitUntil(async () => ((await chart.getAttribute('data-series')) ?? '').startsWith('AAPL|D1|'), {
    timeout: scaledTime(60_000),
    timeoutMsg: 'the chart did not show the bars of AAPL',
  });
  // The canvas is not blank: the pane holds pixels in the candle colours.
  const coloured = async () => (await browser.execute(chartCanvasPixels, '[data-testid="main-price-chart-canvas"]')).candles;
  await browser.waitUntil(async () => (await coloured()) > 100, {
    timeout: scaledTime(30_000),
    timeoutMsg: 'the chart canvas stayed blank',
  });
  await shot(browser, info, 'markets-02-trade-chart');
});

test('an indicator added from the toolbar is computed in the worker, drawn in its pane and saved with the tab', async ({}, info) => {
  const { browser } = program();
  const chart = await browser.$('[data-testid="main-price-chart-canvas"]');
  await browser.waitUntil(
    async () => ((await chart.getAttribute('data-series')) ?? '').startsWith(`AAPL|D1|${chartBars}|`),
    {
      timeout: scaledTime(60_000),
      timeoutMsg: `the chart did not show ${chartBars} bars`,
    },
  );
  expect(await browser.execute(() => typeof Worker)).toBe('function');
  await (await browser.$('//button[@aria-label="Indicators"]')).click();
  await (await browser.$('//button[@role="menuitem"][contains(., "Relative Strength Index")]')).click();
  await (await browser.$('//button[normalize-space()="Add to chart"]')).click();

  // Drawn once the worker answered: a pane of its own with the range 0 to 100.
  await browser.waitUntil(
    async () => {
      const text = (await chart.getAttribute('data-indicators')) ?? '';
      if (text === '') return false;
      const drawn = JSON.parse(text) as { panes: number; applied: { id: string; series: string[] }[] };
      return drawn.panes === 2 && drawn.applied.length === 1 && drawn.applied[0]!.series.includes('rsi');
    },
    { timeout: scaledTime(60_000), timeoutMsg: 'the RSI was not drawn (its worker did not answer)' },
  );
  await (
    await browser.$('//*[@aria-label="Active indicators"]//button[@aria-label="Edit RSI (14, close)"]')
  ).waitForDisplayed({
    timeout: scaledTime(10_000),
  });

  const tabsFile = path.join(road.folders.appConfigDir, 'chart_tabs.json');
  await browser.waitUntil(async () => readText(tabsFile).includes('"indicatorId":"rsi"'), {
    timeout: scaledTime(30_000),
    timeoutMsg: 'chart_tabs.json did not get the indicator',
  });
  const stored = JSON.parse(readText(tabsFile)) as {
    activeTabId: string;
    tabs: { tabId: string; indicators: { indicatorId: string; params: Record<string, unknown> }[] }[];
  };
  const active = stored.tabs.find((tab) => tab.tabId === stored.activeTabId);
  expect(active?.indicators).toEqual([
    { indicatorId: 'rsi', params: { period: 14, source: 'close', lineColor: '#ea580c' } },
  ]);
  await shot(browser, info, 'markets-03-indicator');
});

test('a paper limit order from the ticket shows in Open Trades and is cancelled through the confirmation', async ({}, info) => {
  const { browser } = program();
  const port = await program().printedBackendPort();
  const engine = async (route: string, body: unknown) => {
    const res = await fetch(`http://127.0.0.1:${port}${route}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    return (await res.json()) as { orders?: { id: string; symbol: string; status: string }[] };
  };
  const openOrders = async () =>
    (await engine('/open-orders', { api_key: paper.apiKey, secret: paper.secret, paper: true })).orders ?? [];
  // Limit orders rest in the stand-in's book, whatever its invented price does meanwhile.
  await engine('/__test__/broker/resting', { limit: true });

  await (await browser.$('aria/Expand sidebar')).click();
  const ticket = '//form[@aria-label="Order ticket"]';
  await (await browser.$(`${ticket}//button[@aria-label="Order type"]`)).click();
  await (await browser.$('//*[@role="menuitem"][normalize-space()="Limit"]')).click();
  const buy = await browser.$(`${ticket}//button[@type="submit"][normalize-space()="Buy AAPL"]`);
  const placedText = await browser.$(`${ticket}//*[@role="status"][normalize-space()="Buy order placed successfully."]`);
  // On a busy machine the ticket may not hold the account yet when first pressed, and then sends nothing; it is
  // pressed again only while the engine holds no order, so that one order is placed.
  await browser.waitUntil(
    async () => {
      if (await placedText.isDisplayed()) return true;
      if ((await openOrders()).length === 0) {
        await buy.waitForClickable({ timeout: scaledTime(10_000) });
        await buy.click();
      }
      return placedText.waitForDisplayed({ timeout: scaledTime(5_000) }).then(
        () => true,
        () => false,
      );
    },
    { timeout: scaledTime(60_000), interval: 100, timeoutMsg: 'the order was not placed' },
  );
  const placed = await openOrders();
  expect(placed.map((o) => [o.symbol, o.status])).toEqual([['AAPL', 'new']]);

  const manager = '//section[@aria-label="Trade manager"]';
  await (await browser.$(`${manager}//div[@role="button"]`)).click();
  await (await browser.$('//button[@id="trades-orders-heading"]')).click();
  const row = await browser.$(`//table[@aria-label="Pending orders"]//tr[contains(., "AAPL")]`);
  await row.waitForDisplayed({ timeout: scaledTime(30_000), timeoutMsg: 'the order is not in Open Trades' });
  await shot(browser, info, 'markets-03-open-order');
  await (await row.$('.//button[@aria-label="Close"]')).click();
  const dialog = '//*[@role="dialog"]';
  await (
    await browser.$(`${dialog}//*[contains(., "Cancel the open order for AAPL?")]`)
  ).waitForDisplayed({
    timeout: scaledTime(10_000),
  });
  await (await browser.$(`${dialog}//button[normalize-space()="Cancel order"]`)).click();
  await (
    await browser.$(`${manager}//*[normalize-space()="No open orders."]`)
  ).waitForDisplayed({
    timeout: scaledTime(30_000),
    timeoutMsg: 'the cancelled order stayed in Open Trades',
  });
  expect(await openOrders()).toEqual([]);
});

test('at 1280×800 a crypto quantity typed key by key reaches the engine as typed: 0.01', async ({}, info) => {
  const { browser } = program();
  const port = await program().printedBackendPort();
  const book = async () => {
    const res = await fetch(`http://127.0.0.1:${port}/open-orders`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ api_key: paper.apiKey, secret: paper.secret, paper: true }),
    });
    const answer = (await res.json()) as {
      orders?: { symbol: string; qty: string }[];
      positions?: { symbol: string; qty: string }[];
    };
    return [...(answer.orders ?? []), ...(answer.positions ?? [])].filter(
      (entry) => entry.symbol.replace('/', '') === 'BTCUSD',
    );
  };
  await browser.setWindowSize(1280, 800);
  await browser.waitUntil(async () => (await browser.execute(() => window.innerWidth)) <= 1280, {
    timeout: scaledTime(10_000),
    timeoutMsg: 'the window did not take 1280 × 800',
  });

  const symbols = '//aside[@aria-label="Symbols"]';
  await (await browser.$(`${symbols}//*[@role="tab"][normalize-space()="Crypto"]`)).click();
  const pair = await browser.$(`${symbols}//button[.//*[normalize-space()="BTC/USD"]]`);
  await pair.waitForClickable({ timeout: scaledTime(60_000), timeoutMsg: 'BTC/USD is not in the crypto list' });
  await pair.click();
  const chart = await browser.$('[data-testid="main-price-chart-canvas"]');
  await browser.waitUntil(async () => ((await chart.getAttribute('data-series')) ?? '').startsWith('BTC/USD|'), {
    timeout: scaledTime(60_000),
    timeoutMsg: 'the chart did not show BTC/USD',
  });

  const ticket = '//form[@aria-label="Order ticket"]';
  await (await browser.$(`${ticket}//button[@aria-label="Order type"]`)).click();
  await (await browser.$('//*[@role="menuitem"][normalize-space()="Market Price"]')).click();
  const quantity = await browser.$(`${ticket}//input[@aria-label="Quantity"]`);
  await quantity.waitForDisplayed({ timeout: scaledTime(10_000), timeoutMsg: 'no quantity field on the ticket' });
  await quantity.click();
  await browser.keys([Key.Ctrl, 'a']);
  await browser.keys([Key.Backspace]);
  // One key at a time, as a person types: the field shows each step as typed.
  for (const [index, key] of [...'0.01'].entries()) {
    await browser.keys([key]);
    expect(await quantity.getValue()).toBe('0.01'.slice(0, index + 1));
  }
  await (
    await browser.$(`${ticket}//*[@data-testid="order-sends"][normalize-space()="0.01 units"]`)
  ).waitForDisplayed({ timeout: scaledTime(10_000), timeoutMsg: 'the ticket does not show 0.01 units to be sent' });
  const buy = await browser.$(`${ticket}//button[@type="submit"][normalize-space()="Buy BTC/USD"]`);
  expect(await buy.isDisplayed({ withinViewport: true })).toBe(true);
  await shot(browser, info, 'markets-05-crypto-ticket-1280x800');
  // As with the limit order: pressed again only while the engine holds no BTC/USD order, so one order is placed
  // (the ticket's status may still tell of the previous order, so the engine's book is what is watched).
  await browser.waitUntil(
    async () => {
      if ((await book()).length > 0) return true;
      await buy.waitForClickable({ timeout: scaledTime(10_000) });
      await buy.click();
      return browser
        .waitUntil(async () => (await book()).length > 0, { timeout: scaledTime(5_000) })
        .then(
          () => true,
          () => false,
        );
    },
    { timeout: scaledTime(60_000), interval: 100, timeoutMsg: 'the order was not placed' },
  );
  await (
    await browser.$(`${ticket}//*[@role="status"][normalize-space()="Buy order placed successfully."]`)
  ).waitForDisplayed({ timeout: scaledTime(10_000) });
  expect((await book()).map((entry) => Number(entry.qty))).toEqual([0.01]);
  await shot(browser, info, 'markets-06-crypto-order-1280x800');

  await (await browser.$('//a[@href="/"]')).click();
  await (await browser.$(textIn('Account Overview', paper.name))).waitForDisplayed({ timeout: scaledTime(60_000) });
  await shot(browser, info, 'markets-07-dashboard-1280x800');
});
