// The dashboard and the symbols sidebar in the built interface, against the engine stand-in (invented market
// data, a paper book) and the remote stand-in (sign-in, macro series), with a paper key-pair account.

import type { Page } from '@playwright/test';
import { expect, paperAccount, seedPaperAccount, startSignedIn, test } from './appFixtures';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

// A loaded machine slows the first load of a page and the 5,000-symbol list a lot; a hang still fails.
test.describe.configure({ timeout: scaledTime(150_000) });

test.beforeEach(async ({ engine }) => {
  await engine.resetBroker();
});

const card = (page: Page, title: string) => page.getByRole('region', { name: title });
const cached = (fields: Record<string, unknown>) => ({ success: true, ...fields, fetched_at: '2020-01-01T00:00:00.000Z' });
const config = (shell: FakeShellHost) =>
  JSON.parse(shell.configFolder.get('app_config.json') ?? '{}') as Record<string, unknown>;

test.describe('the dashboard', () => {
  test('shows the cached records first, then the fresh ones, in six cards', async ({ page, shell, remote, engine }) => {
    seedPaperAccount(shell, engine, {
      market_summary: cached({
        rows: [{ symbol: 'CACHEDX', volume: '100', change: '1', change_pct: '+1.00%', market: 'NYSE' }],
      }),
      top_news: cached({
        news: [
          { id: 1, headline: 'Cached headline', url: 'https://news.example.org/cached', created_at: '2020-01-01T00:00:00Z' },
        ],
      }),
    });
    await engine.failBroker({
      route: '/market-summary',
      json: {
        success: true,
        rows: [{ symbol: 'FRESHX', volume: '5', change: '-1', change_pct: '-2.00%', market: 'NASDAQ' }],
      },
      delay_ms: 4000,
    });
    await startSignedIn(page, shell, remote, '/');

    for (const title of [
      'Account Overview',
      'Macro Indicators',
      'Top News',
      'Market Overview',
      'Top Gainers',
      'Top Losers',
    ]) {
      await expect(card(page, title)).toBeVisible({ timeout: scaledTime(30_000) });
    }
    await expect(card(page, 'Market Overview').getByText('CACHEDX')).toBeVisible();
    await expect(card(page, 'Top News').getByText('Cached headline')).toBeVisible();
    await expect(card(page, 'Market Overview').getByText('FRESHX')).toBeVisible({ timeout: scaledTime(30_000) });
    await expect(card(page, 'Market Overview').getByText('CACHEDX')).toHaveCount(0);
    await expect(card(page, 'Top News').getByText('Cached headline')).toHaveCount(0, { timeout: scaledTime(30_000) });
    await expect(card(page, 'Account Overview').getByText('PAPER TRADING')).toBeVisible();
    await expect(card(page, 'Account Overview').getByText('E2E Paper')).toBeVisible();
    await expect(card(page, 'Macro Indicators').getByText('Gross domestic product')).toBeVisible();
    await expect
      .poll(() => (config(shell).market_summary as { rows?: { symbol: string }[] } | undefined)?.rows?.[0]?.symbol)
      .toBe('FRESHX');
  });

  test('shows loading texts while nothing is cached, then the empty texts', async ({ page, shell, remote, engine }) => {
    seedPaperAccount(shell, engine);
    await engine.failBroker([
      { route: '/market-summary', json: { success: true, rows: [] }, delay_ms: 6000 },
      { route: '/top-movers', json: { success: true, gainers: [], losers: [] }, delay_ms: 6000 },
      { route: '/top-news', json: { success: true, news: [] }, delay_ms: 6000 },
    ]);
    await startSignedIn(page, shell, remote, '/');
    await expect(card(page, 'Market Overview').getByText('Loading market overview…')).toBeVisible({
      timeout: scaledTime(30_000),
    });
    await expect(card(page, 'Market Overview').getByText('No market summary data available.')).toBeVisible({
      timeout: scaledTime(30_000),
    });
    await expect(card(page, 'Top Gainers').getByText('No top gainers data available.')).toBeVisible({
      timeout: scaledTime(30_000),
    });
    // On a slow machine a card can show "Loading…" once more before it settles.
    await expect(card(page, 'Top Losers').getByText('No top losers data available.')).toBeVisible({
      timeout: scaledTime(30_000),
    });
    await expect(card(page, 'Top News').getByText('No news available.')).toBeVisible({ timeout: scaledTime(30_000) });
  });

  test('a symbol click lands on /trade with a saved tab; a headline goes only to the shell opener', async ({
    page,
    shell,
    remote,
    engine,
  }) => {
    seedPaperAccount(shell, engine);
    await startSignedIn(page, shell, remote, '/');
    const headline = card(page, 'Top News').getByRole('button').filter({ hasText: 'invented item 1)' });
    await expect(headline).toBeVisible({ timeout: scaledTime(30_000) });
    await headline.click();
    await expect
      .poll(() => shell.callsOf('plugin:opener|open_url').map((call) => call.args.url))
      .toEqual([expect.stringMatching(/^https:\/\/news\.example\.org\/markets\/.+\/1$/)]);
    expect(page.context().pages()).toHaveLength(1);
    expect(new URL(page.url()).pathname).toBe('/');

    const symbol = card(page, 'Market Overview').getByRole('button', { name: 'AAPL', exact: true });
    await expect(symbol).toBeVisible({ timeout: scaledTime(30_000) });
    await symbol.click();
    await expect(page).toHaveURL(/\/trade$/);
    await expect
      .poll(() => {
        const file = JSON.parse(shell.configFolder.get('chart_tabs.json') ?? '{"tabs":[]}') as {
          tabs: { tabId: string; asset: string }[];
          activeTabId: string;
        };
        const active = file.tabs.find((tab) => tab.tabId === file.activeTabId);
        return active ? [active.asset, active.tabId.startsWith('tab-')] : null;
      })
      .toEqual(['AAPL', true]);
  });

  test('with the engine failing nothing hangs and no secret reaches a client-log post', async ({
    page,
    shell,
    remote,
    engine,
  }) => {
    seedPaperAccount(shell, engine);
    const routes = [
      '/validate-alpaca-api-key',
      '/open-orders',
      '/market-summary',
      '/top-movers',
      '/top-news',
      '/symbols',
      '/quotes',
    ];
    await engine.failBroker(
      routes.map((route) => ({
        route,
        status: 502,
        json: { success: false, error: `broker refused ${paperAccount.apiKey}` },
        times: 0,
      })),
    );
    await startSignedIn(page, shell, remote, '/');
    await expect(card(page, 'Market Overview').getByText('No market summary data available.')).toBeVisible({
      timeout: scaledTime(30_000),
    });
    await expect(card(page, 'Top News').getByText('No news available.')).toBeVisible({ timeout: scaledTime(30_000) });
    await expect(card(page, 'Account Overview').getByText('PAPER TRADING')).toBeVisible();
    await expect(card(page, 'Market Overview').getByRole('button', { name: 'Refresh market overview' })).toBeEnabled();

    await page.goto('/trade');
    await expect(page.getByRole('complementary', { name: 'Symbols' }).getByText('No symbols')).toBeVisible({
      timeout: scaledTime(30_000),
    });

    await expect.poll(async () => (await remote.logPosts()).length).toBeGreaterThan(0);
    const posted = JSON.stringify(await remote.logPosts());
    expect(posted).not.toContain(paperAccount.apiKey);
    expect(posted).not.toContain(paperAccount.secret);
  });
});

