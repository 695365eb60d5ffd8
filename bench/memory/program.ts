// The three scenes of the memory bench in the built program, driven through WebKitWebDriver as the
// real-program tests are: the signed-in dashboard left idle, a chart of 5,000 bars (the most the engine
// stand-in serves) with five indicators, and the IDE with 50 files imported into its workspace folder and the
// Terminal tab open.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { RoadSetup } from '../../tests/e2e-app/support/roadSetup.ts';
import { buttonPath, submitSignIn, waitForMainWindow } from '../../tests/e2e-app/support/road.ts';
import { storedPaperAccount } from '../../tests/support/tradingAccount.ts';

type Browser = WebdriverIO.Browser;

/** The most bars a chart the engine stand-in serves. */
export const CHART_BARS = 5_000;
export const IDE_FILES = 50;
/** The chart's indicators, by their names in the toolbar's menu. */
export const CHART_INDICATORS = [
  'Simple Moving Average',
  'Exponential Moving Average',
  'Bollinger Bands',
  'Relative Strength Index',
  'MACD',
];

const card = (title: string) => `//section[@aria-label=${JSON.stringify(title)}]`;
const overviewSymbol = `${card('Market Overview')}//button[normalize-space()="AAPL"]`;
const filesPanel = '//aside[@aria-label="Files"]';
const outputPanel = '//section[@aria-label="Output panel"]';

async function clickWhenReady(browser: Browser, selector: string, what: string): Promise<void> {
  const element = await browser.$(selector);
  await element.waitForClickable({ timeout: 180_000, timeoutMsg: `${what} could not be clicked` });
  await element.click();
}

/** A road with a paper account stored, so that the dashboard and the chart show the stand-ins' data. */
export async function startRoad(): Promise<RoadSetup> {
  const road = new RoadSetup();
  await road.start();
  mkdirSync(road.folders.appConfigDir, { recursive: true });
  const account = storedPaperAccount({
    id: 'bench-paper',
    name: 'Bench Paper',
    apiKey: 'PKBENCHPAPER01',
    secret: 'bench-paper-secret-01',
  });
  writeFileSync(path.join(road.folders.appConfigDir, 'app_config.json'), JSON.stringify({ trading_accounts: [account] }));
  return road;
}

/** Signs the demo user in and waits until the dashboard shows its market data. */
export async function openDashboard(browser: Browser): Promise<void> {
  await submitSignIn(browser);
  // On a small screen the cards share the height: the symbol is in the page, though maybe scrolled away.
  await (await browser.$(overviewSymbol)).waitForExist({ timeout: 300_000, timeoutMsg: 'the dashboard showed no AAPL' });
}

/** From the dashboard: the chart of AAPL with all its bars, then the indicators added one by one and drawn. */
export async function openChart(browser: Browser): Promise<void> {
  const symbol = await browser.$(overviewSymbol);
  await browser.execute((button) => (button as unknown as HTMLElement).click(), symbol);
  const chart = await browser.$('[data-testid="main-price-chart-canvas"]');
  await chart.waitForDisplayed({ timeout: 60_000, timeoutMsg: 'no chart on the trading view' });
  await browser.waitUntil(
    async () => ((await chart.getAttribute('data-series')) ?? '').startsWith(`AAPL|D1|${CHART_BARS}|`),
    {
      timeout: 300_000,
      timeoutMsg: `the chart did not show ${CHART_BARS} bars`,
    },
  );
  for (const [at, name] of CHART_INDICATORS.entries()) {
    await clickWhenReady(browser, '//button[@aria-label="Indicators"]', 'the Indicators button');
    await clickWhenReady(browser, `//button[@role="menuitem"][contains(., ${JSON.stringify(name)})]`, name);
    await clickWhenReady(browser, buttonPath('Add to chart'), 'Add to chart');
    await browser.waitUntil(
      async () => {
        const text = (await chart.getAttribute('data-indicators')) ?? '';
        return text !== '' && (JSON.parse(text) as { applied: unknown[] }).applied.length === at + 1;
      },
      { timeout: 300_000, timeoutMsg: `${name} was not drawn` },
    );
  }
}

