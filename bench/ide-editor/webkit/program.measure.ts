// Keystrokes in the whole workbench with 500 more files in the workspace, all open, in the program's own web
// view (WebKitGTK), beside the editor library alone over the same text in the same view, plainly and inside a
// React root. The program loads the gallery build's editor page from a loopback server as its development
// pages; the page times each keystroke from keydown to the frame after it.

import { test } from '@playwright/test';
import { Key } from 'webdriverio';
import { sharedGalleryBuild } from '../../../tests/e2e/sharedBuild.ts';
import { serveStatic } from '../../../tests/e2e/staticServer.ts';
import { RoadSetup } from '../../../tests/e2e-app/support/roadSetup.ts';
import { waitForMainWindow } from '../../../tests/e2e-app/support/road.ts';
import type { EditorBenchHooks as Hooks } from '../../../web/gallery/editorBenchHooks.ts';
import { machineLoad, report, reportAgainstLibrary, reportRoundRatios } from '../figures.ts';

type Browser = WebdriverIO.Browser;

const KEYSTROKES = 40;
const WORKSPACE_TABS = 500;
const KEYSTROKE_LIMIT_MS = 16;
/** Our keystroke with 500 files open against the editor library's alone. */
const LIBRARY_RATIO_LIMIT = 1.2;
const ROUNDS = 3;
const EDITS = 100;

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function openBenchPage(browser: Browser, url: string): Promise<void> {
  await browser.url(url);
  await browser.waitUntil(
    () => browser.execute(() => (window as unknown as { editorBench?: Hooks }).editorBench?.ready === true),
    { timeout: 120_000, interval: 100, timeoutMsg: `the bench page at ${url} did not get ready` },
  );
}

/** Types at the end of the editor's text once the page has settled (after the workspace's first save, 650 ms
 * after its load or a change): KEYSTROKES keys, every tenth a line break, each timed keydown to paint. */
async function typeAtTheEnd(browser: Browser): Promise<number[]> {
  await (await browser.$('.cm-content')).click();
  await browser.keys([Key.Ctrl, Key.End]);
  await pause(1500);
  // Taken once the frames of the keys before are painted: a loaded machine delays them past any pause.
  const take = async () => {
    await browser.executeAsync((done: () => void) =>
      requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 0))),
    );
    return browser.execute(() => (window as unknown as { editorBench: Hooks }).editorBench.takeKeystrokes());
  };
  await take();
  for (let key = 0; key < KEYSTROKES; key++) {
    await browser.keys(key % 10 === 9 ? Key.Enter : 'x');
    await pause(60);
  }
  await pause(300);
  const keystrokes = await take();
  if (keystrokes.length !== KEYSTROKES) throw new Error(`${keystrokes.length} keystrokes timed, ${KEYSTROKES} typed`);
  return keystrokes;
}

/**
 * EDITS characters inserted at the end of the text back to back, each followed by the style and layout the
 * next frame would need, forced: the page's own cost of an edit, without the waits for frames that a loaded
 * machine stretches. Answers the time of each.
 */
async function editsWithLayout(browser: Browser): Promise<number[]> {
  return browser.executeAsync((count: number, done: (times: number[]) => void) => {
    const content = document.querySelector<HTMLElement>('.cm-content');
    if (content === null) throw new Error('no editor');
    content.focus();
    const times: number[] = [];
    const step = () => {
      const started = performance.now();
      document.execCommand('insertText', false, 'y');
      // The editor reads the change from its DOM observer in a microtask and redraws its lines.
      void Promise.resolve().then(() => {
        void getComputedStyle(content).color;
        void document.documentElement.getBoundingClientRect();
        void content.lastElementChild?.getBoundingClientRect();
        times.push(performance.now() - started);
        if (times.length < count) setTimeout(step, 0);
        else done(times);
      });
    };
    step();
  }, EDITS);
}

test(`the workbench with ${WORKSPACE_TABS} more files in the program's web view`, async () => {
  const site = await serveStatic(await sharedGalleryBuild());
  const road = new RoadSetup();
  try {
    await road.start();
    const { browser } = await road.startProgram({ ORVANTELIX_DEV_URL: site.url });
    await waitForMainWindow(browser);
    // The forced edits run as one script, for long on a loaded machine.
    await browser.setTimeout({ script: 600_000 });
    const page = (query: string) => `${site.url}/gallery/editor-bench.html?bytes=4000&${query}`;
    const keys = { ours: [] as number[], library: [] as number[], libraryInReact: [] as number[] };
    const forced = { ours: [] as number[], library: [] as number[], libraryInReact: [] as number[] };
    const perRound = () => ({ ours: [] as number[][], library: [] as number[][], libraryInReact: [] as number[][] });
    const rounds = { keys: perRound(), forced: perRound() };
    const scenarios = [
      { name: 'ours', query: `tabs=${WORKSPACE_TABS}` },
      { name: 'library', query: 'peer=library' },
      { name: 'libraryInReact', query: 'peer=library-in-react' },
    ] as const;
    // Rounds taken in turn, each starting with the next scenario, so that a change of the machine's load and
    // the place in a round fall on all alike; each gets as many keys and edits.
    for (let round = 0; round < ROUNDS; round++) {
      for (let step = 0; step < scenarios.length; step++) {
        const { name, query } = scenarios[(round + step) % scenarios.length]!;
        await openBenchPage(browser, page(query));
        if (name === 'ours') {
          const open = await browser.execute(() => (window as unknown as { editorBench: Hooks }).editorBench.openTabs);
          if (open !== WORKSPACE_TABS + 1) throw new Error(`${open} tabs open, ${WORKSPACE_TABS + 1} expected`);
        }
        const typed = await typeAtTheEnd(browser);
        const edits = await editsWithLayout(browser);
        keys[name].push(...typed);
        forced[name].push(...edits);
        rounds.keys[name].push(typed);
        rounds.forced[name].push(edits);
      }
    }
    const { ours, library, libraryInReact } = keys;
    console.log(`\nin the program's web view (WebKitGTK); ${machineLoad()}`);
    report(`keystroke to paint, ${WORKSPACE_TABS} more files open`, ours, KEYSTROKE_LIMIT_MS);
    report('peer: the editor library alone, same text', library, KEYSTROKE_LIMIT_MS);
    report('peer: the same inside a React root', libraryInReact, KEYSTROKE_LIMIT_MS);
    reportAgainstLibrary(ours, library, libraryInReact, LIBRARY_RATIO_LIMIT);
    reportRoundRatios('keystroke, ours against the library alone', rounds.keys.ours, rounds.keys.library);
    report(`an edit, style and layout forced, ${WORKSPACE_TABS} more files`, forced.ours, KEYSTROKE_LIMIT_MS);
    report('peer: the editor library alone', forced.library, KEYSTROKE_LIMIT_MS);
    report('peer: the same inside a React root', forced.libraryInReact, KEYSTROKE_LIMIT_MS);
    reportAgainstLibrary(forced.ours, forced.library, forced.libraryInReact, LIBRARY_RATIO_LIMIT);
    reportRoundRatios('forced edit, ours against the library alone', rounds.forced.ours, rounds.forced.library);
  } finally {
    await road.stop();
    await site.close();
  }
});
