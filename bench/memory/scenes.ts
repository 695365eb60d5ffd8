// The memory bench's three scenes, the same steps in the built program and in its peers: the signed-in
// dashboard, a chart of CHART_BARS daily bars with five indicators, and the IDE with IDE_FILES files open and
// the Terminal tab showing the shell's prompt.
import { waitUntil, type SceneDriver } from './driver.ts';

/** ORV_BENCH_CHART_BARS sets another number, to compare. */
export const CHART_BARS = Number(process.env.ORV_BENCH_CHART_BARS ?? 50_000);
export const IDE_FILES = 50;
/** The chart's indicators, by their names in the toolbar's menu. */
export const CHART_INDICATORS = [
  'Simple Moving Average',
  'Exponential Moving Average',
  'Bollinger Bands',
  'Relative Strength Index',
  'MACD',
];

/** What a scene needs of the desktop around the page: files to pick and the answers of its open dialogs. */
export interface SceneDesktop {
  /** Makes the folder `name` and gives its path as the page sees it. */
  makeFolder(name: string): string;
  /** Writes a file at `folder`/`name` and gives its path as the page sees it. */
  writeFile(folder: string, name: string, text: string): string;
  /** The next open dialog picks these paths. */
  answerOpen(paths: string[]): void;
}

/** The user the remote-service stand-in knows from its start. */
const demoUser = {
  email: process.env.ORV_REMOTE_DEMO_EMAIL ?? 'demo@orvantelix.test',
  password: process.env.ORV_REMOTE_DEMO_PASSWORD ?? 'demo-password',
};

const button = (text: string) => `//button[normalize-space()=${JSON.stringify(text)}]`;
const card = (title: string) => `//section[@aria-label=${JSON.stringify(title)}]`;
const overviewSymbol = `${card('Market Overview')}//button[normalize-space()="AAPL"]`;
const filesPanel = '//aside[@aria-label="Files"]';
const outputPanel = '//section[@aria-label="Output panel"]';
const chartCanvas = '[data-testid="main-price-chart-canvas"]';

const attribute = (driver: SceneDriver, selector: string, name: string) =>
  driver.evaluate(({ selector, name }) => document.querySelector(selector)?.getAttribute(name) ?? '', { selector, name });

/** Signs the demo user in and waits until the dashboard shows its market data. */
export async function openDashboard(driver: SceneDriver): Promise<void> {
  await driver.fill('//input[@placeholder="Enter your email/username"]', demoUser.email, 'the sign-in screen');
  await driver.fill('//input[@placeholder="Enter your password"]', demoUser.password, 'the password field');
  await driver.click(button('Sign in'), 'Sign in');
  // On a small screen the cards share the height: the symbol is in the page, though maybe scrolled away.
  await waitUntil(() => driver.exists(overviewSymbol), 'the dashboard showed no AAPL');
}

/** From the dashboard: the chart of AAPL with all its bars, then the indicators added one by one and drawn. */
export async function openChart(driver: SceneDriver): Promise<void> {
  await driver.clickInPage(overviewSymbol, 'AAPL on the dashboard');
  let shown = '';
  await waitUntil(
    async () => {
      // A failed load shows "Try again" and says why in a toast.
      if (await driver.exists(button('Try again')))
        throw new Error(
          `the chart's bars did not load: ${await driver.evaluate(
            () => Array.from(document.querySelectorAll('[role="status"]'), (toast) => toast.textContent).join(' | '),
            null,
          )}`,
        );
      shown = await attribute(driver, chartCanvas, 'data-series');
      return shown.startsWith(`AAPL|D1|${CHART_BARS}|`);
    },
    `the chart did not show ${CHART_BARS} bars`,
    undefined,
    () => `the chart shows ${JSON.stringify(shown)}`,
  );
  for (const [at, name] of CHART_INDICATORS.entries()) {
    await driver.click('//button[@aria-label="Indicators"]', 'the Indicators button');
    await driver.click(`//button[@role="menuitem"][contains(., ${JSON.stringify(name)})]`, name);
    await driver.click(button('Add to chart'), 'Add to chart');
    await waitUntil(async () => {
      const text = await attribute(driver, chartCanvas, 'data-indicators');
      return text !== '' && (JSON.parse(text) as { applied: unknown[] }).applied.length === at + 1;
    }, `${name} was not drawn`);
  }
}

