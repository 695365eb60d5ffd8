// The IDE's debugger against the engine stand-in's debug channel, which debugs the workspace for real:
// breakpoints from the gutter, the pause opening its file at the line, stepping, the call stack and the
// variables, Continue to the end, Stop while running and while paused, an engine that never answers Stop, and
// a start that finds no file open.

import type { Page } from '@playwright/test';
import type { EngineSubstitute } from '../../substitutes/py-core/launch';
import { expect, test } from './appFixtures';
import { openWorkbench } from './ideWorkbenchSetup';
import { operate, workspaceState } from './ideWorkspaceHooks';
import { scaledTime } from '../support/timeScale';

const ROOT = '/home/user/debug-scripts';
const SKIP_KEY = 'vaskel-dor-orvantelix-skip-run-disclaimer';
const ROUTE = '/ws/debug_run';

test.describe.configure({ timeout: scaledTime(120_000) });

const MAIN = [
  'from lib.util import double',
  'data = {"a": 1, "b": [1, 2]}',
  'x = double(3)',
  'y = x + 1',
  'print("y", y)',
  '',
].join('\n');
const UTIL = ['def double(n):', '    m = n * 2', '    return m', ''].join('\n');
const ENDLESS = ['import time', 'print("tick", flush=True)', 'while True:', '    time.sleep(0.2)', ''].join('\n');

const debugActions = (page: Page) => page.getByRole('group', { name: 'Debug actions' });
const debugButton = (page: Page, name: string) => debugActions(page).getByRole('button', { name, exact: true });
const inspector = (page: Page) => page.getByRole('region', { name: 'Debug inspector' });
const outputPanel = (page: Page) => page.getByRole('region', { name: 'Output panel' });
const editor = (page: Page) => page.getByRole('region', { name: 'Workbench' }).locator('.cm-editor');

async function tabIdOf(page: Page, title: string): Promise<string> {
  const id = (await workspaceState(page))?.tabs.find((tab) => tab.title === title)?.tabId;
  if (id === undefined) throw new Error(`no file ${title}`);
  return id;
}

async function select(page: Page, title: string) {
  const id = await tabIdOf(page, title);
  await operate(page, `w.handleSelect(${JSON.stringify(id)});`);
  await expect.poll(async () => (await workspaceState(page))?.activeTabId).toBe(id);
}

/** Toggles a breakpoint by a click in the breakpoint gutter beside the line. */
async function toggleBreakpoint(page: Page, line1: number) {
  const gutter = await editor(page).locator('.cm-gutter.gutter').boundingBox();
  const line = await editor(page)
    .locator('.cm-line')
    .nth(line1 - 1)
    .boundingBox();
  if (gutter === null || line === null) throw new Error('no gutter or line');
  await page.mouse.click(gutter.x + gutter.width / 2, line.y + line.height / 2);
}

const receivedTypes = async (engine: EngineSubstitute) =>
  (await engine.channelReceived(ROUTE)).map((socket) =>
    socket.frames.slice(1).map((frame) => (frame as { type?: string }).type),
  );

async function debugEnded(page: Page) {
  await expect(debugButton(page, 'Stop debug run')).toHaveCount(0);
  await expect(debugButton(page, 'Debug Run')).toBeEnabled();
  await expect(outputPanel(page)).toContainText('Start a debug run to inspect the call stack and variables.');
}

test.beforeEach(async ({ engine, shell }) => {
  await engine.resetChannels();
  shell.handle('get_backend_port', () => engine.port);
});

test('a breakpoint in a workspace module pauses there; stepping, the stack, a dict and Continue to the end', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await openWorkbench(page, shell, remote, { 'main.py': MAIN, 'lib/util.py': UTIL }, ROOT);
  await page.evaluate((key) => localStorage.setItem(key, '1'), SKIP_KEY);
  await select(page, 'util.py');
  await toggleBreakpoint(page, 2);
  await expect(editor(page).locator('.cm-ide-breakpoint[role="button"]')).toHaveCount(1);
  await select(page, 'main.py');

  await debugButton(page, 'Debug Run').click();
  // The engine's status line expands the output panel, which has turned to its Debug tab.
  await expect(outputPanel(page).locator('[data-log-row]').first()).toContainText('[debug] Debugging main.py');
  const utilId = await tabIdOf(page, 'util.py');
  await expect.poll(async () => (await workspaceState(page))?.activeTabId).toBe(utilId);
  await expect(editor(page).locator('.pausedLine')).toHaveText('    m = n * 2');
  await expect(outputPanel(page).getByRole('tab', { name: 'Debug' })).toHaveAttribute('aria-selected', 'true');
  const frames = inspector(page).getByRole('list', { name: 'Stack frames' }).getByRole('button');
  await expect(frames).toHaveCount(2);
  expect(await frames.evaluateAll((items) => items.map((item) => item.getAttribute('title')))).toEqual([
    'double — lib.util.py:2',
    '<module> — main.py:3',
  ]);
  await expect(inspector(page).locator('[data-debug-variable="n"]')).toContainText('3');
  const [request] = (await engine.channelReceived(ROUTE))[0]!.frames as Array<Record<string, unknown>>;
  expect(request!.breakpoints).toEqual([{ filename: 'lib.util.py', lines: [2] }]);
  expect(request!.entry_filename).toBe('main.py');

  await debugButton(page, 'Step Over').click();
  await expect(editor(page).locator('.pausedLine')).toHaveText('    return m');
  await expect(inspector(page).locator('[data-debug-variable="m"]')).toContainText('6');

  await frames.nth(1).click();
  const data = inspector(page).locator('[data-debug-variable="data"]');
  await data.getByRole('button', { name: 'Expand data' }).click();
  await expect(inspector(page).locator('[data-debug-variable="\'a\'"]')).toContainText('1');
  await expect(inspector(page).locator('[data-debug-variable="\'b\'"]')).toContainText('[1, 2]');

  await debugButton(page, 'Continue').click();
  await debugEnded(page);
  const lines = await outputPanel(page).locator('[data-log-row]').allTextContents();
  expect(lines.join('\n')).toContain('y 7');
  expect(lines.join('\n')).not.toMatch(/exit code/i);
  expect(await receivedTypes(engine)).toEqual([['step', 'stackFrame', 'variables', 'continue']]);
});

