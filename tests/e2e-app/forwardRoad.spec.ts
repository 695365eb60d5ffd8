// The forward-run road of the built program: a paper key-pair account, a runnable bundle in the workspace
// folder and one AAPL chart tab. A local bulk run on the engine stand-in is started from the AutoTrading
// page, its log saved as CSV through the native save dialog, then stopped; the bundle is attached to the
// chart from the toolbar's algo menu and runs, shows as a card on the AutoTrading page, comes back on a fresh
// engine after the program's engine is killed, and stops when removed; a cloud runner stand-in's card warms
// up, turns Ready, runs a bulk run and stops it. All steps share one program run.
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { expect, test, type TestInfo } from '@playwright/test';
import { Key } from 'webdriverio';
import { eventually, isRunning, processGroup } from './support/processes.ts';
import { readText } from './support/program.ts';
import { afterPaint, shot as saveShot, submitSignIn, waitForMainWindow } from './support/road.ts';
import { RoadSetup } from './support/roadSetup.ts';
import { storedPaperAccount } from '../support/tradingAccount.ts';
import { startCloudRunnerSubstitute, type CloudRunnerSubstitute } from '../../substitutes/cloud-runner/launch.ts';
import { startEngineSubstitute, type EngineSubstitute } from '../../substitutes/py-core/launch.ts';
import { scaledTime } from '../support/timeScale.ts';

test.describe.configure({ mode: 'serial' });

const road = new RoadSetup();
const paper = { id: 'road-paper', name: 'Road Paper', apiKey: 'PKROADPAPER01', secret: 'road-paper-secret-01' };
const entryScript = 'from orvantelix.inputs import params\n\nLOOKBACK = params.LOOKBACK\n';
let workspaceFolder = '';
/** The engine the test starts in place of the program's killed one, and the cloud runner; both are the test's. */
let freshEngine: EngineSubstitute | undefined;
let runner: CloudRunnerSubstitute | undefined;

const bulkCard = '//article[@aria-label="Bulk forward (batch)"]';
const chartTab = { tabId: 'road-aapl', asset: 'AAPL', timeframe: 'D1', indicators: [], orvantelixAlgos: [] };
const chip = '//*[@data-testid="attached-algo-chip"]';
const chartRunCard = '//article[@aria-label="Forward run AAPL"]';
/** The run id the chart's algo got at its start, which the restore keeps. */
let chartRunId = '';

/** A run action the engine's forward-run hub received, as its stand-in records it (credentials left out). */
interface RunAction {
  action: string;
  run_id?: string;
  symbol?: string[];
  timeframe_ui?: string;
  asset_type?: string;
  inputs?: unknown;
  client_meta?: unknown;
}

/** The chart runs' `start` and `stop` actions an engine received, oldest first (not the chart's own watch). */
async function chartRunActions(engineUrl: string): Promise<RunAction[]> {
  const answer = await fetch(`${engineUrl}/__test__/forward/received`);
  if (!answer.ok) return [];
  const body = (await answer.json()) as RunAction[] | { received: RunAction[] };
  return (Array.isArray(body) ? body : body.received).filter(
    (a) => (a.action === 'start' || a.action === 'stop') && a.run_id !== '__ide_chart_watch__',
  );
}

const actionsOf = async (engineUrl: string) => (await chartRunActions(engineUrl)).map((a) => `${a.action}:${a.run_id}`);

async function programEngineUrl(): Promise<string> {
  return `http://127.0.0.1:${await road.program!.printedBackendPort()}`;
}

/** The pid the engine stand-in the program started last wrote into the engine log. */
function programEnginePid(): number {
  const lines = readText(road.folders.engineLog).split('\n').reverse();
  const match = lines.map((line) => /py-core substitute: pid (\d+)/.exec(line)).find((m) => m !== null);
  return match ? Number(match[1]) : 0;
}

async function clickWhenReady(browser: WebdriverIO.Browser, selector: string, what: string): Promise<void> {
  const element = await browser.$(selector);
  await element.waitForClickable({ timeout: scaledTime(30_000), timeoutMsg: `${what} could not be clicked` });
  await element.click();
}

async function showsUp(browser: WebdriverIO.Browser, selector: string, what: string, timeout = 30_000): Promise<void> {
  await (await browser.$(selector)).waitForDisplayed({ timeout: scaledTime(timeout), timeoutMsg: what });
}

async function shot(browser: WebdriverIO.Browser, info: TestInfo, name: string): Promise<void> {
  await afterPaint(browser);
  await saveShot(browser, info, name);
}

