// The account road of the built program: a new user signs up at the remote-service stand-in, activates the
// account with the link from the stand-in's outbox, signs in, and after a restart is still signed in. A paper
// account is connected as on a local run: the sign-in window shows the stand-in's approval page, whose Approve
// button is clicked on the screen, and the dashboard then shows the account. Then the trading accounts: a
// key-pair account comes in with "Import Config..." (the open dialog answered from a
// script), its pair moves to the protected store and is rotated with Edit at the engine stand-in; an OAuth
// connection opens its sign-in window, and the broker's return handed to a second launch completes it.
// Last, publishing: switched on for the key-pair account it sends one publish, read from the engine
// stand-in, and a restart on the same local day sends none for it.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { expect, test } from '@playwright/test';
import { eventually } from './support/processes.ts';
import { readText } from './support/program.ts';
import {
  afterPaint,
  buttonPath,
  expectSignedInLayout,
  headingPath,
  shot,
  switchPath,
  waitForMainWindow,
} from './support/road.ts';
import { RoadSetup } from './support/roadSetup.ts';
import { scaledTime } from '../support/timeScale.ts';

test.describe.configure({ mode: 'serial' });

const road = new RoadSetup();
const program = () => road.program!;

const newUser = {
  firstName: 'Road',
  lastName: 'Runner',
  userName: 'roadrunner',
  email: 'road.runner@example.test',
  password: 'meep-meep-1949',
};

async function start(): Promise<WebdriverIO.Browser> {
  const { browser } = await road.startProgram();
  await waitForMainWindow(browser);
  return browser;
}

async function type(browser: WebdriverIO.Browser, selector: string, value: string): Promise<void> {
  const input = await browser.$(selector);
  await input.waitForDisplayed({ timeout: scaledTime(10_000) });
  await input.setValue(value);
}

/** The signed-in user as the page keeps it. */
async function storedUser(browser: WebdriverIO.Browser): Promise<Record<string, unknown> | null> {
  return JSON.parse((await browser.execute(() => localStorage.getItem('userData'))) ?? 'null');
}

test.beforeAll(async () => {
  await road.start();
});

test.afterAll(async () => {
  await road.stop();
});

test('a new user signs up at the stand-in', async ({}, info) => {
  const browser = await start();
  await (await browser.$(headingPath('Log in to your account'))).waitForDisplayed({ timeout: scaledTime(30_000) });
  await (await browser.$(buttonPath('Sign up'))).click();
  await (await browser.$(headingPath('Create an account'))).waitForDisplayed({ timeout: scaledTime(10_000) });

  await type(browser, 'aria/First Name', newUser.firstName);
  await type(browser, 'aria/Last Name', newUser.lastName);
  await type(browser, 'aria/User Name', newUser.userName);
  await (
    await browser.$(`//*[@role="status"][normalize-space()="Username available"]`)
  ).waitForDisplayed({
    timeout: scaledTime(10_000),
  });
  await type(browser, 'input[type="email"]', newUser.email);
  await type(browser, 'input[autocomplete="new-password"]', newUser.password);
  await (await browser.$('//label[input[@type="checkbox"]]')).click();
  await (await browser.$(buttonPath('Create account'))).click();
  await (
    await browser.$('//*[normalize-space()="Registration successful, check your email for account activation link."]')
  ).waitForDisplayed({ timeout: scaledTime(15_000) });
  await afterPaint(browser);
  await shot(browser, info, 'account-01-signed-up');
});

