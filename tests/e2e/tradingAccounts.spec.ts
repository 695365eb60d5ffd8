// The trading accounts page in the built interface, inside the shell stand-in, against the engine stand-in
// (key-pair validation with a paper book per key) and the remote stand-in (the broker OAuth exchange): the
// table from stored records, the row actions and dialogs, and the OAuth connection with its sign-in window.

import type { Page } from '@playwright/test';
import type { EngineSubstitute } from '../../substitutes/py-core/launch';
import type { RemoteSubstitute } from '../../substitutes/remote/launch';
import { expect, startSignedIn, test } from './appFixtures';
import type { FakeShellHost } from './shellHost';
import { storedPaperAccount } from '../support/tradingAccount';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(150_000) });

const keyPair = { apiKey: 'PKTABLE00001', secret: 'table-secret-0001' };
const rotated = { apiKey: 'PKTABLE00002', secret: 'table-secret-0002' };
const otherAccount = { apiKey: 'PKOTHER00001', secret: 'other-secret-0001' };
const oauthRecord = {
  id: 'oauth-live-1',
  name: 'Live OAuth',
  broker: 'Alpaca',
  alpaca_auth: 'oauth',
  zv_oauth_link_id: 'link-live-1',
  is_default: false,
  torvane_active: false,
  alpacaPaper: false,
  status: 'ACTIVE',
  currency: 'USD',
  added_at: '2026-01-02T00:00:00.000Z',
};

type Stored = Record<string, unknown>;

const config = (shell: FakeShellHost) => JSON.parse(shell.configFolder.get('app_config.json') ?? '{}') as Stored;
const storedAccounts = (shell: FakeShellHost) => (config(shell).trading_accounts ?? []) as Stored[];
const table = (page: Page) => page.getByRole('table', { name: 'Trading accounts' });
const row = (page: Page, name: string) => table(page).getByRole('row').filter({ hasText: name });
const rowButton = (page: Page, name: string, action: string) =>
  row(page, name).getByRole('button', { name: action, exact: true });
const dialog = (page: Page, title: string) => page.getByRole('dialog').filter({ hasText: title });

/** The broker account the engine stand-in gives a key pair. */
async function brokerAccountOf(engine: EngineSubstitute, pair: { apiKey: string; secret: string }): Promise<Stored> {
  const res = await fetch(`${engine.url}/validate-alpaca-api-key`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ api_key: pair.apiKey, secret: pair.secret }),
  });
  return ((await res.json()) as { account: Stored }).account;
}

/**
 * Stores an active key-pair account (the broker's id and number for its key, its pair in the protected
 * store) and an OAuth account of a live connection without key, number or balances.
 */
async function seedAccounts(shell: FakeShellHost, engine: EngineSubstitute): Promise<Stored> {
  shell.handle('get_backend_port', () => engine.port);
  const broker = await brokerAccountOf(engine, keyPair);
  const id = String(broker.id);
  const record: Stored = {
    ...storedPaperAccount({ id, name: 'Key Pair' }),
    account_number: broker.account_number,
    currency: 'USD',
    status: 'ACTIVE',
    cash: '5.5',
  };
  shell.configFolder.set('app_config.json', JSON.stringify({ trading_accounts: [oauthRecord, record] }));
  shell.secrets.set(`trading_account:${id}:api_key`, keyPair.apiKey);
  shell.secrets.set(`trading_account:${id}:secret`, keyPair.secret);
  return record;
}

/** Stores the accounts of `seedAccounts` and opens the page signed in. */
async function openAccounts(page: Page, shell: FakeShellHost, remote: RemoteSubstitute, engine: EngineSubstitute) {
  const record = await seedAccounts(shell, engine);
  await startSignedIn(page, shell, remote, '/account');
  return record;
}

