// The IDE workbench over a real temporary folder: the tab strip's grip, select and close, with few files and
// with more than it shows (wheel, reveal); the Theme menu and its stored choice; Save as copy's name check;
// Ctrl-click between modules; the cursor and scroll of a file across tab switches and reloads; the leave
// dialog while a tab holds a test result.

import type { Page } from '@playwright/test';
import { expect, test } from './appFixtures';
import { pointOver } from './editorPoints';
import { openWorkbench, recordMessages, WORKBENCH_ROOT as ROOT } from './ideWorkbenchSetup';
import { operate, workspaceState } from './ideWorkspaceHooks';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(120_000) });

const strip = (page: Page) => page.getByRole('tablist', { name: 'Open files' });
const editor = (page: Page) => page.getByRole('region', { name: 'Workbench' }).locator('.cm-editor');
const ideMenu = (page: Page) => page.getByRole('menubar', { name: 'IDE menu' });

const tabIdOf = async (page: Page, title: string) =>
  (await workspaceState(page))?.tabs.find((tab) => tab.title === title)?.tabId ?? '';
const openTitles = async (page: Page) => {
  const state = await workspaceState(page);
  return (state?.openTabIds ?? []).map((id) => state?.tabs.find((tab) => tab.tabId === id)?.title);
};
const activeTitle = async (page: Page) => {
  const state = await workspaceState(page);
  return state?.tabs.find((tab) => tab.tabId === state.activeTabId)?.title;
};
const tabButton = async (page: Page, title: string) =>
  strip(page).locator(`[data-ide-tab-id="${await tabIdOf(page, title)}"]`);

/** Presses at the centre of `from`, moves to `to` in small steps and releases. */
async function dragBetween(page: Page, from: { x: number; y: number }, to: { x: number; y: number }) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 12 });
  await page.mouse.move(to.x + 2, to.y, { steps: 2 });
  await page.mouse.up();
}

const centre = async (locator: ReturnType<Page['locator']>) => {
  const box = await locator.boundingBox();
  if (box === null) throw new Error('not shown');
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
};

test('a tab moves only by its grip; a label click selects, the close icon closes without selecting', async ({
  page,
  shell,
  remote,
}) => {
  await openWorkbench(page, shell, remote, { 'a.py': 'a = 1\n', 'b.py': 'b = 2\n', 'c.py': 'c = 3\n' });
  expect(await openTitles(page)).toEqual(['a.py', 'b.py', 'c.py']);

  // Dragging the label over another tab is no drag: the order stays and the release selects the tab.
  const aLabel = (await tabButton(page, 'a.py')).getByText('a.py');
  await dragBetween(page, await centre(aLabel), await centre(await tabButton(page, 'c.py')));
  expect(await openTitles(page)).toEqual(['a.py', 'b.py', 'c.py']);

  const aGrip = (await tabButton(page, 'a.py')).getByTestId('editor-tab-grip');
  await dragBetween(page, await centre(aGrip), await centre(await tabButton(page, 'c.py')));
  await expect.poll(() => openTitles(page)).toEqual(['b.py', 'c.py', 'a.py']);

  await (await tabButton(page, 'b.py')).getByText('b.py').click();
  await expect.poll(() => activeTitle(page)).toBe('b.py');
  await expect(editor(page).locator('.cm-content')).toHaveText('b = 2');

  await strip(page).getByRole('button', { name: 'Close c.py', exact: true }).click();
  await expect.poll(() => openTitles(page)).toEqual(['b.py', 'a.py']);
  expect(await activeTitle(page)).toBe('b.py');
});

