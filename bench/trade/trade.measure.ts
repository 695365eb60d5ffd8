// The trade manager with 1,000 open positions and 1,000 open orders of the paper account in the engine
// stand-in's book: the time from showing the open trades until both sections have drawn every row, and the
// time from a refresh after one order was cancelled until the tables lose its row.

import { expect, paperAccount, seedPaperAccount, startSignedIn, test } from '../../tests/e2e/appFixtures';

const RUNS = 7;
const OPEN_LIMIT_MS = 600;
const RELOAD_LIMIT_MS = 50;

const summary = (name: string, times: number[], limit: number) => {
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)]!;
  console.log(
    `${name}: min ${times[0]!.toFixed(1)} ms  median ${median.toFixed(1)} ms  max ${times[times.length - 1]!.toFixed(1)} ms  limit ${limit} ms  median/limit ${(median / limit).toFixed(3)}`,
  );
};

test('the trade manager draws 1,000 positions and 1,000 orders', async ({ page, shell, remote, engine }) => {
  await engine.resetBroker();
  await engine.setUniverse(1000);
  const keys = { api_key: paperAccount.apiKey, secret: paperAccount.secret, paper: true };
  const post = async (route: string, body: object) =>
    (await (
      await fetch(`${engine.url}${route}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ ...keys, ...body }),
      })
    ).json()) as Record<string, unknown>;
  const symbols = ((await post('/symbols', { type: 'equity' })).symbols as { symbol: string }[]).map((s) => s.symbol);
  for (const symbol of symbols.slice(0, 1000)) {
    await post('/place-order', { symbol, side: 'buy', order_type: 'market', time_in_force: 'day', qty: 1 });
  }
  const orderIds: string[] = [];
  for (let i = 0; i < 1000; i++) {
    const answer = await post('/place-order', {
      symbol: 'AAPL',
      side: 'buy',
      order_type: 'limit',
      time_in_force: 'gtc',
      qty: 1,
      limit_price: 1 + (i % 50) / 100,
    });
    orderIds.push((answer.order as { id: string }).id);
  }
  seedPaperAccount(shell, engine);
  shell.configFolder.set(
    'chart_tabs.json',
    JSON.stringify({
      tabs: [{ tabId: 't', asset: 'Chart', timeframe: 'D1', indicators: [], orvantelixAlgos: [] }],
      activeTabId: 't',
    }),
  );
  await startSignedIn(page, shell, remote, '/trade');
  const manager = page.getByTestId('trade-manager');
  await manager.getByRole('button', { name: /Trade Manager/ }).click();
  await expect(page.getByTestId('trade-manager-badge')).toContainText('1000 Positions | 1000 Orders', { timeout: 120_000 });

  const opened: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    await manager.getByRole('tab', { name: 'History' }).click();
    await expect(manager.getByRole('button', { name: /Open positions/ })).toHaveCount(0);
    const time = await page.evaluate(async () => {
      const t0 = performance.now();
      const section = document.querySelector('[data-testid="trade-manager"]')!;
      [...section.querySelectorAll<HTMLElement>('[role="tab"]')].find((t) => t.textContent === 'Open Trades')!.click();
      while (!document.getElementById('trades-positions-heading')) await new Promise(requestAnimationFrame);
      document.getElementById('trades-positions-heading')!.click();
      document.getElementById('trades-orders-heading')!.click();
      const rows = (name: string) =>
        document.querySelector(`table[aria-label="${name}"]`)?.querySelectorAll('tbody tr').length ?? 0;
      while (rows('Open positions') < 1000 || rows('Pending orders') < 1000) await new Promise(requestAnimationFrame);
      await new Promise(requestAnimationFrame);
      return performance.now() - t0;
    });
    opened.push(time);
  }
  summary('trade manager, both sections of 1,000 rows', opened, OPEN_LIMIT_MS);

  const reloaded: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    await post('/cancel-order', { order_id: orderIds[run] });
    const time = await page.evaluate(async (expected: number) => {
      const rows = () =>
        document.querySelector('table[aria-label="Pending orders"]')?.querySelectorAll('tbody tr').length ?? 0;
      const t0 = performance.now();
      document.querySelector<HTMLElement>('button[aria-label="Refresh open trades"]')!.click();
      while (rows() !== expected) await new Promise(requestAnimationFrame);
      return performance.now() - t0;
    }, 999 - run);
    reloaded.push(time);
  }
  summary('reload with one change (click to drawn, engine answer included)', reloaded, RELOAD_LIMIT_MS);
});