test('the activation link from the outbox activates the account, and the user signs in', async ({}, info) => {
  const { browser } = program();
  const mail = await road.remote.mailTo(newUser.email);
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

/** Closes the program as the user closes it, so that the web view's storage is written out. */
async function close(): Promise<void> {
  expect(await road.closeProgram(), 'the program ended').toBe(true);
}

test('after a restart of the program and of the remote service the new user is still signed in', async ({}, info) => {
  await close();
  // The stand-in keeps its users and sessions in its state file, as the real service keeps them.
  await road.withRemoteStopped(async () => undefined);
  const browser = await start();
  await expectSignedInLayout(browser);
  expect(await storedUser(browser)).toMatchObject({ email: newUser.email, username: newUser.userName });
  // The service still takes the session token the program holds (a refused one would end the session).
  const token = await protectedValue(browser, 'session_token');
  expect(typeof token).toBe('string');
  const res = await fetch(`${road.remote.url}/api/v1/misc/macro`, { headers: { Authorization: String(token) } });
  expect(res.status).toBe(200);
  await afterPaint(browser);
  await expectSignedInLayout(browser);
  await shot(browser, info, 'account-03-restarted');
});

/** Clicks, in the native window, the middle of its patch of the colour, found on the screen as a user sees it. */
async function clickColourIn(windowId: string, colour: string, what: string): Promise<void> {
  const env = { ...process.env, DISPLAY: road.display };
  const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', windowId], { env, encoding: 'utf8' });
  const value = (key: string) =>
    /^(\w+)=(\d+)$/m.exec(geometry.split('\n').find((l) => l.startsWith(`${key}=`)) ?? '')?.[2] ?? '0';
  const finder = path.join(__dirname, 'support', 'find_colour.py');
  let spot = '';
  await eventually(() => {
    spot = execFileSync(
      '/usr/bin/python3',
      [finder, road.display, value('X'), value('Y'), value('WIDTH'), value('HEIGHT'), colour],
      {
        env,
        encoding: 'utf8',
      },
    ).trim();
    return spot !== '';
  }, 30_000);
  expect(spot, `${what} did not show`).not.toBe('');
  const [x, y] = spot.split(' ');
  execFileSync('xdotool', ['mousemove', '--sync', x!, y!, 'click', '1'], { env });
}

test('a paper account connects through the stand-in’s approval page by a click, and the dashboard shows it', async ({}, info) => {
  const { browser } = program();
  await (await browser.$('a[aria-label="Trading Accounts"]')).click();
  await (await browser.$(buttonPath('Connect Alpaca Account'))).waitForClickable({ timeout: scaledTime(30_000) });
  await (await browser.$(buttonPath('Connect Alpaca Account'))).click();
  await (await browser.$(headingPath('Connect Alpaca (OAuth)'))).waitForDisplayed({ timeout: scaledTime(10_000) });
  await (await browser.$('aria/Account name')).setValue('Road Approved');
  await (await browser.$('//label[contains(normalize-space(), "I have read the disclosure above")]')).click();
  await (await browser.$(buttonPath('Open Alpaca sign-in'))).click();

  // The sign-in window shows the stand-in's approval page; its blue "Approve" button is clicked on the screen.
  let windowId = '';
  await eventually(() => {
    windowId = nativeWindows('connect account')[0]?.id ?? '';
    return windowId !== '';
  }, 15_000);
  expect(windowId, 'no sign-in window').not.toBe('');
  await clickColourIn(windowId, '#2196f3', 'the Approve button');

  // The approval returns to the program through the callback: the account is listed and the window is gone.
  await (await browser.$(rowPath('Road Approved'))).waitForDisplayed({ timeout: scaledTime(30_000) });
  expect(await eventually(() => nativeWindows('connect account').length === 0, 15_000)).toBe(true);
  const stored = storedAccounts().find((a) => a.name === 'Road Approved');
  expect(stored).toMatchObject({ alpaca_auth: 'oauth', zv_oauth_link_id: expect.stringMatching(/^link_/) });
  expect(storedAccounts().filter((a) => a.alpaca_auth === 'oauth')).toHaveLength(1);
  await afterPaint(browser);
  await shot(browser, info, 'account-03b-approved-by-click');

  // The only account yet, so the dashboard's overview is of it.
  await (await browser.$('a[aria-label="Dashboard"]')).click();
  await (
    await browser.$('//section[@aria-label="Account Overview"]//*[normalize-space()="Road Approved"]')
  ).waitForDisplayed({
    timeout: scaledTime(60_000),
    timeoutMsg: 'the dashboard does not show the approved account',
  });
  await afterPaint(browser);
  await shot(browser, info, 'account-03c-dashboard');
  await (await browser.$('a[aria-label="Trading Accounts"]')).click();
  await (await browser.$(rowPath('Road Approved'))).waitForDisplayed({ timeout: scaledTime(30_000) });
});

// ---- trading accounts ----

const pair = { apiKey: 'PKROAD000001', secret: 'road-secret-000001' };
const rotatedPair = { apiKey: 'PKROAD000002', secret: 'road-secret-000002' };
let accountId = '';

const appDataDir = () => path.join(road.folders.data, 'com.tavrendo.vaskel-dor');
const configFile = () => path.join(road.folders.appConfigDir, 'app_config.json');

async function engineCall(route: string, body: unknown): Promise<Record<string, unknown>> {
  const port = await program().printedBackendPort();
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
  await (await browser.$(headingPath('Your Accounts'))).waitForDisplayed({ timeout: scaledTime(15_000) });
}

// The name cell also shows the initials of its avatar.
const rowPath = (name: string) => `//table//tr[td[contains(normalize-space(), ${JSON.stringify(name)})]]`;

test('a key-pair account comes in with "Import Config...", and its pair goes to the protected store', async ({}, info) => {
  const { browser } = program();
  await browser
    .waitUntil(
      async () =>
        ((await engineCall('/validate-alpaca-api-key', { api_key: pair.apiKey, secret: pair.secret })).account ?? null) !==
        null,
      { timeout: scaledTime(60_000), interval: 1000, timeoutMsg: 'the engine stand-in did not answer' },
    )
    .catch(() => undefined);
  const broker = (await engineCall('/validate-alpaca-api-key', { api_key: pair.apiKey, secret: pair.secret }))
    .account as Record<string, unknown>;
  accountId = String(broker.id);
  const imported = path.join(road.scratch, 'import.json');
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
  road.answerDialogs({ dialog: 'open', paths: [imported] });

  await (await browser.$('//*[@role="menubar"]//button[normalize-space()="File"]')).click();
  await (await browser.$('//*[@role="menuitem"][normalize-space()="Import Config..."]')).click();
  let alert = '';
  await browser.waitUntil(
    async () => {
      alert = await browser.getAlertText().catch(() => '');
      return alert !== '';
    },
    { timeout: scaledTime(15_000), timeoutMsg: 'no alert after the import' },
  );
  expect(alert).toBe('Configuration imported successfully! Refreshing app now.');
  await browser.acceptAlert();

  await waitForMainWindow(browser);
  await openTradingAccounts(browser);
  await (await browser.$(rowPath('Imported Pair'))).waitForDisplayed({ timeout: scaledTime(15_000) });
  expect(await protectedValue(browser, `trading_account:${accountId}:api_key`)).toBe(pair.apiKey);
  expect(await protectedValue(browser, `trading_account:${accountId}:secret`)).toBe(pair.secret);
  expect(await eventually(() => !readText(configFile()).includes(pair.secret), 10_000), readText(configFile())).toBe(true);
  expect(readText(configFile())).not.toContain(pair.apiKey);
  await afterPaint(browser);
  await shot(browser, info, 'account-04-imported-pair');
});

test('Edit takes a rotated pair of the same account, validated at the engine stand-in', async ({}, info) => {
  const { browser } = program();
  await (await program().engine()).rotateKey(rotatedPair.apiKey, pair.apiKey);
  await (await browser.$(`${rowPath('Imported Pair')}//button[@aria-label="Edit"]`)).click();
  await (await browser.$(headingPath('Edit Trading Account'))).waitForDisplayed({ timeout: scaledTime(10_000) });
  const apiKey = await browser.$('aria/API Key');
  await apiKey.clearValue();
  await apiKey.setValue(rotatedPair.apiKey);
  const secret = await browser.$('aria/Secret Key');
  await secret.clearValue();
  await secret.setValue(rotatedPair.secret);
  await (await browser.$(buttonPath('Update account'))).click();
  await (
    await browser.$(headingPath('Edit Trading Account'))
  ).waitForDisplayed({ reverse: true, timeout: scaledTime(15_000) });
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
    env: { ...process.env, DISPLAY: road.display },
    encoding: 'utf8',
  });
  return found.stdout
    .split('\n')
    .filter(Boolean)
    .map((id) => {
      const role = execFileSync('xprop', ['-id', id, 'WM_WINDOW_ROLE'], {
        env: { ...process.env, DISPLAY: road.display },
        encoding: 'utf8',
      });
      return { id, role: /"(.*)"/.exec(role)?.[1] ?? '' };
    });
}

test('the OAuth sign-in opens a native window of its own; the return handed to a second launch completes it', async ({}, info) => {
  const { browser } = program();
  await (await browser.$(buttonPath('Connect Alpaca Account'))).click();
  await (await browser.$(headingPath('Connect Alpaca (OAuth)'))).waitForDisplayed({ timeout: scaledTime(10_000) });
  await (await browser.$('aria/Account name')).setValue('Road OAuth');
  await (await browser.$('//label[contains(normalize-space(), "I have read the disclosure above")]')).click();
  await (await browser.$(buttonPath('Open Alpaca sign-in'))).click();
  await (await browser.$('//*[@aria-label="Alpaca browser sign-in"]')).waitForDisplayed({ timeout: scaledTime(15_000) });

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
    { timeout: scaledTime(15_000), timeoutMsg: 'no sign-in window was listed' },
  );
  expect(label).toMatch(/^alpaca-oauth-\d+$/);
  expect(await eventually(() => nativeWindows('connect account').some((w) => w.role === label), 10_000)).toBe(true);
  expect(await browser.getWindowHandles()).toHaveLength(1);
  const dataFolder = path.join(appDataDir(), 'webview-windows', 'alpaca-oauth', label);
  expect(existsSync(dataFolder), dataFolder).toBe(true);
  await afterPaint(browser);
  await shot(browser, info, 'account-06-sign-in-window');

  // The broker's approval, played at the stand-in; its return goes to a second launch of the program.
  const [attempt] = await road.remote.oauthAttempts();
  expect(attempt).toMatchObject({ connection_label: 'Road OAuth', return_url: 'orvantelix://app/open?next=%2Faccount' });
  const back = await road.remote.oauthCallback(attempt!.state);
  const second = spawnSync(road.installation.executable, [back], {
    env: { ...process.env, ...road.folders.env(), DISPLAY: road.display, DBUS_SESSION_BUS_ADDRESS: road.sessionBus },
    encoding: 'utf8',
    timeout: scaledTime(30_000),
  });
  expect(second.status, second.stderr).toBe(0);

  await (await browser.$(rowPath('Road OAuth'))).waitForDisplayed({ timeout: scaledTime(30_000) });
  const stored = JSON.parse(readText(configFile())) as { trading_accounts: Record<string, unknown>[] };
  expect(stored.trading_accounts.find((a) => a.name === 'Road OAuth')).toMatchObject({
    alpaca_auth: 'oauth',
    zv_oauth_link_id: expect.stringMatching(/^link_/),
  });
  expect(await eventually(() => nativeWindows('connect account').length === 0, 15_000)).toBe(true);
  expect(await eventually(() => !existsSync(dataFolder), 15_000), `${dataFolder} still holds ${leftIn(dataFolder)}`).toBe(
    true,
  );
  await afterPaint(browser);
  await shot(browser, info, 'account-07-oauth-connected');
});