test('a debug run of a strategy that takes its parameters imports them and runs with its defaults', async ({
  page,
  shell,
  remote,
}) => {
  const strategy = [
    'from orvantelix.inputs import params',
    'SLOW = params.SLOW if hasattr(params, "SLOW") else 20',
    'print("slow", SLOW)',
    '',
  ].join('\n');
  await openWorkbench(page, shell, remote, { 'strategy.py': strategy }, ROOT);
  await page.evaluate((key) => localStorage.setItem(key, '1'), SKIP_KEY);
  await select(page, 'strategy.py');
  await debugButton(page, 'Debug Run').click();
  await debugEnded(page);
  await expect(outputPanel(page)).toContainText('slow 20');
  await expect(outputPanel(page)).not.toContainText('ModuleNotFoundError');
});

test('Stop while running and while paused ends the run and its process; an engine that never answers ends after 5 s', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await openWorkbench(page, shell, remote, { 'endless.py': ENDLESS, 'short.py': 'a = 1\nb = 2\n' }, ROOT);
  await page.evaluate((key) => localStorage.setItem(key, '1'), SKIP_KEY);

  // Running: the program prints and loops; Stop sends "stop" (twice: the button and the run's own).
  await select(page, 'endless.py');
  await debugButton(page, 'Debug Run').click();
  await expect(outputPanel(page).locator('[data-log-row]').nth(1)).toContainText('tick', { timeout: scaledTime(20_000) });
  const [running] = (await engine.channelRuns()).filter((run) => run.running);
  await debugButton(page, 'Stop debug run').click();
  await debugEnded(page);
  // The stand-in may record the second after the page already shows the end.
  await expect.poll(async () => (await receivedTypes(engine))[0]).toEqual(['stop', 'stop']);
  await expect.poll(async () => (await engine.channelRuns()).find((run) => run.pid === running!.pid)?.running).toBe(false);

  // Paused at a breakpoint.
  await select(page, 'short.py');
  await toggleBreakpoint(page, 2);
  await debugButton(page, 'Debug Run').click();
  await expect(editor(page).locator('.pausedLine')).toHaveText('b = 2');
  await debugButton(page, 'Stop debug run').click();
  await debugEnded(page);
  await expect.poll(async () => (await receivedTypes(engine))[1]).toEqual(['stop', 'stop']);
  // The run's status line only: a stop is no failure.
  await expect(outputPanel(page).locator('[data-log-row]')).toHaveCount(1);
  await expect(outputPanel(page).locator('[data-log-row]')).toContainText('[debug] Debugging short.py');

  // An engine that never answers "stop": the run ends as stopped once 5 s have passed, and the close ends
  // the program.
  await engine.setChannelScenario(ROUTE, [{ run: { ignore_stop: true } }]);
  await select(page, 'endless.py');
  await debugButton(page, 'Debug Run').click();
  await expect
    .poll(async () => (await engine.channelRuns()).filter((run) => run.running).length, { timeout: scaledTime(20_000) })
    .toBe(1);
  const [ignoring] = (await engine.channelRuns()).filter((run) => run.running);
  const pressed = Date.now();
  await debugButton(page, 'Stop debug run').click();
  await expect(debugButton(page, 'Stop debug run')).toHaveCount(0, { timeout: scaledTime(15_000) });
  expect(Date.now() - pressed).toBeGreaterThanOrEqual(4_500);
  await debugEnded(page);
  await expect.poll(async () => (await engine.channelRuns()).find((run) => run.pid === ignoring!.pid)?.running).toBe(false);
});

test('a start acknowledged after the file was closed writes "Open a file before debug run." and opens no channel', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await openWorkbench(page, shell, remote, { 'only.py': 'print(1)\n' }, ROOT);
  await debugButton(page, 'Debug Run').click();
  const disclaimer = page.getByRole('dialog', { name: 'Disclaimer' });
  await expect(disclaimer).toBeVisible();
  const id = await tabIdOf(page, 'only.py');
  await operate(page, `w.closeTab(${JSON.stringify(id)});`);
  await expect.poll(async () => (await workspaceState(page))?.activeTabId).toBeNull();
  await disclaimer.getByRole('button', { name: 'I understand' }).click();
  await expect(outputPanel(page).locator('[data-log-row]')).toHaveCount(1);
  await expect(outputPanel(page).locator('[data-log-row]')).toContainText('Open a file before debug run.');
  expect(await engine.channelReceived(ROUTE)).toEqual([]);
});
