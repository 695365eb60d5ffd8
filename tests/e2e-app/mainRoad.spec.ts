// The main road of the built program, as a user meets it: the splash with its start-up texts, the hand-over
// to the main window, a native command, the sign-in of the demo user at the remote-service stand-in, the
// signed-in layout, a setting written to the configuration folder, the engine's end when the main window
// closes, and a restart that finds the user signed in and the setting in force.
import path from 'node:path';
import { expect, test, type TestInfo } from '@playwright/test';
import { eventually, isRunning, parentOf } from './support/processes.ts';
import { killQuietly, readText, type RunningProgram } from './support/program.ts';
import { afterPaint, expectSignedInLayout, headingPath, shot, submitSignIn, waitForMainWindow } from './support/road.ts';
import { RoadSetup } from './support/roadSetup.ts';
import { ScreenWatch, type Grab } from './support/screenWatch.ts';
import { scaledTime } from '../support/timeScale.ts';

test.describe.configure({ mode: 'serial' });

const road = new RoadSetup();
let program: RunningProgram | undefined;
let grandchildPidFile = '';

async function start(): Promise<RunningProgram> {
  // The engine stand-in starts one process that leaves the engine's process group: the end of the whole
  // tree is checked, not only the engine's own process.
  program = await road.startProgram({
    PY_CORE_SUBSTITUTE_GRANDCHILD: 'session',
    PY_CORE_SUBSTITUTE_GRANDCHILD_PID_FILE: grandchildPidFile,
  });
  return program;
}

async function stopProgram(): Promise<void> {
  await road.stopProgram();
  program = undefined;
}

/**
 * The light colours a window shows before its page paints unless told otherwise: the web view's white, the
 * window background of GTK's default (Adwaita) theme, and the page's root colour before its theme applies.
 */
const lightDefaultBackgrounds = ['#ffffff', '#f6f5f4', '#f6f6f6'];

/** The text the pages show when the remote service cannot be reached. */
const servicesUnreachableText = 'Could not connect to Orvantelix services. Restart the app and try again.';

async function themeOfPage(browser: WebdriverIO.Browser): Promise<string | null> {
  return browser.execute(() => document.documentElement.getAttribute('data-theme'));
}

/**
 * Closes the main window, with the close button of its header as the user does or as the WebDriver session
 * closes a window, then checks that the program and the engine's whole tree ended.
 */
async function closeMainAndExpectTheEngineEnded(
  info: TestInfo,
  screenshot: string,
  how: 'header' | 'session',
): Promise<void> {
  const { browser } = program!;
  const engine = enginePid();
  const grandchild = Number(readText(grandchildPidFile));
  expect(engine).toBeGreaterThan(0);
  expect(isRunning(engine)).toBe(true);
  expect(grandchild).toBeGreaterThan(0);
  expect(isRunning(grandchild)).toBe(true);
  await shot(browser, info, screenshot);

  // The answer may not come: the window goes away with the program.
  if (how === 'header') await (await browser.$('aria/Close')).click().catch(() => undefined);
  else await browser.closeWindow().catch(() => undefined);
  expect(await eventually(() => road.installation.programProcesses().length === 0, 15_000), 'the program ended').toBe(true);
  expect(await eventually(() => !isRunning(engine) && !isRunning(grandchild), 5_000), 'engine tree ended').toBe(true);
  expect(road.installation.engineProcesses(), 'processes left in the engine folder').toEqual([]);
  // Ended by the program's own shutdown, once, not by chance.
  const lines = linesOfLatestRun();
  expect(lines.filter((line) => line === 'shutdown_app_children — stopping child processes')).toHaveLength(1);
  expectInOrder(lines, [
    'shutdown_app_children — stopping child processes',
    `Stopping Python backend (pid ${engine})…`,
    'Python backend job object closed (child tree terminated)',
  ]);
  expect(lines.some((line) => line.startsWith('Python backend exited: '))).toBe(true);
  await stopProgram();
}

/** The answer of the native command get_backend_port to the page, or why there was none. */
async function backendPortFromThePage(browser: WebdriverIO.Browser): Promise<unknown> {
  return browser.executeAsync((done: (value: unknown) => void) => {
    const shell = (window as unknown as { __ORVANTELIX__?: { invoke(key: string): Promise<unknown> } }).__ORVANTELIX__;
    if (!shell) return done('no bridge');
    shell.invoke('get_backend_port').then(done, (error: unknown) => done(`rejected: ${String(error)}`));
  });
}

/**
 * The grabs of the screen from the first window on: the splash was caught as it appeared, main after it was
 * shown, and no grab shows a patch of a light default background.
 */