// ---- trading data sharing and the daily publish ----

/** What a folder still holds, for a failure's message. */
function leftIn(folder: string): string {
  try {
    return JSON.stringify(readdirSync(folder, { recursive: true }));
  } catch (error) {
    return String(error);
  }
}

/** Today's date on the local calendar, as the program (same time zone) stamps a publish. */
function localToday(): string {
  const now = new Date();
  const two = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}

function storedAccounts(): Record<string, unknown>[] {
  try {
    return (JSON.parse(readText(configFile())) as { trading_accounts?: Record<string, unknown>[] }).trading_accounts ?? [];
  } catch {
    return []; // written at this moment
  }
}

const storedPublish = (name: string) =>
  (storedAccounts().find((a) => a.name === name)?.trading_publish ?? null) as Record<string, unknown> | null;

/** The publishes the remote stand-in accepted for one broker account. */
async function publishesOf(id: string): Promise<Record<string, unknown>[]> {
  return (await road.remote.trading()).publishes.filter((p) => p.external_account_id === id).map((p) => p.payload);
}

// The bracket's own quantity is not a fill: only its two legs close the buy.
const seededHistory = [
  {
    id: 'road-b1',
    side: 'buy',
    symbol: 'AAPL',
    filled_qty: '3',
    filled_avg_price: '100',
    filled_at: '2026-01-05T15:00:00Z',
  },
  {
    id: 'road-p1',
    filled_qty: '3',
    legs: [
      {
        id: 'road-l1',
        side: 'sell',
        symbol: 'aapl',
        filled_qty: '2',
        filled_avg_price: '104',
        filled_at: '2026-01-06T15:00:00Z',
      },
      {
        id: 'road-l2',
        side: 'sell',
        symbol: 'AAPL',
        filled_qty: '1',
        filled_avg_price: '98',
        filled_at: '2026-01-07T15:00:00Z',
      },
    ],
  },
];

