// The IDE's road in the built program, one continuous run: the demo user signs in, opens the IDE, links the
// workspace to an empty folder with "Save to New Folder…" (the folder dialog answered from a script) and
// creates "strategy.py", which the workspace writes to that folder with the strategy template; the IDE's File
// menu then exports that file and imports two files of the same name (the save and open dialogs answered from
// the script as well); a top-level print and a print in `on_bar` are typed into the editor, and Run, after the
// run disclaimer, runs the file in the engine and shows "ready" in Logs; Compile writes the runnable bundle at
// the path the save dialog answers in the workspace folder; Test opens the "Run backtest" dialog, whose
// built-in data backtest runs on the engine stand-in after the run disclaimer, its `on_bar` lines reaching
// Logs, its chart drawn with the trades' markers, its Performance section showing the metrics and its closed
// trades exported as CSV at the path the save dialog answers; the Terminal tab runs a shell in the workspace
// folder; an edit made just before the window closes, and a line typed just before the program is sent SIGTERM,
// are on disk and in the editor after a restart; and a file of a folder that cannot be written is named in a
// notice, marked with the reason, and keeps what was typed into it over a restart.
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { expect, test } from '@playwright/test';
import { Key } from 'webdriverio';
import { eventually } from './support/processes.ts';
import { readText } from './support/program.ts';
import { afterPaint, buttonPath, expectSignedInLayout, shot, signIn, waitForMainWindow } from './support/road.ts';
import { RoadSetup } from './support/roadSetup.ts';
import { scaledTime } from '../support/timeScale.ts';

test.describe.configure({ mode: 'serial' });

const road = new RoadSetup();
let workspaceFolder = '';

const filesPanel = '//aside[@aria-label="Files"]';
const inFiles = (text: string) => `${filesPanel}//*[normalize-space()=${JSON.stringify(text)}]`;
const filesButton = (label: string) => `${filesPanel}//button[@aria-label=${JSON.stringify(label)}]`;
const fileInTree = (title: string) => `${filesPanel}//button[normalize-space()=${JSON.stringify(title)}]`;

async function showsUp(browser: WebdriverIO.Browser, selector: string, what: string): Promise<void> {
  await (await browser.$(selector)).waitForDisplayed({ timeout: scaledTime(30_000), timeoutMsg: what });
}

/** Clicks once the element shows and takes clicks: the page may still be moving it into place. */
async function clickWhenReady(browser: WebdriverIO.Browser, selector: string, what: string): Promise<void> {
  const element = await browser.$(selector);
  await element.waitForClickable({ timeout: scaledTime(30_000), timeoutMsg: `${what} could not be clicked` });
  await element.click();
}

test.beforeAll(async () => {
  await road.start();
  workspaceFolder = path.join(road.scratch, 'strategies');
  mkdirSync(workspaceFolder);
});

test.afterAll(async ({}, info) => {
  road.keepLogs(path.join(info.project.outputDir, 'ide-road-logs'));
  await road.stop();
});