/**
 * Sets the bundle's one parameter in the open dialog. The dialog may fill in a saved value of its own, so the
 * field's text is replaced (not added to) until it reads as asked.
 */
async function setLookback(browser: WebdriverIO.Browser, text: string): Promise<void> {
  const field = await browser.$('//input[@aria-label="Value for LOOKBACK"]');
  await field.waitForDisplayed({ timeout: scaledTime(30_000), timeoutMsg: 'the bundle parameter row did not appear' });
  await browser.waitUntil(
    async () => {
      if ((await field.getValue()) === text) return true;
      await field.click();
      await browser.keys([Key.Ctrl, 'a']);
      await browser.keys([Key.Backspace, ...text]);
      return (await field.getValue()) === text;
    },
    { timeout: scaledTime(15_000), interval: 500, timeoutMsg: `the parameter LOOKBACK did not take ${text}` },
  );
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
  writeFileSync(
    path.join(road.folders.appConfigDir, 'chart_tabs.json'),
    JSON.stringify({ tabs: [chartTab], activeTabId: chartTab.tabId }),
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
  await freshEngine?.stop();
  await runner?.stop();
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

/** In the open bulk run dialog: the workspace bundle, its parameter, then Run. */
async function runBundleFromBulkDialog(browser: WebdriverIO.Browser): Promise<void> {
  const dialog = '//*[@role="dialog"]';
  await clickWhenReady(browser, `${dialog}//button[contains(., "Select a compiled bundle")]`, 'the bundle select');
  await clickWhenReady(browser, '//*[@role="option"][contains(., "momentum")]', 'the momentum bundle');
  await setLookback(browser, '20');
  await clickWhenReady(browser, `${dialog}//button[normalize-space()="Run"]`, 'Run');
}

/** A local bulk run from the workspace bundle: started, logging, its CSV saved, then stopped. */
async function localBulkRunFromBundle(browser: WebdriverIO.Browser, info: TestInfo): Promise<void> {
  await clickWhenReady(browser, '//button[@aria-label="Configure a new batch run"]', 'New Bulk Run');
  await runBundleFromBulkDialog(browser);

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
  await expect
    .poll(() => (existsSync(csv) ? readText(csv) : ''), { timeout: scaledTime(30_000) })
    .toContain('bulk_forward_enqueue');

  await clickWhenReady(browser, `${bulkCard}//button[@aria-label="Stop bulk forward run"]`, 'Stop bulk run');
  await clickWhenReady(browser, '//*[@role="dialog"]//button[normalize-space()="Stop run"]', 'Stop run');
  await showsUp(browser, `${bulkCard}//*[normalize-space()="STOPPED"]`, 'the bulk card did not show STOPPED', 30_000);
  await shot(browser, info, 'forward-02-bulk-stopped');
}

/** Opens the trading view from the navigation and waits for the bars of the AAPL tab. */
async function openTradeView(browser: WebdriverIO.Browser): Promise<void> {
  await clickWhenReady(browser, '//nav//a[@href="/trade"]', 'the Trade link');
  const chart = await browser.$('[data-testid="main-price-chart-canvas"]');
  await chart.waitForDisplayed({ timeout: scaledTime(60_000), timeoutMsg: 'no chart on the trading view' });
  await browser.waitUntil(async () => ((await chart.getAttribute('data-series')) ?? '').startsWith('AAPL|D1|'), {
    timeout: scaledTime(60_000),
    timeoutMsg: 'the chart did not show the bars of AAPL',
  });
}

async function chipIsRunning(browser: WebdriverIO.Browser, what: string, timeout = 30_000): Promise<void> {
  await showsUp(browser, `${chip}[@data-state="running"]`, what, timeout);
}

/** The bundle picked in the chart toolbar's algo menu, its parameter set in the dialog, then applied. */
async function attachBundleToChart(browser: WebdriverIO.Browser, info: TestInfo, engineUrl: string): Promise<void> {
  const before = (await chartRunActions(engineUrl)).length;
  await clickWhenReady(browser, '//button[@aria-label="Algos"]', 'the Algos menu');
  await clickWhenReady(browser, '//*[@role="menuitem"][contains(., "momentum")]', 'the momentum bundle');
  await showsUp(browser, '//*[normalize-space()="Algo Trading Parameters"]', 'the algo dialog did not open');
  await setLookback(browser, '20');
  await clickWhenReady(browser, '//*[@role="dialog"]//button[normalize-space()="Apply"]', 'Apply');

  await expect
    .poll(async () => (await chartRunActions(engineUrl)).slice(before).map((a) => a.action), { timeout: scaledTime(30_000) })
    .toEqual(['start']);
  const start = (await chartRunActions(engineUrl))[before]!;
  expect(start).toMatchObject({
    symbol: ['AAPL'],
    timeframe_ui: 'D1',
    asset_type: 'equity',
    inputs: [{ name: 'LOOKBACK', type: 'int', value: '20' }],
    client_meta: { chartTabId: chartTab.tabId, symbol: 'AAPL', bundleLabel: 'momentum.morvex.json' },
  });
  chartRunId = start.run_id ?? '';
  expect(chartRunId).not.toBe('');
  await showsUp(
    browser,
    `${chip}[@data-state="running"][contains(., "MOMENTUM (20)")]`,
    'the chip of the attached algo did not run under its label',
  );
  await shot(browser, info, 'forward-03-chart-algo-running');
}

test('a local bulk run starts from the workspace bundle, logs, saves its CSV and stops', async ({}, info) => {
  test.setTimeout(scaledTime(240_000));
  const browser = await openAutoTrading();
  await localBulkRunFromBundle(browser, info);
  expect(running()).toBe(browser);
});

test('the bundle picked in the chart toolbar’s algo menu starts on the engine and its chip runs', async ({}, info) => {
  const browser = running();
  await openTradeView(browser);
  await attachBundleToChart(browser, info, await programEngineUrl());
});

test('the chart run shows as a card on the AutoTrading page, whose Open chart leads back to it', async ({}, info) => {
  const browser = running();
  await clickWhenReady(browser, '//nav//a[@href="/auto-trading"]', 'the AutoTrading link');
  await showsUp(browser, `${chartRunCard}//*[normalize-space()="RUNNING"]`, 'the chart run has no card');
  await showsUp(browser, `${chartRunCard}//*[normalize-space()="${chartTab.tabId}"]`, 'the card does not name the tab');
  await shot(browser, info, 'forward-04-chart-run-card');
  await clickWhenReady(browser, `${chartRunCard}//button[normalize-space()="Open chart"]`, 'Open chart');
  await browser.waitUntil(async () => new URL(await browser.getUrl()).pathname === '/trade', {
    timeout: scaledTime(30_000),
    timeoutMsg: 'Open chart did not lead to the trading view',
  });
  await chipIsRunning(browser, 'the chart opened from the card does not show its running algo');
});

test('after the engine’s process group is killed, the chip shows the engine unreachable, and a fresh engine on the same port gets the run again', async ({}, info) => {
  test.setTimeout(scaledTime(180_000));
  const browser = running();
  const port = await road.program!.printedBackendPort();
  const engine = programEnginePid();
  const group = processGroup(engine);
  expect(group).toBeGreaterThan(0);
  process.kill(-group, 'SIGKILL');
  expect(await eventually(() => !isRunning(engine), 10_000), 'the engine outlived the kill of its group').toBe(true);
  // While the engine is gone the chip says so, with the time since the loss, and never that the run runs.
  await showsUp(
    browser,
    `${chip}[@data-state="unreachable"]//*[@data-testid="engine-unreachable"][starts-with(normalize-space(), "Engine unreachable for ")]`,
    'the chip did not show the engine unreachable',
  );
  await shot(browser, info, 'forward-05-chart-algo-engine-unreachable');
  expect(await browser.$$(`${chip}[@data-state="running"]`)).toHaveLength(0);

  freshEngine = await startEngineSubstitute({ port, timeoutMs: scaledTime(20_000) });
  const fresh = freshEngine.url;
  // The restore stops what the engine may still hold, then starts the run under its own id again.
  await expect.poll(() => actionsOf(fresh), { timeout: scaledTime(90_000) }).toContain(`start:${chartRunId}`);
  const seen = await actionsOf(fresh);
  expect(seen.indexOf(`stop:${chartRunId}`), 'no stop before the start again').toBeGreaterThan(-1);
  expect(seen.indexOf(`stop:${chartRunId}`)).toBeLessThan(seen.indexOf(`start:${chartRunId}`));
  const restarted = (await chartRunActions(fresh)).find((a) => a.action === 'start')!;
  expect(restarted).toMatchObject({
    symbol: ['AAPL'],
    timeframe_ui: 'D1',
    inputs: [{ name: 'LOOKBACK', type: 'int', value: '20' }],
    client_meta: { chartTabId: chartTab.tabId, symbol: 'AAPL' },
  });
  await chipIsRunning(browser, 'the chip did not run again on the fresh engine');
  await shot(browser, info, 'forward-05-chart-algo-restored');
});

test('removing the algo from the chart stops its run and its card leaves the AutoTrading page', async ({}, info) => {
  const browser = running();
  const fresh = freshEngine!.url;
  const before = (await chartRunActions(fresh)).length;
  await clickWhenReady(browser, `${chip}//button[@aria-label="Remove momentum (20)"]`, 'the chip’s remove button');
  await showsUp(browser, '//*[@role="dialog"]//*[normalize-space()="Remove algo from chart?"]', 'no removal question');
  await clickWhenReady(browser, '//*[@role="dialog"]//button[normalize-space()="Remove"]', 'Remove');
  await expect
    .poll(async () => (await actionsOf(fresh)).slice(before), { timeout: scaledTime(30_000) })
    .toEqual([`stop:${chartRunId}`]);
  await browser.waitUntil(async () => (await browser.$$(chip).length) === 0, {
    timeout: scaledTime(10_000),
    timeoutMsg: 'the chip stayed on the chart',
  });

  await clickWhenReady(browser, '//nav//a[@href="/auto-trading"]', 'the AutoTrading link');
  // The fresh engine holds no bulk job either, so the page has nothing left to show.
  await showsUp(browser, '//*[normalize-space()="No active runs"]', 'the AutoTrading page did not empty');
  expect(await browser.$$(chartRunCard)).toHaveLength(0);
  await shot(browser, info, 'forward-06-chart-run-removed');
});

test('a cloud runner’s card warms up, turns Ready, runs a bulk run from the bundle and stops it', async ({}, info) => {
  test.setTimeout(scaledTime(240_000));
  const browser = running();
  runner = await startCloudRunnerSubstitute({ timeoutMs: scaledTime(15_000) });
  // Listed as created a little less than the warm-up ago, so that the card counts down and turns Ready soon.
  const warmupLeftMs = 30_000;
  await road.remote.cloudDirectory([
    {
      base_url: runner.url,
      api_key: runner.key,
      endpoint_id: 'road-runner',
      label: 'Road runner',
      created_at: new Date(Date.now() - 300_000 + warmupLeftMs).toISOString(),
    },
  ]);
  await clickWhenReady(browser, '//nav//a[@href="/sarnevolt"]', 'the Sarnevolt link');
  const card = '//article[@aria-label="Cloud runner Road runner"]';
  await showsUp(browser, `${card}//*[normalize-space()="Warmup"]`, 'the runner card did not show its warm-up');
  await shot(browser, info, 'forward-07-runner-warmup');
  await showsUp(browser, `${card}//*[normalize-space()="Ready"]`, 'the runner card did not turn Ready', 90_000);

  await clickWhenReady(browser, `${card}//button[@aria-label="Start a new cloud bulk run on this runner"]`, 'New run');
  await runBundleFromBulkDialog(browser);
  await showsUp(browser, `${card}//*[normalize-space()="Running"]`, 'the runner card did not show Running', 60_000);
  // The job's summary comes from the runner's status: what the start sent.
  const summary = `${card}//article[@aria-label="Cloud bulk forward"]`;
  for (const text of ['All equities', '60 min / cycle'])
    await showsUp(browser, `${summary}//*[normalize-space()="${text}"]`, `the cloud job's summary lacks ${text}`);
  const started = (await runner.requests()).filter((r) => r.method === 'POST' && r.path === '/cloud/v1/bulk-forward-runs');
  expect(started.map((r) => r.key)).toEqual(['valid']);
  await shot(browser, info, 'forward-08-runner-running');

  await clickWhenReady(browser, `${card}//button[@aria-label="Stop bulk forward run"]`, 'Stop bulk run');
  await clickWhenReady(browser, '//*[@role="dialog"]//button[normalize-space()="Stop run"]', 'Stop run');
  await showsUp(browser, `${card}//*[normalize-space()="Ready"]`, 'the runner card did not turn Ready again', 30_000);
  const stops = (await runner.requests()).filter(
    (r) => r.method === 'POST' && r.path === '/cloud/v1/bulk-forward-runs/stop',
  );
  expect(stops).toHaveLength(1);
});

test('the program still closes cleanly, leaving nothing in the engine’s folder', async () => {
  expect(await road.closeProgram(), 'the program ended').toBe(true);
  expect(road.installation.engineProcesses()).toEqual([]);
  await freshEngine?.stop();
  freshEngine = undefined;
  await runner?.stop();
  runner = undefined;
});
