// The IDE's editor over a generated 5 MB Python file, measured in the page: mounting the editor until the frame
// after its first lines are in the page; keystrokes at the end of the file from keydown to the frame after
// (each one hands the whole text to the workspace); one count of the find statistics for a query matching
// more than 50,000 lines; keystrokes in the whole workbench with 500 more files in the workspace, all open, and
// in the editor library alone over the same text, plainly and inside a React root;
// and the completions after "np." and "account." with a completion index of 50 modules × 2,000 names loaded,
// and the rebuild of an editor's completion data around such an index.

import type { Page } from '@playwright/test';
import { expect, test } from '../../tests/e2e/galleryFixtures';
import type { EditorBenchHooks as Hooks } from '../../web/gallery/editorBenchHooks';
import { machineLoad, report, reportAgainstLibrary } from './figures';

const MOUNTS = 7;
const KEYSTROKES = 40;
const COUNTS = 15;
const LIMITS = { mount: 1000, keystroke: 50, statistics: 50, workbenchKeystroke: 16, completion: 10, indexMerge: 50 };
const INDEX = { modules: 50, names: 2000 };
const COMPLETION_RUNS = 30;
const MERGE_RUNS = 15;
const WORKSPACE_TABS = 500;
/** Our keystroke with 500 files open against the editor library's alone. */
const LIBRARY_RATIO_LIMIT = 1.2;

/** Types KEYSTROKES keys (every tenth a line break) and answers each one's time from keydown to paint. */
async function typeKeystrokes(page: Page): Promise<number[]> {
  await page.evaluate(() => (window as unknown as { editorBench: Hooks }).editorBench.takeKeystrokes());
  for (let key = 0; key < KEYSTROKES; key++) {
    await page.keyboard.press(key % 10 === 9 ? 'Enter' : 'x');
    await page.waitForTimeout(60);
  }
  await page.waitForTimeout(300);
  const keystrokes = await page.evaluate(() => (window as unknown as { editorBench: Hooks }).editorBench.takeKeystrokes());
  expect(keystrokes).toHaveLength(KEYSTROKES);
  return keystrokes;
}

async function waitForBenchPage(page: Page) {
  await page.waitForFunction(() => (window as unknown as { editorBench?: Hooks }).editorBench?.ready === true, undefined, {
    timeout: 120_000,
  });
}

/** Types at the end of the editor's text once the page has settled (after the workspace's first save, 650 ms
 * after its load or a change). */
async function typeAtTheEnd(page: Page): Promise<number[]> {
  await page.locator('.cm-content').click();
  await page.keyboard.press('Control+End');
  await page.waitForTimeout(1500);
  return typeKeystrokes(page);
}

test('the editor with a 5 MB Python file', async ({ page, galleryBuild }) => {
  await page.goto(`${galleryBuild.origin}/gallery/editor-bench.html`);
  await waitForBenchPage(page);
  const size = await page.evaluate(() => {
    const hooks = (window as unknown as { editorBench: Hooks }).editorBench;
    return { bytes: hooks.bytes, lines: hooks.lines, matching: hooks.matchingLines('return') };
  });
  console.log(`file: ${(size.bytes / 2 ** 20).toFixed(2)} MiB, ${size.lines} lines, ${size.matching} lines with "return"`);
  expect(size.matching).toBeGreaterThan(50_000);

  const mounts: number[] = [];
  for (let run = 0; run < MOUNTS; run++) {
    mounts.push(await page.evaluate(() => (window as unknown as { editorBench: Hooks }).editorBench.mount()));
    if (run < MOUNTS - 1) await page.evaluate(() => (window as unknown as { editorBench: Hooks }).editorBench.unmount());
  }

  await page.locator('.cm-content').click();
  await page.keyboard.press('Control+End');
  // Typing is measured once the background parse has stopped (a fresh file is parsed in slices between
  // frames), and after the workspace's first save (650 ms after its load or a change).
  const parseStarted = Date.now();
  await page.waitForFunction(() => (window as unknown as { editorBench: Hooks }).editorBench.parseIdle(), undefined, {
    timeout: 300_000,
    polling: 250,
  });
  console.log(`background parse after the jump to the end: ${((Date.now() - parseStarted) / 1000).toFixed(1)} s`);
  await page.waitForTimeout(1500);
  const keystrokes = await typeKeystrokes(page);

  const counts: number[] = [];
  for (let run = 0; run < COUNTS; run++) {
    const counted = await page.evaluate(() =>
      (window as unknown as { editorBench: Hooks }).editorBench.statistics('return'),
    );
    expect(counted.text).toBe('— of 1000+');
    counts.push(counted.ms);
  }

  report('open (mount to first paint)', mounts, LIMITS.mount);
  report('keystroke to paint at the end of the file', keystrokes, LIMITS.keystroke);
  report('one statistics count ("return")', counts, LIMITS.statistics);
});

