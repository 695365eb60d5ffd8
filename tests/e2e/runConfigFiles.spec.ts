// The Load/Save row of the run dialogs on its test page (a small backtest form), inside the browser-test shell
// host with a real folder: Save writes the preset file in the workspace folder, Load lays it over the form.

import type { Page } from '@playwright/test';
import { expect, test } from './galleryFixtures';
import type { FakeShellHost } from './shellHost';

const WORKSPACE = '/home/user/ws';
/** The test page with the workspace folder set, a real folder of the shell's stand-in. */
async function openPage(page: Page, galleryUrl: string, shell: FakeShellHost): Promise<void> {
  shell.files.set(`${WORKSPACE}/.keep`, '');
  await page.addInitScript((root) => localStorage.setItem('orvantelix-ide-workspace-root-path', root), WORKSPACE);
  await page.goto(galleryUrl.replace('gallery/index.html', 'gallery/run-config.html'));
  await expect(page.getByRole('button', { name: 'Save' })).toBeEnabled();
}

test('Save writes backtest-config.zvs in the workspace folder and Load applies it', async ({ page, gallery, shell }) => {
  await openPage(page, gallery, shell);
  shell.dialogPath = `${WORKSPACE}/backtest-config.zvs`;
  await page.getByLabel('Symbols').fill('AAPL, MSFT');
  await page.getByLabel('Timeframe').selectOption('1Week');
  await page.getByLabel('fast').fill('8');
  await page.getByRole('button', { name: 'Save' }).click();
  await expect.poll(() => shell.alerts).toEqual(['Settings saved.']);
  expect(shell.callsOf('plugin:dialog|save')[0]?.args).toMatchObject({
    defaultPath: `${WORKSPACE}/backtest-config.zvs`,
    filters: [{ name: 'Orvantelix settings', extensions: ['zvs'] }],
  });
  const preset = JSON.parse(shell.files.get(`${WORKSPACE}/backtest-config.zvs`) ?? '{}');
  expect(Object.keys(preset)).toEqual(['format', 'savedFrom', 'savedAt', 'settings']);
  expect(preset).toMatchObject({
    format: 'orvantelix-run-config-v1',
    savedFrom: 'backtest',
    settings: {
      symbols: ['AAPL', 'MSFT'],
      assetType: 'equity',
      timeframeAlpaca: '1Week',
      inputParams: { fast: { type: 'int', value: '8', optStep: '', optMax: '' } },
    },
  });
  expect(preset.savedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

  // Another dialog's preset: the bulk editor's targets become the symbols.
  shell.files.set(
    `${WORKSPACE}/bulk.zvs`,
    JSON.stringify({
      format: 'orvantelix-run-config-v1',
      savedFrom: 'bulk_forward',
      savedAt: '2026-12-16T00:00:00.000Z',
      settings: { targetScope: 'selected', selectedStocks: [], selectedCrypto: ['BTC/USD'], timeframeUi: '4Hour' },
    }),
  );
  shell.dialogPath = `${WORKSPACE}/bulk.zvs`;
  await page.getByRole('button', { name: 'Load' }).click();
  await expect.poll(() => shell.alerts).toEqual(['Settings saved.', 'Settings loaded.']);
  await expect(page.getByLabel('Symbols')).toHaveValue('BTC/USD');
  await expect(page.getByLabel('Asset type')).toHaveText('crypto');
  await expect(page.getByLabel('Timeframe')).toHaveValue('4Hour');

  shell.dialogPath = `${WORKSPACE}/backtest-config.zvs`;
  await page.getByRole('button', { name: 'Load' }).click();
  await expect.poll(() => shell.alerts.length).toBe(3);
  await expect(page.getByLabel('Symbols')).toHaveValue('AAPL, MSFT');
  await expect(page.getByLabel('Asset type')).toHaveText('equity');
  await expect(page.getByLabel('Timeframe')).toHaveValue('1Week');
  await expect(page.getByLabel('fast')).toHaveValue('8');
  expect(shell.callsOf('plugin:dialog|open').at(-1)?.args).toMatchObject({ defaultPath: WORKSPACE, multiple: false });
});

test('a chosen name without extension gets ".zvs"; a refused fundamentals path leaves the form', async ({
  page,
  gallery,
  shell,
}) => {
  await openPage(page, gallery, shell);
  shell.dialogPath = `${WORKSPACE}/mine`;
  await page.getByRole('button', { name: 'Save' }).click();
  await expect.poll(() => shell.alerts).toEqual(['Settings saved.']);
  expect(shell.files.has(`${WORKSPACE}/mine.zvs`)).toBe(true);
  expect(shell.files.has(`${WORKSPACE}/mine`)).toBe(false);

  shell.files.set(
    `${WORKSPACE}/bad.zvs`,
    JSON.stringify({
      format: 'orvantelix-run-config-v1',
      settings: { symbols: ['TSLA'], fundamentalsPickerValues: ['fundamentals/../../x'] },
    }),
  );
  shell.dialogPath = `${WORKSPACE}/bad.zvs`;
  await page.getByRole('button', { name: 'Load' }).click();
  await expect.poll(() => shell.alerts).toEqual(['Settings saved.', 'Invalid fundamentals path: fundamentals/../../x']);
  await expect(page.getByLabel('Symbols')).toHaveValue('SPY');
});
