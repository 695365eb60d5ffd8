// The "Run backtest" dialog that Test opens, against the engine and remote-service stand-ins: what it submits
// for a stored form (the run disclaimer first unless skipped), the form kept only from a submission, the
// built-in feed without min_bars, a crypto pair from the broker's list, and the refusals that open
// "Symbol & data": no session token for the built-in data, an account with a key but no secret; a small grid
// search set up in the dialog, refused first and then run.

import type { Locator, Page } from '@playwright/test';
import type { EngineSubstitute } from '../../substitutes/py-core/launch';
import type { RemoteSubstitute } from '../../substitutes/remote/launch';
import { expect, paperAccount, test } from './appFixtures';
import { backtestRequests, openBacktestIde, testEntryOf } from './ideWorkbenchSetup';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(180_000) });

const ROOT = '/home/user/dialog-backtests';
const STORED_FORM = 'zv.ide.backtestTesterDefaults';
const SKIP_DISCLAIMER = 'vaskel-dor-orvantelix-skip-run-disclaimer';

const plainStrategy = ['def on_bar(bar_index, bar, fundamentals=None, symbol=None):', '    pass', ''].join('\n');
const paramStrategy = [
  'from orvantelix.inputs import params',
  '',
  'def on_bar(bar_index, bar, fundamentals=None, symbol=None):',
  '    window = params.FAST',
  '',
].join('\n');

interface Entry {
  running?: boolean;
  success?: unknown;
  error?: string;
}

const openIde = (
  page: Page,
  shell: FakeShellHost,
  remote: RemoteSubstitute,
  engine: EngineSubstitute,
  code: string,
  beforeStart?: () => void,
) => openBacktestIde(page, shell, remote, engine, { 'main.py': code }, { root: ROOT, beforeStart });

const storeForm = (page: Page, form: Record<string, unknown>) =>
  page.evaluate(([key, text]) => localStorage.setItem(key!, text!), [STORED_FORM, JSON.stringify(form)]);
const storedForm = (page: Page) => page.evaluate((key) => localStorage.getItem(key), STORED_FORM);

const mainEntry = (page: Page) => testEntryOf<Entry>(page);

/** Waits until the backtest of main.py has settled with a result. */
async function settledWithResult(page: Page) {
  await expect.poll(async () => (await mainEntry(page))?.running ?? false, { timeout: scaledTime(60_000) }).toBe(false);
  await expect.poll(async () => (await mainEntry(page))?.success !== undefined, { timeout: scaledTime(60_000) }).toBe(true);
  await expect(page.getByRole('button', { name: 'Stop backtest' })).toHaveCount(0);
}

const dialog = (page: Page) => page.getByRole('dialog', { name: 'Run backtest' });
const tab = (page: Page, name: string) => dialog(page).getByRole('tab', { name, exact: true });
const toast = (page: Page, text: string) => page.getByRole('status').filter({ hasText: text });

async function openDialog(page: Page): Promise<Locator> {
  await page.getByRole('toolbar', { name: 'Run actions' }).getByRole('button', { name: 'Test', exact: true }).click();
  await expect(dialog(page)).toBeVisible();
  return dialog(page);
}

/** The trigger of the dialog's select captioned `label` (a multi-select's is a combobox). */
const selectTrigger = (page: Page, label: string) =>
  dialog(page).getByRole(label === 'Symbols' ? 'combobox' : 'button', { name: new RegExp(`^${label}`) });

async function choose(page: Page, label: string, option: string) {
  await selectTrigger(page, label).click();
  await page.getByRole('option', { name: option, exact: true }).click();
}