test('with 60 files open the strip holds the tabs in view: the wheel scrolls to the last, which is selected, dragged and closed; a far tab selected is scrolled back into view', async ({
  page,
  shell,
  remote,
}) => {
  const names = Array.from({ length: 60 }, (_, i) => `f${String(i).padStart(2, '0')}.py`);
  await openWorkbench(page, shell, remote, Object.fromEntries(names.map((name, i) => [name, `v = ${i}\n`])));
  const scroller = strip(page);
  const shown = () => scroller.locator('[data-ide-tab-id]').count();
  expect(await shown()).toBeLessThan(30);
  const overflow = await scroller.evaluate((element) => element.scrollWidth - element.clientWidth);
  expect(overflow).toBeGreaterThan(0);

  // The wheel turns into sideways scrolling until the strip's end.
  await scroller.hover();
  const scrollLeft = () => scroller.evaluate((element) => element.scrollLeft);
  await expect
    .poll(async () => {
      await page.mouse.wheel(0, 2000);
      return scrollLeft();
    })
    .toBeGreaterThanOrEqual(overflow - 1);
  const last = await tabButton(page, 'f59.py');
  await expect(last).toBeInViewport();
  await expect(await tabButton(page, 'f58.py')).toBeInViewport();
  expect(await shown()).toBeLessThan(30);

  await last.getByText('f59.py').click();
  await expect.poll(() => activeTitle(page)).toBe('f59.py');
  await expect(editor(page).locator('.cm-content')).toHaveText('v = 59');

  await dragBetween(page, await centre(last.getByTestId('editor-tab-grip')), await centre(await tabButton(page, 'f57.py')));
  await expect.poll(async () => (await openTitles(page)).slice(-4)).toEqual(['f56.py', 'f59.py', 'f57.py', 'f58.py']);

  await scroller.getByRole('button', { name: 'Close f58.py', exact: true }).click();
  await expect.poll(async () => (await openTitles(page)).slice(-3)).toEqual(['f56.py', 'f59.py', 'f57.py']);
  expect((await openTitles(page)).length).toBe(59);
  expect(await activeTitle(page)).toBe('f59.py');

  // A file selected elsewhere (its tab far out of view) is brought into the strip and scrolled to.
  await operate(page, `w.handleSelect(w.tabs.find((tab) => tab.title === 'f03.py').tabId);`);
  await expect(await tabButton(page, 'f03.py')).toBeInViewport();
  await expect(await tabButton(page, 'f03.py')).toHaveAttribute('aria-current', 'page');
  await expect(editor(page).locator('.cm-content')).toHaveText('v = 3');
  expect(await scrollLeft()).toBeLessThan(overflow / 2);
});

test('the Theme menu marks one theme; Nord is stored and survives a reload', async ({ page, shell, remote }) => {
  await openWorkbench(page, shell, remote, { 'main.py': 'x = 1\n' });
  const marked = () => page.getByRole('menu').locator('[role="menuitem"][aria-current="true"]');
  await ideMenu(page).getByRole('button', { name: 'Theme' }).click();
  await expect(page.getByRole('menuitem')).toHaveCount(15);
  await expect(marked()).toHaveText(['VS Code Dark']);
  await page.getByRole('menuitem', { name: 'Nord' }).click();
  await expect(page.getByRole('menu')).toHaveCount(0);
  await expect(editor(page)).toHaveCSS('background-color', 'rgb(46, 52, 64)');
  expect(await page.evaluate(() => localStorage.getItem('orvantelix-ide-editor-theme'))).toBe('nord');

  await page.reload();
  await editor(page).locator('.cm-content').waitFor();
  await expect(editor(page)).toHaveCSS('background-color', 'rgb(46, 52, 64)');
  await ideMenu(page).getByRole('button', { name: 'Theme' }).click();
  await expect(marked()).toHaveText(['Nord']);
});

test('Save As refuses a name taken in the folder under the field and saves a free one', async ({ page, shell, remote }) => {
  await openWorkbench(page, shell, remote, { 'main.py': 'x = 1\n', 'taken.py': '' });
  await (await tabButton(page, 'main.py')).getByText('main.py').click();
  await ideMenu(page).getByRole('button', { name: 'File' }).click();
  await page.getByRole('menuitem', { name: 'Save As...' }).click();
  const dialog = page.getByRole('dialog');
  const field = dialog.getByLabel('File name');
  await expect(field).toHaveValue('main_copy.py');
  await field.fill('TAKEN.py');
  await dialog.getByRole('button', { name: 'Save copy' }).click();
  await expect(dialog.getByText('A file with that name already exists in this location.')).toBeVisible();
  await field.fill('copy.py');
  await expect(dialog.getByText('A file with that name already exists in this location.')).toHaveCount(0);
  await field.press('Enter');
  await expect(dialog).toHaveCount(0);
  await expect.poll(() => activeTitle(page)).toBe('copy.py');
  await expect.poll(() => shell.files.get(`${ROOT}/copy.py`)).toBe('x = 1\n');
});

test('Ctrl-click opens an imported module, and a name from another module at its line', async ({ page, shell, remote }) => {
  await openWorkbench(page, shell, remote, {
    'main.py': 'import utils\nfrom helpers import scale\nvalue = utils.compute(scale(1))\n',
    'utils.py': 'import math\n\n\ndef compute(x):\n    return x\n',
    'helpers.py': '# helpers\n\n\n\n\ndef scale(x):\n    return 2 * x\n',
  });
  const ctrlClick = async (line1: number, word: string) => {
    const point = await pointOver(editor(page), line1, word, 2);
    await page.mouse.move(point.x, point.y);
    await page.keyboard.down('Control');
    await page.mouse.move(point.x + 1, point.y);
    await page.mouse.click(point.x + 1, point.y);
    await page.keyboard.up('Control');
  };
  const cursorLine = () => editor(page).locator('.cm-lineNumbers .cm-activeLineGutter').textContent();

  await ctrlClick(3, 'utils');
  await expect.poll(() => activeTitle(page)).toBe('utils.py');

  await (await tabButton(page, 'main.py')).getByText('main.py').click();
  await expect(editor(page).locator('.cm-content')).toContainText('import utils');
  await ctrlClick(3, 'scale');
  await expect.poll(() => activeTitle(page)).toBe('helpers.py');
  await expect.poll(cursorLine).toBe('6');
});

