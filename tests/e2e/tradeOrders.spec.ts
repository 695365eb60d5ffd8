// The order road of the trading view against the engine stand-in's paper book: the ticket places orders,
// the trade manager lists, edits, cancels and closes them, the chart shows their chips, and the history
// pages; failures of the engine show as toasts by the snapshot rules.

import type { Locator, Page } from '@playwright/test';
import { expect, paperAccount, seedPaperAccount, startSignedIn, test } from './appFixtures';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(150_000) });
test.use({ viewport: { width: 1600, height: 1000 } });

test.beforeEach(async ({ engine }) => {
  await engine.resetBroker();
});

function seedChart(shell: FakeShellHost, asset = 'AAPL') {
  const tab = { tabId: 't-1', asset, timeframe: 'D1', indicators: [], orvantelixAlgos: [] };
  shell.configFolder.set('chart_tabs.json', JSON.stringify({ tabs: [tab], activeTabId: 't-1' }));
}

const ticket = (page: Page) => page.getByTestId('order-ticket');
const manager = (page: Page) => page.getByTestId('trade-manager');

async function openTicket(page: Page) {
  await page.getByRole('button', { name: 'Expand sidebar' }).click();
  await expect(ticket(page)).toBeVisible();
}

async function chooseOrderType(page: Page, label: string) {
  await ticket(page).getByRole('button', { name: 'Order type', exact: true }).click();
  await page.getByRole('menuitem', { name: label, exact: true }).click();
}

async function expandManager(page: Page) {
  await manager(page)
    .getByRole('button', { name: /Trade Manager/ })
    .click();
  await expect(page.getByRole('separator', { name: 'Resize chart and trade manager' })).toBeVisible();
}

async function openSection(page: Page, title: 'Open positions' | 'Pending orders') {
  const header = manager(page).getByRole('button', { name: new RegExp(title) });
  if ((await header.getAttribute('aria-expanded')) !== 'true') await header.click();
}

const rowOf = (page: Page, table: string, text: string): Locator =>
  manager(page).getByRole('table', { name: table }).getByRole('row').filter({ hasText: text });

/** The open orders and positions of the seeded paper account, asked of the stand-in directly. */
async function book(page: Page, engineUrl: string) {
  const answer = await page.request.post(`${engineUrl}/open-orders`, {
    data: { api_key: paperAccount.apiKey, secret: paperAccount.secret, paper: true },
  });
  return (await answer.json()) as { orders: { id: string; qty: string }[]; positions: { symbol: string; qty: string }[] };
}

test('places, lists, edits and cancels a resting limit order', async ({ page, shell, remote, engine }) => {
  await engine.setRestingLimits(true);
  seedPaperAccount(shell, engine);
  seedChart(shell);
  await startSignedIn(page, shell, remote, '/trade');
  await openTicket(page);
  await chooseOrderType(page, 'Limit');
  await ticket(page).getByLabel('Limit price').fill('101.25');
  await ticket(page).getByLabel('Quantity').fill('3');
  await ticket(page).getByRole('button', { name: 'Buy AAPL' }).click();
  await expect(ticket(page).getByRole('status')).toHaveText('Buy order placed successfully.');
  const placed = (await engine.brokerRequests()).filter((r) => r.route === '/place-order');
  expect(placed.map((r) => r.fields)).toEqual([
    ['api_key', 'limit_price', 'order_type', 'paper', 'qty', 'secret', 'side', 'symbol', 'time_in_force'],
  ]);

  await expandManager(page);
  await openSection(page, 'Pending orders');
  const row = rowOf(page, 'Pending orders', 'AAPL');
  await expect(row).toContainText('$101.25');
  await expect(row).toContainText('3');

  await row.getByRole('button', { name: 'Edit' }).click();
  const edit = page.getByRole('dialog');
  await expect(edit.getByLabel('Quantity (integer)')).toHaveValue('3');
  await edit.getByLabel('Quantity (integer)').fill('5');
  await edit.getByRole('button', { name: 'Save changes' }).click();
  await expect(edit).toHaveCount(0);
  await expect(rowOf(page, 'Pending orders', 'AAPL')).toContainText('5');
  await expect.poll(async () => (await book(page, engine.url)).orders.map((o) => o.qty)).toEqual(['5']);

  await rowOf(page, 'Pending orders', 'AAPL').getByRole('button', { name: 'Close' }).click();
  const confirm = page.getByRole('dialog');
  await expect(confirm).toContainText('Cancel the open order for AAPL? This cannot be undone.');
  await confirm.getByRole('button', { name: 'Cancel order' }).click();
  await expect(manager(page).getByText('No open orders.')).toBeVisible();
  expect((await book(page, engine.url)).orders).toEqual([]);
});

