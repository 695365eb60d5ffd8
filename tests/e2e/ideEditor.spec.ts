// The IDE's Python editor on the gallery page, with the engine stand-in formatting through black: indentation
// on Enter, Format Document and its failures, an answer that arrives after the user typed, Ctrl-click
// navigation between workspace files, and the breakpoint gutter.

import type { Page } from '@playwright/test';
import { startEngineSubstitute, type EngineSubstitute } from '../../substitutes/py-core/launch';
import { pointOver as pointOverText } from './editorPoints';
import { expect, test as galleryTest } from './galleryFixtures';
import { scaledTime } from '../support/timeScale';

// The gallery page is large and the machine may be busy: each test loads it afresh.
galleryTest.describe.configure({ timeout: scaledTime(120_000) });

const test = galleryTest.extend<object, { engine: EngineSubstitute }>({
  engine: [
    async ({ galleryBuild }, use) => {
      const engine = await startEngineSubstitute({ origins: [galleryBuild.origin] });
      // Outside the shell the page finds the engine through the packed port file.
      galleryBuild.setFile('/backend_port.json', JSON.stringify({ port: engine.port }));
      await use(engine);
      await engine.stop();
    },
    { scope: 'worker', timeout: scaledTime(60_000) },
  ],
});

interface SeedFile {
  title: string;
  content: string;
}

/** Opens the gallery with a workspace of these files (the first one active) stored as the browser keeps it. */
async function openEditor(page: Page, gallery: string, files: SeedFile[]): Promise<string[]> {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const tabs = files.map((file, i) => ({ tabId: `tab-${i}`, title: file.title, content: file.content, folderId: null }));
  const record = {
    version: 1,
    folders: [],
    tabs,
    activeTabId: 'tab-0',
    openTabIds: tabs.map((tab) => tab.tabId),
    workspaceRootPath: '/home/user/strategies',
    savedAt: 1,
  };
  await page.addInitScript((text) => {
    localStorage.setItem('orvantelix-ide-workspace-v1', text);
    localStorage.setItem('orvantelix-ide-workspace-root-path', '/home/user/strategies');
  }, JSON.stringify(record));
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(gallery);
  await expect(page.getByTestId('editor-active-file')).toHaveText(files[0]?.title ?? '');
  await page.getByTestId('editor').locator('.cm-content').waitFor();
  // The section is at the end of a long page; pointer tests work in viewport coordinates.
  await page.getByTestId('editor').scrollIntoViewIfNeeded();
  return errors;
}

const editorSection = (page: Page) => page.getByTestId('editor');
const editorText = (page: Page) =>
  page.evaluate(() => (window as unknown as { galleryEditor: { getValue(): string } }).galleryEditor.getValue());
const outputLines = (page: Page) => page.getByRole('list', { name: 'Editor output' }).getByRole('listitem');

/** Puts the cursor at the end of the document. */
async function toEnd(page: Page) {
  await editorSection(page).locator('.cm-content').click();
  await page.keyboard.press('Control+End');
}

test.beforeEach(async ({ engine }) => {
  await engine.resetIde();
});

test('Enter after "def f():" indents the next line by four spaces', async ({ page, gallery }) => {
  const errors = await openEditor(page, gallery, [{ title: 'main.py', content: '' }]);
  await toEnd(page);
  await page.keyboard.type('def f():');
  await page.keyboard.press('Enter');
  await page.keyboard.type('return 1');
  await expect.poll(() => editorText(page)).toBe('def f():\n    return 1');
  expect(errors).toEqual([]);
});

test("the default look stands on the interface's dark surface, not on a grey of its own, in both themes", async ({
  page,
  gallery,
}) => {
  for (const theme of ['dark', 'light']) {
    await openEditor(page, `${gallery}?theme=${theme}`, [{ title: 'main.py', content: 'x = 1\n' }]);
    await expect(page.locator('html')).toHaveAttribute('data-theme', theme);
    const colours = await editorSection(page).evaluate((section) =>
      ['.cm-editor', '.cm-gutters'].map((part) => getComputedStyle(section.querySelector(part)!).backgroundColor),
    );
    // The dark theme's page colour (#0f172a): the default look is dark in either theme of the interface.
    expect(colours).toEqual(['rgb(15, 23, 42)', 'rgb(15, 23, 42)']);
  }
});

test('Format Document reformats Python through the engine, as one edit that undo takes back', async ({
  page,
  gallery,
  engine,
}) => {
  const source = 'x=1\nif x :\n  y=2\n';
  await openEditor(page, gallery, [{ title: 'main.py', content: source }]);
  await page.getByRole('button', { name: 'Format Document' }).click();
  await expect.poll(() => editorText(page)).toBe('x = 1\nif x:\n    y = 2\n');
  await expect(outputLines(page)).toHaveCount(0);
  expect(await engine.ideRequests()).toEqual([{ route: '/format-python', body: { code: source } }]);

  await page.getByRole('button', { name: 'Undo' }).click();
  await expect.poll(() => editorText(page)).toBe(source);
  // The key binding does the same.
  await editorSection(page).locator('.cm-content').click();
  await page.keyboard.press('Shift+Alt+F');
  await expect.poll(() => editorText(page)).toBe('x = 1\nif x:\n    y = 2\n');
});