test.describe('the symbols sidebar', () => {
  test('with 5,000 symbols it quotes only the leading rows and the visible window, filters, stars and asks about duplicates', async ({
    page,
    shell,
    remote,
    engine,
  }) => {
    await engine.setUniverse(5000 - 16);
    seedPaperAccount(shell, engine);
    await startSignedIn(page, shell, remote, '/trade');
    const sidebar = page.getByRole('complementary', { name: 'Symbols' });
    const rows = sidebar.getByTestId('symbol-row');
    await expect(rows.first()).toBeVisible({ timeout: scaledTime(90_000) });
    const quoted = () => Object.keys(JSON.parse(shell.configFolder.get('quotes.json') ?? '{}') as object);
    await expect.poll(() => quoted().length).toBeGreaterThan(0);
    await expect(sidebar.getByTestId('symbol-price').first()).toHaveText(/^\$\d/);
    const first = quoted();
    expect(first.length).toBeLessThanOrEqual(40);
    expect(await rows.count()).toBeLessThan(60);

    await rows.first().hover();
    await page.mouse.wheel(0, 44 * 2000);
    await expect.poll(() => quoted().length, { timeout: scaledTime(15_000) }).toBeGreaterThan(first.length);
    expect(quoted().length).toBeLessThanOrEqual(first.length + 40);

    const search = sidebar.getByPlaceholder('Search symbol...');
    await search.fill('Invented Equity 00042 ');
    await expect(rows).toHaveCount(1);
    const row = rows.first();
    const symbol = (await row.locator('button').first().locator('span').first().textContent())!.trim();
    await row.getByRole('button', { name: `Add ${symbol} to watchlist` }).click();
    await expect.poll(() => config(shell).trade_watchlist).toEqual({ entries: [{ symbol, assetType: 'equity' }] });
    await search.fill('no such thing at all');
    await expect(sidebar.getByText('No matches')).toBeVisible();
    await sidebar.getByRole('button', { name: 'Clear search' }).click();

    await sidebar.getByRole('tab', { name: 'Watchlist' }).click();
    await expect(rows).toHaveCount(1);
    await rows.first().locator('button').first().click();
    await expect.poll(() => shell.configFolder.get('chart_tabs.json') ?? '').toContain(`"asset":"${symbol}"`);
    // The file is written before the page hears the write went through; the tab shows once it has, and only
    // then does a second click find the symbol open.
    await expect(page.getByRole('button', { name: `${symbol} (D1) Close tab` })).toBeVisible();
    await rows.first().locator('button').first().click();
    await expect(page.getByText(`Already viewing ${symbol}`)).toBeVisible();
    await page.getByRole('button', { name: 'Cancel' }).click();
    await expect(page.getByText(`Already viewing ${symbol}`)).toHaveCount(0);
  });
});
