// The IDE workspace mirrored to a real folder: where files are written, what a refresh takes in, changes made
// outside the IDE, files that are never written, renames, folder deletion, linking a folder, and a refresh
// that meets a mirror still writing. Driven through the workspace operations the e2e build publishes.

import { lstatSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { expect, linkedWorkspaceFolder, startSignedIn, test } from './appFixtures';
import { operate, workspaceState, type WorkspaceView } from './ideWorkspaceHooks';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(90_000) });

const ROOT = '/home/user/strategies';
const at = (relative: string) => `${ROOT}/${relative}`;

const state = async (page: Page) => (await workspaceState(page)) as WorkspaceView;
const tabTitled = async (page: Page, title: string) => (await state(page)).tabs.find((t) => t.title === title);

/** Signed in on the IDE with the workspace linked to an empty real folder, its default file written there. */
async function openFolder(page: Page, shell: FakeShellHost, remote: Parameters<typeof startSignedIn>[2]) {
  mkdirSync(shell.realPath(ROOT), { recursive: true });
  await startSignedIn(page, shell, remote, '/orvan-telix', undefined, linkedWorkspaceFolder(ROOT));
  // The first import of the folder can take a while with two browser workers on a small machine.
  await expect
    .poll(async () => (await workspaceState(page))?.tabs.map((tab) => tab.title), { timeout: scaledTime(30_000) })
    .toEqual(['untitled_1.py']);
  await expect.poll(() => shell.files.has(at('untitled_1.py')), { timeout: scaledTime(30_000) }).toBe(true);
}

test('a file of folder b inside a is written to a/b/ under its safe name, and a folder x:y as x_y', async ({
  page,
  shell,
  remote,
}) => {
  await openFolder(page, shell, remote);
  await operate(
    page,
    `const b = w.ensureFolderPathFromRoot(['a', 'b']);
     w.addTab(b, 'my:strategy.py');
     w.addTab(w.ensureFolderPathFromRoot(['x:y']), 'in.py');`,
  );
  await expect.poll(() => shell.files.has(at('a/b/my_strategy.py'))).toBe(true);
  await expect.poll(() => shell.files.has(at('x_y/in.py'))).toBe(true);
});

test('files added by hand come in at the next refresh; the other tabs keep ids, open list and active tab', async ({
  page,
  shell,
  remote,
}) => {
  await openFolder(page, shell, remote);
  await operate(page, `w.addTab(null, 'second.py');`);
  await expect.poll(() => shell.files.has(at('second.py'))).toBe(true);
  const before = await state(page);
  shell.files.set(at('lib/added.py'), 'x = 1\n');
  shell.files.set(at('notes.md'), '# notes');
  await operate(page, `await w.refreshWorkspaceFromDiskNow();`);
  const after = await state(page);
  expect(after.tabs.map((t) => t.title)).toEqual(['notes.md', 'second.py', 'untitled_1.py', 'added.py']);
  for (const tab of before.tabs) expect(after.tabs.find((t) => t.title === tab.title)?.tabId).toBe(tab.tabId);
  expect(before.tabs.map((t) => t.tabId)).not.toContain((await tabTitled(page, 'added.py'))?.tabId);
  expect((await tabTitled(page, 'added.py'))?.content).toBe('x = 1\n');
  expect(after.folders.map((f) => f.name)).toEqual(['lib']);
  expect([after.openTabIds, after.activeTabId]).toEqual([before.openTabIds, before.activeTabId]);
});

test('an edit made outside comes in when the tab did not change; when both changed both texts are kept', async ({
  page,
  shell,
  remote,
}) => {
  await openFolder(page, shell, remote);
  shell.files.set(at('untitled_1.py'), 'edited outside\n');
  await operate(page, `await w.resyncWorkspaceWithDiskNow();`);
  expect((await tabTitled(page, 'untitled_1.py'))?.content).toBe('edited outside\n');

  // Both changed: nothing is asked; the IDE's text goes to the file, the disk's beside it, opened beside it.
  await operate(page, `w.updateTabContent(w.activeTabId, 'ide 1');`);
  shell.files.set(at('untitled_1.py'), 'disk 1');
  await operate(page, `await w.resyncWorkspaceWithDiskNow();`);
  await expect.poll(async () => (await tabTitled(page, 'untitled_1.py'))?.content).toBe('ide 1');
  await expect.poll(() => shell.files.get(at('untitled_1.py'))).toBe('ide 1');
  const copy = await tabTitled(page, 'untitled_1 (from disk).py');
  expect(copy?.content).toBe('disk 1');
  expect((await state(page)).openTabIds).toContain(copy?.tabId);
  expect(shell.files.get(at('untitled_1 (from disk).py'))).toBe('disk 1');
  await expect(page.getByText('Both texts are kept', { exact: false })).toBeVisible();
  expect(shell.alerts).toEqual([]);
});

