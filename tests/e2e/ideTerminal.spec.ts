// The Terminal tab of the IDE's output panel in Chromium, on the gallery page's IDE panels section: the xterm.js
// view bound to a scripted shell session (the desktop shell's stand-in answers the terminal commands), and the
// message it shows outside the desktop shell.

import type { Page } from '@playwright/test';
import { expect, test } from './galleryFixtures';
import type { FakeShellHost } from './shellHost';

const panel = (page: Page) => page.getByTestId('ide-bottom-panel');
const screenText = (page: Page) => panel(page).locator('.xterm-rows');
const b64 = (bytes: Buffer | string) => Buffer.from(bytes).toString('base64');

/** Answers the terminal commands: two shells, sessions numbered from 101. */
function scriptedTerminal(shell: FakeShellHost) {
  let next = 101;
  shell.handle('ide_terminal_list_shells', () => [
    { id: 'linux-bash', label: 'Bash' },
    { id: 'linux-sh', label: 'sh' },
  ]);
  shell.handle('ide_terminal_spawn', () => next++);
  for (const key of ['ide_terminal_write', 'ide_terminal_resize', 'ide_terminal_kill']) shell.handle(key, () => null);
}

async function openTerminal(page: Page, gallery: string) {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(gallery);
  await panel(page).scrollIntoViewIfNeeded();
  await panel(page).getByRole('button', { name: 'Expand output panel' }).click();
  await panel(page).getByRole('tab', { name: 'Terminal' }).click();
  return errors;
}

test.describe('IDE terminal', () => {
  test('shows a character split across two output events whole; Logs and back keep the session and send one resize', async ({
    page,
    gallery,
    shell,
  }) => {
    scriptedTerminal(shell);
    const errors = await openTerminal(page, gallery);
    await expect.poll(() => shell.callsOf('ide_terminal_resize').length).toBeGreaterThan(0);
    expect(shell.callsOf('ide_terminal_spawn').map((call) => call.args)).toEqual([{ cwd: null, shellId: 'linux-bash' }]);
    await expect(panel(page).locator('header').getByRole('button', { name: 'Bash' })).toBeVisible();

    const euro = Buffer.from('€');
    await shell.emit('ide-terminal-output', {
      id: 101,
      dataB64: b64(Buffer.concat([Buffer.from('price '), euro.subarray(0, 2)])),
    });
    await shell.emit('ide-terminal-output', {
      id: 101,
      dataB64: b64(Buffer.concat([euro.subarray(2), Buffer.from('5 ok')])),
    });
    await expect(screenText(page)).toContainText('price €5 ok');
    await expect(screenText(page)).not.toContainText('\ufffd');

    // Typed keys reach the session as base64 of their bytes.
    await panel(page).locator('.xterm').click();
    await page.keyboard.type('é');
    await expect
      .poll(() => shell.callsOf('ide_terminal_write').map((call) => call.args))
      .toContainEqual({ id: 101, dataB64: b64('é') });

    const resizes = shell.callsOf('ide_terminal_resize').length;
    await panel(page).getByRole('tab', { name: 'Logs' }).click();
    await panel(page).getByRole('tab', { name: 'Terminal' }).click();
    await expect.poll(() => shell.callsOf('ide_terminal_resize').length).toBe(resizes + 1);
    // Nothing more follows, and the same session runs on.
    await page.waitForTimeout(500);
    expect(shell.callsOf('ide_terminal_resize').length).toBe(resizes + 1);
    expect(shell.callsOf('ide_terminal_resize').at(-1)?.args.id).toBe(101);
    expect(shell.callsOf('ide_terminal_spawn')).toHaveLength(1);
    expect(shell.callsOf('ide_terminal_kill')).toHaveLength(0);
    expect(errors).toEqual([]);
  });

  test('Restart terminal kills the session and starts a new one, whose output shows', async ({ page, gallery, shell }) => {
    scriptedTerminal(shell);
    await openTerminal(page, gallery);
    await expect.poll(() => shell.callsOf('ide_terminal_spawn').length).toBe(1);
    await shell.emit('ide-terminal-exit', { id: 101, code: 0 });
    await expect(screenText(page)).toContainText('[Shell exited with code 0]');

    await panel(page).getByRole('button', { name: 'Restart terminal' }).click();
    await expect.poll(() => shell.callsOf('ide_terminal_kill').map((call) => call.args)).toEqual([{ id: 101 }]);
    await expect.poll(() => shell.callsOf('ide_terminal_spawn').length).toBe(2);
    await expect(screenText(page)).not.toContainText('[Shell exited');
    await shell.emit('ide-terminal-output', { id: 101, dataB64: b64('old session') });
    await shell.emit('ide-terminal-output', { id: 102, dataB64: b64('new session') });
    await expect(screenText(page)).toContainText('new session');
    await expect(screenText(page)).not.toContainText('old session');
  });

  test('outside the desktop shell shows the message, no shell selector, and Restart only renews the message', async ({
    page,
    gallery,
  }) => {
    const errors = await openTerminal(page, gallery);
    const message = panel(page).getByText('The integrated terminal is available in the Orvantelix desktop app', {
      exact: false,
    });
    await expect(message).toBeVisible();
    await expect(panel(page).locator('.xterm')).toHaveCount(0);
    // The header holds the collapse button and Restart terminal only: no shell selector.
    await expect(panel(page).locator('header').getByRole('button')).toHaveCount(2);
    await message.evaluate((element) => element.setAttribute('data-before-restart', ''));
    await panel(page).getByRole('button', { name: 'Restart terminal' }).click();
    await expect(message).toBeVisible();
    await expect(panel(page).locator('[data-before-restart]')).toHaveCount(0);
    await expect(panel(page).locator('.xterm')).toHaveCount(0);
    expect(errors).toEqual([]);
  });
});
