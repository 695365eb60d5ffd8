// The account road of the built program: a new user signs up at the remote-service stand-in, activates the
// account with the link from the stand-in's outbox, signs in, and after a restart is still signed in. Then the
// trading accounts: a key-pair account comes in with "Import Config..." (the open dialog answered from a
// script), its pair moves to the protected store and is rotated with Edit at the engine stand-in; an OAuth
// connection opens its sign-in window, and the broker's return handed to a second launch completes it.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { expect, test } from '@playwright/test';
import { eventually } from './support/processes.ts';
import { Installation, RunningProgram, UserFolders, killQuietly, readText, scratchFolder } from './support/program.ts';
import { afterPaint, buttonPath, expectSignedInLayout, headingPath, shot, waitForMainWindow } from './support/road.ts';
import { startDisplay, startSessionBus, type Service } from './support/services.ts';
import type { TempFolder } from '../support/tempFolder.ts';
import { startRemoteSubstitute, type RemoteSubstitute } from '../../substitutes/remote/launch.ts';

test.describe.configure({ mode: 'serial' });

let scratch: TempFolder | undefined;
let display: (Service & { display: string }) | undefined;
let bus: (Service & { address: string }) | undefined;
let remote: RemoteSubstitute | undefined;
let folders: UserFolders;
let installation: Installation;
let program: RunningProgram | undefined;
let dialogScript: string;

const newUser = {
  firstName: 'Road',
  lastName: 'Runner',
  userName: 'roadrunner',
  email: 'road.runner@example.test',
  password: 'meep-meep-1949',
};

async function start(): Promise<WebdriverIO.Browser> {
  program = await RunningProgram.start({
    installation,
    folders,
    display: display!.display,
    sessionBus: bus!.address,
    remoteUrl: remote!.url,
    // Dialogs are answered from this file, which each test writes before it opens one.
    env: { ORVANTELIX_TEST_DIALOG_SCRIPT: dialogScript },
  });
  await waitForMainWindow(program.browser);
  return program.browser;
}

async function type(browser: WebdriverIO.Browser, selector: string, value: string): Promise<void> {
  const input = await browser.$(selector);
  await input.waitForDisplayed({ timeout: 10_000 });
  await input.setValue(value);
}

/** The signed-in user as the page keeps it. */
async function storedUser(browser: WebdriverIO.Browser): Promise<Record<string, unknown> | null> {
  return JSON.parse((await browser.execute(() => localStorage.getItem('userData'))) ?? 'null');
}

test.beforeAll(async () => {
  scratch = scratchFolder();
  display = await startDisplay();
  bus = await startSessionBus();
  remote = await startRemoteSubstitute();
  folders = new UserFolders(path.join(scratch.path, 'user'));
  installation = new Installation(path.join(scratch.path, 'app'));
  dialogScript = path.join(scratch.path, 'dialogs.json');
  writeFileSync(dialogScript, JSON.stringify({ answers: [] }));
});

test.afterAll(async () => {
  await program?.stop();
  for (const pid of installation?.engineProcesses() ?? []) killQuietly(pid);
  await remote?.stop();
  await bus?.stop();
  await display?.stop();
  scratch?.remove();
});

test('a new user signs up at the stand-in', async ({}, info) => {
  const browser = await start();
  await (await browser.$(headingPath('Log in to your account'))).waitForDisplayed({ timeout: 30_000 });
  await (await browser.$(buttonPath('Sign up'))).click();
  await (await browser.$(headingPath('Create an account'))).waitForDisplayed({ timeout: 10_000 });

  await type(browser, 'aria/First Name', newUser.firstName);
  await type(browser, 'aria/Last Name', newUser.lastName);
  await type(browser, 'aria/User Name', newUser.userName);
  await (
    await browser.$(`//*[@role="status"][normalize-space()="Username available"]`)
  ).waitForDisplayed({
    timeout: 10_000,
  });
  await type(browser, 'input[type="email"]', newUser.email);
  await type(browser, 'input[autocomplete="new-password"]', newUser.password);
  await (await browser.$('//label[input[@type="checkbox"]]')).click();
  await (await browser.$(buttonPath('Create account'))).click();
  await (
    await browser.$('//*[normalize-space()="Registration successful, check your email for account activation link."]')
  ).waitForDisplayed({ timeout: 15_000 });
  await afterPaint(browser);
  await shot(browser, info, 'account-01-signed-up');
});