test(`the workbench with ${WORKSPACE_TABS} more files in the workspace`, async ({ page, galleryBuild }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  const ours: number[] = [];
  const library: number[] = [];
  const libraryInReact: number[] = [];
  // Two rounds each, taken in turn, so that a change of the machine's load falls on both alike.
  for (let round = 0; round < 2; round++) {
    await page.goto(`${galleryBuild.origin}/gallery/editor-bench.html?bytes=4000&tabs=${WORKSPACE_TABS}`);
    await waitForBenchPage(page);
    expect(await page.evaluate(() => (window as unknown as { editorBench: Hooks }).editorBench.openTabs)).toBe(
      WORKSPACE_TABS + 1,
    );
    ours.push(...(await typeAtTheEnd(page)));
    await page.goto(`${galleryBuild.origin}/gallery/editor-bench.html?bytes=4000&peer=library`);
    await waitForBenchPage(page);
    library.push(...(await typeAtTheEnd(page)));
    await page.goto(`${galleryBuild.origin}/gallery/editor-bench.html?bytes=4000&peer=library-in-react`);
    await waitForBenchPage(page);
    libraryInReact.push(...(await typeAtTheEnd(page)));
  }
  console.log(machineLoad());
  report(`keystroke to paint, ${WORKSPACE_TABS} more files open`, ours, LIMITS.workbenchKeystroke);
  report('peer: the editor library alone, same text', library, LIMITS.workbenchKeystroke);
  report('peer: the same inside a React root', libraryInReact, LIMITS.workbenchKeystroke);
  reportAgainstLibrary(ours, library, libraryInReact, LIBRARY_RATIO_LIMIT);
});

test('completions with a completion index of 50 modules × 2,000 names', async ({ page, galleryBuild }) => {
  await page.goto(`${galleryBuild.origin}/gallery/editor-bench.html?bytes=4000`);
  await waitForBenchPage(page);
  const cases = [
    { label: 'completion after "np." (numpy in the index)', head: 'import numpy as np', typed: 'np.', options: 80 },
    {
      label: 'completion after "account."',
      head: 'from orvantelix.backtest.runtime import account',
      typed: 'account.',
      options: 43,
    },
  ];
  for (const { label, head, typed, options } of cases) {
    const measured = await page.evaluate(
      ({ head, typed, index, runs }) =>
        (window as unknown as { editorBench: Hooks }).editorBench.completionTimes(
          head,
          typed,
          index.modules,
          index.names,
          runs,
        ),
      { head, typed, index: INDEX, runs: COMPLETION_RUNS },
    );
    expect(measured.options).toBe(options);
    report(label, measured.times, LIMITS.completion);
  }
  const merges = await page.evaluate(
    ({ index, runs }) =>
      (window as unknown as { editorBench: Hooks }).editorBench.indexMergeTimes(index.modules, index.names, runs),
    { index: INDEX, runs: MERGE_RUNS },
  );
  report('completion data around the index (merge)', merges, LIMITS.indexMerge);
});
