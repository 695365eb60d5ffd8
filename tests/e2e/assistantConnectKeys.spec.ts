// Keys typed the moment "Connect model" is clicked go into the dialog's key field, never into the file open in
// the editor behind it. The click does not move the focus (as in the desktop web view, where clicking a button
// leaves it where it was), so the editor still holds it when the dialog opens.

import { mkdirSync } from 'node:fs';
import { expect, linkedWorkspaceFolder, startSignedIn, test } from './appFixtures';
import { workspaceState } from './ideWorkspaceHooks';
import { scaledTime } from '../support/timeScale';

const ROOT = '/home/user/strategies';

test('keys typed at once as the dialog opens all land in its key field and the file is unchanged', async ({
  page,
  shell,
  remote,
}) => {
  mkdirSync(shell.realPath(ROOT), { recursive: true });
  await startSignedIn(page, shell, remote, '/orvan-telix', undefined, {
    ...linkedWorkspaceFolder(ROOT),
    orvantelixUi: JSON.stringify({ resourceTab: 'orvantelixAi' }),
  });
  await expect
    .poll(async () => (await workspaceState(page))?.tabs.map((tab) => tab.title), { timeout: scaledTime(30_000) })
    .toEqual(['untitled_1.py']);
  const before = (await workspaceState(page))!.tabs[0]!.content;
  await page.getByRole('button', { name: 'Expand sidebar' }).click();
  const connect = page.getByRole('button', { name: 'Connect model' });
  await expect(connect).toBeVisible({ timeout: scaledTime(30_000) });

  await page.locator('.cm-content').first().click();
  await expect(page.locator('.cm-content').first()).toBeFocused();
  const key = 'sk-ant-typed-0123';
  await connect.dispatchEvent('click');
  await page.keyboard.type(key);

  await expect(page.getByRole('dialog').getByLabel('API key')).toHaveValue(key);
  expect((await workspaceState(page))!.tabs[0]!.content).toBe(before);
});