test('the activation link from the outbox activates the account, and the user signs in', async ({}, info) => {
  const { browser } = program!;
  const mail = await remote!.mailTo(newUser.email);
  expect(mail.map((entry) => entry.kind)).toEqual(['activation']);
  expect((await fetch((mail[0] as { link: string }).link)).status).toBe(200);

  await (await browser.$(buttonPath('Sign in'))).click();
  await type(browser, 'aria/Email/Username', newUser.email);
  await type(browser, 'input[type="password"]', newUser.password);
  await (await browser.$(buttonPath('Sign in'))).click();
  await expectSignedInLayout(browser);
  const stored = await storedUser(browser);
  expect(stored).toMatchObject({ email: newUser.email, username: newUser.userName, first_name: newUser.firstName });
  expect(stored).not.toHaveProperty('token');
  await afterPaint(browser);
  await shot(browser, info, 'account-02-signed-in');
});

test('after a restart the new user is still signed in', async ({}, info) => {
  const closing = program!;
  // Closed as the user closes it, so that the web view's storage is written out.
  await (await closing.browser.$('aria/Close')).click().catch(() => undefined);
  expect(await eventually(() => installation.programProcesses().length === 0, 15_000), 'the program ended').toBe(true);
  await closing.stop();
  program = undefined;

  const browser = await start();
  await expectSignedInLayout(browser);
  expect(await storedUser(browser)).toMatchObject({ email: newUser.email, username: newUser.userName });
  await afterPaint(browser);
  await shot(browser, info, 'account-03-restarted');
});

// ---- trading accounts ----

const pair = { apiKey: 'PKROAD000001', secret: 'road-secret-000001' };
const rotatedPair = { apiKey: 'PKROAD000002', secret: 'road-secret-000002' };
let accountId = '';

const appDataDir = () => path.join(folders.data, 'com.tavrendo.vaskel-dor');
const configFile = () => path.join(folders.appConfigDir, 'app_config.json');

