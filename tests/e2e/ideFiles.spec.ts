// The IDE page: the Files sidebar over a real temporary folder (tree order, the delayed search, the New file
// refusals, the state before the workspace is ready) and the layout's dividers and stored sizes.

import { existsSync, mkdirSync } from 'node:fs';
import type { Page } from '@playwright/test';
import { expect, startSignedIn, test } from './appFixtures';
import { operate, workspaceState } from './ideWorkspaceHooks';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(90_000) });

const ROOT = '/home/user/strategies';
const at = (relative: string) => `${ROOT}/${relative}`;

const files = (page: Page) => page.getByRole('complementary', { name: 'Files' });
const tree = (page: Page) => files(page).getByTestId('ide-files-tree');

/** The tree's rows top to bottom: folder names and file titles. */
const rowNames = (page: Page) =>
  tree(page).locator('[data-testid="ide-folder-name"], [data-testid="ide-file-title"]').allTextContents();

/** Signed in on the IDE with the workspace linked to a real empty folder, then `seed` written and read in. */
async function openWorkspace(
  page: Page,
  shell: FakeShellHost,
  remote: Parameters<typeof startSignedIn>[2],
  seed: Record<string, string> = {},
) {
  mkdirSync(shell.realPath(ROOT), { recursive: true });
  await startSignedIn(page, shell, remote, '/orvan-telix');
  shell.dialogPath = ROOT;
  await files(page).getByRole('button', { name: 'Workspace Folder' }).click();
  await page.getByRole('button', { name: 'Save to New Folder…' }).click();
  await expect(files(page).getByRole('button', { name: 'Sync from disk' })).toBeEnabled();
  for (const [name, text] of Object.entries(seed)) shell.files.set(at(name), text);
  if (Object.keys(seed).length > 0) await operate(page, 'await w.refreshWorkspaceFromDiskNow();');
}

test('folders come before files, each sorted without regard to case; the search waits 400 ms', async ({
  page,
  shell,
  remote,
}) => {
  await page.clock.install();
  await openWorkspace(page, shell, remote, {
    'Beta/one.py': '',
    'alpha/two.py': '',
    'lib/utils.py': '',
    'lib/run.py': '',
    'b.py': '',
    'A.py': '',
  });
  await expect
    .poll(() => rowNames(page))
    .toEqual(['alpha', 'two.py', 'Beta', 'one.py', 'lib', 'run.py', 'utils.py', 'A.py', 'b.py']);

  await tree(page).getByRole('button', { name: 'Collapse folder lib' }).click();
  await expect(tree(page).getByRole('button', { name: 'Expand folder lib' })).toHaveAttribute('aria-expanded', 'false');

  await page.clock.pauseAt(Date.now() + 60_000);
  const search = files(page).getByPlaceholder('Search files…');
  await search.fill('util');
  await expect(files(page).getByRole('button', { name: 'Clear search' })).toBeVisible();
  await page.clock.runFor(399);
  expect(await rowNames(page)).toContain('alpha');
  await expect(tree(page).getByRole('button', { name: 'Expand folder lib' })).toBeVisible();
  await page.clock.runFor(2);
  await expect.poll(() => rowNames(page)).toEqual(['lib', 'run.py', 'utils.py']);
  await expect(tree(page).getByRole('button', { name: 'Collapse folder lib' })).toHaveAttribute('aria-expanded', 'true');

  await search.fill('nothing-like-this');
  await page.clock.runFor(401);
  await expect(files(page).getByText('No matches')).toBeVisible();

  await files(page).getByRole('button', { name: 'Clear search' }).click();
  await page.clock.runFor(401);
  await page.clock.resume();
  // After the search the folder is collapsed again.
  await expect(tree(page).getByRole('button', { name: 'Expand folder lib' })).toBeVisible();
  expect(await rowNames(page)).not.toContain('utils.py');
});