test('publishing switched on for the key-pair account sends one publish, read from the engine stand-in', async ({}, info) => {
  const { browser } = program();
  const engine = await program().engine();
  await engine.seedOrderHistory({ apiKey: rotatedPair.apiKey }, seededHistory);
  const readsBefore = (await engine.brokerRequests()).length;
  await road.remote.clearRequests();

  await (await browser.$(`${rowPath('Imported Pair')}//button[@aria-label="Data sharing"]`)).click();
  await (await browser.$(headingPath('Trading data sharing'))).waitForDisplayed({ timeout: scaledTime(10_000) });
  const publish = await browser.$(switchPath('Publish my trading data'));
  await publish.click();
  await browser.waitUntil(async () => (await publish.getAttribute('aria-checked')) === 'true', {
    timeout: scaledTime(15_000),
    timeoutMsg: 'the publish switch did not stay on',
  });
  await (await browser.$('//*[normalize-space()="Public link"]')).waitForDisplayed({ timeout: scaledTime(15_000) });
  await afterPaint(browser);
  await shot(browser, info, 'account-08-sharing-on');

  // The switch's list in the store starts the publisher at once; the cycle ends by stamping the record.
  expect(await eventually(() => storedPublish('Imported Pair')?.last_publish_local_date === localToday(), 30_000)).toBe(
    true,
  );
  expect(storedPublish('Imported Pair')).toMatchObject({
    publishing_enabled: true,
    visibility: 'private',
    owner_email: newUser.email,
    last_synced_at: expect.any(String),
  });
  const sent = await publishesOf(accountId);
  expect(sent).toHaveLength(1);
  const broker = (await engineCall('/validate-alpaca-api-key', { api_key: rotatedPair.apiKey, secret: rotatedPair.secret }))
    .account as Record<string, unknown>;
  expect(sent[0]).toMatchObject({
    external_account_id: accountId,
    name: 'Imported Pair',
    currency: 'USD',
    balance: Number(broker.cash),
    equity: Number(broker.equity ?? broker.portfolio_value),
    open_trades: [],
    closed_trades: [
      { external_id: 'road-l1', symbol: 'AAPL', side: 'SELL', lots: 2, open_price: 100, close_price: 104, pnl: 8 },
      { external_id: 'road-l2', symbol: 'AAPL', side: 'SELL', lots: 1, open_price: 100, close_price: 98, pnl: -2 },
    ],
  });
  const publishCalls = (await road.remote.requests()).filter(
    (r) => r.method === 'POST' && r.path === '/api/v1/trading/publish',
  );
  expect(publishCalls).toHaveLength(1);
  expect(publishCalls[0]!.origin).toBe('orvantelix-app://localhost');

  // Its three reads went to the program's engine: balances by the key pair, positions and history with the paper flag.
  const reads = (await engine.brokerRequests()).slice(readsBefore);
  for (const route of ['/validate-alpaca-api-key', '/open-orders', '/order-history']) {
    expect(
      reads.map((r) => r.route),
      JSON.stringify(reads),
    ).toContain(route);
  }
  expect(reads.find((r) => r.route === '/order-history')?.fields).toEqual(
    expect.arrayContaining(['api_key', 'secret', 'page', 'limit', 'paper']),
  );
  await (await browser.$(`//*[@role="dialog"]${buttonPath('Close')}`)).click();
});

