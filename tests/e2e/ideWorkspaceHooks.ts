// The IDE workspace as the browser tests reach it: its state and its operations through the hooks that the
// e2e build publishes.

import { mkdirSync } from 'node:fs';
import type { Page } from '@playwright/test';
import type { RemoteSubstitute } from '../../substitutes/remote/launch';
import { expect, startSignedIn } from './appFixtures';
import type { FakeShellHost } from './shellHost';

export interface WorkspaceView {
  workspaceReady: boolean;
  tabs: { tabId: string; title: string; content: string; folderId: string | null; readOnly?: boolean }[];
  folders: { id: string; name: string; parentId: string | null }[];
  openTabIds: string[];
  activeTabId: string | null;
}

/** The workspace's state as the page shows it now. */
export function workspaceState(page: Page): Promise<WorkspaceView | null> {
  return page.evaluate(() => {
    const hooks = (window as unknown as { __orvTestHooks?: { ideWorkspace?: WorkspaceView } }).__orvTestHooks;
    const w = hooks?.ideWorkspace;
    if (!w) return null;
    return {
      workspaceReady: w.workspaceReady,
      tabs: w.tabs,
      folders: w.folders,
      openTabIds: w.openTabIds,
      activeTabId: w.activeTabId,
    };
  });
}

/** Runs a workspace operation in the page (`w` is the workspace; the body may await and return a value). */
export function operate(page: Page, script: string): Promise<unknown> {
  return page.evaluate(
    (body) =>
      new Function('w', `return (async () => { ${body} })();`)(
        (window as unknown as { __orvTestHooks: { ideWorkspace: unknown } }).__orvTestHooks.ideWorkspace,
      ),
    script,
  );
}

/**
 * Signed in on the IDE, linked to a real empty folder `root`, `seed` read in and every file open (the first
 * active).
 */
export async function openWorkbench(
  page: Page,
  shell: FakeShellHost,
  remote: RemoteSubstitute,
  seed: Record<string, string>,
  root: string,
): Promise<void> {
  const files = page.getByRole('complementary', { name: 'Files' });
  mkdirSync(shell.realPath(root), { recursive: true });
  await startSignedIn(page, shell, remote, '/orvan-telix');
  shell.dialogPath = root;
  await files.getByRole('button', { name: 'Workspace Folder' }).click();
  await page.getByRole('button', { name: 'Save to New Folder…' }).click();
  await expect(files.getByRole('button', { name: 'Sync from disk' })).toBeEnabled();
  for (const [name, text] of Object.entries(seed)) shell.files.set(`${root}/${name}`, text);
  const titles = Object.keys(seed).map((name) => name.split('/').pop());
  await operate(
    page,
    `await w.refreshWorkspaceFromDiskNow();
     const titles = ${JSON.stringify(titles)};
     const byTitle = new Map(window.__orvTestHooks.ideWorkspace.tabs.map((t) => [t.title, t.tabId]));
     for (const title of [...titles].reverse()) window.__orvTestHooks.ideWorkspace.handleSelect(byTitle.get(title));`,
  );
  await expect(page.getByRole('tablist', { name: 'Open files' }).locator('[data-ide-tab-id]')).toHaveCount(titles.length);
  await page.getByRole('region', { name: 'Workbench' }).locator('.cm-editor .cm-content').waitFor();
}