test('a Latin-1 file and a file linked outside the folder are never written', async ({ page, shell, remote }) => {
  await openFolder(page, shell, remote);
  const latin = Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x0a]);
  writeFileSync(shell.realPath(at('latin.txt')), latin);
  shell.files.set('/home/user/outside/target.py', 'secret = 1\n');
  symlinkSync(shell.realPath('/home/user/outside/target.py'), shell.realPath(at('linked.py')));
  await operate(page, `await w.resyncWorkspaceWithDiskNow();`);
  expect((await state(page)).tabs.map((t) => [t.title, t.readOnly === true])).toEqual([
    ['latin.txt', true],
    ['untitled_1.py', false],
  ]);

  // The assistant's sync, which must put every change it offers on disk, refuses the link; the timed save
  // passes both files over.
  const assistantSync = `try { await w.syncWorkspaceToSnapshot(w.tabs, w.folders); return 'written'; }
     catch (error) { return error.name; }`;
  expect(
    await operate(
      page,
      `w.updateTabContent(w.tabs.find((t) => t.title === 'latin.txt').tabId, 'overwritten');
       w.addTab(null, 'linked.py');
       ${assistantSync}`,
    ),
  ).toBe('LinkedPathError');
  await expect.poll(async () => (await state(page)).tabs.length).toBe(3);
  // Read back, the link is a file the workspace never writes: the next sync passes it over.
  await operate(page, `await w.resyncWorkspaceWithDiskNow();`);
  expect(await operate(page, assistantSync)).toBe('written');
  expect(readFileSync(shell.realPath(at('latin.txt')))).toEqual(latin);
  expect(lstatSync(shell.realPath(at('linked.py'))).isSymbolicLink()).toBe(true);
  expect(shell.files.get('/home/user/outside/target.py')).toBe('secret = 1\n');
  expect((await tabTitled(page, 'latin.txt'))?.content).toBe('');
});

test('renaming a file or a folder leaves no old file behind', async ({ page, shell, remote }) => {
  await openFolder(page, shell, remote);
  await operate(page, `w.addTab(null, 'old.py'); w.addTab(w.ensureFolderPathFromRoot(['lib']), 'm.py');`);
  await expect.poll(() => shell.files.has(at('lib/m.py')) && shell.files.has(at('old.py'))).toBe(true);
  await operate(
    page,
    `w.renameTab(w.tabs.find((t) => t.title === 'old.py').tabId, 'new.py');
     w.renameFolder(w.folders[0].id, 'tools');`,
  );
  await expect.poll(() => shell.files.has(at('tools/m.py')) && shell.files.has(at('new.py'))).toBe(true);
  // The mirror moves the files one by one, and only then removes the folders it emptied.
  const onDisk = (path: string) => {
    try {
      lstatSync(shell.realPath(path));
      return true;
    } catch {
      return false;
    }
  };
  await expect
    .poll(() => [shell.files.has(at('old.py')), shell.files.has(at('lib/m.py')), onDisk(at('lib'))])
    .toEqual([false, false, false]);
  await operate(page, `await w.refreshWorkspaceFromDiskNow();`);
  expect((await state(page)).tabs.map((t) => t.title).sort()).toEqual(['m.py', 'new.py', 'untitled_1.py']);
});

test('deleting a folder keeps a bundle inside it and says so', async ({ page, shell, remote }) => {
  await openFolder(page, shell, remote);
  await operate(page, `w.addTab(w.ensureFolderPathFromRoot(['bots']), 'bot.py');`);
  await expect.poll(() => shell.files.has(at('bots/bot.py'))).toBe(true);
  shell.files.set(at('bots/bot.morvex.json'), '{"format":"orvantelix-runnable-v1"}');
  await operate(page, `await w.deleteFolder(w.folders[0].id);`);
  expect(shell.alerts).toEqual([
    'The folder "bots" was removed from the workspace, but these items were left on disk because the IDE did not write them:\n\nbots/bot.morvex.json',
  ]);
  expect(shell.files.has(at('bots/bot.morvex.json'))).toBe(true);
  await expect.poll(() => shell.files.has(at('bot.py'))).toBe(true);
  expect(shell.files.has(at('bots/bot.py'))).toBe(false);
});

