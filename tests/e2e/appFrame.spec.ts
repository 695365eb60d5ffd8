import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Page } from '@playwright/test';
import { expect, startSignedIn, test } from './appFixtures';
import { scaledTime } from '../support/timeScale';

// Every test loads the interface a few times; under a loaded machine that takes a while.
test.describe.configure({ timeout: scaledTime(60_000) });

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
  await expect(monitor).toContainText(/Last update\s*\d{2}:\d{2}:\d{2}/, { timeout: scaledTime(15_000) });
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
  const links = [
    'orvantelix://app/open?next=/settings/../../admin',
    'orvantelix://app/open?next=/trade/%2e%2e/auto-trading',
    'orvantelix://app/open?next=%2Ftrade%2F%252E%252e%2Fauto-trading',
    // The URL parser drops TAB, LF and CR from a path: ".<TAB>." would become "..".
    'orvantelix://app/open?next=/trade/.%09./auto-trading',
    'orvantelix://app/open?next=/settings/.%0D./.%09./admin',
    'orvantelix://app/open?next=/trade/.%0A./auto-trading',
  ];
  const details = page.evaluate(
    (count) =>
      new Promise((resolve) => {
        const seen: unknown[] = [];
        window.addEventListener('vaskeldor:deeplink', (event) => {
          seen.push((event as CustomEvent).detail);
          if (seen.length === count) resolve(seen);
        });
      }),
    links.length,
  );
  await shell.emit('deep-link://new-url', links);
  await expect(page).toHaveURL(/\/account$/);
  expect(await details).toEqual(links.map((raw) => ({ raw, pathname: '/account', search: '' })));
});

// ---- Keyboard use of the sign-in screen and the signed-in frame: Tab reaches every control that can take the
// focus, and each one shows where the focus is. ----

interface Stop {
  id: string;
  name: string;
  ring: string | null;
  /** What the focus looks like, for the report. */
  seen: string;
}

/** Marks every control a Tab can reach (visible, enabled, not taken out of the order) and gives their ids. */
async function markFocusable(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const selector =
      'a[href], button, input, select, textarea, summary, [tabindex], [contenteditable="true"], [contenteditable=""]';
    const ids: string[] = [];
    let next = 0;
    for (const element of Array.from(document.querySelectorAll<HTMLElement>(selector))) {
      if (element.tabIndex < 0 || element.matches(':disabled') || element.closest('[inert]')) continue;
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.height === 0 || getComputedStyle(element).visibility === 'hidden') continue;
      const id = element.dataset.orvTab ?? `t${next++}`;
      element.dataset.orvTab = id;
      ids.push(id);
    }
    return ids;
  });
}

/**
 * The focused control and how it shows the focus: its own outline, or, for a text field, the frame around it
 * changing colour. Null when nothing shows.
 */
async function focusedStop(page: Page): Promise<Stop | null> {
  return page.evaluate(async () => {
    const element = document.activeElement as HTMLElement | null;
    if (!element || element === document.body) return null;
    // The look once the control's own transitions (some animate the outline too) have run.
    await Promise.all(element.getAnimations({ subtree: true }).map((animation) => animation.finished.catch(() => null)));
    const name =
      element.getAttribute('aria-label') || element.textContent?.trim() || element.getAttribute('placeholder') || '';
    const visible = (color: string) => color !== 'transparent' && !/rgba\([^)]*,\s*0\)$/.test(color);
    // A ring drawn outside the box must not be cut off by a clipping ancestor.
    const clipper = (reach: number) => {
      const box = element.getBoundingClientRect();
      for (let up = element.parentElement; up; up = up.parentElement) {
        const overflow = getComputedStyle(up);
        if (overflow.overflowX === 'visible' && overflow.overflowY === 'visible') continue;
        const clip = up.getBoundingClientRect();
        if (
          box.left - reach < clip.left - 0.5 ||
          box.top - reach < clip.top - 0.5 ||
          box.right + reach > clip.right + 0.5 ||
          box.bottom + reach > clip.bottom + 0.5
        )
          return `${up.tagName.toLowerCase()}.${up.className}`;
      }
      return null;
    };
    const style = getComputedStyle(element);
    let ring: string | null = null;
    const width = parseFloat(style.outlineWidth);
    const outline = `outline ${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor} offset ${style.outlineOffset}`;
    let seen = outline;
    if (style.outlineStyle !== 'none' && width >= 1 && visible(style.outlineColor)) {
      const clippedBy = clipper(Math.max(0, parseFloat(style.outlineOffset) + width));
      if (clippedBy === null) ring = outline;
      else seen += `, cut off by ${clippedBy}`;
    } else if (element.matches('input, textarea, select')) {
      // A text field shows the focus on the frame around it: the nearest ancestor whose border colour changes
      // (measured with the transitions off, then everything put back).
      const frames: HTMLElement[] = [];
      for (let up = element.parentElement; up && frames.length < 3; up = up.parentElement) frames.push(up);
      // With the transitions off, each frame's colour is where its transition would end.
      const transitions = frames.map((frame) => frame.style.transition);
      for (const frame of frames) frame.style.transition = 'none';
      const focused = frames.map((frame) => getComputedStyle(frame).borderColor);
      element.blur();
      const blurred = frames.map((frame) => getComputedStyle(frame).borderColor);
      element.focus({ preventScroll: true });
      frames.forEach((frame, i) => (frame.style.transition = transitions[i] ?? ''));
      const at = focused.findIndex((color, i) => color !== blurred[i] && visible(color));
      if (at >= 0) ring = `frame ${focused[at]}`;
    }
    return { id: element.dataset.orvTab ?? '', name, ring, seen: ring ?? seen };
  });
}