test('a signed-in key-pair account: the stored form submitted, kept across Cancel, the built-in feed and a crypto pair', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await openIde(page, shell, remote, engine, plainStrategy);
  // A form stored earlier with an optimisation and min bars; the script has no parameters.
  await storeForm(page, {
    optimize: true,
    optimizeMode: 'genetic',
    symbols: ['AAPL'],
    startDate: '2024-01-02',
    endDate: '2024-03-28',
    minBars: '30',
    includeFactors: false,
  });

  await openDialog(page);
  await expect(tab(page, 'Script')).toHaveCount(0);
  await expect(tab(page, 'Symbol & data')).toHaveAttribute('aria-selected', 'true');
  await tab(page, 'Simulation').click();
  await expect(dialog(page).getByLabel('Start date')).toHaveValue('2024-01-02');
  await dialog(page).getByLabel('Starting balance').fill('250000');
  await dialog(page).getByRole('button', { name: 'Continue' }).click();

  // Not skipped: the run disclaimer stands between the dialog and the run.
  const disclaimer = page.getByRole('dialog', { name: 'Disclaimer' });
  await expect(disclaimer).toBeVisible();
  await expect(dialog(page)).toHaveCount(0);
  expect(await backtestRequests(engine)).toHaveLength(0);
  await disclaimer.getByRole('button', { name: 'I understand' }).click();
  await settledWithResult(page);
  const [single] = await backtestRequests(engine);
  expect(single).toMatchObject({
    symbol: ['AAPL'],
    account: { starting_balance: 250000 },
    ohlcv: { source: 'alpaca', alpaca: { api_key: paperAccount.apiKey, min_bars: 30, start_date: '2024-01-02' } },
  });
  expect(single!.inputs).toBeUndefined();
  expect(single!.factors).toBeUndefined();

  // The stored form holds the form's fields only: no key, secret or session token.
  const stored = (await storedForm(page))!;
  const session = shell.secrets.get('session_token')!;
  for (const secret of [paperAccount.apiKey, paperAccount.secret, session]) expect(stored).not.toContain(secret);
  expect(JSON.parse(stored)).toMatchObject({ optimize: true, startingBalance: '250000', includeFactors: false });

  // Edits of a cancelled opening are lost: reopening shows the last submitted form.
  await openDialog(page);
  await tab(page, 'Simulation').click();
  await dialog(page).getByLabel('Starting balance').fill('5000');
  await dialog(page).getByRole('button', { name: 'Cancel' }).click();
  await expect(dialog(page)).toHaveCount(0);
  expect(JSON.parse((await storedForm(page))!)).toMatchObject({ startingBalance: '250000' });
  await openDialog(page);
  await tab(page, 'Simulation').click();
  await expect(dialog(page).getByLabel('Starting balance')).toHaveValue('250000');

  // Skipped disclaimer: the built-in feed runs at once and sends no min_bars although the form holds some.
  await page.evaluate((key) => localStorage.setItem(key, '1'), SKIP_DISCLAIMER);
  await tab(page, 'Symbol & data').click();
  await choose(page, 'Price feed', 'Orvantelix B2');
  await expect(
    dialog(page).getByText('Orvantelix B2 loads historical bars from the Orvantelix catalog (sign in required).'),
  ).toBeVisible();
  await dialog(page).getByRole('button', { name: 'Continue' }).click();
  await expect(dialog(page)).toHaveCount(0);
  await expect(disclaimer).toHaveCount(0);
  await expect.poll(async () => (await backtestRequests(engine)).length).toBe(2);
  await settledWithResult(page);
  const b2 = (await backtestRequests(engine))[1]!;
  expect(b2).toMatchObject({ symbol: ['AAPL'], ohlcv: { source: 'b2', b2: { timeframe_ui: 'd', token: session } } });
  expect(JSON.stringify(b2)).not.toContain('min_bars');

  // A crypto pair from the broker's list: another asset class clears the chosen symbols.
  await openDialog(page);
  await choose(page, 'Price feed', 'Alpaca OHLCV');
  await choose(page, 'Asset class', 'Crypto');
  await expect(dialog(page).getByText('Select one or more symbols')).toBeVisible();
  await selectTrigger(page, 'Symbols').click();
  await page.getByPlaceholder('Search symbols…').fill('BTC');
  await page.getByRole('option', { name: /BTC\/USD/ }).click();
  await selectTrigger(page, 'Symbols').click();
  await dialog(page).getByRole('button', { name: 'Continue' }).click();
  await expect.poll(async () => (await backtestRequests(engine)).length).toBe(3);
  await settledWithResult(page);
  const crypto = (await backtestRequests(engine))[2]!;
  expect(crypto).toMatchObject({ symbol: ['BTC/USD'], ohlcv: { source: 'alpaca', alpaca: { asset_type: 'crypto' } } });
  expect((await mainEntry(page))?.error).toBeUndefined();
});