test('New file refuses a blank name and a name taken in its folder; the same name fits another folder', async ({
  page,
  shell,
  remote,
}) => {
  await openWorkspace(page, shell, remote, { 'alpha/keep.py': '', 'strategy.py': 'x = 1\n' });
  await expect.poll(() => rowNames(page)).toContain('strategy.py');

  await files(page).getByRole('button', { name: 'Workspace file actions' }).click();
  await page.getByRole('menuitem', { name: 'New File' }).click();
  const dialog = page.getByRole('dialog');
  const name = dialog.getByLabel('File name');
  await expect(name).toBeFocused();
  await name.fill('   ');
  await dialog.getByRole('button', { name: 'Create' }).click();
  await expect(dialog.getByText('Enter a file name.')).toBeVisible();
  await name.fill('Strategy.PY');
  await name.press('Enter');
  await expect(dialog.getByText('A file with that name already exists in this location.')).toBeVisible();
  await expect(name).toHaveValue('Strategy.PY');
  await dialog.getByRole('button', { name: 'Cancel' }).click();

  await tree(page).getByRole('button', { name: 'Actions for folder alpha' }).click();
  await page.getByRole('menuitem', { name: 'New File' }).click();
  await dialog.getByLabel('File name').fill('Strategy.PY');
  await dialog.getByRole('button', { name: 'Create' }).click();
  await expect(dialog).toHaveCount(0);
  await expect.poll(() => shell.files.has(at('alpha/Strategy.PY'))).toBe(true);
  expect(await rowNames(page)).toEqual(['alpha', 'keep.py', 'Strategy.PY', 'strategy.py']);
});

test('deleting a folder through its dialog tells what stayed on disk', async ({ page, shell, remote }) => {
  await openWorkspace(page, shell, remote, { 'lib/a.py': '', 'lib/sub/b.py': '' });
  await expect.poll(() => rowNames(page)).toContain('b.py');
  // A file the workspace never wrote stays in the folder.
  shell.files.set(at('lib/data.bin'), 'raw');
  await tree(page).getByRole('button', { name: 'Actions for folder lib' }).click();
  await page.getByRole('menuitem', { name: 'Delete Folder' }).click();
  const dialog = page.getByRole('dialog');
  await expect(
    dialog.getByText(
      'This will remove the folder "lib" from the sidebar. The 2 files inside will move to Files (root). This cannot be undone.',
    ),
  ).toBeVisible();
  await dialog.getByRole('button', { name: 'Delete' }).click();
  await expect.poll(() => shell.alerts.some((text) => text.includes('data.bin'))).toBe(true);
  expect(existsSync(shell.realPath(at('lib/data.bin')))).toBe(true);
});

test('a tree taller than the sidebar draws the rows in view, and the wheel scrolls to its end', async ({
  page,
  shell,
  remote,
}) => {
  const seed: Record<string, string> = { 'z_last.py': '' };
  for (let i = 0; i < 150; i++) seed[`many/file_${String(i).padStart(3, '0')}.py`] = '';
  await openWorkspace(page, shell, remote, seed);
  await expect(tree(page)).toHaveAttribute('data-row-count', '152');
  const drawn = await rowNames(page);
  expect(drawn.slice(0, 2)).toEqual(['many', 'file_000.py']);
  expect(drawn.length).toBeLessThan(152);

  await tree(page).getByRole('button', { name: 'Collapse folder many' }).hover();
  await page.mouse.wheel(0, 152 * 28);
  await expect(files(page).getByRole('button', { name: 'z_last.py', exact: true })).toBeInViewport();
  expect((await rowNames(page)).slice(-2)).toEqual(['file_149.py', 'z_last.py']);
});