test('signed in, the IDE links an empty folder and writes a new strategy file there', async ({}, info) => {
  const { browser } = await road.startProgram();
  await waitForMainWindow(browser);
  await signIn(browser);

  await clickWhenReady(browser, '//nav//a[@href="/orvan-telix"]', 'the IDE link');
  const noFolder = inFiles('Pick a workspace folder to use the IDE.');
  await showsUp(browser, noFolder, 'the workspace did not become ready without a folder');

  road.answerDialogs({ dialog: 'open', paths: [workspaceFolder] });
  await clickWhenReady(browser, filesButton('Workspace Folder'), 'the workspace folder button');
  await clickWhenReady(browser, buttonPath('Save to New Folder…'), '"Save to New Folder…"');
  const syncButton = await browser.$(filesButton('Sync from disk'));
  await syncButton.waitForEnabled({ timeout: scaledTime(30_000), timeoutMsg: 'the workspace folder was not linked' });
  // The sidebar is titled with the folder's name.
  await showsUp(browser, `${filesPanel}//h2[normalize-space()="strategies"]`, 'the sidebar is not titled with the folder');

  await clickWhenReady(browser, filesButton('Workspace file actions'), 'the workspace file actions');
  await clickWhenReady(browser, '//*[@role="menuitem"][normalize-space()="New File"]', 'the New File item');
  await showsUp(browser, 'aria/File name', 'no New file dialog');
  await (await browser.$('aria/File name')).setValue('strategy.py');
  await clickWhenReady(browser, buttonPath('Create'), 'Create');
  await showsUp(browser, fileInTree('strategy.py'), 'strategy.py is not in the tree');

  // The workspace writes its files after its save delay: the file is polled for, not waited for by the clock.
  const written = path.join(workspaceFolder, 'strategy.py');
  const hasTemplate = () => {
    const text = readText(written);
    // The template imports the strategy's parameters; the script run below runs it with that import.
    return (
      text.startsWith('"""Orvantelix IDE — lifecycle methods (fill in)."""') &&
      text.includes('\nfrom orvantelix.inputs import params\n') &&
      text.includes('def on_init():')
    );
  };
  expect(await eventually(hasTemplate, 30_000), existsSync(written) ? readText(written) : 'no file').toBe(true);
  await afterPaint(browser);
  await shot(browser, info, 'ide-01-new-strategy');
});

/** Chooses an item of the IDE's own menu bar (the header has a File menu of its own). */
async function ideMenuItem(browser: WebdriverIO.Browser, menu: string, item: string): Promise<void> {
  await clickWhenReady(browser, `//*[@role="menubar"][@aria-label="IDE menu"]//button[normalize-space()="${menu}"]`, menu);
  await clickWhenReady(browser, `//*[@role="menuitem"][normalize-space()=${JSON.stringify(item)}]`, item);
}

test('File → Export writes the active file to the chosen path; Import brings two files in with unique titles', async ({}, info) => {
  const browser = road.program?.browser;
  if (browser === undefined) throw new Error('the program of the previous step is not running');
  const written = readText(path.join(workspaceFolder, 'strategy.py'));

  // A chosen name without an extension gets ".py".
  const exported = path.join(road.scratch, 'exported');
  road.answerDialogs({ dialog: 'save', path: exported });
  await ideMenuItem(browser, 'File', 'Export');
  const exportedFile = `${exported}.py`;
  const exportedText = () => (existsSync(exportedFile) ? readText(exportedFile) : 'no file');
  expect(await eventually(() => exportedText() === written, 30_000), exportedText()).toBe(true);

  const picked = ['one', 'two'].map((name) => {
    mkdirSync(path.join(road.scratch, name));
    const file = path.join(road.scratch, name, 'strategy.py');
    writeFileSync(file, `${name} = 1\n`);
    return file;
  });
  road.answerDialogs({ dialog: 'open', paths: picked });
  await ideMenuItem(browser, 'File', 'Import...');
  await showsUp(browser, fileInTree('strategy (1).py'), 'the first import is not in the tree as "strategy (1).py"');
  await showsUp(browser, fileInTree('strategy (2).py'), 'the second import is not in the tree as "strategy (2).py"');
  // The imported files are the workspace's own: they reach its folder with their texts, the first file unchanged.
  const inFolder = () =>
    ['strategy.py', 'strategy (1).py', 'strategy (2).py'].map((name) => {
      const file = path.join(workspaceFolder, name);
      return existsSync(file) ? readText(file) : 'no file';
    });
  const expected = [written, 'one = 1\n', 'two = 1\n'];
  const same = () => inFolder().every((text, i) => text === expected[i]);
  expect(await eventually(same, 30_000), inFolder().join(' | ')).toBe(true);
  await afterPaint(browser);
  await shot(browser, info, 'ide-02-export-import');
});

/** An XPath string literal of any text (XPath has no escapes: quotes of the other kind, or concat). */
const literal = (text: string) =>
  !text.includes('"')
    ? `"${text}"`
    : !text.includes("'")
      ? `'${text}'`
      : `concat(${text
          .split('"')
          .map((part) => `"${part}"`)
          .join(`, '"', `)})`;

const editorLine = (text: string) =>
  `//section[@aria-label="Workbench"]//*[contains(@class,"cm-line")][normalize-space()=${literal(text)}]`;
