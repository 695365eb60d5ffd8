// The IDE's packages against the engine stand-in: the stored list before the engine's and the dropdown inside a
// narrow window, installing and removing through the Packages menu with their failures, and the completion
// index with its pages feeding the editor.

import { mkdirSync } from 'node:fs';
import type { Page } from '@playwright/test';
import { expect, startSignedIn, test } from './appFixtures';
import { operate } from './ideWorkspaceHooks';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(120_000) });

const ROOT = '/home/user/strategies';
const STORAGE_KEY = 'vaskel-dor-orvantelix-ide-packages';

const ideMenu = (page: Page) => page.getByRole('menubar', { name: 'IDE menu' });
const packagesMenu = (page: Page) => page.getByRole('menu', { name: 'Packages' });
const packageRow = (page: Page, name: string) => packagesMenu(page).getByRole('button', { name: `Remove ${name}` });
const packageRoutes = new Set(['/ide/packages', '/ide/packages/install', '/ide/packages/remove', '/ide/completion-index']);

/** Signed in on the IDE against the engine stand-in, one file open in a linked folder. */
async function openIde(
  page: Page,
  shell: FakeShellHost,
  remote: Parameters<typeof startSignedIn>[2],
  port: number,
  stored?: unknown,
) {
  shell.handle('get_backend_port', () => port);
  if (stored !== undefined) {
    await page.addInitScript(({ key, text }) => localStorage.setItem(key, text), {
      key: STORAGE_KEY,
      text: JSON.stringify(stored),
    });
  }
  mkdirSync(shell.realPath(ROOT), { recursive: true });
  await startSignedIn(page, shell, remote, '/orvan-telix');
  shell.dialogPath = ROOT;
  const files = page.getByRole('complementary', { name: 'Files' });
  await files.getByRole('button', { name: 'Workspace Folder' }).click();
  await page.getByRole('button', { name: 'Save to New Folder…' }).click();
  await expect(files.getByRole('button', { name: 'Sync from disk' })).toBeEnabled();
  shell.files.set(`${ROOT}/main.py`, '');
  await operate(
    page,
    `await w.refreshWorkspaceFromDiskNow();
     w.handleSelect(window.__orvTestHooks.ideWorkspace.tabs.find((t) => t.title === 'main.py').tabId);`,
  );
  await expect(ideMenu(page).getByRole('button', { name: 'Packages' })).toBeVisible();
}

const openPackages = (page: Page) => ideMenu(page).getByRole('button', { name: 'Packages' }).click();

async function addPackage(page: Page, typed: string) {
  await openPackages(page);
  await packagesMenu(page).getByRole('menuitem', { name: 'Add Package' }).click();
  const dialog = page.getByRole('dialog', { name: 'Add package' });
  await dialog.getByLabel('Package name').fill(typed);
  await dialog.getByRole('button', { name: 'Add' }).click();
  return dialog;
}

type Box = { x: number; y: number; width: number; height: number };
const overlaps = (a: Box, b: Box) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

test.beforeEach(async ({ engine }) => {
  await engine.resetIde();
});

test('the stored list shows until the engine lists its packages', async ({ page, shell, remote, engine }) => {
  // The engine's list is held back long enough for the stored one to be seen.
  await engine.failIde({ route: '/ide/packages', delay_ms: 6_000, times: 0 });
  await openIde(page, shell, remote, engine.port, [{ name: 'storedonly', version: '0.1' }]);
  await openPackages(page);
  await expect(packagesMenu(page).getByTitle('storedonly 0.1')).toBeVisible();
  await expect(packageRow(page, 'fastapi')).toBeVisible({ timeout: scaledTime(30_000) });
  await expect(packageRow(page, 'storedonly')).toHaveCount(0);
  const stored = await page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? '[]'), STORAGE_KEY);
  expect(stored).toContainEqual(expect.objectContaining({ name: 'fastapi' }));

  // In a narrow window the dropdown stays inside it, however long the names; a click beside it closes it.
  await page.mouse.click(4, 4);
  await page.setViewportSize({ width: 560, height: 700 });
  // The menus wrap there: each one is whole, and none runs under the Disclaimer button.
  const bar = await ideMenu(page).boundingBox();
  const disclaimer = await page.getByRole('button', { name: 'Disclaimer' }).boundingBox();
  for (const name of ['File', 'Edit', 'Theme', 'Font Size', 'Packages']) {
    const box = await ideMenu(page).getByRole('button', { name }).boundingBox();
    expect(box && bar && box.x >= bar.x && box.x + box.width <= bar.x + bar.width, name).toBe(true);
    expect(box && disclaimer && overlaps(box, disclaimer), name).toBe(false);
  }
  const button = ideMenu(page).getByRole('button', { name: 'Packages' });
  await openPackages(page);
  const menu = await packagesMenu(page).boundingBox();
  const anchor = await button.boundingBox();
  const left = menu?.x ?? -1;
  expect(left).toBe(Math.max(8, Math.min(anchor?.x ?? 0, 560 - 228)));
  expect(left + (menu?.width ?? 1000)).toBeLessThanOrEqual(560);
  await page.mouse.click(4, 690);
  await expect(packagesMenu(page)).toHaveCount(0);
});

