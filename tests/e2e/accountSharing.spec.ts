// Trading data sharing, the app updates page and the support page in the built interface, inside the shell
// stand-in, against the remote stand-in (sharing, publish, the updates feed) and the engine stand-in (the
// broker reads of a publish).

import type { Page, Request } from '@playwright/test';
import { expect, paperAccount, seedPaperAccount, startSignedIn, test } from './appFixtures';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(150_000) });

const dialog = (page: Page) => page.getByRole('dialog').filter({ hasText: 'Trading data sharing' });
const publishSwitch = (page: Page) => dialog(page).getByRole('switch', { name: 'Publish my trading data' });
const publicSwitch = (page: Page) => dialog(page).getByRole('switch', { name: 'Share publicly' });
const sharingRequests = (page: Page) => {
  const bodies: unknown[] = [];
  page.on('request', (request: Request) => {
    if (request.method() === 'PATCH' && request.url().endsWith('/api/v1/trading/sharing')) {
      bodies.push(request.postDataJSON());
    }
  });
  return bodies;
};

async function openSharing(page: Page) {
  const row = page.getByRole('table', { name: 'Trading accounts' }).getByRole('row').filter({ hasText: paperAccount.name });
  await row.getByRole('button', { name: 'Data sharing', exact: true }).click();
  await expect(dialog(page)).toBeVisible();
}

test.describe('trading data sharing', () => {
  test('the switches send their three shapes; switching on publishes at once with a valid payload', async ({
    page,
    shell,
    remote,
    engine,
  }) => {
    await remote.tradingReset();
    await engine.resetBroker();
    seedPaperAccount(shell, engine);
    await engine.seedOrderHistory({ apiKey: paperAccount.apiKey }, [
      { id: 'b1', side: 'buy', symbol: 'AAPL', filled_qty: '2', filled_avg_price: '100', filled_at: '2026-01-05T15:00:00Z' },
      {
        id: 's1',
        side: 'sell',
        symbol: 'aapl',
        filled_qty: '2',
        filled_avg_price: '101',
        filled_at: '2026-01-05T16:00:00Z',
      },
    ]);
    const sent = sharingRequests(page);
    await startSignedIn(page, shell, remote, '/account');
    await openSharing(page);

    await publishSwitch(page).click();
    await expect(publicSwitch(page)).toHaveAttribute('aria-checked', 'false');
    await expect(dialog(page).getByText('Public link')).toBeVisible();
    await expect.poll(async () => (await remote.trading()).publishes.length).toBe(1);
    const [publish] = (await remote.trading()).publishes;
    expect(publish?.payload).toMatchObject({
      external_account_id: paperAccount.id,
      name: paperAccount.name,
      closed_trades: [{ external_id: 's1', symbol: 'AAPL', side: 'SELL', lots: 2, pnl: 2 }],
    });

    await publicSwitch(page).click();
    await expect(publicSwitch(page)).toHaveAttribute('aria-checked', 'true');
    await publishSwitch(page).click();
    await expect(dialog(page).getByText(/Previously synced data remains on the server/)).toBeVisible();
    expect(sent).toEqual([
      expect.objectContaining({
        external_account_id: paperAccount.id,
        publishing_enabled: true,
        visibility: 'private',
        name: paperAccount.name,
        currency: 'USD',
      }),
      { external_account_id: paperAccount.id, visibility: 'public' },
      { external_account_id: paperAccount.id, publishing_enabled: false },
    ]);
    const stored = () => JSON.parse(shell.configFolder.get('app_config.json') ?? '{}').trading_accounts[0].trading_publish;
    await expect
      .poll(stored)
      .toMatchObject({ publishing_enabled: false, visibility: 'public', owner_email: 'demo@orvantelix.test' });
  });

  test('a refusal resets the switch and shows its text', async ({ page, shell, remote, engine }) => {
    await remote.tradingReset();
    seedPaperAccount(shell, engine);
    await remote.override({
      path: '/api/v1/trading/sharing',
      method: 'PATCH',
      status: 403,
      json: { detail: 'Sharing is closed' },
    });
    await startSignedIn(page, shell, remote, '/account');
    await openSharing(page);
    await publishSwitch(page).click();
    await expect(page.getByText('Sharing is closed')).toBeVisible();
    await expect(publishSwitch(page)).toHaveAttribute('aria-checked', 'false');
    expect((await remote.trading()).accounts).toEqual([]);
  });
});

/**
 * Counts the toasts showing `text` that the page has shown since it loaded, those gone again included: a toast
 * leaves after a few seconds, which a busy machine can take to get from one check to the next.
 */
