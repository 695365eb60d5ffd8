// The IDE workspace as the browser tests reach it: its state and its operations through the hooks that the
// e2e build publishes.

import type { Page } from '@playwright/test';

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