test('adding NumPy installs numpy, then fetches the list and the paged index that the editor completes from', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await engine.setCompletionIndexSlice(100);
  await openIde(page, shell, remote, engine.port);
  const before = (await engine.ideRequests()).length;
  const dialog = await addPackage(page, '  NumPy ');
  await expect(dialog).toHaveCount(0);
  await expect
    .poll(async () =>
      (await engine.ideRequests())
        .slice(before)
        .filter((r) => packageRoutes.has(r.route))
        .map((r) => r.route),
    )
    .toEqual(['/ide/packages/install', '/ide/packages', '/ide/completion-index']);
  const requests = (await engine.ideRequests()).slice(before);
  // The IDE's own requests of its start may land after `before` was read: the install is found by its route.
  expect(requests.find((r) => r.route === '/ide/packages/install')?.body).toEqual({ package: 'numpy' });
  // numpy has several hundred names: its list arrives in pages of 100 after the first slice.
  expect(requests.filter((r) => r.route === '/ide/completion-index/part').length).toBeGreaterThanOrEqual(4);

  const editor = page.getByRole('region', { name: 'Workbench' }).locator('.cm-content');
  await editor.click();
  await page.keyboard.type('import numpy as np\nnp.zero');
  await expect(page.locator('.cm-tooltip-autocomplete')).toContainText('zeros_like');
});

test('a failed install is written to the output and toasted; the dialog stays open', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await openIde(page, shell, remote, engine.port);
  await engine.failIde({ route: '/ide/packages/install', json: { ok: false, error: 'No matching distribution found' } });
  const dialog = await addPackage(page, ' NumPy ');
  const line = 'Package install failed (NumPy): No matching distribution found';
  await expect(page.getByRole('region', { name: 'Output panel' })).toContainText(line);
  await expect(page.getByRole('status').filter({ hasText: 'No matching distribution found' })).toBeVisible();
  await expect(dialog.getByLabel('Package name')).toHaveValue(' NumPy ');
  // A name that is not a requirement is refused under the field, before anything is sent.
  const before = (await engine.ideRequests()).length;
  await dialog.getByLabel('Package name').fill('--index-url=x');
  await dialog.getByRole('button', { name: 'Add' }).click();
  await expect(dialog.getByText('Not a package name: --index-url=x')).toBeVisible();
  expect((await engine.ideRequests()).length).toBe(before);
});

test('removing drops the entry without listing again; a failed removal keeps the dialog open', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await engine.setCompletionIndexSlice(100);
  await openIde(page, shell, remote, engine.port);
  await openPackages(page);
  await packageRow(page, 'numpy').click();
  const confirm = page.getByRole('dialog', { name: 'Remove package' });
  await expect(confirm).toContainText('Are you sure you want to uninstall numpy (');
  await engine.failIde({ route: '/ide/packages/remove', json: { ok: false, error: 'numpy is in use' } });
  await confirm.getByRole('button', { name: 'Remove' }).click();
  await expect(page.getByRole('status').filter({ hasText: 'numpy is in use' })).toBeVisible();
  await expect(confirm).toBeVisible();
  // The index fetched after the removal meets a failing page: only numpy's pages stop, after that one.
  await engine.failIde({ route: '/ide/completion-index/part', status: 500, json: { error: 'index page failed' } });
  const before = (await engine.ideRequests()).length;
  await confirm.getByRole('button', { name: 'Remove' }).click();
  await expect(confirm).toHaveCount(0);
  await expect
    .poll(async () => (await engine.ideRequests()).slice(before).map((r) => r.route))
    .toEqual(['/ide/packages/remove', '/ide/completion-index', '/ide/completion-index/part']);
  await openPackages(page);
  await expect(packageRow(page, 'fastapi')).toBeVisible();
  await expect(packageRow(page, 'numpy')).toHaveCount(0);
});
