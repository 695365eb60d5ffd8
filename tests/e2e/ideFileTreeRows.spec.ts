// The IDE's file tree keeps each name on its own row, and its buttons draw no box of their own: the page's base rule for buttons (padding, background)
// would otherwise draw every name as a box taller than its row, over its neighbours.

import { mkdirSync, writeFileSync } from 'node:fs';
import type { Locator, Page } from '@playwright/test';
import { expect, linkedWorkspaceFolder, startSignedIn, test } from './appFixtures';
import type { FakeShellHost } from './shellHost';
import { workspaceState } from './ideWorkspaceHooks';
import { scaledTime } from '../support/timeScale';

const ROOT = '/home/user/strategies';

async function openIde(page: Page, shell: FakeShellHost, remote: Parameters<typeof startSignedIn>[2]) {
  mkdirSync(shell.realPath(`${ROOT}/utils`), { recursive: true });
  for (const file of ['sma_cross.py', 'a_rather_long_strategy_name.py', 'utils/helpers.py'])
    writeFileSync(shell.realPath(`${ROOT}/${file}`), 'VALUE = 1\n');
  await startSignedIn(page, shell, remote, '/orvan-telix', undefined, linkedWorkspaceFolder(ROOT));
  await expect
    .poll(async () => (await workspaceState(page))?.tabs.length ?? 0, { timeout: scaledTime(30_000) })
    .toBeGreaterThanOrEqual(3);
}

const boxOf = async (locator: Locator) => (await locator.boundingBox())!;

test('the buttons above the tree show only their icons', async ({ page, shell, remote }) => {
  await openIde(page, shell, remote);
  for (const name of ['Workspace Folder', 'Sync from disk', 'Workspace file actions']) {
    const button = page.getByRole('button', { name, exact: true });
    await expect(button).toBeVisible();
    expect(await button.evaluate((element) => getComputedStyle(element).backgroundColor), name).toBe('rgba(0, 0, 0, 0)');
  }
});

test('every file name of the tree stays within its row', async ({ page, shell, remote }) => {
  await openIde(page, shell, remote);
  const rows = page.getByTestId('ide-file-row');
  await expect(rows.first()).toBeVisible();
  const count = await rows.count();
  expect(count).toBeGreaterThanOrEqual(3);
  for (let i = 0; i < count; i += 1) {
    const row = await boxOf(rows.nth(i));
    const title = await boxOf(rows.nth(i).getByTestId('ide-file-title'));
    const name = await rows.nth(i).getByTestId('ide-file-title').textContent();
    expect(title.y, name!).toBeGreaterThanOrEqual(row.y);
    expect(title.y + title.height, name!).toBeLessThanOrEqual(row.y + row.height);
    expect(title.x + title.width, name!).toBeLessThanOrEqual(row.x + row.width);
    // The name is text on the row, not a box of its own drawn over its neighbours.
    const look = await rows
      .nth(i)
      .getByTestId('ide-file-title')
      .evaluate((button) => {
        const style = getComputedStyle(button);
        return { background: style.backgroundColor, padding: style.padding, border: style.borderTopWidth };
      });
    expect(look, name!).toEqual({ background: 'rgba(0, 0, 0, 0)', padding: '0px', border: '0px' });
    // Its rename and delete buttons show only their icons until hovered.
    const actions = await rows
      .nth(i)
      .getByRole('button')
      .evaluateAll((buttons) => buttons.map((button) => getComputedStyle(button).backgroundColor));
    expect(new Set(actions), name!).toEqual(new Set(['rgba(0, 0, 0, 0)']));
  }
});