for (const { name, source, rule, line } of [
  {
    name: 'a formatter that fails',
    source: 'x=1\n',
    rule: { route: '/format-python', status: 500, json: { error: 'formatter crashed' } },
    line: 'Format Document: formatter crashed',
  },
  {
    name: 'code black cannot parse',
    source: 'def f(:\n',
    rule: null,
    line: 'Format Document: Cannot parse: 1:6: def f(:',
  },
]) {
  test(`Format Document shows ${name} in the output and leaves the text`, async ({ page, gallery, engine }) => {
    if (rule !== null) await engine.failIde(rule);
    await openEditor(page, gallery, [{ title: 'main.py', content: source }]);
    await page.getByRole('button', { name: 'Format Document' }).click();
    await expect(outputLines(page)).toHaveText([line]);
    await expect(outputLines(page).first()).toHaveAttribute('data-variant', 'error');
    expect(await editorText(page)).toBe(source);

    // Each run clears the output first.
    await engine.resetIde();
    if (rule === null) await page.getByRole('button', { name: 'Undo' }).click();
    await page.getByRole('button', { name: 'Format Document' }).click();
    await expect(outputLines(page)).toHaveText(rule === null ? [line] : []);
  });
}

test('typing while the formatter is slow keeps the typing and says the answer was dropped', async ({
  page,
  gallery,
  engine,
}) => {
  await engine.failIde({ route: '/format-python', delay_ms: 2500 });
  await openEditor(page, gallery, [{ title: 'main.py', content: 'x=1\n' }]);
  await page.getByRole('button', { name: 'Format Document' }).click();
  await expect.poll(async () => (await engine.ideRequests()).length).toBe(1);
  await toEnd(page);
  await page.keyboard.type('y=2');
  await expect(outputLines(page)).toHaveText(['Format Document: the file changed while formatting; run it again.'], {
    timeout: scaledTime(15_000),
  });
  expect(await editorText(page)).toBe('x=1\ny=2');

  await page.getByRole('button', { name: 'Format Document' }).click();
  await expect.poll(() => editorText(page)).toBe('x = 1\ny = 2\n');
  await expect(outputLines(page)).toHaveCount(0);
});

const mainFile = { title: 'main.py', content: 'import utils as u\nvalue = u.compute(1)\nflag = True\n' };
const utilsFile = { title: 'utils.py', content: 'import math\n\n\ndef compute(x):\n    return x\n' };

/** The viewport point over the given character of a line of the editor. */
const pointOver = (page: Page, line1: number, text: string, into = 1) =>
  pointOverText(editorSection(page), line1, text, into);

/**
 * Presses Control over `word` and waits for the import mark to show `marked`; the point over the word, which
 * is taken again on each try (on a busy machine the editor may still be laying out its lines).
 */
async function holdControlOver(page: Page, line1: number, word: string, marked: string) {
  let point = await pointOver(page, line1, word, 2);
  await page.mouse.move(point.x, point.y);
  await page.keyboard.down('Control');
  await expect(async () => {
    point = await pointOver(page, line1, word, 2);
    await page.mouse.move(point.x + 1, point.y);
    await expect(editorSection(page).locator('.cm-ide-import-link')).toHaveText(marked, { timeout: scaledTime(2_000) });
  }).toPass({ timeout: scaledTime(20_000) });
  return point;
}

const uiLine = (page: Page) =>
  page.evaluate(
    () =>
      (window as unknown as { galleryEditor: { getUiState(): { line1: number } | null } }).galleryEditor.getUiState()?.line1,
  );

for (const { name, line1, word, file, line } of [
  {
    name: 'a name imported through an alias opens its module at the definition',
    line1: 2,
    word: 'compute',
    file: 'utils.py',
    line: 4,
  },
  { name: 'an import opens its module where its cursor was', line1: 1, word: 'utils', file: 'utils.py', line: 1 },
]) {
  test(`Ctrl-click: ${name}`, async ({ page, gallery }) => {
    const errors = await openEditor(page, gallery, [mainFile, utilsFile]);
    const point = await holdControlOver(page, line1, word, word === 'utils' ? 'utils as u' : word);
    await page.mouse.click(point.x + 1, point.y);
    await page.keyboard.up('Control');
    await expect(page.getByTestId('editor-active-file')).toHaveText(file);
    await expect.poll(() => uiLine(page)).toBe(line);
    await expect(editorSection(page).locator('.cm-ide-import-link')).toHaveCount(0);
    expect(errors).toEqual([]);
  });
}

test('Ctrl-click on True is an ordinary click, and the mark leaves with the key', async ({ page, gallery }) => {
  await openEditor(page, gallery, [mainFile, utilsFile]);
  await holdControlOver(page, 2, 'compute', 'compute');
  await page.keyboard.up('Control');
  await expect(editorSection(page).locator('.cm-ide-import-link')).toHaveCount(0);

  const flag = await pointOver(page, 3, 'True', 1);
  await page.keyboard.down('Control');
  await page.mouse.click(flag.x, flag.y);
  await page.keyboard.up('Control');
  await expect(page.getByTestId('editor-active-file')).toHaveText('main.py');
  await expect.poll(() => uiLine(page)).toBe(3);
});