test('"Save to New Folder…" refuses a folder that holds only .git', async ({ page, shell, remote }) => {
  await openFolder(page, shell, remote);
  mkdirSync(shell.realPath('/home/user/gitonly/.git'), { recursive: true });
  shell.dialogPath = '/home/user/gitonly';
  expect(await operate(page, `return await w.saveWorkspaceToFolder();`)).toBe(false);
  expect(shell.alerts).toEqual([
    'This folder is not empty. Choose an empty folder so the IDE workspace mirror does not overwrite or mix with existing files.',
  ]);
  expect((await state(page)).tabs).toHaveLength(1);
  expect(await page.evaluate(() => localStorage.getItem('orvantelix-ide-workspace-root-path'))).toBe(ROOT);
});

test('a refresh started while a mirror writes reads only whole files', async ({ page, shell, remote }) => {
  await openFolder(page, shell, remote);
  // Each write lands in two halves, 500 ms apart, as a slow disk might show it to a reader.
  const whole = `x = "${'y'.repeat(20_000)}"\n`;
  let halvesOfWhole = 0;
  shell.handle('plugin:fs|write_text_file', async (args) => {
    const file = shell.realPath(String(args.path));
    const text = String(args.contents);
    mkdirSync(path.dirname(file), { recursive: true });
    writeFileSync(file, text.slice(0, text.length / 2));
    if (text === whole) halvesOfWhole += 1;
    await new Promise((resolve) => setTimeout(resolve, 500));
    writeFileSync(file, text);
    return null;
  });
  await operate(
    page,
    `const snapshots = w.updateTabContentForAi(w.activeTabId, ${JSON.stringify(whole)});
     window.pendingMirror = w.syncWorkspaceToSnapshot(snapshots.tabsSnapshot, snapshots.foldersSnapshot);`,
  );
  // The refresh starts once the mirror's write of the new text is half done (on a slow machine the page may
  // have begun more writes by the time this test looks).
  await expect.poll(() => halvesOfWhole, { intervals: [10] }).toBeGreaterThanOrEqual(1);
  await operate(page, `await Promise.all([w.refreshWorkspaceFromDiskNow(), window.pendingMirror]);`);
  expect((await tabTitled(page, 'untitled_1.py'))?.content).toBe(whole);
  expect(shell.files.get(at('untitled_1.py'))).toBe(whole);
  expect(shell.alerts).toEqual([]);
});

test('the workbench resyncs on mount and when another folder is linked: a file put there comes in, typing meanwhile stays at the cursor, a loaded folder opens every file', async ({
  page,
  shell,
  remote,
}) => {
  await openFolder(page, shell, remote);
  shell.files.set(at('outside.py'), 'o = 1\n');
  await page.reload();
  // Typed while the resync of the page's start may still be under way.
  await page.getByRole('region', { name: 'Workbench' }).locator('.cm-content').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('# typed');
  await expect
    .poll(async () => (await workspaceState(page))?.tabs.map((tab) => tab.title), { timeout: scaledTime(30_000) })
    .toEqual(['outside.py', 'untitled_1.py']);
  expect((await state(page)).activeTabId).toBe((await tabTitled(page, 'untitled_1.py'))?.tabId);
  await page.keyboard.type('!');
  await expect.poll(async () => (await tabTitled(page, 'untitled_1.py'))?.content).toMatch(/# typed!$/);
  await expect.poll(() => shell.files.get(at('untitled_1.py')), { timeout: scaledTime(30_000) }).toMatch(/# typed!$/);

  shell.files.set('/home/user/other/a.py', 'a = 1\n');
  shell.files.set('/home/user/other/b.py', 'b = 1\n');
  shell.dialogPath = '/home/user/other';
  expect(await operate(page, `return await w.loadWorkspaceFromFolder();`)).toBe(true);
  const openTitles = async () => {
    const s = await state(page);
    return s.openTabIds.map((id) => s.tabs.find((t) => t.tabId === id)?.title);
  };
  await expect.poll(openTitles, { timeout: scaledTime(30_000) }).toEqual(['a.py', 'b.py']);
});