test('the cursor and scroll of a file come back after a tab switch and after a reload', async ({ page, shell, remote }) => {
  const long = Array.from({ length: 200 }, (_, i) => `line_${i + 1} = ${i + 1}`).join('\n') + '\n';
  await openWorkbench(page, shell, remote, { 'long.py': long, 'short.py': 'x = 1\n' });
  const scroller = editor(page).locator('.cm-scroller');
  const cursorLine = () => editor(page).locator('.cm-lineNumbers .cm-activeLineGutter').textContent();
  const scrollTop = () => scroller.evaluate((element) => element.scrollTop);

  // Keys, not a click on a line: the editor redraws its lines while it settles.
  await editor(page).locator('.cm-content').click();
  await page.keyboard.press('Control+End');
  for (let up = 0; up < 11; up++) await page.keyboard.press('ArrowUp');
  await expect.poll(cursorLine).toBe('190');
  const before = await scrollTop();
  expect(before).toBeGreaterThan(1000);

  await (await tabButton(page, 'short.py')).getByText('short.py').click();
  await expect(editor(page).locator('.cm-content')).toHaveText('x = 1');
  await (await tabButton(page, 'long.py')).getByText('long.py').click();
  await expect.poll(cursorLine).toBe('190');
  await expect.poll(scrollTop).toBeGreaterThan(1000);

  // The view states reach the configuration file 400 ms after the last change.
  const longId = await tabIdOf(page, 'long.py');
  await expect
    .poll(
      () => JSON.parse(shell.configFolder.get('app_config.json') ?? '{}').orvantelix_ide_editor_ui?.byTabId?.[longId]?.line1,
    )
    .toBe(190);
  await page.reload();
  await editor(page).locator('.cm-content').waitFor();
  await expect.poll(cursorLine).toBe('190');
  await expect.poll(scrollTop).toBeGreaterThan(1000);
});

test('the leave dialog shows while a tab holds a result, and not after that tab is deleted', async ({
  page,
  shell,
  remote,
}) => {
  await openWorkbench(page, shell, remote, { 'main.py': 'x = 1\n', 'other.py': '' });
  const rail = page.getByRole('navigation');
  const mainId = await tabIdOf(page, 'main.py');
  await page.evaluate(
    (id) =>
      (
        window as unknown as { __orvTestHooks: { setIdeTestResult(id: string, entry: unknown): void } }
      ).__orvTestHooks.setIdeTestResult(id, { error: 'Backtest failed.' }),
    mainId,
  );
  await rail.getByRole('link', { name: 'Trade' }).click();
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByRole('heading', { name: 'Leave Orvantelix?' })).toBeVisible();
  await dialog.getByRole('button', { name: 'Stay Here' }).click();
  await expect(dialog).toHaveCount(0);

  await operate(page, `w.deleteTab(${JSON.stringify(mainId)});`);
  await expect.poll(() => openTitles(page)).toEqual(['other.py']);
  await rail.getByRole('link', { name: 'Trade' }).click();
  await expect(page).toHaveURL(/\/trade$/);
  await expect(page.getByRole('dialog')).toHaveCount(0);
});

test('File → Export writes the active file to the chosen path; Import brings two files in with unique titles', async ({
  page,
  shell,
  remote,
}) => {
  const messages = recordMessages(shell);
  await openWorkbench(page, shell, remote, { 'x.py': 'x = 1\n' });
  const fileMenu = async (item: string) => {
    await ideMenu(page).getByRole('button', { name: 'File' }).click();
    await page.getByRole('menuitem', { name: item }).click();
  };

  shell.dialogPath = '/home/user/exported';
  await fileMenu('Export');
  await expect.poll(() => messages).toEqual(['File exported successfully.']);
  expect(shell.files.get('/home/user/exported.py')).toBe('x = 1\n');
  const save = shell.callsOf('plugin:dialog|save').at(-1);
  expect(save?.args).toMatchObject({ defaultPath: 'x.py' });

  shell.files.set('/home/user/one/x.py', 'one = 1\n');
  shell.files.set('/home/user/two/x.py', 'two = 2\n');
  shell.handle('plugin:dialog|open', () => ['/home/user/one/x.py', '/home/user/two/x.py']);
  await fileMenu('Import...');
  await expect
    .poll(async () => (await workspaceState(page))?.tabs.map((tab) => [tab.title, tab.content]))
    .toEqual([
      ['x.py', 'x = 1\n'],
      ['x (1).py', 'one = 1\n'],
      ['x (2).py', 'two = 2\n'],
    ]);
  expect(messages).toEqual(['File exported successfully.']);
});
