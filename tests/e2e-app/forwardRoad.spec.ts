// The forward-run road of the built program: a paper key-pair account, a runnable bundle in the workspace
// folder, and a local bulk run on the engine stand-in started from the AutoTrading page, its log saved as CSV
// through the native save dialog, then stopped. Each step is a function of its own, so further steps join
// the same program run.
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { expect, test, type TestInfo } from '@playwright/test';
import { readText } from './support/program.ts';
import { afterPaint, shot as saveShot, submitSignIn, waitForMainWindow } from './support/road.ts';
import { RoadSetup } from './support/roadSetup.ts';
import { storedPaperAccount } from '../support/tradingAccount.ts';

test.describe.configure({ mode: 'serial' });

const road = new RoadSetup();
const paper = { id: 'road-paper', name: 'Road Paper', apiKey: 'PKROADPAPER01', secret: 'road-paper-secret-01' };
const entryScript = 'from orvantelix.inputs import params\n\nLOOKBACK = params.LOOKBACK\n';
let workspaceFolder = '';

const bulkCard = '//article[@aria-label="Bulk forward (batch)"]';

async function clickWhenReady(browser: WebdriverIO.Browser, selector: string, what: string): Promise<void> {
  const element = await browser.$(selector);
  await element.waitForClickable({ timeout: 30_000, timeoutMsg: `${what} could not be clicked` });
  await element.click();
}

async function showsUp(browser: WebdriverIO.Browser, selector: string, what: string, timeout = 30_000): Promise<void> {
  await (await browser.$(selector)).waitForDisplayed({ timeout, timeoutMsg: what });
}

async function shot(browser: WebdriverIO.Browser, info: TestInfo, name: string): Promise<void> {
  await afterPaint(browser);
  await saveShot(browser, info, name);
}

function running(): WebdriverIO.Browser {
  const browser = road.program?.browser;
  if (browser === undefined) throw new Error('the program of the previous step is not running');
  return browser;
}

test.beforeAll(async () => {
  await road.start();
  mkdirSync(road.folders.appConfigDir, { recursive: true });
  writeFileSync(
    path.join(road.folders.appConfigDir, 'app_config.json'),
    JSON.stringify({ trading_accounts: [storedPaperAccount(paper)] }),
  );
  workspaceFolder = path.join(road.scratch, 'strategies');
  mkdirSync(workspaceFolder);
  writeFileSync(
    path.join(workspaceFolder, 'momentum.morvex.json'),
    JSON.stringify({
      format: 'orvantelix-runnable-v1',
      entryFlatFilename: 'main.py',
      entryModulePath: 'main',
      files: [{ flatFilename: 'main.py', modulePath: 'main', content: entryScript }],
    }),
  );
});

test.afterAll(async ({}, info) => {
  road.keepLogs(path.join(info.project.outputDir, 'forward-road-logs'));
  await road.stop();
});

/** Signs in, names the workspace folder and opens the AutoTrading page. */
async function openAutoTrading(): Promise<WebdriverIO.Browser> {
  const { browser } = await road.startProgram();
  await waitForMainWindow(browser);
  await submitSignIn(browser);
  await browser.execute((root) => localStorage.setItem('orvantelix-ide-workspace-root-path', root), workspaceFolder);
  await clickWhenReady(browser, '//nav//a[@href="/auto-trading"]', 'the AutoTrading link');
  await showsUp(browser, '//*[normalize-space()="No active runs"]', 'the AutoTrading page did not show its empty state');
  return browser;
}

/** A local bulk run from the workspace bundle: started, logging, its CSV saved, then stopped. */
async function localBulkRunFromBundle(browser: WebdriverIO.Browser, info: TestInfo): Promise<void> {
  await clickWhenReady(browser, '//button[@aria-label="Configure a new batch run"]', 'New Bulk Run');
  const dialog = '//*[@role="dialog"]';
  await clickWhenReady(browser, `${dialog}//button[contains(., "Select a compiled bundle")]`, 'the bundle select');
  await clickWhenReady(browser, '//*[@role="option"][contains(., "momentum")]', 'the momentum bundle');
  const value = await browser.$('//input[@aria-label="Value for LOOKBACK"]');
  await value.waitForDisplayed({ timeout: 30_000, timeoutMsg: 'the bundle parameter row did not appear' });
  await value.setValue('20');
  await clickWhenReady(browser, `${dialog}//button[normalize-space()="Run"]`, 'Run');

  await showsUp(browser, `${bulkCard}//*[normalize-space()="RUNNING"]`, 'the bulk card did not show RUNNING', 60_000);
  await clickWhenReady(browser, `${bulkCard}//button[@aria-label="Expand bulk run details"]`, 'the bulk card chevron');
  await clickWhenReady(browser, `${bulkCard}//*[@role="tab"][contains(., "Logs")]`, 'the Logs tab');
  await showsUp(
    browser,
    `${bulkCard}//*[contains(normalize-space(), "Starting bulk forward (all_equity, 1D bars, 60 min period)")]`,
    'the start line is not in the bulk log',
  );
  await shot(browser, info, 'forward-01-bulk-running');

  const csv = path.join(road.scratch, 'bulk-logs.csv');
  road.answerDialogs({ dialog: 'save', path: csv });
  await clickWhenReady(browser, `${bulkCard}//button[@aria-label="Download bulk run logs as CSV"]`, 'Download logs');
  await expect.poll(() => (existsSync(csv) ? readText(csv) : ''), { timeout: 30_000 }).toContain('bulk_forward_enqueue');

  await clickWhenReady(browser, `${bulkCard}//button[@aria-label="Stop bulk forward run"]`, 'Stop bulk run');
  await clickWhenReady(browser, '//*[@role="dialog"]//button[normalize-space()="Stop run"]', 'Stop run');
  await showsUp(browser, `${bulkCard}//*[normalize-space()="STOPPED"]`, 'the bulk card did not show STOPPED', 30_000);
  await shot(browser, info, 'forward-02-bulk-stopped');
}

test('a local bulk run starts from the workspace bundle, logs, saves its CSV and stops', async ({}, info) => {
  test.setTimeout(240_000);
  const browser = await openAutoTrading();
  await localBulkRunFromBundle(browser, info);
  expect(running()).toBe(browser);
});
