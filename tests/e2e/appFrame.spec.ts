import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Page } from '@playwright/test';
import { expect, startSignedIn, test } from './appFixtures';

// Every test loads the interface a few times; under a loaded machine that takes a while.
test.describe.configure({ timeout: 60_000 });

const demo = { email: 'demo@orvantelix.test', password: 'demo-password' };
const routes = ['/', '/trade', '/orvan-telix', '/auto-trading', '/sarnevolt', '/notifications', '/account', '/settings'];

const signInHeading = (page: Page) => page.getByRole('heading', { name: 'Log in to your account' });
const rail = (page: Page) => page.getByRole('navigation');
const menuTitles = (page: Page) => page.getByRole('menubar').getByRole('button');

async function chooseMenu(page: Page, menu: string, entry: string) {
  await menuTitles(page).filter({ hasText: menu }).click();
  await page.getByRole('menuitem', { name: entry }).click();
}

test.describe('signed out', () => {
  test('every route but /support shows the sign-in screen under a header with only Help', async ({ page, shell }) => {
    for (const path of routes) {
      await page.goto(path, { waitUntil: 'domcontentloaded' });
      await expect(signInHeading(page), path).toBeVisible();
      await expect(rail(page)).toHaveCount(0);
      expect(new URL(page.url()).pathname).toBe(path);
    }
    await expect(menuTitles(page)).toHaveText(['Help']);
    for (const path of ['/support', '/support/']) {
      await page.goto(path, { waitUntil: 'domcontentloaded' });
      await expect(page.getByRole('heading', { name: 'Support' })).toBeVisible();
      await expect(signInHeading(page)).toHaveCount(0);
    }
    expect(shell.callsOf('protected_store_get')).toEqual([]);
  });

  test("a wrong password shows the service's error and keeps what was typed", async ({ page, shell }) => {
    void shell;
    await page.goto('/');
    await page.getByLabel('Email/Username').fill(demo.email);
    await page.getByLabel('Password', { exact: true }).fill('wrong');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await expect(page.getByRole('alert').filter({ hasText: 'Invalid email/username or password.' })).toBeVisible();
    await expect(page.getByLabel('Email/Username')).toHaveValue(demo.email);

    await page.getByLabel('Password', { exact: true }).fill('');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await expect(page.getByText('Please fill in all fields.')).toBeVisible();
  });
});

