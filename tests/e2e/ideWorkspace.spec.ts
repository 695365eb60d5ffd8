// The IDE workspace in the interface: stored in the configuration folder, restored by a reload, and written
// before the window closes. Driven through the workspace operations the e2e build publishes.

import { mkdirSync } from 'node:fs';
import type { Page } from '@playwright/test';
import { expect, linkedWorkspaceFolder, startSignedIn, test } from './appFixtures';
import { operate, workspaceState, type WorkspaceView } from './ideWorkspaceHooks';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(60_000) });

const workspaceFile = 'orvantelix_ide_workspace.json';

const stored = (shell: FakeShellHost) => {
  const text = shell.configFolder.get(workspaceFile);
  return text === undefined ? null : (JSON.parse(text) as WorkspaceView & { savedAt: number });
};

/** Signed in on the IDE with a workspace folder linked and its default file loaded. */
async function openIde(page: Page, shell: FakeShellHost, remote: Parameters<typeof startSignedIn>[2]) {
  // The folder exists: a linked folder that cannot be written marks its files read-only.
  mkdirSync(shell.realPath('/home/user/strategies'), { recursive: true });
  await startSignedIn(page, shell, remote, '/orvan-telix', undefined, linkedWorkspaceFolder('/home/user/strategies'));
  await expect.poll(async () => (await workspaceState(page))?.tabs.map((tab) => tab.title)).toEqual(['untitled_1.py']);
  await expect.poll(() => stored(shell)?.tabs.length ?? 0).toBe(1);
}

test('a reload restores the files, folders, open list and active tab', async ({ page, shell, remote }) => {
  await openIde(page, shell, remote);
  await operate(
    page,
    `const lib = w.ensureFolderPathFromRoot(['lib']);
     w.addTab(lib, 'helpers.py');
     w.addTab(null, 'second.py');
     w.updateTabContent(w.tabs[0].tabId, 'x = 1');
     w.handleSelect(w.tabs[0].tabId);`,
  );
  await expect.poll(async () => (await workspaceState(page))?.tabs.length).toBe(3);
  const before = (await workspaceState(page)) as WorkspaceView;
  expect(before.tabs.map((tab) => tab.title)).toEqual(['untitled_1.py', 'helpers.py', 'second.py']);
  await expect.poll(() => stored(shell)?.tabs.length).toBe(3);

  await page.reload();
  await expect.poll(async () => (await workspaceState(page))?.workspaceReady).toBe(true);
  const after = (await workspaceState(page)) as WorkspaceView;
  // The files in any order: the linked folder's resync on mount lists them in the folder's order. What the user
  // sees in order, the open tabs, is compared as it is.
  const byId = (tabs: WorkspaceView['tabs']) => [...tabs].sort((a, b) => a.tabId.localeCompare(b.tabId));
  expect(byId(after.tabs)).toEqual(byId(before.tabs));
  expect(after.folders).toEqual([{ id: before.folders[0]?.id, name: 'lib', parentId: null }]);
  expect(after.openTabIds).toEqual(before.openTabIds);
  expect(after.activeTabId).toBe(before.tabs[0]?.tabId);
});

for (const how of ["the header's Close", "the shell's close request"] as const) {
  test(`${how} writes a pending edit before the window is closed`, async ({ page, shell, remote }) => {
    await openIde(page, shell, remote);
    await operate(page, `w.updateTabContent(w.activeTabId, 'edited just before closing');`);
    if (how === "the header's Close") await page.getByRole('button', { name: 'Close', exact: true }).click();
    else await shell.emit('app-close-requested', null);
    await expect.poll(() => shell.callsOf('plugin:window|close').length).toBe(1);
    const keys = shell.calls.map((call) => call.key);
    const closeAt = keys.indexOf('plugin:window|close');
    const lastWrite = shell.calls.findLastIndex(
      (call, index) => index < closeAt && call.key === 'plugin:fs|write_text_pieces' && call.args.path === workspaceFile,
    );
    expect(lastWrite).toBeGreaterThan(-1);
    // The whole text, or what changed since the last write.
    const { contents, pieces } = shell.calls[lastWrite]?.args ?? {};
    const sent = Array.isArray(pieces) ? pieces.filter((piece) => typeof piece === 'string').join('') : contents;
    expect(String(sent)).toContain('edited just before closing');
    expect(stored(shell)?.tabs[0]?.content).toBe('edited just before closing');
  });
}