/**
 * From the dashboard: the IDE linked to a new folder with a first file made there, IDE_FILES Python files imported into it through the File
 * menu (the dialogs answered from the road's script), and the Terminal tab open with the shell's prompt.
 */
export async function openIde(browser: Browser, road: RoadSetup): Promise<void> {
  const folder = path.join(road.scratch, 'strategies');
  mkdirSync(folder);
  const picked = Array.from({ length: IDE_FILES }, (_, i) => {
    const file = path.join(road.scratch, `module_${i}.py`);
    writeFileSync(file, Array.from({ length: 40 }, (_, line) => `value_${line} = ${i} * ${line}\n`).join(''));
    return file;
  });
  await clickWhenReady(browser, '//nav//a[@href="/orvan-telix"]', 'the IDE link');
  road.answerDialogs({ dialog: 'open', paths: [folder] });
  await clickWhenReady(browser, `${filesPanel}//button[@aria-label="Workspace Folder"]`, 'the workspace folder button');
  await clickWhenReady(browser, buttonPath('Save to New Folder…'), '"Save to New Folder…"');
  await (
    await browser.$(`${filesPanel}//button[@aria-label="Sync from disk"]`)
  ).waitForEnabled({
    timeout: 60_000,
    timeoutMsg: 'the workspace folder was not linked',
  });
  // The IDE's menu shows once a file is open: a first one is made as a user would.
  await clickWhenReady(browser, `${filesPanel}//button[@aria-label="Workspace file actions"]`, 'the file actions');
  await clickWhenReady(browser, '//*[@role="menuitem"][normalize-space()="New File"]', 'the New File item');
  await (await browser.$('aria/File name')).waitForDisplayed({ timeout: 60_000, timeoutMsg: 'no New file dialog' });
  await (await browser.$('aria/File name')).setValue('strategy.py');
  await clickWhenReady(browser, buttonPath('Create'), 'Create');
  road.answerDialogs({ dialog: 'open', paths: picked });
  await clickWhenReady(browser, '//*[@role="menubar"][@aria-label="IDE menu"]//button[normalize-space()="File"]', 'File');
  await clickWhenReady(browser, '//*[@role="menuitem"][normalize-space()="Import..."]', 'Import...');
  await browser.waitUntil(async () => (await browser.$$('[data-ide-tab-id]').length) >= IDE_FILES, {
    timeout: 300_000,
    timeoutMsg: `the ${IDE_FILES} imported files were not open`,
  });
  if (await (await browser.$('aria/Expand output panel')).isExisting())
    await clickWhenReady(browser, 'aria/Expand output panel', 'Expand output panel');
  await clickWhenReady(browser, `${outputPanel}//*[@role="tab"][normalize-space()="Terminal"]`, 'the Terminal tab');
  await browser.waitUntil(
    () =>
      browser.execute(() =>
        Array.from(document.querySelectorAll('section[aria-label="Output panel"] .xterm-rows > div')).some(
          (row) => (row.textContent ?? '').trim() !== '',
        ),
      ),
    { timeout: 60_000, timeoutMsg: 'the shell printed no prompt' },
  );
}

/** What a process of the program's tree is: the program itself, one of its web view's, the engine or another. */
export function programRole(
  process: { pid: number; name: string },
  program: readonly number[],
  engine: readonly number[],
): string {
  if (program.includes(process.pid)) return 'shell (the program)';
  if (engine.includes(process.pid)) return 'engine';
  if (process.name.startsWith('WebKitWebProces')) return 'web process';
  if (process.name.startsWith('WebKitNetworkPr')) return 'network process';
  if (process.name.startsWith('WebKitGPUProces')) return 'GPU process';
  return `other (${process.name})`;
}

export { waitForMainWindow };