test('a market buy fills into a position with its chip; closes by quantity and by percentage', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  seedPaperAccount(shell, engine);
  seedChart(shell);
  await startSignedIn(page, shell, remote, '/trade');
  await openTicket(page);
  await ticket(page).getByLabel('Quantity').fill('10');
  await ticket(page).getByRole('button', { name: 'Buy AAPL' }).click();
  await expect(ticket(page).getByRole('status')).toHaveText('Buy order placed successfully.');
  await expect(page.getByTestId('trade-chip')).toContainText(/^LONG · \$[\d,.]+ · 10$/, { timeout: scaledTime(30_000) });

  await expandManager(page);
  await openSection(page, 'Open positions');
  const position = () => rowOf(page, 'Open positions', 'AAPL');
  await expect(position()).toContainText('10');

  for (const [mode, field, value, left] of [
    ['Close by quantity', 'Quantity to close', '4', '6'],
    ['Close by percentage of position', 'Percent to close (%)', '50', '3'],
  ] as const) {
    await position().getByRole('button', { name: 'Edit' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByLabel(mode).check();
    await dialog.getByLabel(field).fill(value);
    await dialog.getByRole('button', { name: 'Submit close' }).click();
    await expect(dialog).toHaveCount(0);
    await expect.poll(async () => (await book(page, engine.url)).positions.map((p) => p.qty)).toEqual([left]);
    await expect(page.getByTestId('trade-chip')).toContainText(new RegExp(` · ${left}$`));
  }
});

test('a click and Enter in the same frame send one order', async ({ page, shell, remote, engine }) => {
  seedPaperAccount(shell, engine);
  seedChart(shell);
  await startSignedIn(page, shell, remote, '/trade');
  await openTicket(page);
  await page.evaluate(() => {
    const form = document.querySelector<HTMLFormElement>('form[aria-label="Order ticket"]')!;
    const submit = form.querySelector<HTMLButtonElement>('button[type="submit"]')!;
    submit.click();
    form.requestSubmit();
  });
  await expect(ticket(page).getByRole('status')).toHaveText('Buy order placed successfully.');
  expect((await engine.brokerRequests()).filter((r) => r.route === '/place-order')).toHaveLength(1);
});

test('open-order toasts with the engine failing: the first load and refresh show one, timed loads none', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await engine.failBroker({
    route: '/open-orders',
    status: 503,
    json: { success: false, error: 'engine is down' },
    times: 0,
  });
  seedPaperAccount(shell, engine);
  seedChart(shell);
  await page.clock.install();
  await startSignedIn(page, shell, remote, '/trade');
  const toasts = page.getByText('engine is down');
  await expect(toasts).toHaveCount(1, { timeout: scaledTime(30_000) });
  const before = (await engine.brokerRequests()).filter((r) => r.route === '/open-orders').length;
  await page.clock.runFor(8_000); // the first toast goes away
  await expect(toasts).toHaveCount(0);
  await page.clock.runFor(60_000);
  await expect
    .poll(async () => (await engine.brokerRequests()).filter((r) => r.route === '/open-orders').length)
    .toBe(before + 1);
  await expect(toasts).toHaveCount(0);
  await manager(page).getByRole('button', { name: 'Refresh open trades' }).click();
  await expect(toasts).toHaveCount(1);
});

