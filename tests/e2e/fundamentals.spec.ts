// The quote panel, the fundamentals dialog and the factor exposure panel in the built interface, against the
// engine stand-in (bars, quotes) and the remote stand-in (fundamentals records and factor tables).

import type { Page } from '@playwright/test';
import { expect, seedPaperAccount, startSignedIn, test } from './appFixtures';
import { chartTab, seedTabs } from './chartTabSeeds';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(180_000) });
test.use({ viewport: { width: 1600, height: 900 } });

test.beforeEach(async ({ engine }) => {
  await engine.resetBroker();
});

interface FundamentalsState {
  records: Record<string, boolean>;
  regression: Record<string, { loading?: boolean; error?: string | null; ff3: boolean; ff5: boolean }>;
}

const state = (page: Page) =>
  page.evaluate(() =>
    (window as unknown as { __orvTestHooks: { fundamentalsState(): FundamentalsState } }).__orvTestHooks.fundamentalsState(),
  );
const openDialog = (page: Page) => page.getByRole('button', { name: 'Fundamentals', exact: true }).click();

const selectOption = async (page: Page, scope: ReturnType<Page['getByRole']>, label: string, option: string) => {
  // The innermost box holding the label is the select's own field.
  await scope
    .locator('div', { has: page.getByText(label, { exact: true }) })
    .last()
    .locator('button[aria-haspopup="listbox"]')
    .click();
  await page.getByRole('option', { name: option, exact: true }).click();
};

function marketStatusNow(): string {
  const parts = Object.fromEntries(
    new Intl.DateTimeFormat('en-US', {
      timeZone: 'America/New_York',
      weekday: 'short',
      hour: '2-digit',
      minute: '2-digit',
      hourCycle: 'h23',
    })
      .formatToParts(new Date())
      .map((p) => [p.type, p.value]),
  );
  const minutes = Number(parts.hour) * 60 + Number(parts.minute);
  const weekday = parts.weekday !== 'Sat' && parts.weekday !== 'Sun';
  return weekday && minutes >= 570 && minutes < 960 ? 'Open' : 'Closed';
}

test('quote panel, a gzip-packed record in the dialog, a pin in the strip, the symbol picker and the exposure panel', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  seedPaperAccount(shell, engine);
  seedTabs(shell, [chartTab('t-aapl', 'AAPL')], 't-aapl');
  await startSignedIn(page, shell, remote, '/trade');

  const panel = page.getByTestId('quote-panel');
  await expect(panel.getByTestId('quote-ticker')).toHaveText('AAPL', { timeout: scaledTime(60_000) });
  await expect(panel.getByTestId('quote-price')).toHaveText(/^\$\d{1,3}(,\d{3})*\.\d{2}$/, { timeout: scaledTime(60_000) });
  // A live price may come before the quote that brings the day's change: each has the first answers' time.
  await expect(panel.getByTestId('quote-change')).toHaveText(/^[+-]\d+\.\d{2}$/, { timeout: scaledTime(60_000) });
  await expect(panel.getByTestId('quote-change-percent')).toHaveText(/^[+-]\d+\.\d{2}%$/, {
    timeout: scaledTime(60_000),
  });
  await expect(panel.getByTestId('quote-clock-ny')).toHaveText(
    /^New York [A-Z][a-z]{2} \d{1,2}, \d{4}, \d{1,2}:\d{2}:\d{2} [AP]M$/,
  );
  await expect(panel.getByTestId('quote-clock-utc')).toHaveText(/^Alpaca \(UTC\) [A-Z][a-z]{2} \d{1,2}, \d{4}/);
  const first = await panel.getByTestId('quote-clock-utc').textContent();
  await expect.poll(() => panel.getByTestId('quote-clock-utc').textContent(), { timeout: scaledTime(5000) }).not.toBe(first);
  await expect(panel.getByTestId('quote-market-status')).toHaveText(marketStatusNow());
  // Nothing pinned yet: the strip's hint once the record is in.
  await expect(panel.getByTestId('pinned-fundamentals-strip')).toHaveText(
    'Pin fields from Fundamentals to show them here.',
    {
      timeout: scaledTime(30_000),
    },
  );

  await openDialog(page);
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByTestId('fundamentals-title')).toHaveText(/^AAPL · AAPL Example Holdings · Price: \$\d/);
  await expect(dialog.getByTestId('fundamentals-description')).toHaveText('Fundamentals symbol: AAPL (auto-detected).');
  await expect(dialog.getByTestId('fundamental-cell').first()).toBeVisible();
  await dialog.getByRole('button', { name: 'Pin Total Assets' }).click();
  await expect(dialog.getByRole('button', { name: 'Unpin Total Assets' })).toBeVisible();
  await expect(panel.getByTestId('pinned-fundamental-row')).toHaveCount(1);
  await expect(panel.getByTestId('pinned-fundamental-row')).toHaveAttribute(
    'title',
    /^Total Assets - \d+(\.\d+)? (billion|million)/,
  );

  // The picker saves an override and clears it again.
  await dialog.getByRole('button', { name: 'Change fundamentals symbol' }).click();
  const picker = page.getByRole('dialog').filter({ hasText: 'Pick the symbol used to load fundamentals on this chart.' });
  await expect(picker.getByRole('button', { name: 'Save' })).toBeDisabled();
  await picker.locator('button[aria-haspopup="listbox"]').click();
  await page.getByPlaceholder('Search symbols…').fill('MSFT');
  await page.getByRole('option', { name: 'MSFT' }).click();
  await picker.getByRole('button', { name: 'Save' }).click();
  await expect(dialog.getByTestId('fundamentals-description')).toHaveText('Fundamentals symbol: MSFT (manual override).');
  await expect
    .poll(() => JSON.parse(shell.configFolder.get('chart_tabs.json')!).tabs[0].fundamentalsSymbolOverride)
    .toBe('MSFT');
  await expect(dialog.getByTestId('fundamentals-title')).toHaveText(/^AAPL · MSFT Example Holdings/, {
    timeout: scaledTime(30_000),
  });
  await dialog.getByRole('button', { name: 'Change fundamentals symbol' }).click();
  await picker.getByRole('button', { name: 'Reset to auto' }).click();
  await expect(dialog.getByTestId('fundamentals-description')).toHaveText('Fundamentals symbol: AAPL (auto-detected).');
  await expect
    .poll(() => JSON.parse(shell.configFolder.get('chart_tabs.json')!).tabs[0].fundamentalsSymbolOverride)
    .toBeNull();

  // The exposure panel: FF3 and FF5 cells, and a shorter lookback.
  await dialog.getByRole('tab', { name: 'Factor Exposure' }).click();
  const observations = dialog.locator(
    '[data-testid="factor-cell"][data-metric="observations"] [data-testid="factor-value"]',
  );
  await expect(observations).toHaveText(/^(5[89]|60)$/, { timeout: scaledTime(60_000) });
  await expect(dialog.locator('[data-testid="factor-cell"][data-metric="HML"]')).toContainText('HML β');
  await selectOption(page, dialog, 'Lookback', '36 months');
  await expect(observations).toHaveText('36');
  await selectOption(page, dialog, 'Model', 'FF5');
  await expect(dialog.locator('[data-testid="factor-cell"][data-metric="CMA"]')).toContainText('CMA β');
  await expect(dialog.getByTestId('factor-sample-period')).toHaveText(/^Sample period\d{4}-\d{2} – \d{4}-\d{2}$/);
});