async function engineCall(route: string, body: unknown): Promise<Record<string, unknown>> {
  const port = await program!.printedBackendPort();
  const res = await fetch(`http://127.0.0.1:${port}${route}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  return (await res.json()) as Record<string, unknown>;
}

/** What the protected store answers the page for a name. */
async function protectedValue(browser: WebdriverIO.Browser, name: string): Promise<unknown> {
  return browser.executeAsync((key: string, done: (value: unknown) => void) => {
    const shell = (window as unknown as { __ORVANTELIX__: { invoke(k: string, a: unknown): Promise<unknown> } })
      .__ORVANTELIX__;
    shell.invoke('protected_store_get', { name: key }).then(done, (error: unknown) => done(`rejected: ${String(error)}`));
  }, name);
}

async function openTradingAccounts(browser: WebdriverIO.Browser): Promise<void> {
  await (await browser.$('//nav//a[@href="/account"]')).click();
  await (await browser.$(headingPath('Your Accounts'))).waitForDisplayed({ timeout: 15_000 });
}

// The name cell also shows the initials of its avatar.
const rowPath = (name: string) => `//table//tr[td[contains(normalize-space(), ${JSON.stringify(name)})]]`;

test('a key-pair account comes in with "Import Config...", and its pair goes to the protected store', async ({}, info) => {
  const { browser } = program!;
  await browser
    .waitUntil(
      async () =>
        ((await engineCall('/validate-alpaca-api-key', { api_key: pair.apiKey, secret: pair.secret })).account ?? null) !==
        null,
      { timeout: 60_000, interval: 1000, timeoutMsg: 'the engine stand-in did not answer' },
    )
    .catch(() => undefined);
  const broker = (await engineCall('/validate-alpaca-api-key', { api_key: pair.apiKey, secret: pair.secret }))
    .account as Record<string, unknown>;
  accountId = String(broker.id);
  const imported = path.join(scratch!.path, 'import.json');
  writeFileSync(
    imported,
    JSON.stringify({
      trading_accounts: [
        {
          id: accountId,
          name: 'Imported Pair',
          broker: 'Alpaca',
          alpaca_auth: 'api_key',
          apiKey: pair.apiKey,
          secret: pair.secret,
          account_number: broker.account_number,
          currency: 'USD',
          is_default: true,
          torvane_active: true,
          added_at: '2026-01-01T00:00:00.000Z',
        },
      ],
    }),
  );
  writeFileSync(dialogScript, JSON.stringify({ answers: [{ dialog: 'open', paths: [imported] }] }));

  await (await browser.$('//*[@role="menubar"]//button[normalize-space()="File"]')).click();
  await (await browser.$('//*[@role="menuitem"][normalize-space()="Import Config..."]')).click();
  let alert = '';
  await browser.waitUntil(
    async () => {
      alert = await browser.getAlertText().catch(() => '');
      return alert !== '';
    },
    { timeout: 15_000, timeoutMsg: 'no alert after the import' },
  );
  expect(alert).toBe('Configuration imported successfully! Refreshing app now.');
  await browser.acceptAlert();

  await waitForMainWindow(browser);
  await openTradingAccounts(browser);
  await (await browser.$(rowPath('Imported Pair'))).waitForDisplayed({ timeout: 15_000 });
  expect(await protectedValue(browser, `trading_account:${accountId}:api_key`)).toBe(pair.apiKey);
  expect(await protectedValue(browser, `trading_account:${accountId}:secret`)).toBe(pair.secret);
  expect(await eventually(() => !readText(configFile()).includes(pair.secret), 10_000), readText(configFile())).toBe(true);
  expect(readText(configFile())).not.toContain(pair.apiKey);
  await afterPaint(browser);
  await shot(browser, info, 'account-04-imported-pair');
});

test('Edit takes a rotated pair of the same account, validated at the engine stand-in', async ({}, info) => {
  const { browser } = program!;
  await engineCall('/__test__/broker/rotate', { api_key: rotatedPair.apiKey, same_as: pair.apiKey });
  await (await browser.$(`${rowPath('Imported Pair')}//button[@aria-label="Edit"]`)).click();
  await (await browser.$(headingPath('Edit Trading Account'))).waitForDisplayed({ timeout: 10_000 });
  const apiKey = await browser.$('aria/API Key');
  await apiKey.clearValue();
  await apiKey.setValue(rotatedPair.apiKey);
  const secret = await browser.$('aria/Secret Key');
  await secret.clearValue();
  await secret.setValue(rotatedPair.secret);
  await (await browser.$(buttonPath('Update account'))).click();
  await (await browser.$(headingPath('Edit Trading Account'))).waitForDisplayed({ reverse: true, timeout: 15_000 });
  expect(await protectedValue(browser, `trading_account:${accountId}:api_key`)).toBe(rotatedPair.apiKey);
  expect(await protectedValue(browser, `trading_account:${accountId}:secret`)).toBe(rotatedPair.secret);
  const stored = readText(configFile());
  for (const text of [pair.apiKey, pair.secret, rotatedPair.apiKey, rotatedPair.secret]) expect(stored).not.toContain(text);
  expect(stored).toContain('Imported Pair');
  await afterPaint(browser);
  await shot(browser, info, 'account-05-rotated-pair');
});

/** The X windows whose title holds the text, with their role (the program gives each window its label). */
function nativeWindows(text: string): { id: string; role: string }[] {
  const found = spawnSync('xdotool', ['search', '--name', text], {
    env: { ...process.env, DISPLAY: display!.display },
    encoding: 'utf8',
  });
  return found.stdout
    .split('\n')
    .filter(Boolean)
    .map((id) => {
      const role = execFileSync('xprop', ['-id', id, 'WM_WINDOW_ROLE'], {
        env: { ...process.env, DISPLAY: display!.display },
        encoding: 'utf8',
      });
      return { id, role: /"(.*)"/.exec(role)?.[1] ?? '' };
    });
}

test('the OAuth sign-in opens a native window of its own; the return handed to a second launch completes it', async ({}, info) => {
  const { browser } = program!;
  await (await browser.$(buttonPath('Connect Alpaca Account'))).click();
  await (await browser.$(headingPath('Connect Alpaca (OAuth)'))).waitForDisplayed({ timeout: 10_000 });
  await (await browser.$('aria/Account name')).setValue('Road OAuth');
  await (await browser.$('//label[contains(normalize-space(), "I have read the disclosure above")]')).click();
  await (await browser.$(buttonPath('Open Alpaca sign-in'))).click();
  await (await browser.$('//*[@aria-label="Alpaca browser sign-in"]')).waitForDisplayed({ timeout: 15_000 });

  // The window: listed by the shell, a native window with its label as role, not one of the program's pages.
  let label = '';
  await browser.waitUntil(
    async () => {
      const labels = (await browser.executeAsync((done: (value: unknown) => void) => {
        const shell = (window as unknown as { __ORVANTELIX__: { invoke(k: string): Promise<unknown> } }).__ORVANTELIX__;
        shell.invoke('plugin:window|get_all_windows').then(done, () => done([]));
      })) as string[];
      label = labels.find((l) => l.startsWith('alpaca-oauth-')) ?? '';
      return label !== '';
    },
    { timeout: 15_000, timeoutMsg: 'no sign-in window was listed' },
  );
  expect(label).toMatch(/^alpaca-oauth-\d+$/);
  expect(await eventually(() => nativeWindows('connect account').some((w) => w.role === label), 10_000)).toBe(true);
  expect(await browser.getWindowHandles()).toHaveLength(1);
  const dataFolder = path.join(appDataDir(), 'webview-windows', 'alpaca-oauth', label);
  expect(existsSync(dataFolder), dataFolder).toBe(true);
  await afterPaint(browser);
  await shot(browser, info, 'account-06-sign-in-window');

  // The broker's approval, played at the stand-in; its return goes to a second launch of the program.
  const [attempt] = await remote!.oauthAttempts();
  expect(attempt).toMatchObject({ connection_label: 'Road OAuth', return_url: 'orvantelix://app/open?next=%2Faccount' });
  const back = await remote!.oauthCallback(attempt!.state);
  const second = spawnSync(installation.executable, [back], {
    env: { ...process.env, ...folders.env(), DISPLAY: display!.display, DBUS_SESSION_BUS_ADDRESS: bus!.address },
    encoding: 'utf8',
    timeout: 30_000,
  });
  expect(second.status, second.stderr).toBe(0);

  await (await browser.$(rowPath('Road OAuth'))).waitForDisplayed({ timeout: 30_000 });
  const stored = JSON.parse(readText(configFile())) as { trading_accounts: Record<string, unknown>[] };
  expect(stored.trading_accounts.find((a) => a.name === 'Road OAuth')).toMatchObject({
    alpaca_auth: 'oauth',
    zv_oauth_link_id: expect.stringMatching(/^link_/),
  });
  expect(await eventually(() => nativeWindows('connect account').length === 0, 15_000)).toBe(true);
  expect(await eventually(() => !existsSync(dataFolder), 15_000), dataFolder).toBe(true);
  await afterPaint(browser);
  await shot(browser, info, 'account-07-oauth-connected');
});