test('history pages; the details dialog keeps only its newest answer', async ({ page, shell, remote, engine }) => {
  const seeded = Array.from({ length: 130 }, (_v, i) => ({
    id: `hist-${i}`,
    symbol: 'MSFT',
    side: 'sell',
    order_type: 'market',
    qty: String(i + 1),
    status: 'filled',
    trade_exit_pl: i % 2 === 0 ? '1.5' : '-2',
    filled_at: '2026-12-01T15:00:00Z',
  }));
  await engine.seedOrderHistory({ apiKey: paperAccount.apiKey }, seeded);
  seedPaperAccount(shell, engine);
  seedChart(shell);
  await startSignedIn(page, shell, remote, '/trade');
  await expandManager(page);
  await manager(page).getByRole('tab', { name: 'History' }).click();
  const badge = page.getByTestId('trade-manager-badge');
  await expect(badge).toHaveText('Page 1 · more · (100 TRADES CLOSED)');
  await manager(page).getByRole('button', { name: '2', exact: true }).click();
  await expect(badge).toHaveText('Page 2 · (30 TRADES CLOSED)');

  // The first details load is slow and answers with another record; closing and opening another row drops it.
  await engine.failBroker({
    route: '/get-order',
    status: 200,
    json: { success: true, order: { id: 'hist-100', note: 'STALE ANSWER' } },
    delay_ms: 3_000,
  });
  const history = manager(page).getByRole('table', { name: 'Order history' });
  await history.getByRole('row').nth(1).getByRole('button', { name: 'Details' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Close', exact: true }).click();
  await history.getByRole('row').nth(2).getByRole('button', { name: 'Details' }).click();
  const dialog = page.getByRole('dialog');
  await expect(dialog).toContainText('hist-101');
  await page.waitForTimeout(3_500);
  await expect(dialog).not.toContainText('STALE ANSWER');
});

test('expanding the trade manager shows the separator; a dragged split survives a reload', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  seedPaperAccount(shell, engine);
  seedChart(shell);
  await startSignedIn(page, shell, remote, '/trade');
  await expect(page.getByRole('separator', { name: 'Resize chart and trade manager' })).toHaveCount(0);
  await expandManager(page);
  const separator = page.getByRole('separator', { name: 'Resize chart and trade manager' });
  const box = (await separator.boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2, box.y - 150, { steps: 6 });
  await page.mouse.up();
  const dragged = await separator.getAttribute('aria-valuenow');
  expect(Number(dragged)).toBeGreaterThan(35);
  await page.reload();
  await expandManager(page);
  await expect(page.getByRole('separator', { name: 'Resize chart and trade manager' })).toHaveAttribute(
    'aria-valuenow',
    dragged!,
  );
});

test('at 1280×800 a crypto quantity typed key by key is sent as typed, a decimal comma is refused, and the submit stays in view', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  seedPaperAccount(shell, engine);
  seedChart(shell, 'BTC/USD');
  await startSignedIn(page, shell, remote, '/trade');
  await openTicket(page);
  const submit = ticket(page).getByRole('button', { name: 'Buy BTC/USD' });
  await expect(submit).toBeInViewport({ ratio: 0.9 });

  const quantity = ticket(page).getByLabel('Quantity');
  await quantity.fill('');
  await quantity.pressSequentially('0,01');
  await expect(quantity).toHaveValue('0,01');
  await submit.click();
  await expect(
    ticket(page).getByText('Use "." for decimals; a comma may only separate thousands, as in 1,234.50.'),
  ).toBeVisible();
  expect((await book(page, engine.url)).orders).toEqual([]);

  await quantity.fill('');
  await quantity.pressSequentially('0.01');
  await expect(quantity).toHaveValue('0.01');
  await expect(ticket(page).getByTestId('order-sends')).toHaveText('0.01 units');
  await expect(submit).toBeInViewport({ ratio: 0.9 });
  await submit.click();
  await expect(ticket(page).getByRole('status')).toHaveText('Buy order placed successfully.');
  await expect
    .poll(async () => {
      const { orders, positions } = await book(page, engine.url);
      return [...orders, ...positions].map((entry) => Number(entry.qty));
    })
    .toEqual([0.01]);
});