const logLine = (text: string) =>
  `//section[@aria-label="Output panel"]//*[@data-log-row]//*[normalize-space()=${literal(text)}]`;

/**
 * Types into the editor as the user does: a print at the end of `on_bar`'s header line (the editor indents the
 * new line) and a top-level print on the file's last, empty line.
 */
async function typePrints(browser: WebdriverIO.Browser): Promise<void> {
  const header = 'def on_bar(bar_index, bar, fundamentals=None, symbol=None):';
  // A file just opened may still move its lines (its saved scroll comes back as it opens) between the click's
  // aim and its landing, as a user sees a page that shifts under the pointer: the click is made again until the
  // caret stands in that line.
  await browser.waitUntil(
    async () => {
      await clickWhenReady(browser, editorLine(header), 'on_bar');
      return browser.execute((line) => {
        const node = document.getSelection()?.anchorNode ?? null;
        const element = node instanceof Element ? node : (node?.parentElement ?? null);
        return element?.closest('.cm-line')?.textContent === line;
      }, header);
    },
    { timeout: scaledTime(30_000), interval: 500, timeoutMsg: 'the caret did not stay in the line of on_bar' },
  );
  await browser.keys([Key.End, Key.Enter, ...'print("bar", bar_index)']);
  await browser.keys([Key.Ctrl, Key.End]);
  await browser.keys([...'print("ready")']);
}

test('typed prints are in the file, and Run, after the run disclaimer, shows "ready" in Logs', async ({}, info) => {
  const browser = road.program?.browser;
  if (browser === undefined) throw new Error('the program of the previous step is not running');
  await clickWhenReady(browser, fileInTree('strategy.py'), 'strategy.py in the tree');
  await typePrints(browser);
  await showsUp(browser, editorLine('print("ready")'), 'the top-level print is not in the editor');
  const file = path.join(workspaceFolder, 'strategy.py');
  const typed = () => {
    const text = readText(file);
    return text.includes('symbol=None):\n    print("bar", bar_index)\n    pass\n') && text.endsWith('\nprint("ready")');
  };
  expect(await eventually(typed, 30_000), readText(file)).toBe(true);

  await clickWhenReady(browser, '//*[@role="toolbar"][@aria-label="Run actions"]//button[@title="Run"]', 'Run');
  await clickWhenReady(browser, '//*[@role="dialog"]//button[normalize-space()="I understand"]', 'the run disclaimer');
  await showsUp(browser, logLine('ready'), 'the script run did not print "ready" in Logs');
  await afterPaint(browser);
  await shot(browser, info, 'ide-03-script-run');
});

test('Compile writes the runnable bundle of strategy.py at the chosen path in the workspace folder', async ({}, info) => {
  const browser = road.program?.browser;
  if (browser === undefined) throw new Error('the program of the previous step is not running');
  await clickWhenReady(browser, fileInTree('strategy.py'), 'strategy.py in the tree');
  const strategy = readText(path.join(workspaceFolder, 'strategy.py'));

  // A chosen name without an extension gets ".morvex.json".
  const chosen = path.join(workspaceFolder, 'strategy-bundle');
  road.answerDialogs({ dialog: 'save', path: chosen });
  await clickWhenReady(browser, '//button[@aria-label="Compile runnable bundle"]', 'the Compile button');
  const bundleFile = `${chosen}.morvex.json`;
  const bundleText = () => (existsSync(bundleFile) ? readText(bundleFile) : '');
  expect(await eventually(() => bundleText() !== '', 30_000), 'no bundle file').toBe(true);

  const bundle = JSON.parse(bundleText()) as {
    format: string;
    entryModulePath: string;
    entryFlatFilename: string;
    files: { modulePath: string; flatFilename: string; content: string }[];
  };
  expect(bundle.format).toBe('orvantelix-runnable-v1');
  expect(bundle.entryModulePath).toBe('strategy');
  expect(bundle.entryFlatFilename).toBe('strategy.py');
  const entry = bundle.files.find((file) => file.flatFilename === bundle.entryFlatFilename);
  expect(entry?.content).toBe(strategy);
  await afterPaint(browser);
  await shot(browser, info, 'ide-04-compile');
});