test('the breakpoint gutter follows its props, drops unusable lines and is inert when not enabled', async ({
  page,
  gallery,
}) => {
  const errors = await openEditor(page, gallery, [{ title: 'main.py', content: 'a = 1\nb = 2\nc = 3\nd = 4\ne = 5' }]);
  const gutter = editorSection(page).locator('.gutter');
  const markers = gutter.locator('[role="button"][aria-label="Remove breakpoint"]');
  /** The lines that carry a marker, by the vertical position of each marker against the lines. */
  const markedLines = async () => {
    const lineTops = await editorSection(page)
      .locator('.cm-line')
      .evaluateAll((lines) => lines.map((line) => line.getBoundingClientRect()));
    const markerBoxes = await markers.evaluateAll((dots) => dots.map((dot) => dot.getBoundingClientRect()));
    return markerBoxes.map((box) => 1 + lineTops.findIndex((line) => box.top >= line.top && box.bottom <= line.bottom));
  };
  const clickGutter = async (line1: number) => {
    const line = await editorSection(page)
      .locator('.cm-line')
      .nth(line1 - 1)
      .boundingBox();
    const column = await gutter.boundingBox();
    if (line === null || column === null) throw new Error('the editor is not laid out');
    await page.mouse.click(column.x + column.width / 2, line.y + line.height / 2);
  };

  await expect(gutter).toHaveClass(/gutterEnabled/);
  await page.getByLabel('Breakpoint lines').fill('0, 2, 2, 1.5, 9');
  await expect.poll(markedLines).toEqual([2]);

  await clickGutter(4);
  await expect(page.getByTestId('editor-toggled')).toHaveText('4');
  await expect.poll(markedLines).toEqual([2, 4]);
  await clickGutter(2);
  await expect(page.getByTestId('editor-toggled')).toHaveText('4 2');
  await expect.poll(markedLines).toEqual([4]);

  // A line inserted above does not move the breakpoint: it belongs to line 4.
  await editorSection(page).locator('.cm-content').click();
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('Enter');
  await expect.poll(() => editorText(page)).toBe('\na = 1\nb = 2\nc = 3\nd = 4\ne = 5');
  await expect.poll(markedLines).toEqual([4]);

  await page.getByLabel('Paused line').fill('3');
  await expect(editorSection(page).locator('.cm-line.pausedLine')).toHaveText(['b = 2']);
  await page.getByLabel('Paused line').fill('99');
  await expect(editorSection(page).locator('.cm-line.pausedLine')).toHaveCount(0);

  await page.getByText('Breakpoints enabled').click();
  await expect(gutter).not.toHaveClass(/gutterEnabled/);
  await clickGutter(5);
  await clickGutter(4);
  await expect.poll(markedLines).toEqual([4]);
  await expect(page.getByTestId('editor-toggled')).toHaveText('4 2');
  expect(errors).toEqual([]);
});

test('the find/replace panel: Replace takes the focus, the statistics follow the query', async ({ page, gallery }) => {
  const errors = await openEditor(page, gallery, [{ title: 'main.py', content: 'beta = 1\nalpha = beta\nBETA = 2\n' }]);
  await page.getByRole('button', { name: 'Replace', exact: true }).click();
  const panel = editorSection(page).locator('.cm-panel.cm-search');
  await expect(panel.getByRole('textbox', { name: 'Replace' })).toBeFocused();
  const stats = panel.getByRole('status');
  await expect(stats).toHaveCount(0);

  await panel.getByRole('textbox', { name: 'Find' }).fill('   ');
  await expect(stats).toHaveCount(0);
  await panel.getByRole('textbox', { name: 'Find' }).fill('beta');
  await expect(stats).toHaveText('— of 3');
  await panel.getByRole('textbox', { name: 'Find' }).press('Enter');
  await expect(stats).toHaveText('1 of 3');
  await panel.getByRole('checkbox', { name: 'match case' }).check();
  await expect(stats).toHaveText('1 of 2');
  await panel.getByRole('checkbox', { name: 'regexp' }).check();
  await panel.getByRole('textbox', { name: 'Find' }).fill('(');
  await expect(stats).toHaveText('Invalid pattern');
  await panel.getByRole('textbox', { name: 'Find' }).fill('gamma');
  await expect(stats).toHaveText('No results');

  await panel.getByRole('textbox', { name: 'Find' }).fill('beta');
  await panel.getByRole('textbox', { name: 'Replace' }).fill('b');
  await panel.getByRole('button', { name: 'replace all' }).click();
  await expect.poll(() => editorText(page)).toBe('b = 1\nalpha = b\nBETA = 2\n');
  await panel.getByRole('textbox', { name: 'Find' }).press('Escape');
  await expect(panel).toHaveCount(0);
  expect(errors).toEqual([]);
});
