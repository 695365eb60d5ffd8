// Opening the IDE workbench over a real temporary folder, as the workbench's browser tests start.

import { mkdirSync } from 'node:fs';
import type { Page } from '@playwright/test';
import type { EngineSubstitute } from '../../substitutes/py-core/launch';
import { expect, seedPaperAccount, startSignedIn } from './appFixtures';
import { operate, workspaceState } from './ideWorkspaceHooks';
import type { FakeShellHost } from './shellHost';

export const WORKBENCH_ROOT = '/home/user/strategies';

/** Signed in on the IDE, linked to a real empty folder, `seed` read in and every file open (the first active). */
export async function openWorkbench(
  page: Page,
  shell: FakeShellHost,
  remote: Parameters<typeof startSignedIn>[2],
  seed: Record<string, string>,
  root: string = WORKBENCH_ROOT,
  beforeStart?: () => void,
): Promise<void> {
  const files = page.getByRole('complementary', { name: 'Files' });
  const strip = page.getByRole('tablist', { name: 'Open files' });
  mkdirSync(shell.realPath(root), { recursive: true });
  await startSignedIn(page, shell, remote, '/orvan-telix', beforeStart);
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
  // A long strip holds only the tabs in view; the first file is the active one.
  await expect.poll(async () => (await workspaceState(page))?.openTabIds.length).toBe(titles.length);
  await expect(strip.locator('[data-ide-tab-id][aria-current="page"]')).toHaveAttribute('title', titles[0] ?? '');
  await page.getByRole('region', { name: 'Workbench' }).locator('.cm-editor .cm-content').waitFor();
}

/** The texts of the shell's message boxes the page shows from now on, in order. */
export function recordMessages(shell: FakeShellHost): string[] {
  const messages: string[] = [];
  shell.handle('plugin:dialog|message', (args) => void messages.push(String(args.message)));
  return messages;
}

/** The test entry the workbench holds for the open file `title`, or undefined. */
export function testEntryOf<E>(page: Page, title = 'main.py'): Promise<E | undefined> {
  return page.evaluate((title) => {
    const hooks = (
      window as unknown as {
        __orvTestHooks: {
          ideTestResults(): Record<string, unknown>;
          ideWorkspace: { tabs: { tabId: string; title: string }[] };
        };
      }
    ).__orvTestHooks;
    const tab = hooks.ideWorkspace.tabs.find((t) => t.title === title);
    return tab === undefined ? undefined : hooks.ideTestResults()[tab.tabId];
  }, title) as Promise<E | undefined>;
}

/** The requests the engine's backtest channel received, oldest first. */
export async function backtestRequests(engine: EngineSubstitute): Promise<Record<string, unknown>[]> {
  return (await engine.channelReceived('/ws/backtest')).map((socket) => socket.frames[0] as Record<string, unknown>);
}

/**
 * Signed in on the IDE with `files` open in a linked folder, the engine's channels reset and the paper
 * account stored (or `accounts` in its place); `beforeStart` runs once the session is stored, before the start.
 */
export async function openBacktestIde(
  page: Page,
  shell: FakeShellHost,
  remote: Parameters<typeof startSignedIn>[2],
  engine: EngineSubstitute,
  files: Record<string, string>,
  options: { root: string; accounts?: Record<string, unknown>[]; beforeStart?: () => void },
): Promise<void> {
  await engine.resetChannels();
  seedPaperAccount(shell, engine);
  if (options.accounts !== undefined) {
    const stored = JSON.parse(shell.configFolder.get('app_config.json') ?? '{}') as Record<string, unknown>;
    shell.configFolder.set('app_config.json', JSON.stringify({ ...stored, trading_accounts: options.accounts }));
  }
  await openWorkbench(page, shell, remote, files, options.root, options.beforeStart);
}