async function countToasts(page: Page, text: string): Promise<() => Promise<number>> {
  await page.addInitScript((wanted) => {
    const seen = new WeakSet<Element>();
    let shown = 0;
    const look = () => {
      for (const toast of document.querySelectorAll('[role="status"]')) {
        if (seen.has(toast) || !toast.textContent?.includes(wanted)) continue;
        seen.add(toast);
        shown += 1;
      }
    };
    document.addEventListener('DOMContentLoaded', () => {
      new MutationObserver(look).observe(document.body, { childList: true, subtree: true, characterData: true });
    });
    Object.defineProperty(window, 'toastsShown', { get: () => shown });
  }, text);
  return () => page.evaluate(() => (window as unknown as { toastsShown: number }).toastsShown);
}

test.describe('app updates page', () => {
  const failedText = 'Feed unavailable';

  test('live: the feed newest first with the first card open and no notice', async ({ page, shell, remote }) => {
    await remote.override({
      path: '/api/v1/misc/software_updates',
      json: { updates: [{ version: '1.2.0', date: '2026-07-01', release_notes: '**Faster** charts' }] },
      times: 0,
    });
    await startSignedIn(page, shell, remote, '/notifications');
    await expect(page.getByRole('button', { name: /v1\.2\.0/ })).toHaveAttribute('aria-expanded', 'true');
    await expect(page.getByRole('region').getByText('Faster')).toBeVisible();
    await expect(page.getByRole('status')).toHaveCount(0);
    await expect(page.getByText('Offline copy')).toHaveCount(0);
  });

  test('failing: the built-in list under the notice and badge, one toast per visit', async ({ page, shell, remote }) => {
    await remote.override({
      path: '/api/v1/misc/software_updates',
      status: 503,
      json: { message: 'Feed unavailable' },
      times: 0,
    });
    const toastsShown = await countToasts(page, failedText);
    await startSignedIn(page, shell, remote, '/notifications');
    await expect(page.getByText('Showing bundled release notes below until the connection succeeds.')).toBeVisible();
    await expect(page.getByText('Offline copy')).toBeVisible();
    await expect.poll(toastsShown).toBe(1);
    // A toast stays while the pointer rests on it, and a click that lands on it keeps retrying there (seen on a
    // loaded machine: the toast over Refresh for eight minutes). The pointer leaves it; the click waits for it.
    await page.mouse.move(0, 0);
    await expect(page.locator('[data-rht-toaster] [role="status"]')).toHaveCount(0, { timeout: scaledTime(30_000) });
    const refresh = page.getByRole('region', { name: 'App Updates' }).getByRole('button', { name: 'Refresh', exact: true });
    await refresh.click();
    await expect(refresh).toBeEnabled();
    await expect(page.getByText('Offline copy')).toBeVisible();
    expect(await toastsShown()).toBe(1);
  });

  test('empty: "No published updates" and no notice', async ({ page, shell, remote }) => {
    await remote.override({ path: '/api/v1/misc/software_updates', json: { updates: [] }, times: 0 });
    await startSignedIn(page, shell, remote, '/notifications');
    await expect(page.getByRole('heading', { name: 'No published updates' })).toBeVisible();
    await expect(page.getByRole('status')).toHaveCount(0);
  });
});

test.describe('support page', () => {
  test('signed out on /support/: breadcrumb, no sidebar, no request to either stand-in', async ({
    page,
    shell,
    remote,
    engine,
  }) => {
    void shell;
    await engine.resetBroker();
    await remote.clearRequests();
    await page.goto('/support/');
    const crumb = page.getByRole('navigation', { name: 'Breadcrumb' });
    await expect(crumb.getByRole('link', { name: 'Sign in' })).toBeVisible();
    // The breadcrumb is the only navigation: no sidebar.
    await expect(page.getByRole('navigation')).toHaveCount(1);
    await page.getByPlaceholder('Search FAQs...').fill('SARNEVOLT');
    await expect(page.getByText(/^Found \d+ results for "SARNEVOLT"$/)).toBeVisible();
    await page.getByRole('tab', { name: 'Contact Us' }).click();
    await expect(page.getByRole('heading', { name: /How can we help you/ })).toBeVisible();
    // The frame's own start-up entry in the client log is the only thing the page load sends.
    expect((await remote.logPosts()).filter((entry) => entry.body.errorType !== 'AppLifecycle')).toEqual([]);
    expect((await remote.requests()).filter((request) => request.path !== '/api/v1/misc/log')).toEqual([]);
    expect(await engine.brokerRequests()).toEqual([]);
    await crumb.getByRole('link', { name: 'Sign in' }).click();
    await expect(page).toHaveURL(/\/$/);
  });
});