test('Test opens the backtest dialog; its built-in data backtest runs after the disclaimer: on_bar lines in Logs, the chart with its markers, Performance and the CSV export', async ({}, info) => {
  const browser = road.program?.browser;
  if (browser === undefined) throw new Error('the program of the previous step is not running');
  await clickWhenReady(browser, fileInTree('strategy.py'), 'strategy.py in the tree');
  await clickWhenReady(browser, '//*[@role="toolbar"][@aria-label="Run actions"]//button[normalize-space()="Test"]', 'Test');
  const dialog = '//*[@role="dialog"][.//h2[normalize-space()="Run backtest"]]';
  await showsUp(browser, dialog, 'the backtest dialog did not open');
  // The demo user has no trading account: the built-in data of the catalogue, which the session token opens.
  await clickWhenReady(
    browser,
    `${dialog}//button[@aria-haspopup="listbox"][contains(., "Alpaca OHLCV")]`,
    'the price feed',
  );
  await clickWhenReady(browser, '//*[@role="option"][normalize-space()="Orvantelix B2"]', 'the built-in feed');
  // A year of daily bars, so that the stand-in's crossover rule closes some trades.
  const yearAgo = new Date(Date.now() - 365 * 24 * 60 * 60 * 1000).toISOString().slice(0, 10);
  await clickWhenReady(browser, `${dialog}//*[@role="tab"][normalize-space()="Simulation"]`, 'the Simulation tab');
  await showsUp(browser, `(${dialog}//input[@type="date"])[1]`, 'no start date on the Simulation tab');
  await (await browser.$(`(${dialog}//input[@type="date"])[1]`)).setValue(yearAgo);
  await clickWhenReady(browser, `${dialog}${buttonPath('Continue')}`, 'Continue');
  await clickWhenReady(browser, '//*[@role="dialog"]//button[normalize-space()="I understand"]', 'the run disclaimer');
  const results = '//*[@role="tab"][normalize-space()="Test Results"][@aria-selected="true"]';
  await showsUp(browser, results, 'the backtest did not bring the Test Results view');
  await showsUp(browser, '//h2[normalize-space()="Backtest result — strategy.py"]', 'the backtest gave no result');
  // The symbol's chart is drawn with the trades' markers.
  const chart = '//*[@role="img"][@aria-label="Backtest OHLCV chart"]';
  await showsUp(browser, `${chart}//canvas`, 'no chart of the result');
  await browser.waitUntil(async () => Number(await (await browser.$(chart)).getAttribute('data-marker-count')) > 0, {
    timeout: scaledTime(30_000),
    timeoutMsg: 'the chart shows no trade markers',
  });
  // Logs keeps only the rows in view, scrolled to the newest: any of the on_bar lines will do.
  await showsUp(
    browser,
    '//section[@aria-label="Output panel"]//*[@data-log-row]//*[starts-with(normalize-space(), "bar ")]',
    'no on_bar line in Logs',
  );
  await afterPaint(browser);
  await shot(browser, info, 'ide-05-backtest');

  // The Performance section shows the metrics; the closed trades are exported as CSV where the dialog says.
  await clickWhenReady(browser, '//button[starts-with(normalize-space(), "Performance")]', 'the Performance section');
  await showsUp(
    browser,
    '//section[@aria-label="Performance metrics"][contains(., "Sharpe")]',
    'the Performance section shows no metrics',
  );
  await afterPaint(browser);
  await shot(browser, info, 'ide-05-performance');
  await clickWhenReady(browser, '//button[starts-with(normalize-space(), "Closed trades")]', 'the Closed trades section');
  const csv = path.join(workspaceFolder, 'closed-trades.csv');
  road.answerDialogs({ dialog: 'save', path: csv });
  await clickWhenReady(browser, '//button[@aria-label="Export closed trades to CSV"]', 'Export CSV');
  expect(await eventually(() => existsSync(csv), 15_000), 'the CSV was not written').toBe(true);
  expect(readText(csv).startsWith('\uFEFFposition_id,symbol,'), readText(csv).slice(0, 80)).toBe(true);
});