function expectNoLightFlash(grabs: Grab[]): void {
  const shown = grabs.filter((grab) => grab.content);
  expect(shown.length, 'grabs with a window on the screen').toBeGreaterThan(2);
  expect(shown[0]!.file, 'the first grab with a window is kept').toMatch(/first-content\.png$/);
  expect(grabs.some((grab) => grab.file?.endsWith('mark-1.png'))).toBe(true);
  const flashes = grabs
    .filter((grab) => Object.values(grab.runs).some((count) => count > 0))
    .map((grab) => `grab ${grab.frame}: ${JSON.stringify(grab.runs)} ${grab.file ?? ''}`);
  expect(flashes.slice(0, 10), `${flashes.length} grabs showing a light default background`).toEqual([]);
}

/** Lines of the start-up log, checked to appear in this order (others may come between them). */
function expectInOrder(lines: string[], wanted: string[]): void {
  let at = 0;
  for (const line of wanted) {
    const found = lines.indexOf(line, at);
    expect(found, `start-up log line missing or out of order: ${line}\n${lines.join('\n')}`).toBeGreaterThanOrEqual(0);
    at = found + 1;
  }
}

/** The start-up log lines of the latest start (the log grows across starts). */
function linesOfLatestRun(): string[] {
  const lines = road.folders.startupLines();
  return lines.slice(Math.max(0, lines.lastIndexOf('run(): enter')));
}

function enginePid(): number {
  const match = /py-core substitute: pid (\d+)/.exec(readText(road.folders.engineLog).split('\n').reverse().join('\n'));
  return match ? Number(match[1]) : 0;
}

test.beforeAll(async () => {
  await road.start();
  grandchildPidFile = path.join(road.scratch, 'grandchild.pid');
});

test.afterAll(async ({}, info) => {
  await stopProgram();
  // Whatever a failed test left behind is ended here, so that no run leaks processes.
  const grandchild = Number(readText(grandchildPidFile)) || 0;
  if (grandchild > 0) killQuietly(grandchild);
  road.keepLogs(path.join(info.project.outputDir, 'program-logs'));
  await road.stop();
});

test('the splash shows the start-up texts, then the main window takes over', async ({}, info) => {
  // The screen as the user sees it, from before the first window until main has painted.
  const screen = await ScreenWatch.start(road.display, info.outputPath('screen'), lightDefaultBackgrounds);
  const { browser } = await start().catch(async (error: unknown) => {
    await screen.stop();
    throw error;
  });
  const port = await program!.printedBackendPort();
  expect(port).toBeGreaterThan(0);

  const main = await browser.getWindowHandle();
  const splash = (await browser.getWindowHandles()).find((handle) => handle !== main);
  expect(splash, 'the splash window is open while the engine starts').toBeDefined();

  // Every text the splash shows from now on, as the page itself sees it.
  await browser.switchToWindow(splash!);
  const watch = `
    if (!window.__seenTexts) {
      const status = document.getElementById('splash-status');
      window.__seenTexts = [];
      const note = () => {
        const text = status ? status.textContent : null;
        if (window.__seenTexts[window.__seenTexts.length - 1] !== text) window.__seenTexts.push(text);
      };
      note();
      if (status) new MutationObserver(note).observe(status, { childList: true, characterData: true, subtree: true });
    }
    return window.__seenTexts;`;
  let seen: string[] = await browser.execute(watch);
  await afterPaint(browser);
  // The splash may close at any moment once the engine answers; the screen watch has it either way.
  await shot(browser, info, '01-splash').catch(async (error: unknown) => {
    if ((await browser.getWindowHandles()).includes(splash!)) throw error;
  });
  for (;;) {
    const handles = await browser.getWindowHandles();
    if (!handles.includes(splash!)) break;
    try {
      seen = await browser.execute(watch);
    } catch {
      break; // closed between the two calls
    }
    await browser.pause(40);
  }

  const startupTexts = [
    'Initializing…',
    'Python workspace located (release loose py-core)',
    'Saving backend configuration…',
    `Backend port ${port} configured.`,
    `Starting Python API on port ${port}…`,
    'Preparing Python environment (first launch may take a minute)…',
    'Python API process started (app-data ide-venv).',
    'Waiting for Server Core…',
    'Python API is responding.',
    'Loading interface…',
    'Almost ready…',
    'Opening main window…',
  ];
  // What the splash showed is the start-up sequence, in its order; the page's own first text may lead.
  expect(seen.length).toBeGreaterThan(0);
  expect(
    seen.filter((text) => text !== 'Starting…').every((text) => startupTexts.includes(text)),
    seen.join(' | '),
  ).toBe(true);
  const positions = seen.filter((text) => text !== 'Starting…').map((text) => startupTexts.indexOf(text));
  expect(positions, 'splash texts in start-up order').toEqual([...positions].sort((a, b) => a - b));

  await browser.switchToWindow(main);
  expect(await eventually(() => linesOfLatestRun().includes('main show requested'), 15_000)).toBe(true);
  expectInOrder(linesOfLatestRun(), [...startupTexts, 'splash close requested', 'main show requested']);
  expect(await browser.getWindowHandles()).toEqual([main]);
  await browser.waitUntil(async () => (await browser.execute(() => document.visibilityState)) === 'visible', {
    timeout: scaledTime(10_000),
    timeoutMsg: 'the main window was not shown',
  });
  expect(await browser.getUrl()).toBe('orvantelix-app://localhost/');
  await afterPaint(browser);
  await shot(browser, info, '02-main');
  screen.mark();
  await screen.nextGrab();
  await screen.nextGrab();
  expectNoLightFlash(await screen.stop());

  // The engine runs and answers on the printed port, under the tree guard built into the program's own
  // executable and run from memory: the copy of the program alone is installed, and the guard is there all
  // the same.
  const pid = enginePid();
  expect(pid).toBeGreaterThan(0);
  expect(isRunning(pid)).toBe(true);
  expect(linesOfLatestRun()).toContain(
    `Python backend tree guard: built-in guard process of ${road.installation.executable}, run from memory (child subreaper; no user cgroup)`,
  );
  expect(road.installation.treeGuards()).toContain(parentOf(pid));
  const answer = await fetch(`http://127.0.0.1:${port}/openapi.json`);
  expect(answer.status).toBe(200);
});

