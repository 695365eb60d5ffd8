// Entering the dashboard from another page of the signed-in interface, with all four cached answers in the
// configuration (a 500-row market summary among them) and the engine stand-in serving 500 rows: the time
// from the click on the dashboard's link until the six cards show their content, measured in the page.

import { expect, seedPaperAccount, startSignedIn, test } from '../../tests/e2e/appFixtures';
import { figureLine } from '../support/figures';

const RUNS = 9;
const LIMIT_MS = 300;

function marketRows(count: number) {
  return Array.from({ length: count }, (_, i) => ({
    symbol: `R${String(i).padStart(4, '0')}`,
    market: 'NASDAQ',
    volume: `${(count - i) * 1000}`,
    change: `${((i % 7) - 3) / 10}`,
    change_pct: `${((i % 9) - 4) / 2}%`,
  }));
}

const cachedAt = '2020-01-01T00:00:00.000Z';

test('the dashboard draws its six cards from cached records', async ({ page, shell, remote, engine }) => {
  await engine.resetBroker();
  await engine.setUniverse(500 - 16);
  await engine.setMarket({ summary_rows: 500 });
  const movers = marketRows(10).map((row) => ({ ...row, price: '10.00' }));
  seedPaperAccount(shell, engine, {
    market_summary: { success: true, rows: marketRows(500), fetched_at: cachedAt },
    top_movers: { success: true, gainers: movers, losers: movers, fetched_at: cachedAt },
    top_news: {
      success: true,
      news: Array.from({ length: 10 }, (_, i) => ({
        id: i,
        headline: `Cached item ${i}`,
        url: 'https://news.example.org/x',
        created_at: cachedAt,
      })),
      fetched_at: cachedAt,
    },
    macro_open: {
      updatedAt: cachedAt,
      rows: ['DGS10', 'DFF', 'T10Y2Y', 'UNRATE', 'CPIAUCSL', 'M2SL', 'GDP'].map((id) => ({
        id,
        label: id,
        units: 'Percent',
        date: '2024-01-01',
        value: 1,
        displayValue: '1.00%',
      })),
      fetched_at: cachedAt,
    },
  });
  await startSignedIn(page, shell, remote, '/');
  await expect(page.getByRole('region', { name: 'Account Overview' }).getByText('PAPER TRADING')).toBeVisible({
    timeout: 120_000,
  });

  const times: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    await page.getByRole('navigation').locator('a[href="/support"]').click();
    await expect(page.getByRole('region', { name: 'Market Overview' })).toHaveCount(0);
    await page.evaluate(() => {
      (window as unknown as { __t0: number }).__t0 = performance.now();
    });
    await page.getByRole('navigation').locator('a[href="/"]').click();
    const handle = await page.waitForFunction(
      () => {
        const section = (name: string) => document.querySelector(`section[aria-label="${name}"]`);
        const drawn =
          (section('Market Overview')?.querySelectorAll('[data-testid="treemap-tile"]').length ?? 0) > 0 &&
          (section('Top News')?.querySelectorAll('li').length ?? 0) > 0 &&
          (section('Macro Indicators')?.textContent ?? '').includes('GDP') &&
          (section('Top Gainers')?.querySelectorAll('tbody tr').length ?? 0) > 0 &&
          (section('Top Losers')?.querySelectorAll('tbody tr').length ?? 0) > 0 &&
          (section('Account Overview')?.textContent ?? '').includes('Account Balance');
        return drawn ? performance.now() - (window as unknown as { __t0: number }).__t0 : false;
      },
      undefined,
      { polling: 'raf', timeout: 60_000 },
    );
    times.push((await handle.jsonValue()) as number);
  }
  console.log(figureLine('dashboard from cached records (500-row summary)', times, { limit: LIMIT_MS }));
});