/**
 * From the dashboard: the IDE linked to a new folder with a first file made there, the other IDE_FILES - 1
 * Python files imported into it through the File menu, and the Terminal tab open with the shell's prompt
 * (`showPrompt` plays the shell where there is none).
 */
export async function openIde(
  driver: SceneDriver,
  desktop: SceneDesktop,
  showPrompt: () => Promise<void> = async () => undefined,
): Promise<void> {
  const folder = desktop.makeFolder('strategies');
  const sources = desktop.makeFolder('sources');
  const picked = Array.from({ length: IDE_FILES - 1 }, (_, i) =>
    desktop.writeFile(
      sources,
      `module_${i}.py`,
      Array.from({ length: 40 }, (_, line) => `value_${line} = ${i} * ${line}\n`).join(''),
    ),
  );
  await driver.click('//nav//a[@href="/orvan-telix"]', 'the IDE link');
  desktop.answerOpen([folder]);
  await driver.click(`${filesPanel}//button[@aria-label="Workspace Folder"]`, 'the workspace folder button');
  await driver.click(button('Save to New Folder…'), '"Save to New Folder…"');
  await waitUntil(
    () =>
      driver.evaluate(
        (path) =>
          !(
            (
              document.evaluate(path, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue as {
                disabled?: boolean;
              } | null
            )?.disabled ?? true
          ),
        `${filesPanel}//button[@aria-label="Sync from disk"]`,
      ),
    'the workspace folder was not linked',
  );
  // The IDE's menu shows once a file is open: a first one is made as a user would.
  await driver.click(`${filesPanel}//button[@aria-label="Workspace file actions"]`, 'the file actions');
  await driver.click('//*[@role="menuitem"][normalize-space()="New File"]', 'the New File item');
  await driver.fill('//input[@placeholder="e.g. strategy.py or data.json"]', 'strategy.py', 'the New file dialog');
  await driver.click(button('Create'), 'Create');
  desktop.answerOpen(picked);
  await driver.click('//*[@role="menubar"][@aria-label="IDE menu"]//button[normalize-space()="File"]', 'File');
  await driver.click('//*[@role="menuitem"][normalize-space()="Import..."]', 'Import...');
  // The tab strip holds only the tabs in view: the import is done when its last file is the active tab.
  const lastImported = `module_${IDE_FILES - 2}.py`;
  await waitUntil(
    async () =>
      (await driver.evaluate(
        () => document.querySelector('[data-ide-tab-id][aria-current="page"]')?.getAttribute('title') ?? '',
        null,
      )) === lastImported,
    `the ${IDE_FILES} files were not open`,
  );
  if (await driver.exists('//*[@aria-label="Expand output panel"]'))
    await driver.click('//*[@aria-label="Expand output panel"]', 'Expand output panel');
  await driver.click(`${outputPanel}//*[@role="tab"][normalize-space()="Terminal"]`, 'the Terminal tab');
  await waitUntil(
    () => driver.evaluate(() => document.querySelector('section[aria-label="Output panel"] .xterm-rows') !== null, null),
    'no terminal',
  );
  await showPrompt();
  await waitUntil(
    () =>
      driver.evaluate(
        () =>
          Array.from(document.querySelectorAll('section[aria-label="Output panel"] .xterm-rows > div')).some(
            (row) => (row.textContent ?? '').trim() !== '',
          ),
        null,
      ),
    'the shell printed no prompt',
  );
}