test('a native command answers from the program: the backend port it printed', async () => {
  const { browser } = program!;
  expect(await backendPortFromThePage(browser)).toBe(await program!.printedBackendPort());
});

test('main refuses a blob: page of its own origin, which never shows and never reaches the bridge', async () => {
  const { browser } = program!;
  const made = await browser.execute(() => {
    // A document of the program's own origin, made by its own page: if it ever ran, it would leave marks in
    // the origin's storage, and more of them if the bridge answered it.
    const html = `<!doctype html><title>made</title><script>
      localStorage.setItem('orv-made-page', 'shown');
      const shell = window.__ORVANTELIX__;
      if (shell) shell.invoke('get_backend_port').then(
        (port) => localStorage.setItem('orv-made-page', 'answered ' + port),
        (error) => localStorage.setItem('orv-made-page', 'refused ' + error),
      );
    </script>`;
    localStorage.removeItem('orv-made-page');
    const url = URL.createObjectURL(new Blob([html], { type: 'text/html' }));
    location.href = url;
    return url;
  });
  expect(made).toMatch(/^blob:orvantelix-app:\/\/localhost\//);

  // A navigation that went ahead would show within a few seconds, however busy the machine.
  const shown = await eventually(async () => (await browser.getUrl()) !== 'orvantelix-app://localhost/', 5_000);
  expect(shown, 'main left its own page').toBe(false);
  expect(await browser.getTitle()).not.toBe('made');
  expect(await browser.execute(() => localStorage.getItem('orv-made-page'))).toBeNull();
  // The page that stayed still reaches the bridge.
  expect(await backendPortFromThePage(browser)).toBe(await program!.printedBackendPort());
});

test("the pages reach the remote service stand-in from the program's own origin", async () => {
  const { browser } = program!;
  await road.remote.clearRequests();
  const answer = await browser.executeAsync((url: string, done: (value: unknown) => void) => {
    fetch(`${url}/api/v1/misc/software_updates`, {
      headers: { Accept: 'application/json', 'Content-Type': 'application/json' },
    })
      .then((res) => done(res.status))
      .catch((error: unknown) => done(`failed: ${String(error)}`));
  }, road.remote.url);
  expect(answer).toBe(200);
  const seen = await road.remote.requests();
  expect(seen.find((r) => r.path === '/api/v1/misc/software_updates' && r.method === 'GET')?.origin).toBe(
    'orvantelix-app://localhost',
  );
});

test('with the remote service stopped, a sign-in attempt shows the connection text', async ({}, info) => {
  const { browser } = program!;
  const heading = await browser.$(headingPath('Log in to your account'));
  await heading.waitForDisplayed({ timeout: scaledTime(30_000), timeoutMsg: 'the sign-in screen did not appear' });
  await road.withRemoteStopped(async () => {
    await submitSignIn(browser);
    const alert = await browser.$('[role="alert"]');
    await alert.waitForDisplayed({ timeout: scaledTime(30_000), timeoutMsg: 'no error after the sign-in attempt' });
    // What the web view itself said ("Load failed", "Could not connect to server" ...) is never shown.
    expect(await alert.getText()).toBe(servicesUnreachableText);
    await afterPaint(browser);
    await shot(browser, info, '03-no-service');
  });
});

test('the sign-in screen appears and the demo user signs in', async ({}, info) => {
  const { browser } = program!;
  const heading = await browser.$(headingPath('Log in to your account'));
  await heading.waitForDisplayed({ timeout: scaledTime(30_000), timeoutMsg: 'the sign-in screen did not appear' });
  await afterPaint(browser);
  await shot(browser, info, '03-sign-in');

  await road.remote.clearRequests();
  await submitSignIn(browser);
  await expectSignedInLayout(browser);
  await afterPaint(browser);
  await shot(browser, info, '04-signed-in');

  // The sign-in went to the stand-in, from the program's own pages.
  const calls = await road.remote.requests();
  const signIn = calls.find((call) => call.method === 'POST' && call.path.startsWith('/api/v1/'));
  expect(signIn, JSON.stringify(calls)).toBeDefined();
  expect(signIn!.origin).toBe('orvantelix-app://localhost');
});

// Every area of the navigation rail opens from its rail button and leaves a picture of itself.
const areas = [
  { label: 'Dashboard', path: '/', name: 'dashboard' },
  { label: 'Trade', path: '/trade', name: 'trade' },
  { label: 'Orvantelix', path: '/orvan-telix', name: 'ide' },
  { label: 'AutoTrading', path: '/auto-trading', name: 'auto-trading' },
  { label: 'Sarnevolt', path: '/sarnevolt', name: 'cloud-runners' },
  { label: 'Trading Accounts', path: '/account', name: 'trading-accounts' },
  { label: 'Settings', path: '/settings', name: 'settings' },
];

test('each area of the navigation rail opens from its button', async ({}, info) => {
  const { browser } = program!;
  for (const [index, area] of [...areas.slice(1), areas[0]!].entries()) {
    await (await browser.$(`a[aria-label="${area.label}"]`)).click();
    await browser.waitUntil(async () => new URL(await browser.getUrl()).pathname === area.path, {
      timeout: scaledTime(30_000),
      timeoutMsg: `${area.label} did not open`,
    });
    await browser.waitUntil(
      async () => browser.execute(() => (document.querySelector('main')?.textContent ?? '').trim().length > 0),
      { timeout: scaledTime(30_000), timeoutMsg: `${area.label} drew nothing` },
    );
    await afterPaint(browser);
    await shot(browser, info, `area-${String(index + 1).padStart(2, '0')}-${area.name}`);
  }
  await expectSignedInLayout(browser);
});

test('the theme chosen in the sidebar is written to the configuration folder', async ({}, info) => {
  const { browser } = program!;
  expect(await themeOfPage(browser)).toBe('dark');
  await (await browser.$('aria/Switch to Light Mode')).click();
  await browser.waitUntil(async () => (await themeOfPage(browser)) === 'light', { timeout: scaledTime(10_000) });
  const file = path.join(road.folders.appConfigDir, 'app_config.json');
  const written = await eventually(() => {
    try {
      return (JSON.parse(readText(file)) as Record<string, unknown>).default_color_mode === 'light';
    } catch {
      return false;
    }
  }, 10_000);
  expect(written, `${file}: ${readText(file)}`).toBe(true);
  // The native dialogs are switched by the program's own command, which the page calls on every change.
  const answers = await browser.executeAsync((done: (value: unknown) => void) => {
    const shell = (window as unknown as { __ORVANTELIX__: { invoke(key: string, args: unknown): Promise<unknown> } })
      .__ORVANTELIX__;
    const answer = (theme: string) =>
      shell.invoke('set_native_theme', { theme }).then(
        (value) => value,
        (error: unknown) => `rejected: ${String(error)}`,
      );
    void Promise.all([answer('light'), answer('blue')]).then(done);
  });
  expect(answers).toEqual([null, expect.stringMatching(/^rejected: .*set_native_theme.*theme/)]);
  await afterPaint(browser);
  await shot(browser, info, '05-light-theme');
});

test('closing the main window from its header ends the engine and everything it started', async ({}, info) => {
  await closeMainAndExpectTheEngineEnded(info, '06-before-close', 'header');
});

test('after a restart the user is still signed in and the configuration is read back', async ({}, info) => {
  const { browser } = await start();
  await waitForMainWindow(browser);
  await expectSignedInLayout(browser);
  await browser.waitUntil(async () => (await themeOfPage(browser)) === 'light', {
    timeout: scaledTime(15_000),
    timeoutMsg: 'the light theme from the configuration file was not applied',
  });
  await afterPaint(browser);
  await shot(browser, info, '07-restarted');
  await closeMainAndExpectTheEngineEnded(info, '08-before-second-close', 'session');
});