test.describe('signing in', () => {
  test('the demo user gets the layout with the sidebar on /; the token goes to the protected store', async ({
    page,
    shell,
  }) => {
    await page.goto('/');
    await page.getByLabel('Email/Username').fill(demo.email);
    await page.getByLabel('Password', { exact: true }).fill(demo.password);
    await page.getByRole('button', { name: 'Sign in' }).click();

    await expect(rail(page)).toBeVisible();
    await expect(rail(page).getByRole('link', { name: 'Dashboard' })).toHaveAttribute('aria-current', 'page');
    await expect(page.getByRole('heading', { name: 'Connect a Trading Account.' })).toBeVisible();
    await expect(menuTitles(page)).toHaveText(['File', 'Help', 'Account']);
    expect(new URL(page.url()).pathname).toBe('/');

    const token = shell.secrets.get('session_token');
    expect(token).toBeTruthy();
    const stored = JSON.parse((await page.evaluate(() => localStorage.getItem('userData'))) ?? 'null');
    expect(stored).toMatchObject({ email: demo.email, first_name: 'Demo' });
    expect(stored).not.toHaveProperty('token');

    // After a restart the user is signed in again from the stored record and the protected store.
    await page.reload();
    await expect(rail(page)).toBeVisible();
    expect(shell.callsOf('protected_store_get').at(-1)?.args).toEqual({ name: 'session_token' });
  });

  test('a token an earlier installation left in the stored record moves to the protected store', async ({
    page,
    shell,
    remote,
  }) => {
    const { token, user } = await remote.openSession();
    await page.goto('/support');
    await page.evaluate((record) => localStorage.setItem('userData', JSON.stringify(record)), user);
    await page.goto('/');
    await expect(rail(page)).toBeVisible();
    expect(shell.secrets.get('session_token')).toBe(token);
    const stored = JSON.parse((await page.evaluate(() => localStorage.getItem('userData'))) ?? 'null');
    expect(stored).not.toHaveProperty('token');
  });

  test('the trade and IDE routes show their side panels', async ({ page, shell, remote }) => {
    await startSignedIn(page, shell, remote, '/trade');
    await expect(page.getByRole('complementary', { name: 'Symbols' })).toBeVisible();
    await expect(page.getByRole('complementary', { name: 'Files' })).toHaveCount(0);

    await rail(page).getByRole('link', { name: 'Orvantelix' }).click();
    await expect(page.getByRole('complementary', { name: 'Files' })).toBeVisible();
    await expect(page.getByRole('complementary', { name: 'Symbols' })).toHaveCount(0);

    // With a trailing slash the trade page has no symbol panel, the IDE keeps its files panel.
    await page.goto('/trade/');
    await expect(rail(page)).toBeVisible();
    await expect(page.getByRole('complementary', { name: 'Symbols' })).toHaveCount(0);
    await page.goto('/orvan-telix/');
    await expect(page.getByRole('complementary', { name: 'Files' })).toBeVisible();

    // A path outside the table keeps the frame usable.
    await page.goto('/trade/AAPL');
    await expect(page.getByText('This page does not exist.')).toBeVisible();
    await rail(page).getByRole('link', { name: 'Settings' }).click();
    await expect(page.getByRole('heading', { name: 'Settings' })).toBeVisible();
  });
});

test('one "Client connected" per page load', async ({ page, shell, remote }) => {
  void shell;
  const connected = async () => (await remote.logPosts()).filter((post) => post.body.error === 'Client connected');
  await page.goto('/');
  await expect(signInHeading(page)).toBeVisible();
  await expect.poll(async () => (await connected()).length).toBe(1);
  await page.reload();
  await expect(signInHeading(page)).toBeVisible();
  await expect.poll(async () => (await connected()).length).toBe(2);
  // Navigation inside the interface is no new page load.
  await page.getByRole('menubar').getByRole('button', { name: 'Help' }).click();
  await page.getByRole('menuitem', { name: 'Support & FAQ' }).click();
  await expect(page.getByRole('heading', { name: 'Support' })).toBeVisible();
  const posts = await connected();
  expect(posts).toHaveLength(2);
  expect(posts[0]?.body).toEqual({ error: 'Client connected', errorType: 'AppLifecycle', logLevel: 'info' });
});