// ---- Terminal ----

const outputPanel = '//section[@aria-label="Output panel"]';

/** The terminal's screen, one text per row (spaces as the emulator draws them, trailing ones cut). */
async function terminalRows(browser: WebdriverIO.Browser): Promise<string[]> {
  return browser.execute(() =>
    Array.from(document.querySelectorAll('section[aria-label="Output panel"] .xterm-rows > div'), (row) =>
      (row.textContent ?? '').replace(/\u00a0/g, ' ').trimEnd(),
    ),
  );
}

/** Types a command line into the terminal and waits until a row passes `shows`. */
async function inTerminal(
  browser: WebdriverIO.Browser,
  line: string,
  shows: (row: string) => boolean,
  what: string,
): Promise<void> {
  await browser.keys([...line, Key.Enter]);
  await browser.waitUntil(async () => (await terminalRows(browser)).some(shows), {
    timeout: scaledTime(30_000),
    timeoutMsg: `${what}; the terminal shows:\n${(await terminalRows(browser)).join('\n')}`,
  });
}

test('the Terminal tab runs a shell in the workspace folder: ls, echo and exit', async ({}, info) => {
  const browser = road.program?.browser;
  if (browser === undefined) throw new Error('the program of the previous step is not running');
  await clickWhenReady(browser, `${outputPanel}//*[@role="tab"][normalize-space()="Terminal"]`, 'the Terminal tab');
  await showsUp(browser, `${outputPanel}//*[contains(@class,"xterm-screen")]`, 'no terminal in the Terminal tab');
  // The shell's first prompt: something other than blank rows.
  await browser.waitUntil(async () => (await terminalRows(browser)).some((row) => row.trim() !== ''), {
    timeout: scaledTime(30_000),
    timeoutMsg: 'the shell printed no prompt',
  });
  await clickWhenReady(browser, `${outputPanel}//*[contains(@class,"xterm-screen")]`, 'the terminal');

  await inTerminal(browser, 'ls', (row) => /(^|\s)strategy\.py(\s|$)/.test(row), 'ls did not list strategy.py');
  await inTerminal(browser, 'echo hi', (row) => row === 'hi', 'echo hi did not show hi');
  await afterPaint(browser);
  await shot(browser, info, 'ide-06-terminal');
  await inTerminal(browser, 'exit', (row) => row.includes('[Shell exited with code 0]'), 'exit showed no exit line');
  await afterPaint(browser);
  await shot(browser, info, 'ide-07-terminal-exited');
});

test('an edit made just before the window closes is in the file, and in the editor after a restart', async ({}, info) => {
  const browser = road.program?.browser;
  if (browser === undefined) throw new Error('the program of the previous step is not running');
  const file = path.join(workspaceFolder, 'strategy.py');
  const edit = '# 650';
  await clickWhenReady(browser, `${outputPanel}//*[@role="tab"][normalize-space()="Logs"]`, 'the Logs tab');
  await clickWhenReady(browser, '//*[@role="tab"][normalize-space()="Code Editor"]', 'the Code Editor view');
  await clickWhenReady(browser, editorLine('print("ready")'), 'the top-level print');
  // The window's close button is found first: the edit and the close follow each other well within the
  // workspace's 650 ms save delay.
  const close = await browser.$('aria/Close');
  await close.waitForClickable({ timeout: scaledTime(10_000), timeoutMsg: 'the close button could not be clicked' });
  // The top-level print is the file's last line; the view switch may still move the editor's lines about.
  await browser.keys([Key.Ctrl, Key.End]);
  await browser.keys([Key.Enter, ...edit]);
  const savedBeforeClose = readText(file).includes(edit);
  await close.click().catch(() => undefined);
  expect(await eventually(() => road.installation.programProcesses().length === 0, 15_000), 'the program ended').toBe(true);
  await road.stopProgram();
  // On a machine too slow to close within the delay the edit was saved by its timer: noted, not failed.
  if (savedBeforeClose) info.annotations.push({ type: 'note', description: 'the closing edit was saved before the close' });
  expect(readText(file)).toContain(`\nprint("ready")\n${edit}`);

  const restarted = await restartWithFile('strategy.py');
  await showsUp(restarted, editorLine(edit), 'the closing edit is not in the editor after the restart');
  await afterPaint(restarted);
  await shot(restarted, info, 'ide-08-after-restart');
});