/** The shell's window service: the windows the page asks for, closed on request. */
function windowService(shell: FakeShellHost) {
  const open = new Map<string, Stored>([['main', {}]]);
  shell.handle('plugin:window|get_all_windows', () => [...open.keys()]);
  shell.handle('plugin:webview|create_webview_window', (args) => {
    const { label, ...options } = args;
    open.set(String(label), options);
    return null;
  });
  shell.handle('plugin:window|close', (args) => {
    open.delete(String(args.label ?? 'main'));
    return null;
  });
  return open;
}

async function connect(page: Page, name: string) {
  // The stored accounts are on screen: the dialog's poll compares with them from its opening.
  await expect(table(page).getByRole('row').nth(1)).toBeVisible();
  await page.getByRole('button', { name: 'Connect Alpaca Account' }).click();
  const connectDialog = dialog(page, 'Connect Alpaca (OAuth)');
  await expect(connectDialog).toBeVisible();
  await connectDialog.getByLabel('Account name').fill(name);
  const start = connectDialog.getByRole('button', { name: 'Open Alpaca sign-in' });
  await expect(start).toBeDisabled();
  await connectDialog.getByText('I have read the disclosure above').click();
  await start.click();
  return connectDialog;
}

test.describe('the accounts table', () => {
  test.beforeEach(async ({ engine }) => {
    await engine.resetBroker();
  });

  test('lists the stored records in account-number order with their modes, amounts and badges', async ({
    page,
    shell,
    remote,
    engine,
  }) => {
    const record = await openAccounts(page, shell, remote, engine);
    await expect(page.getByRole('heading', { name: 'Trading Accounts' })).toBeVisible();
    // As written, not in capitals.
    await expect(page.getByText('2 accounts', { exact: true })).toHaveText('2 accounts', { useInnerText: true });

    const rows = table(page).getByRole('row');
    // Header, two accounts (the one without a number first), the blank last row.
    await expect(rows).toHaveCount(4);
    await expect(rows.nth(1)).toContainText('Live OAuth');
    await expect(rows.nth(2)).toContainText('Key Pair');
    await expect(rows.nth(3).getByRole('cell')).toHaveCount(11);
    expect((await rows.nth(3).innerText()).trim()).toBe('');

    const oauthRow = row(page, 'Live OAuth');
    await expect(oauthRow.getByRole('cell').nth(1)).toHaveText('-');
    await expect(oauthRow.getByText('LIVE', { exact: true })).toBeVisible();
    await expect(oauthRow.getByText('ACTIVATE', { exact: true })).toBeVisible();
    await expect(oauthRow.getByRole('cell').nth(5)).toHaveText('--');
    const keyRow = row(page, 'Key Pair');
    await expect(keyRow.getByText(String(record.account_number))).toBeVisible();
    await expect(keyRow.getByRole('button', { name: 'Copy account number' })).toBeVisible();
    await expect(keyRow.getByText('PAPER', { exact: true })).toBeVisible();
    await expect(keyRow.getByText('ACTIVE', { exact: true }).first()).toBeVisible();
    await expect(keyRow.getByRole('cell').nth(6)).toHaveText('$ 5.50');

    // A row without a number compares equal to every other, so neither direction moves it; by Name it does.
    const head = (name: string) => table(page).getByRole('columnheader', { name });
    await head('Account Number').getByRole('button').click();
    await expect(head('Account Number')).toHaveAttribute('aria-sort', 'descending');
    await expect(rows.nth(1)).toContainText('Live OAuth');
    await head('Name').getByRole('button').click();
    await expect(rows.nth(1)).toContainText('Key Pair');
    await head('Name').getByRole('button').click();
    await expect(rows.nth(1)).toContainText('Live OAuth');
    await head('Active').getByRole('button').click();
    await expect(rows.nth(1)).toContainText('Live OAuth');
  });

  test('activates a row, refreshes one from the broker and refuses refreshing a sign-in account', async ({
    page,
    shell,
    remote,
    engine,
  }) => {
    const record = await openAccounts(page, shell, remote, engine);

    await row(page, 'Live OAuth').getByText('ACTIVATE', { exact: true }).click();
    await expect(row(page, 'Key Pair').getByText('ACTIVATE', { exact: true })).toBeVisible();
    await expect.poll(() => storedAccounts(shell).map((a) => a.torvane_active)).toEqual([true, false]);
    expect(storedAccounts(shell).every((a) => typeof a.last_updated === 'string')).toBe(true);

    await rowButton(page, 'Key Pair', 'Refresh').click();
    await expect(row(page, 'Key Pair').getByRole('cell').nth(6)).toHaveText('$ 100,000.00');
    const refreshed = storedAccounts(shell).find((a) => a.id === record.id)!;
    expect(refreshed).toMatchObject({ cash: '100000', buying_power: '200000', name: 'Key Pair', added_at: record.added_at });
    expect(JSON.stringify(config(shell))).not.toContain(keyPair.secret);

    await rowButton(page, 'Live OAuth', 'Refresh').click();
    await expect(
      page.getByText('This account uses Alpaca sign-in. Refresh is not available yet for this connection type.'),
    ).toBeVisible();
  });

  test('edits with a rotated pair of the same account, refuses another account and a failure', async ({
    page,
    shell,
    remote,
    engine,
  }) => {
    const record = await openAccounts(page, shell, remote, engine);
    const edit = dialog(page, 'Edit Trading Account');
    const fill = async (pair: { apiKey: string; secret: string }, name?: string) => {
      if (name !== undefined) await edit.getByLabel('Name', { exact: true }).fill(name);
      await edit.getByLabel('API Key').fill(pair.apiKey);
      await edit.getByLabel('Secret Key').fill(pair.secret);
      await edit.getByRole('button', { name: 'Update account' }).click();
    };

    await rowButton(page, 'Key Pair', 'Edit').click();
    await expect(edit).toContainText("Update Key Pair's trading account credentials and information.");
    await expect(edit.getByLabel('API Key')).toHaveValue(keyPair.apiKey);

    await fill(otherAccount);
    await expect(page.getByText('The API credentials belong to a different account.')).toBeVisible();
    await expect(edit).toBeVisible();

    await engine.failBroker({ route: '/validate-alpaca-api-key', status: 500, json: { error: 'engine broke' } });
    await fill(keyPair);
    await expect(page.getByText('Failed to update account. Please check your credentials.')).toBeVisible();
    await expect(edit).toBeVisible();
    expect(shell.secrets.get(`trading_account:${record.id}:api_key`)).toBe(keyPair.apiKey);

    await engine.rotateKey(rotated.apiKey, keyPair.apiKey);
    await fill(rotated, 'Rotated Pair');
    await expect(edit).toBeHidden();
    await expect(row(page, 'Rotated Pair').getByText('ACTIVE', { exact: true }).first()).toBeVisible();
    expect(shell.secrets.get(`trading_account:${record.id}:api_key`)).toBe(rotated.apiKey);
    expect(shell.secrets.get(`trading_account:${record.id}:secret`)).toBe(rotated.secret);
    const saved = JSON.stringify(config(shell));
    expect(saved).not.toContain(rotated.apiKey);
    expect(saved).not.toContain(rotated.secret);
    expect(storedAccounts(shell).find((a) => a.id === record.id)).toMatchObject({
      name: 'Rotated Pair',
      torvane_active: true,
      alpaca_auth: 'api_key',
    });
  });

  test('deletes an account with its key pair', async ({ page, shell, remote, engine }) => {
    const record = await openAccounts(page, shell, remote, engine);
    await rowButton(page, 'Key Pair', 'Delete').click();
    const confirm = dialog(page, 'Delete Trading Account');
    await expect(confirm).toContainText('Are you sure you want to delete Key Pair? This action cannot be undone.');
    await confirm.getByRole('button', { name: 'Delete', exact: true }).click();
    await expect(row(page, 'Key Pair')).toHaveCount(0);
    await expect(page.getByText('1 account', { exact: true })).toBeVisible();
    expect(storedAccounts(shell).map((a) => a.id)).toEqual([oauthRecord.id]);
    expect(shell.secrets.has(`trading_account:${record.id}:api_key`)).toBe(false);
    expect(shell.secrets.has(`trading_account:${record.id}:secret`)).toBe(false);
    // The deleted one was active: none is now.
    await expect(row(page, 'Live OAuth').getByText('ACTIVATE', { exact: true })).toBeVisible();
  });

  test('shows the details of both kinds with no secret on screen', async ({ page, shell, remote, engine }) => {
    await seedAccounts(shell, engine);
    shell.secrets.set(`trading_account:${oauthRecord.id}:api_key`, 'PKOAUTHKEY01');
    shell.secrets.set(`trading_account:${oauthRecord.id}:secret`, 'oauth-secret-01');
    await startSignedIn(page, shell, remote, '/account');
    const details = dialog(page, 'Alpaca Account Details');

    await rowButton(page, 'Key Pair', 'Details').click();
    await expect(details).toContainText('All fields currently returned by Alpaca for Key Pair.');
    await expect(details.getByText('portfolio_value', { exact: true })).toBeVisible();
    await expect(details.getByText('pattern_day_trader', { exact: true })).toBeVisible();
    const keyText = await details.innerText();
    for (const hidden of [keyPair.apiKey, keyPair.secret]) expect(keyText).not.toContain(hidden);
    await details.getByRole('button', { name: 'Close', exact: true }).click();

    const brokerCalls = (await engine.brokerRequests()).length;
    await rowButton(page, 'Live OAuth', 'Details').click();
    await expect(details).toContainText('All fields currently returned by Alpaca for Live OAuth.');
    await expect(details.getByText('zv_oauth_link_id', { exact: true })).toBeVisible();
    const oauthText = await details.innerText();
    for (const hidden of ['PKOAUTHKEY01', 'oauth-secret-01', 'apiKey', 'secret']) expect(oauthText).not.toContain(hidden);
    expect(await engine.brokerRequests()).toHaveLength(brokerCalls);
  });
});