test('the leave dialog holds back a rail click while the IDE guard answers true', async ({ page, shell, remote }) => {
  await startSignedIn(page, shell, remote, '/orvan-telix');
  await page.evaluate(() =>
    (window as unknown as { __orvTestHooks: { setNavigationGuard(g: unknown): void } }).__orvTestHooks.setNavigationGuard({
      shouldConfirmLeave: () => true,
    }),
  );
  await rail(page).getByRole('link', { name: 'Trade' }).click();
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByRole('heading', { name: 'Leave Orvantelix?' })).toBeVisible();
  expect(new URL(page.url()).pathname).toBe('/orvan-telix');

  await dialog.getByRole('button', { name: 'Stay Here' }).click();
  await expect(dialog).toHaveCount(0);
  expect(new URL(page.url()).pathname).toBe('/orvan-telix');

  // The IDE item itself never asks.
  await rail(page).getByRole('link', { name: 'Orvantelix' }).click();
  await expect(page.getByRole('dialog')).toHaveCount(0);

  await rail(page).getByRole('link', { name: 'Trade' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Continue to Trade' }).click();
  await expect(page).toHaveURL(/\/trade$/);
  await expect(page.getByRole('dialog')).toHaveCount(0);
});

test.describe('software updates', () => {
  test('a newer mandatory release blocks the interface with a dialog that cannot be closed', async ({
    page,
    shell,
    remote,
  }) => {
    await remote.override({
      path: '/api/v1/misc/software_updates',
      json: { updates: [{ version: '1.2.0', date: '2026-07-01', description: 'Security fixes.', mandatory: true }] },
      times: 0,
    });
    await startSignedIn(page, shell, remote);
    const dialog = page.getByRole('dialog');
    await expect(dialog.getByRole('heading', { name: 'Update required' })).toBeVisible();
    await expect(dialog).toContainText('Version 1.2.0 must be installed before you can continue. You are on 1.1.0.');
    await expect(dialog).toContainText('Security fixes.');
    await expect(dialog.getByRole('button', { name: 'Get update' })).toBeDisabled();
    await expect(dialog.getByRole('button', { name: 'Close modal' })).toHaveCount(0);

    await page.keyboard.press('Escape');
    await page.mouse.click(5, 300);
    await expect(dialog.getByRole('heading', { name: 'Update required' })).toBeVisible();
  });

  test('the unread dot shows until the updates page has been visited', async ({ page, shell, remote }) => {
    await remote.override({
      path: '/api/v1/misc/software_updates',
      json: { updates: [{ version: '1.1.1', date: '2026-06-14', download_url: 'https://example.invalid/dl' }] },
      times: 0,
    });
    await startSignedIn(page, shell, remote);
    const updates = rail(page).getByRole('link', { name: 'App Updates' });
    await expect(updates.locator('[data-unread-dot]')).toHaveCount(1);
    await expect(updates.locator('[title="New app updates"]')).toHaveCount(1);

    await updates.click();
    await expect(page.getByRole('heading', { name: 'App Updates' })).toBeVisible();
    await expect(updates.locator('[data-unread-dot]')).toHaveCount(0);
    await expect
      .poll(
        () => JSON.parse(shell.configFolder.get('app_config.json') ?? '{}').software_updates_last_seen_latest_release_date,
      )
      .toBe('2026-06-14');

    // The mark stays cleared after a restart.
    await page.reload();
    await expect(rail(page)).toBeVisible();
    await expect(rail(page).getByRole('link', { name: 'Trading Accounts' })).toBeVisible();
    await expect(updates.locator('[data-unread-dot]')).toHaveCount(0);
  });
});

test.describe('app menu', () => {
  test('export writes the configuration as JSON with two-space indentation', async ({ page, shell, remote }) => {
    await startSignedIn(page, shell, remote);
    shell.dialogPath = '/home/user/exported.json';
    await chooseMenu(page, 'File', 'Export Config...');
    await expect.poll(() => shell.alerts).toEqual(['Configuration exported successfully!']);
    const text = shell.files.get('/home/user/exported.json') ?? '';
    const config = JSON.parse(shell.configFolder.get('app_config.json') ?? '{}');
    expect(text).toBe(JSON.stringify(config, null, 2));
    expect(text).toContain('\n  "');
    const [save] = shell.callsOf('plugin:dialog|save');
    expect(save?.args.defaultPath).toMatch(/^Orvantelix-config-\d{4}-\d{2}-\d{2}\.json$/);
  });

  test('importing null fails with "Invalid config file format" and reloads nothing', async ({ page, shell, remote }) => {
    await startSignedIn(page, shell, remote);
    shell.dialogPath = '/home/user/null.json';
    shell.files.set('/home/user/null.json', 'null');
    await expect.poll(() => shell.configFolder.get('app_config.json')).toContain('default_color_mode');
    const before = shell.configFolder.get('app_config.json');
    await chooseMenu(page, 'File', 'Import Config...');
    await expect.poll(() => shell.alerts).toEqual(['Failed to import config: Invalid config file format']);
    expect(shell.configFolder.get('app_config.json')).toBe(before);
  });

  test('importing an object merges it and restarts the interface', async ({ page, shell, remote }) => {
    await startSignedIn(page, shell, remote);
    shell.dialogPath = '/home/user/in.json';
    shell.files.set('/home/user/in.json', JSON.stringify({ imported_key: { a: 1 } }));
    await chooseMenu(page, 'File', 'Import Config...');
    await expect.poll(() => shell.alerts).toEqual(['Configuration imported successfully! Refreshing app now.']);
    expect(JSON.parse(shell.configFolder.get('app_config.json') ?? '{}').imported_key).toEqual({ a: 1 });
    await expect(rail(page)).toBeVisible();
  });

  test('sign-out deletes the token and the stored user and lands on the sign-in screen', async ({ page, shell, remote }) => {
    await startSignedIn(page, shell, remote, '/settings');
    await page.evaluate(() => localStorage.setItem('editor_settings', '{"fontSize":14}'));
    await chooseMenu(page, 'Account', 'Logout');
    await expect(signInHeading(page)).toBeVisible();
    expect(new URL(page.url()).pathname).toBe('/');
    await expect.poll(() => shell.secrets.has('session_token')).toBe(false);
    expect(await page.evaluate(() => localStorage.length)).toBe(0);
    await expect(menuTitles(page)).toHaveText(['Help']);

    await page.reload();
    await expect(signInHeading(page)).toBeVisible();
  });

  test('About shows the version; Documentation goes to the system browser', async ({ page, shell, remote }) => {
    await startSignedIn(page, shell, remote);
    await chooseMenu(page, 'Help', 'About');
    const about = page.getByRole('dialog');
    await expect(about.getByRole('heading', { name: 'About Orvantelix' })).toBeVisible();
    await expect(about).toContainText('Version: 1.1.0');
    await about.getByRole('button', { name: 'Close', exact: true }).click();
    await expect(page.getByRole('dialog')).toHaveCount(0);

    await chooseMenu(page, 'Help', 'Documentation');
    await expect.poll(() => shell.callsOf('plugin:opener|open_url').length).toBe(1);
    expect(shell.callsOf('plugin:opener|open_url')[0]?.args.url).toMatch(/^https:\/\//);
  });
});

test('window controls and drag areas of the header', async ({ page, shell }) => {
  await page.goto('/');
  await expect(signInHeading(page)).toBeVisible();
  const header = page.locator('header');
  await expect(header).toHaveAttribute('data-drag-region', '');
  expect(await header.evaluate((element) => getComputedStyle(element).getPropertyValue('-webkit-app-region'))).toBe('drag');
  for (const name of ['Minimize', 'Maximize', 'Close', 'Open memory monitor', 'Refresh app']) {
    const button = page.getByRole('button', { name });
    const noDrag = await button.evaluate((element) => element.closest('[data-no-drag]') !== null);
    expect(noDrag, name).toBe(true);
  }

  await page.getByRole('button', { name: 'Maximize' }).click();
  await expect(page.getByRole('button', { name: 'Restore' })).toBeVisible();
  expect(shell.maximized).toBe(true);
  await page.getByRole('button', { name: 'Minimize' }).click();
  await page.getByRole('button', { name: 'Close' }).click();
  await expect.poll(() => shell.callsOf('plugin:window|close').length).toBe(1);
  expect(shell.callsOf('plugin:window|minimize')).toHaveLength(1);
});

test('the memory chip shows the shell and engine figures and opens the monitor', async ({ page, shell }) => {
  const MB = 1024 * 1024;
  const engine = createServer((request, response) => {
    response.setHeader('Access-Control-Allow-Origin', '*');
    response.setHeader('Access-Control-Allow-Headers', '*');
    if (request.url === '/app-memory-stats') {
      response.setHeader('Content-Type', 'application/json');
      response.end(
        JSON.stringify({
          python_rss_bytes: 600 * MB,
          alpaca_http: { count_last_window: 280, by_category: { orders: 200, quotes: 80 } },
        }),
      );
    } else {
      response.end();
    }
  });
  await new Promise<void>((resolve) => engine.listen(0, '127.0.0.1', resolve));
  try {
    const { port } = engine.address() as AddressInfo;
    shell.handle('get_backend_port', () => port);
    await page.goto('/');
    const chip = page.getByRole('button', { name: 'Open memory monitor' });
    await expect(chip).toContainText('150 MB');
    await expect(chip).toContainText('600 MB');
    await expect(chip).toContainText('0 B');
    await expect(chip.locator('[data-tone="warn"]')).toContainText('600 MB');
    await chip.click();
    const monitor = page.getByRole('dialog');
    await expect(monitor.getByRole('heading', { name: 'Memory Monitor' })).toBeVisible();
    await expect(monitor).toContainText('280/400');
    await expect(monitor).toContainText('~120 left');
    await expect(monitor).toContainText('elevated');
    await expect(monitor.getByRole('row')).toHaveText(['CategoryCalls', 'orders200', 'quotes80']);
    await expect(monitor).toContainText('No OHLC rows cached yet (open a ticker chart on Trade).');
  } finally {
    engine.close();
  }
});

test('the monitor reads "local engine offline" while the engine does not answer', async ({ page, shell }) => {
  void shell;
  await page.goto('/');
  await page.getByRole('button', { name: 'Open memory monitor' }).click();
  const monitor = page.getByRole('dialog');
  // A poll has completed (its time shows) and still found no engine.
  await expect(monitor).toContainText(/Last update\s*\d{2}:\d{2}:\d{2}/, { timeout: 15_000 });
  await expect(monitor).toContainText('local engine offline');
  await expect(page.getByRole('button', { name: 'Open memory monitor' }).locator('[data-tone="muted"]')).toHaveCount(1);
});

test('deep links open their route: the start-up link once, later ones as they come', async ({ page, shell, remote }) => {
  await startSignedIn(page, shell, remote, '/', () => {
    shell.startupLinks = ['orvantelix://app/open?next=/settings&tab=general'];
  });
  await expect(page).toHaveURL(/\/settings\?tab=general$/);
  const detail = page.evaluate(
    () =>
      new Promise((resolve) =>
        window.addEventListener('vaskeldor:deeplink', (event) => resolve((event as CustomEvent).detail), { once: true }),
      ),
  );
  await shell.emit('deep-link://new-url', ['orvantelix://app/open?next=//evil.com']);
  await expect(page).toHaveURL(/\/account$/);
  expect(await detail).toEqual({ raw: 'orvantelix://app/open?next=//evil.com', pathname: '/account', search: '' });
  expect(shell.callsOf('plugin:deep-link|get_current').length).toBeGreaterThan(0);
});

test('a deep link whose path climbs out of its root opens the account page', async ({ page, shell, remote }) => {
  await startSignedIn(page, shell, remote, '/', () => {
    shell.startupLinks = ['orvantelix://app/open?next=/settings&tab=general'];
  });
  await expect(page).toHaveURL(/\/settings\?tab=general$/);
  const details = page.evaluate(
    () =>
      new Promise((resolve) => {
        const seen: unknown[] = [];
        window.addEventListener('vaskeldor:deeplink', (event) => {
          seen.push((event as CustomEvent).detail);
          if (seen.length === 3) resolve(seen);
        });
      }),
  );
  const links = [
    'orvantelix://app/open?next=/settings/../../admin',
    'orvantelix://app/open?next=/trade/%2e%2e/auto-trading',
    'orvantelix://app/open?next=%2Ftrade%2F%252E%252e%2Fauto-trading',
  ];
  await shell.emit('deep-link://new-url', links);
  await expect(page).toHaveURL(/\/account$/);
  expect(await details).toEqual(links.map((raw) => ({ raw, pathname: '/account', search: '' })));
});