test('before the workspace is ready the sidebar waits with its buttons disabled', async ({ page, shell, remote }) => {
  let release: () => void = () => undefined;
  const held = new Promise<void>((resolve) => {
    release = resolve;
  });
  shell.handle('plugin:fs|exists', async (args) => {
    const path = String(args.path ?? '');
    if (path.includes('orvantelix_ide_workspace')) {
      await held;
      return false;
    }
    if (args.baseDir !== undefined && args.baseDir !== null) return shell.configFolder.has(path);
    return existsSync(shell.realPath(path));
  });
  await startSignedIn(page, shell, remote, '/orvan-telix');
  await expect(files(page).getByText('Loading workspace…')).toBeVisible();
  const sync = files(page).getByRole('button', { name: 'Sync from disk' });
  await expect(sync).toBeDisabled();
  await expect(files(page).getByRole('button', { name: 'Workspace file actions' })).toBeDisabled();
  await expect(files(page).getByRole('button', { name: 'Workspace Folder' })).toBeEnabled();
  await sync.hover({ force: true });
  await expect(page.getByText('Workspace loading…')).toBeVisible();
  release();
  await expect(files(page).getByText('Pick a workspace folder to use the IDE.')).toBeVisible();
  await expect.poll(async () => (await workspaceState(page))?.workspaceReady).toBe(true);
});

const area = (page: Page) => page.getByTestId('ide-layout');
const outputDivider = (page: Page) => page.getByRole('separator', { name: 'Resize editor and output' });
const outputShare = async (page: Page) => {
  const [whole, panel] = await Promise.all([area(page).boundingBox(), page.getByTestId('ide-bottom-area').boundingBox()]);
  return (panel?.height ?? 0) / (whole?.height ?? 1);
};

test('the output divider goes with the collapsed panel and comes back clamped; sizes survive a reload', async ({
  page,
  shell,
  remote,
}) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await startSignedIn(page, shell, remote, '/orvan-telix');
  await page.evaluate(() => localStorage.setItem('vaskel-dor-orvantelix-output-fraction', '0.9'));
  await page.reload();
  await expect(outputDivider(page)).toHaveCount(0);
  await page.getByRole('button', { name: 'Expand output panel' }).click();
  await expect(outputDivider(page)).toBeVisible();
  const height = (await area(page).boundingBox())?.height ?? 0;
  const max = (height - 180) / height;
  await expect
    .poll(() => page.evaluate(() => Number(localStorage.getItem('vaskel-dor-orvantelix-output-fraction'))))
    .toBeCloseTo(max, 3);

  await outputDivider(page).focus();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  const lowered = max - 0.04;
  await expect
    .poll(() => page.evaluate(() => Number(localStorage.getItem('vaskel-dor-orvantelix-output-fraction'))))
    .toBeCloseTo(lowered, 3);
  await expect.poll(() => outputShare(page)).toBeCloseTo(lowered, 1);

  await page.getByRole('button', { name: 'Collapse output panel' }).click();
  await expect(outputDivider(page)).toHaveCount(0);
  await page.setViewportSize({ width: 1280, height: 500 });
  await page.getByRole('button', { name: 'Expand output panel' }).click();
  const smaller = (await area(page).boundingBox())?.height ?? 0;
  const clamped = Math.min(lowered, (smaller - 180) / smaller);
  await expect
    .poll(() => page.evaluate(() => Number(localStorage.getItem('vaskel-dor-orvantelix-output-fraction'))))
    .toBeCloseTo(clamped, 3);

  await page.getByRole('button', { name: 'Expand sidebar' }).click();
  const sidebarDivider = page.getByRole('separator', { name: 'Resize debug sidebar' });
  await sidebarDivider.focus();
  await page.keyboard.press('ArrowLeft');
  await expect
    .poll(() => page.evaluate(() => localStorage.getItem('vaskel-dor-orvantelix-right-sidebar-width')))
    .toBe('288');

  await page.reload();
  await page.getByRole('button', { name: 'Expand output panel' }).click();
  await expect.poll(() => outputShare(page)).toBeCloseTo(clamped, 1);
  await page.getByRole('button', { name: 'Expand sidebar' }).click();
  await expect.poll(async () => (await page.getByTestId('tools-resources-panel').boundingBox())?.width).toBeCloseTo(288, 0);
});