test('a restart on the same local day sends no publish for the account published today', async ({}, info) => {
  // A second account due on this start shows that the publisher ran: the OAuth one, opted in at the stand-in
  // and in its record, which the program reads at start.
  const oauth = storedAccounts().find((a) => a.name === 'Road OAuth');
  expect(oauth?.id).toEqual(expect.any(String));
  const oauthId = String(oauth!.id);
  const { token } = await road.remote.openSession(newUser.email);
  const optIn = await fetch(`${road.remote.url}/api/v1/trading/sharing`, {
    method: 'PATCH',
    headers: { Authorization: token, 'Content-Type': 'application/json' },
    body: JSON.stringify({ external_account_id: oauthId, publishing_enabled: true }),
  });
  expect(optIn.status).toBe(200);

  const dayBefore = localToday();
  await close();
  const stored = JSON.parse(readText(configFile())) as { trading_accounts: Record<string, unknown>[] };
  for (const account of stored.trading_accounts) {
    if (account.id === oauthId) {
      account.trading_publish = { publishing_enabled: true, visibility: 'private', owner_email: newUser.email };
    }
  }
  writeFileSync(configFile(), JSON.stringify(stored));
  await road.remote.clearRequests();
  const browser = await start();
  await (await browser.$('//nav//a[@aria-current="page"]')).waitForDisplayed({ timeout: scaledTime(30_000) });

  expect(
    await eventually(async () => (await publishesOf(oauthId)).length === 1, 60_000),
    'the OAuth account was published',
  ).toBe(true);
  // Past local midnight the key-pair account is due again, so the step only holds within one local day.
  test.skip(localToday() !== dayBefore, 'the local date changed during the restart');
  expect(await eventually(() => storedPublish('Road OAuth')?.last_publish_local_date === localToday(), 15_000)).toBe(true);
  expect(await publishesOf(accountId)).toHaveLength(1);
  const publishCalls = (await road.remote.requests()).filter(
    (r) => r.method === 'POST' && r.path === '/api/v1/trading/publish',
  );
  expect(publishCalls).toHaveLength(1);
  expect(storedPublish('Imported Pair')).toMatchObject({ publishing_enabled: true, last_publish_local_date: localToday() });
  await afterPaint(browser);
  await shot(browser, info, 'account-09-restarted-same-day');
});