/** Ends the program as a logout or shutdown does, and waits until it has gone. */
async function terminateProgram(): Promise<void> {
  for (const pid of road.installation.programProcesses()) process.kill(pid, 'SIGTERM');
  expect(await eventually(() => road.installation.programProcesses().length === 0, 15_000), 'the program ended').toBe(true);
  await road.stopProgram();
}

/** Starts the program again and shows `title` in the editor. */
async function restartWithFile(title: string): Promise<WebdriverIO.Browser> {
  const restarted = (await road.startProgram()).browser;
  await waitForMainWindow(restarted);
  await expectSignedInLayout(restarted);
  await clickWhenReady(restarted, '//nav//a[@href="/orvan-telix"]', 'the IDE link');
  await clickWhenReady(restarted, fileInTree(title), `${title} in the tree`);
  return restarted;
}

test('a line typed just before a SIGTERM is in the file, and in the editor after a restart', async ({}, info) => {
  const browser = road.program?.browser;
  if (browser === undefined) throw new Error('the program of the previous step is not running');
  const file = path.join(workspaceFolder, 'strategy.py');
  const edit = '# sigterm';
  await clickWhenReady(browser, editorLine('# 650'), 'the line of the closing edit');
  await browser.keys([Key.Ctrl, Key.End]);
  await browser.keys([Key.Enter, ...edit]);
  // At once: well within the workspace's 650 ms save delay.
  await terminateProgram();
  expect(readText(file)).toContain(`\n# 650\n${edit}`);

  const restarted = await restartWithFile('strategy.py');
  await showsUp(restarted, editorLine(edit), 'the line typed before the SIGTERM is not in the editor after the restart');
  await afterPaint(restarted);
  await shot(restarted, info, 'ide-09-after-sigterm');
});

/**
 * Makes a folder unwritable: no write permission, and, for root (whom permissions do not stop), the immutable
 * attribute too. Gives what undoes it.
 */
function lockFolder(folder: string): () => void {
  chmodSync(folder, 0o555);
  const immutable = process.getuid?.() === 0 && spawnSync('chattr', ['+i', folder]).status === 0;
  return () => {
    if (immutable) spawnSync('chattr', ['-i', folder]);
    chmodSync(folder, 0o755);
  };
}

test('a file of a read-only folder that is typed into is named in a notice, marked with the reason, and kept over a restart', async ({}, info) => {
  const browser = road.program?.browser;
  if (browser === undefined) throw new Error('the program of the previous step is not running');
  const folder = path.join(workspaceFolder, 'locked');
  mkdirSync(folder);
  writeFileSync(path.join(folder, 'locked.py'), 'x = 1\n');
  await clickWhenReady(browser, filesButton('Sync from disk'), '"Sync from disk"');
  await clickWhenReady(browser, fileInTree('locked.py'), 'locked.py in the tree');
  await clickWhenReady(browser, editorLine('x = 1'), 'the line of locked.py');

  const unlock = lockFolder(folder);
  try {
    const edit = 'y=2';
    await browser.keys([Key.Ctrl, Key.End]);
    await browser.keys([...edit]);
    const notice = `//*[contains(normalize-space(), "could not be saved to the workspace folder")][contains(normalize-space(), '"locked/locked.py"')]`;
    await showsUp(browser, notice, 'no notice names locked/locked.py');
    await showsUp(
      browser,
      '//section[@aria-label="Workbench"]//*[@role="status"][contains(normalize-space(), "This file could not be saved")]',
      'the editor does not mark locked.py as not saved',
    );
    await afterPaint(browser);
    await shot(browser, info, 'ide-10-unwritable-file');
    expect(readText(path.join(folder, 'locked.py'))).toBe('x = 1\n');

    await terminateProgram();
    const restarted = await restartWithFile('locked.py');
    await showsUp(restarted, editorLine(edit), 'the text typed into locked.py is not in the editor after the restart');
  } finally {
    unlock();
  }
});
