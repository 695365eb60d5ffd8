// Script runs from the IDE's Run button against the engine stand-in's run channel: real processes for real
// scripts, scripted scenarios for plots and failures; the strategy API's modules in runs and debug runs; the run
// disclaimer and its stored skip flag; Stop; and what a failure report holds.

import type { Page } from '@playwright/test';
import type { RemoteSubstitute } from '../../substitutes/remote/launch';
import { expect, test } from './appFixtures';
import { openWorkbench } from './ideWorkbenchSetup';
import { operate, workspaceState } from './ideWorkspaceHooks';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

const ROOT = '/home/user/run-scripts';
const SKIP_KEY = 'vaskel-dor-orvantelix-skip-run-disclaimer';

test.describe.configure({ timeout: scaledTime(120_000) });

const toolbar = (page: Page) => page.getByRole('toolbar', { name: 'Run actions' });
const outputPanel = (page: Page) => page.getByRole('region', { name: 'Output panel' });
const outputRows = (page: Page) => outputPanel(page).locator('[data-log-row]');
const disclaimer = (page: Page) => page.getByRole('dialog', { name: 'Disclaimer' });

async function select(page: Page, title: string) {
  const id = (await workspaceState(page))?.tabs.find((tab) => tab.title === title)?.tabId;
  await operate(page, `w.handleSelect(${JSON.stringify(id)});`);
  await expect.poll(async () => (await workspaceState(page))?.activeTabId).toBe(id);
}

/** Runs the file and waits until the run has settled (Run is enabled again). */
async function runFile(page: Page, title: string) {
  await select(page, title);
  await toolbar(page).getByRole('button', { name: 'Run', exact: true }).click();
  await expect(toolbar(page).getByRole('button', { name: 'Stop run' })).toHaveCount(0);
  await expect(toolbar(page).getByRole('button', { name: 'Run', exact: true })).toBeEnabled();
}

/** The output's lines: their text (under the time and badge) and whether each is an error line. */
const outputLines = async (page: Page) =>
  Promise.all(
    (await outputRows(page).all()).map(async (row) => ({
      text: ((await row.locator(':scope > div').nth(1).textContent()) ?? '').trim(),
      error: (await row.locator('.text-error').count()) > 0,
    })),
  );

/** The workbench over `seed`; with `skipDisclaimer` the stored flag lets runs start at once. */
async function open(
  page: Page,
  fixtures: { shell: FakeShellHost; remote: RemoteSubstitute },
  seed: Record<string, string>,
  skipDisclaimer = true,
) {
  await openWorkbench(page, fixtures.shell, fixtures.remote, seed, ROOT);
  if (skipDisclaimer) await page.evaluate((key) => localStorage.setItem(key, '1'), SKIP_KEY);
}

test.beforeEach(async ({ engine, shell }) => {
  await engine.resetChannels();
  shell.handle('get_backend_port', () => engine.port);
});

test('real runs: output, silence, error output with exit code 1, and a workspace module by its module path', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await open(
    page,
    { shell, remote },
    {
      'hello.py': 'print("hi")\n',
      'silent.py': 'x = 1\n',
      'fails.py': 'import sys\nsys.stderr.write("went wrong\\n")\nsys.exit(1)\n',
      'uses_lib.py': 'from lib.util import VALUE\nprint("value", VALUE)\n',
      'lib/util.py': 'VALUE = 42\n',
    },
  );

  await runFile(page, 'hello.py');
  await expect.poll(() => outputLines(page)).toEqual([{ text: 'hi', error: false }]);

  await runFile(page, 'silent.py');
  await expect.poll(() => outputLines(page)).toEqual([{ text: '(no output)', error: false }]);

  await runFile(page, 'fails.py');
  await expect.poll(() => outputLines(page)).toEqual([{ text: 'went wrong', error: true }]);

  await runFile(page, 'uses_lib.py');
  await expect.poll(() => outputLines(page)).toEqual([{ text: 'value 42', error: false }]);
  const requests = await engine.channelReceived('/ws/run');
  const last = requests[requests.length - 1]?.frames[0] as { entry_filename: string; workspace_modules: unknown[] };
  expect(last.entry_filename).toBe('uses_lib.py');
  expect(last.workspace_modules).toContainEqual({ filename: 'lib.util.py', content: 'VALUE = 42\n' });
  expect(await disclaimer(page).count()).toBe(0);
});

