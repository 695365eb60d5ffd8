// Live prices where a trader acts, in the built interface against the engine stand-in: a tick on the chart's
// stream moves the symbol's sidebar price, the ticket's estimate and the open position's P/L, each within one
// second of the tick being sent. The stand-in's own stream is paused so that only the test's tick moves the price.

import type { Page } from '@playwright/test';
import { expect, seedPaperAccount, startSignedIn, test } from './appFixtures';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(150_000) });
test.use({ viewport: { width: 1600, height: 1000 } });

test.beforeEach(async ({ engine }) => {
  await engine.resetBroker();
  await engine.resetHub();
});

test.afterEach(async ({ engine }) => {
  await engine.resetHub();
});

function seedChart(shell: FakeShellHost) {
  const tab = { tabId: 't-1', asset: 'AAPL', timeframe: 'D1', indicators: [], orvantelixAlgos: [] };
  shell.configFolder.set('chart_tabs.json', JSON.stringify({ tabs: [tab], activeTabId: 't-1' }));
}

const ticket = (page: Page) => page.getByTestId('order-ticket');
const manager = (page: Page) => page.getByTestId('trade-manager');
/** The three places a live price shows, as the page finds them. */
const placeText = (name: 'sidebar' | 'estimate' | 'pl') => {
  const row = [...document.querySelectorAll('[data-testid="symbol-row"]')].find((r) => /\bAAPL\b/.test(r.textContent ?? ''));
  const element =
    name === 'sidebar'
      ? row?.querySelector('[data-testid="symbol-price"]')
      : document.querySelector(`[data-testid="${name === 'estimate' ? 'order-estimate' : 'position-pl'}"]`);
  return element?.textContent ?? '';
};
const names = ['sidebar', 'estimate', 'pl'] as const;

const sidebarPrice = (page: Page) =>
  page.getByTestId('symbol-row').filter({ hasText: 'AAPL' }).getByTestId('symbol-price').first();

/** Records in the page, frame by frame, when each place's text changes (page clock). */
function recordChanges(page: Page) {
  return page.evaluate(
    ([source, all]) => {
      const read = new Function(`return (${source})`)() as (name: string) => string;
      const w = window as unknown as { placeChanges: Record<string, number[]> };
      w.placeChanges = {};
      const last: Record<string, string> = {};
      for (const name of all) {
        w.placeChanges[name] = [];
        last[name] = read(name);
      }
      const look = () => {
        for (const name of all) {
          const text = read(name);
          if (text !== last[name]) {
            last[name] = text;
            w.placeChanges[name]!.push(performance.now());
          }
        }
        requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    },
    [placeText.toString(), names] as const,
  );
}

const usd = (value: number) => value.toLocaleString('en-US', { style: 'currency', currency: 'USD' });

test('a tick moves the sidebar price, the ticket estimate and the position P/L within one second', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  seedPaperAccount(shell, engine);
  seedChart(shell);
  await engine.setHubStream({ paused: true });
  await startSignedIn(page, shell, remote, '/trade');
  await page.getByRole('button', { name: 'Expand sidebar' }).click();
  await ticket(page).getByLabel('Quantity').fill('10');
  await ticket(page).getByRole('button', { name: 'Buy AAPL' }).click();
  await expect(ticket(page).getByRole('status')).toHaveText('Buy order placed successfully.');
  await manager(page)
    .getByRole('button', { name: /Trade Manager/ })
    .click();
  const positions = manager(page).getByRole('button', { name: /Open positions/ });
  if ((await positions.getAttribute('aria-expanded')) !== 'true') await positions.click();
  await expect(sidebarPrice(page)).toBeVisible();
  await expect(page.getByTestId('position-pl')).toBeVisible();
  await expect(page.getByTestId('order-estimate')).toContainText('$');

  const shownPrice = Number(((await sidebarPrice(page).textContent()) ?? '').replace(/[$,]/g, ''));
  expect(shownPrice).toBeGreaterThan(0);
  const moved = Math.round((shownPrice + 7.31) * 100) / 100;
  await recordChanges(page);
  const sentAt = await page.evaluate(() => performance.now());
  const answer = await fetch(`${engine.url}/__test__/forward/frame`, {
    method: 'POST',
    body: JSON.stringify({
      type: 'chart_tick',
      run_id: '__ide_chart_watch__',
      symbol: 'AAPL',
      price: moved,
      t: new Date().toISOString(),
    }),
  });
  expect(((await answer.json()) as { sockets: number }).sockets).toBeGreaterThan(0);

  await expect(sidebarPrice(page)).toHaveText(usd(moved));
  await expect(page.getByTestId('order-estimate')).toContainText(usd(moved * 10));
  await expect
    .poll(() =>
      page.evaluate(() => (window as unknown as { placeChanges: Record<string, number[]> }).placeChanges.pl!.length),
    )
    .toBeGreaterThan(0);
  const changes = await page.evaluate(() => (window as unknown as { placeChanges: Record<string, number[]> }).placeChanges);
  for (const name of names) {
    const first = changes[name]![0]!;
    expect(first - sentAt, `${name} moved ${Math.round(first - sentAt)} ms after the tick was sent`).toBeLessThanOrEqual(
      1000,
    );
  }
});