test('switching tabs quickly writes only the last regression and toasts only for it', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  seedPaperAccount(shell, engine);
  seedTabs(shell, [chartTab('a', 'AAPL'), chartTab('m', 'MSFT'), chartTab('t', 'TSLA')], 'a');
  // The factor tables come late and from the wrong source: every regression waiting for them fails. Late
  // enough for the two clicks below to come first, however slow the machine.
  await remote.override({
    path: '/api/v1/misc/factors',
    times: 0,
    delay_ms: scaledTime(15_000),
    status: 200,
    json: { data: { source: 'elsewhere', datasets: {} } },
  });
  await startSignedIn(page, shell, remote, '/trade');
  const tabs = page.getByTestId('chart-tab');
  await expect(tabs).toHaveCount(3, { timeout: scaledTime(60_000) });
  await tabs.filter({ hasText: 'MSFT' }).getByText('MSFT (D1)').click();
  await tabs.filter({ hasText: 'TSLA' }).getByText('TSLA (D1)').click();

  await expect
    .poll(async () => (await state(page)).regression.TSLA?.error, { timeout: scaledTime(30_000) })
    .toBe('Fama-French factor data unavailable.');
  // Seen while it is up: on a slow machine the toast may have timed out by the end of the pause below.
  const toast = page.getByText('Fama-French factor data unavailable.');
  await expect(toast).toHaveCount(1);
  await page.waitForTimeout(1500);
  const { regression } = await state(page);
  expect(regression.AAPL).toMatchObject({ loading: true, error: null });
  expect(regression.MSFT).toMatchObject({ loading: true, error: null });
  expect(await toast.count()).toBeLessThanOrEqual(1);
});

test('a crypto tab fetches no fundamentals; invalid and oversized answers are logged only and nothing hangs', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  seedPaperAccount(shell, engine);
  seedTabs(shell, [chartTab('c', 'BTC/USD'), chartTab('a', 'AAPL'), chartTab('m', 'MSFT')], 'c');
  const console: string[] = [];
  page.on('console', (message) => console.push(message.text()));
  await startSignedIn(page, shell, remote, '/trade');
  await expect(page.getByTestId('quote-ticker')).toHaveText('BTC/USD', { timeout: scaledTime(60_000) });
  await expect(page.getByTestId('quote-market-status')).toHaveCount(0);
  await page.waitForTimeout(1000);
  const fundamentalsRequests = async () =>
    (await remote.requests()).filter((r) => r.path === '/api/v1/misc/fundamentals').length;
  expect(await fundamentalsRequests()).toBe(0);

  const tabs = page.getByTestId('chart-tab');
  for (const [form, symbol] of [
    ['invalid_gzip', 'AAPL'],
    ['oversized_gzip', 'MSFT'],
  ] as const) {
    await remote.settings({ fundamentals_form: form });
    const before = console.filter((line) => line.includes('Invalid fundamentals response from ZV server')).length;
    await tabs.filter({ hasText: symbol }).getByText(`${symbol} (D1)`).click();
    await expect
      .poll(() => console.filter((line) => line.includes('Invalid fundamentals response from ZV server')).length, {
        timeout: scaledTime(30_000),
      })
      .toBe(before + 1);
    expect((await state(page)).records[symbol]).toBe(false);
    await expect(page.getByText('Invalid fundamentals response from ZV server')).toHaveCount(0);
    // The page still answers: the panel follows the tab and the clock runs.
    await expect(page.getByTestId('quote-ticker')).toHaveText(symbol);
    const clock = await page.getByTestId('quote-clock-utc').textContent();
    await expect
      .poll(() => page.getByTestId('quote-clock-utc').textContent(), { timeout: scaledTime(5000) })
      .not.toBe(clock);
  }
  expect(await fundamentalsRequests()).toBe(2);
});