// A strategy written to take its parameters runs on its own as well: no inputs come with a script run, so each
// takes the default written beside it, whichever spelling of the import it uses. The other modules of the
// strategy API import and answer their calls too.
const parameterised = (importLine: string) =>
  [importLine, 'FAST = params.FAST if hasattr(params, "FAST") else 5', 'print("fast", FAST, vars(params))', ''].join('\n');

const debugActions = (page: Page) => page.getByRole('group', { name: 'Debug actions' });

/** Debugs the file without breakpoints and waits until the debug run has ended. */
async function debugFile(page: Page, title: string) {
  await select(page, title);
  await debugActions(page).getByRole('button', { name: 'Debug Run', exact: true }).click();
  await expect(debugActions(page).getByRole('button', { name: 'Stop debug run' })).toHaveCount(0);
  await expect(debugActions(page).getByRole('button', { name: 'Debug Run', exact: true })).toBeEnabled();
}

test('a strategy that takes its parameters runs and debugs with its defaults, under each spelling of each module', async ({
  page,
  shell,
  remote,
}) => {
  const spellings = {
    'primary.py': 'from orvantelix.inputs import params',
    'legacy.py': 'from ide.inputs_module import params',
    'alias.py': 'from orvantelix.inputs_module import params',
    'uses_runtime.py':
      'from orvantelix.backtest import runtime\nfrom orvantelix.inputs import params\nassert runtime.account is None',
    'uses_account.py': [
      'from orvantelix.account import PaperAccount',
      'from ide.account_module import PaperAccount as Legacy',
      'from orvantelix.inputs import params',
      'assert Legacy is PaperAccount and PaperAccount(1_000).open_trade("AAPL", "long", 2, 100.0)["cash"] == 800.0',
    ].join('\n'),
    'uses_ohlcv.py': [
      'from orvantelix.backtest.ohlcv import zv_ohlcv',
      'from ide.backtest.ohlcv_module import zv_ohlcv as legacy',
      'from orvantelix.inputs import params',
      'assert legacy is zv_ohlcv and zv_ohlcv.load_b2("token", "AAPL", "D1").close[0] > 0',
    ].join('\n'),
    'uses_series.py': [
      'from orvantelix.backtest.indicator_series import ChartIndicatorSeries',
      'from orvantelix.indicator_series import ChartIndicatorSeries as Short',
      'from orvantelix.inputs import params',
      'series = Short()',
      'series.add([{"time": 1, "value": 2.0}], pane="main", render="line", line_style="solid")',
      'assert Short is ChartIndicatorSeries and series.to_payload()[0]["points"] == [{"time": 1, "value": 2.0}]',
    ].join('\n'),
    'uses_fundamentals.py': [
      'from orvantelix.fundamentals import ZvFundamentals',
      'from orvantelix.fundamentals_module import ZvFundamentals as Alias',
      'from orvantelix.inputs import params',
      'assert Alias is ZvFundamentals and ZvFundamentals("token", "fundamentals/AAPL.json.gz").symbol == "AAPL"',
    ].join('\n'),
  };
  await open(
    page,
    { shell, remote },
    Object.fromEntries(Object.entries(spellings).map(([n, line]) => [n, parameterised(line)])),
  );
  for (const name of Object.keys(spellings)) {
    await runFile(page, name);
    await expect.poll(() => outputLines(page), { message: name }).toEqual([{ text: 'fast 5 {}', error: false }]);
  }
  for (const name of Object.keys(spellings)) {
    await debugFile(page, name);
    await expect
      .poll(async () => (await outputLines(page)).filter((line) => !line.text.startsWith('[debug]')), { message: name })
      .toEqual([{ text: 'fast 5 {}', error: false }]);
  }
});