test('an account with only a key: the parameters first, then the connect message; an empty catalogue pre-selects AAPL fundamentals', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  // The built-in catalogue answers an empty list.
  await page.route('**/api/v1/misc/all_symbols', (route) =>
    route.fulfill({
      status: route.request().method() === 'OPTIONS' ? 204 : 200,
      headers: {
        'access-control-allow-origin': '*',
        'access-control-allow-headers': '*',
        'access-control-allow-methods': '*',
        'content-type': 'application/json',
      },
      body: route.request().method() === 'OPTIONS' ? '' : '[]',
    }),
  );
  await openIde(page, shell, remote, engine, paramStrategy, () =>
    shell.secrets.delete(`trading_account:${paperAccount.id}:secret`),
  );
  await openDialog(page);
  await expect(tab(page, 'Script')).toHaveAttribute('aria-selected', 'true');
  await dialog(page).getByRole('button', { name: 'Continue' }).click();
  await expect(dialog(page).getByText('Value is required.')).toBeVisible();
  await expect(tab(page, 'Script')).toHaveAttribute('aria-selected', 'true');

  await dialog(page).getByLabel('Value of FAST').fill('3');
  await tab(page, 'Symbol & data').click();
  await expect(dialog(page).getByText('Alpaca OHLCV uses your Alpaca sign-in on the active account.')).toBeVisible();
  // The box itself is drawn over by its own mark: the caption takes the click.
  const fundamentals = dialog(page).getByText('Uses fundamentals (select if your strategy requires fundamental data)');
  await fundamentals.click();
  await expect(dialog(page).getByRole('checkbox', { name: /Uses fundamentals/ })).toBeChecked();
  await expect(dialog(page).getByRole('list', { name: 'Chosen fundamentals files' })).toHaveText(
    'fundamentals/AAPL.json.gz',
  );
  await expect(dialog(page).getByText('No fundamentals paths returned from the server.')).toBeVisible();
  await fundamentals.click();
  await expect(dialog(page).getByRole('list', { name: 'Chosen fundamentals files' })).toHaveCount(0);
  await tab(page, 'Script').click();

  await dialog(page).getByRole('button', { name: 'Continue' }).click();
  const connect = 'Connect an Alpaca account in Settings (API keys or Alpaca sign-in).';
  await expect(toast(page, connect)).toBeVisible();
  await expect(tab(page, 'Symbol & data')).toHaveAttribute('aria-selected', 'true');
  await expect(dialog(page)).toBeVisible();
  expect(await backtestRequests(engine)).toHaveLength(0);
  expect(await storedForm(page)).toBeNull();
});

test('built-in data without a session token: the sign-in message as a toast, Symbol & data opened', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await openIde(page, shell, remote, engine, paramStrategy, () => shell.secrets.delete('session_token'));
  await storeForm(page, {
    ohlcvSource: 'b2',
    inputParamsByName: { FAST: { type: 'int', value: '3', optStep: '', optMax: '' } },
  });
  await openDialog(page);
  await expect(tab(page, 'Script')).toHaveAttribute('aria-selected', 'true');
  await expect(dialog(page).getByLabel('Value of FAST')).toHaveValue('3');
  await dialog(page).getByRole('button', { name: 'Continue' }).click();
  const signIn = 'Sign in to Orvantelix to use built-in market data (no Alpaca account connected).';
  await expect(toast(page, signIn)).toBeVisible();
  await expect(tab(page, 'Symbol & data')).toHaveAttribute('aria-selected', 'true');
  await expect(dialog(page).getByText(signIn)).toBeVisible();
  expect(await backtestRequests(engine)).toHaveLength(0);
});

test('the optimisation switch: a grid without points is refused under its settings, a grid of two runs is run', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await openIde(page, shell, remote, engine, paramStrategy);
  await page.evaluate((key) => localStorage.setItem(key, '1'), SKIP_DISCLAIMER);
  await storeForm(page, { symbols: ['AAPL'], startDate: '2024-01-02', endDate: '2024-03-28', includeFactors: false });
  await openDialog(page);
  await expect(dialog(page).getByLabel('Step of FAST')).toHaveCount(0);
  // The box itself is drawn over by its own mark: the caption takes the click.
  await dialog(page).getByText('Optimize script parameters (brute grid or genetic search).').click();
  await expect(dialog(page).getByText(/^Brute force: every combination/)).toBeVisible();
  await dialog(page).getByLabel('Value of FAST').fill('2');
  await dialog(page).getByLabel('Step of FAST').fill('1');
  await dialog(page).getByLabel('Max of FAST').fill('1');
  await dialog(page).getByRole('button', { name: 'Continue' }).click();
  await expect(dialog(page).getByText(/^No grid points: check that max is reachable/)).toBeVisible();
  // A refused Continue keeps nothing.
  expect(JSON.parse((await storedForm(page))!)).not.toHaveProperty('optimize');

  await dialog(page).getByLabel('Max of FAST').fill('3');
  await dialog(page).getByRole('button', { name: 'Continue' }).click();
  await expect(dialog(page)).toHaveCount(0);
  await expect
    .poll(async () => (await testEntryOf<{ runs?: { label: string }[] }>(page))?.runs?.map((run) => run.label), {
      timeout: scaledTime(60_000),
    })
    .toEqual(['FAST=2', 'FAST=3']);
  const requests = await backtestRequests(engine);
  expect(requests.map((request) => request.inputs)).toEqual([
    [{ name: 'FAST', type: 'int', value: '2' }],
    [{ name: 'FAST', type: 'int', value: '3' }],
  ]);
  expect(JSON.parse((await storedForm(page))!)).toMatchObject({
    optimize: true,
    optimizeMode: 'brute',
    inputParamsByName: { FAST: { type: 'int', value: '2', optStep: '1', optMax: '3' } },
  });
});