/** Presses Tab from the top of the page until the focus comes round again; gives the stops in order. */
async function tabRound(page: Page, expected: number): Promise<Stop[]> {
  await page.evaluate(() => {
    (document.activeElement as HTMLElement | null)?.blur();
    window.getSelection()?.removeAllRanges();
  });
  const stops: Stop[] = [];
  for (let presses = 0; presses < expected + 5; presses++) {
    await page.keyboard.press('Tab');
    const stop = await focusedStop(page);
    if (stop === null) continue; // the page itself, between two rounds
    if (stops.some((seen) => seen.id === stop.id)) break;
    stops.push(stop);
  }
  return stops;
}

async function expectEveryControlReachedWithARing(page: Page): Promise<void> {
  const focusable = await markFocusable(page);
  expect(focusable.length).toBeGreaterThan(3);
  const stops = await tabRound(page, focusable.length);
  expect(stops.map((stop) => stop.id).sort()).toEqual([...focusable].sort());
  const withoutRing = stops.filter((stop) => stop.ring === null).map((stop) => `${stop.name}: ${stop.seen}`);
  expect(withoutRing, 'controls that do not show the focus').toEqual([]);
}

test('keyboard: the sign-in screen: Tab reaches every control, each with a visible focus ring', async ({
  page,
  shell,
}, testInfo) => {
  void shell;
  await page.goto('/');
  await expect(page.getByRole('heading', { name: 'Log in to your account' })).toBeVisible();
  await expectEveryControlReachedWithARing(page);

  // The ones a user asked about by name, reached by keyboard alone.
  for (const name of ['Toggle password visibility', 'Forgot password?']) {
    const control = page.getByRole('button', { name, exact: true });
    await control.focus();
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Tab');
    await expect(control).toBeFocused();
    expect((await focusedStop(page))?.ring, name).toMatch(/^outline /);
  }
  await page.screenshot({ path: testInfo.outputPath('sign-in-focus.png') });
});

test('keyboard: the signed-in frame: Tab reaches every control, each with a visible focus ring', async ({
  page,
  shell,
}, testInfo) => {
  void shell;
  await page.goto('/');
  await page.getByLabel('Email/Username').fill(demo.email);
  await page.getByLabel('Password', { exact: true }).fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  const rail = page.getByRole('navigation');
  await expect(rail).toBeVisible();
  await expectEveryControlReachedWithARing(page);

  // The rail's links by keyboard: focus shows and Enter follows the link.
  const trade = rail.getByRole('link', { name: 'Trade' });
  await trade.focus();
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Tab');
  await expect(trade).toBeFocused();
  expect((await focusedStop(page))?.ring).toMatch(/^outline /);
  await page.screenshot({ path: testInfo.outputPath('rail-focus.png') });

  // An app menu opened from the keyboard stays open on Escape.
  const file = page.getByRole('menubar').getByRole('button', { name: 'File' });
  await file.focus();
  await page.keyboard.press('Enter');
  await expect(page.getByRole('menuitem').first()).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.getByRole('menuitem').first()).toBeVisible();
});