test('a plot-only run shows the plot and no "(no output)"; Stop, and leaving the IDE, end an endless script and its process', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await open(
    page,
    { shell, remote },
    {
      'plot.py': 'pass\n',
      'endless.py': 'import time\nprint("tick", flush=True)\nwhile True:\n    time.sleep(0.2)\n',
    },
  );

  await engine.setChannelScenario('/ws/run', [{ plot: 'matplotlib' }, { frame: { type: 'done', exit_code: 0 } }]);
  await runFile(page, 'plot.py');
  await expect(outputPanel(page).locator('img[src^="data:image/png;base64,"]')).toHaveCount(1);
  await expect(outputPanel(page)).not.toContainText('(no output)');

  await select(page, 'endless.py');
  await toolbar(page).getByRole('button', { name: 'Run', exact: true }).click();
  await expect.poll(() => outputLines(page)).toEqual([{ text: 'tick', error: false }]);
  await expect(toolbar(page).getByRole('button', { name: 'Run', exact: true })).toBeDisabled();
  const [live] = (await engine.channelRuns()).filter((run) => run.running);
  expect(live).toBeDefined();
  await toolbar(page).getByRole('button', { name: 'Stop run' }).click();
  await expect(outputRows(page).last()).toContainText('Run stopped by user.');
  await expect(toolbar(page).getByRole('button', { name: 'Run', exact: true })).toBeEnabled();
  await expect.poll(async () => (await engine.channelRuns()).find((run) => run.pid === live!.pid)?.running).toBe(false);
  expect(() => process.kill(live!.pid, 0)).toThrow();

  // Leaving the IDE closes the socket of a run in flight: the stand-in ends that script too.
  await toolbar(page).getByRole('button', { name: 'Run', exact: true }).click();
  await expect.poll(async () => (await engine.channelRuns()).filter((run) => run.running).length).toBe(1);
  const [second] = (await engine.channelRuns()).filter((run) => run.running);
  await page.getByRole('navigation').getByRole('link', { name: 'Trade' }).click();
  await expect(page).toHaveURL(/\/trade$/);
  await expect.poll(async () => (await engine.channelRuns()).find((run) => run.pid === second!.pid)?.running).toBe(false);
  expect(() => process.kill(second!.pid, 0)).toThrow();
});

test('the disclaimer shows before a run until its box is ticked; the menu bar shows it without the box', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await open(page, { shell, remote }, { 'hello.py': 'print("hi")\n' }, false);
  const run = toolbar(page).getByRole('button', { name: 'Run', exact: true });

  await run.click();
  await expect(disclaimer(page)).toBeVisible();
  await disclaimer(page).getByRole('button', { name: 'Close modal' }).click();
  await expect(disclaimer(page)).toHaveCount(0);
  expect(await engine.channelReceived('/ws/run')).toEqual([]);

  await run.click();
  await disclaimer(page).getByRole('button', { name: 'I understand' }).click();
  await expect.poll(() => outputLines(page)).toEqual([{ text: 'hi', error: false }]);
  expect(await page.evaluate((key) => localStorage.getItem(key), SKIP_KEY)).toBeNull();

  await run.click();
  await disclaimer(page).getByText("Don't show this again.").click();
  await disclaimer(page).getByRole('button', { name: 'I understand' }).click();
  await expect.poll(() => engine.channelReceived('/ws/run').then((r) => r.length)).toBe(2);
  expect(await page.evaluate((key) => localStorage.getItem(key), SKIP_KEY)).toBe('1');

  await expect(run).toBeEnabled();
  await run.click();
  await expect.poll(() => engine.channelReceived('/ws/run').then((r) => r.length)).toBe(3);
  await expect(disclaimer(page)).toHaveCount(0);

  await page.getByRole('button', { name: 'Disclaimer' }).click();
  await expect(disclaimer(page)).toBeVisible();
  await expect(disclaimer(page).getByRole('checkbox')).toHaveCount(0);
  await disclaimer(page).getByRole('button', { name: 'I understand' }).click();
  await expect(disclaimer(page)).toHaveCount(0);
  expect(await engine.channelReceived('/ws/run')).toHaveLength(3);
});

test('a run failure reaches the remote error log without a secret or a source line', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await open(page, { shell, remote }, { 'leaky.py': 'print("x")\n' });
  const token = shell.secrets.get('session_token') ?? '';
  expect(token.length).toBeGreaterThan(8);
  const traceback = [
    'Traceback (most recent call last):',
    '  File "leaky.py", line 2, in <module>',
    '    api_secret = "source-line-secret-value"',
    `RuntimeError: refused with session ${token}`,
  ].join('\n');
  await engine.setChannelScenario('/ws/run', [{ frame: { type: 'error', message: traceback } }]);
  await runFile(page, 'leaky.py');
  await expect(outputRows(page)).toHaveCount(1);

  await expect
    .poll(async () => (await remote.logPosts()).filter((post) => post.body.errorType === 'py-core.ws.run').length)
    .toBe(1);
  const [post] = (await remote.logPosts()).filter((entry) => entry.body.errorType === 'py-core.ws.run');
  const text = JSON.stringify(post);
  expect(text).toContain('RuntimeError: refused with session');
  expect(text).toContain('wsType=error');
  expect(text).not.toContain(token);
  expect(text).not.toContain('source-line-secret-value');
  expect(text).not.toContain('leaky.py');
});