test.describe('the broker OAuth connection', () => {
  test.beforeEach(async ({ remote, engine }) => {
    await Promise.all([remote.oauthReset(), engine.resetBroker()]);
  });

  test('opens its own window, and the approved return stores the account with its link and acknowledges it', async ({
    page,
    shell,
    remote,
    engine,
  }) => {
    const windows = windowService(shell);
    await openAccounts(page, shell, remote, engine);

    const connectDialog = await connect(page, 'Road Trip');
    await expect(connectDialog).toBeHidden();
    const notice = page.getByRole('region', { name: 'Alpaca browser sign-in' });
    await expect(notice).toContainText(`Using ZV server: ${new URL(remote.url).origin}`);
    // The earlier OAuth account went before the start.
    expect(storedAccounts(shell).map((a) => a.id)).not.toContain(oauthRecord.id);

    const [created] = shell.callsOf('plugin:webview|create_webview_window');
    const label = String(created!.args.label);
    expect(label).toMatch(/^alpaca-oauth-\d+$/);
    expect(created!.args).toMatchObject({
      url: expect.stringMatching(/^https:\/\/app\.alpaca\.markets\/oauth\/authorize\?/),
      title: 'Alpaca — connect account',
      dataDirectory: `alpaca-oauth/${label}`,
      decorations: true,
    });
    expect(created!.args.dataStoreIdentifier).toHaveLength(16);
    expect(windows.has(label)).toBe(true);

    const [attempt] = await remote.oauthAttempts();
    expect(attempt).toMatchObject({ env: 'paper', connection_label: 'Road Trip' });
    expect(attempt!.return_url).toBe('orvantelix://app/open?next=%2Faccount');
    await remote.clearRequests();
    const back = await remote.oauthCallback(attempt!.state);
    expect(back).toBe('orvantelix://app/open?next=%2Faccount&alpaca_oauth=success');
    await shell.emit('deep-link://new-url', [back]);

    await expect(row(page, 'Road Trip')).toBeVisible();
    await expect(notice).toBeHidden();
    await expect(page).toHaveURL(/\/account$/);
    const added = storedAccounts(shell).find((a) => a.name === 'Road Trip')!;
    expect(added).toMatchObject({ alpaca_auth: 'oauth', broker: 'Alpaca' });
    expect(added.zv_oauth_link_id).toMatch(/^link_/);
    await expect
      .poll(async () => (await remote.requests()).filter((r) => r.path.endsWith('/pending-account/ack')).length)
      .toBeGreaterThanOrEqual(1);
    expect(storedAccounts(shell).filter((a) => a.name === 'Road Trip')).toHaveLength(1);
    await expect.poll(() => windows.has(label)).toBe(false);
  });

  test('an error return shows its reason and closes the sign-in window', async ({ page, shell, remote, engine }) => {
    const windows = windowService(shell);
    await openAccounts(page, shell, remote, engine);
    await connect(page, 'Refused');
    await expect(page.getByRole('region', { name: 'Alpaca browser sign-in' })).toBeVisible();
    const [attempt] = await remote.oauthAttempts();
    const back = await remote.oauthCallback(attempt!.state, {
      error: 'access_denied',
      errorDescription: 'The user said no',
    });
    await shell.emit('deep-link://new-url', [back]);
    await expect(page.getByText('The user said no')).toBeVisible();
    await expect(page.getByRole('region', { name: 'Alpaca browser sign-in' })).toBeHidden();
    await expect(page).toHaveURL(/\/account$/);
    await expect.poll(() => [...windows.keys()]).toEqual(['main']);
    expect(storedAccounts(shell).some((a) => a.name === 'Refused')).toBe(false);
  });

  test('refuses an authorize address off the broker domain: no window, the dialog stays', async ({
    page,
    shell,
    remote,
    engine,
  }) => {
    windowService(shell);
    await remote.override({
      method: 'POST',
      path: '/api/v1/alpaca/oauth/start',
      json: {
        authorizeUrl:
          'https://alpaca.markets.evil.example/oauth/authorize?client_id=c&redirect_uri=https%3A%2F%2Fapi%2Fapi%2Fv1%2Falpaca%2Foauth%2Fcallback',
      },
    });
    await openAccounts(page, shell, remote, engine);
    const connectDialog = await connect(page, 'Phished');
    await expect(page.getByText('Authorize URL should be on an alpaca.markets host (check ZV server).')).toBeVisible();
    await expect(connectDialog).toBeVisible();
    await expect(connectDialog.getByRole('button', { name: 'Open Alpaca sign-in' })).toBeEnabled();
    expect(shell.callsOf('plugin:webview|create_webview_window')).toHaveLength(0);
    expect((await remote.logPosts()).filter((p) => p.body.errorType === 'alpaca_oauth_start')).toHaveLength(0);
  });

  test('polls while the notice shows without a client-log post for "nothing pending"', async ({
    page,
    shell,
    remote,
    engine,
  }) => {
    windowService(shell);
    await remote.oauthSettings({ nothing_pending: '200' });
    await openAccounts(page, shell, remote, engine);
    await connect(page, 'Waiting');
    await remote.clearRequests();
    await expect
      .poll(async () => (await remote.requests()).filter((r) => r.path.endsWith('/pending-account')).length, {
        timeout: scaledTime(15_000),
      })
      .toBeGreaterThanOrEqual(2);
    // Failure reports of remote calls (the start-up's "Client connected" is no failure).
    const reports = (await remote.logPosts()).filter((p) => p.body.errorType !== 'AppLifecycle');
    expect(reports).toEqual([]);
    await expect(page.getByRole('region', { name: 'Alpaca browser sign-in' })).toBeVisible();
  });
});
