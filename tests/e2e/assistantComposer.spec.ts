// The assistant's message box, mention menu and connect dialog in Chromium, on their test page with a stand-in
// chat controller, inside the browser-test shell host (its protected store and configuration folder outlive a
// reload, as the shell's do).

import type { Page } from '@playwright/test';
import { expect, test } from './galleryFixtures';
import { installShellHost, type FakeShellHost } from './shellHost';

const hosts: FakeShellHost[] = [];
test.afterEach(() => {
  for (const host of hosts.splice(0)) host.dispose();
});

async function openPage(page: Page, galleryUrl: string): Promise<FakeShellHost> {
  const host = await installShellHost(page);
  hosts.push(host);
  await page.goto(galleryUrl.replace('gallery/index.html', 'gallery/assistant.html'));
  await expect(page.getByRole('button', { name: 'Connect model' })).toBeVisible();
  return host;
}

const box = (page: Page) => page.getByLabel('Message input');
const rows = (page: Page) => page.getByRole('listbox', { name: 'Reference a workspace file' }).getByRole('option');
/** The text of each message the user sent, as the transcript shows it. */
const transcript = (page: Page) => page.getByRole('article', { name: 'You' }).locator('p');

test.describe('assistant composer', () => {
  test('keys of the mention menu and sending', async ({ page, gallery }) => {
    await openPage(page, gallery);
    await box(page).click();
    await page.keyboard.type('Check @');
    await expect(rows(page)).toHaveText(['main.py', 'signals/cross.pysignals', 'signals/rsi.pysignals']);
    await expect(rows(page).nth(0)).toHaveAttribute('aria-selected', 'true');
    await page.keyboard.press('ArrowUp');
    await expect(rows(page).nth(2)).toHaveAttribute('aria-selected', 'true');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await expect(rows(page).nth(1)).toHaveAttribute('aria-selected', 'true');
    // Shift+Enter with the menu open inserts instead of sending.
    await page.keyboard.press('Shift+Enter');
    await expect(box(page)).toHaveValue('Check @signals/cross.py ');
    await expect(rows(page)).toHaveCount(0);
    await page.keyboard.type('and @zz');
    await expect(page.getByText('No matching files')).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(box(page)).toHaveAttribute('aria-expanded', 'false');
    await page.keyboard.type(' now');
    // An "@" in an address opens nothing.
    await page.keyboard.type(' mail@x');
    await expect(box(page)).toHaveAttribute('aria-expanded', 'false');
    await page.keyboard.press('Enter');
    await page.keyboard.type('second line');
    await page.keyboard.press('Shift+Enter');
    await expect(transcript(page)).toHaveText(['Check @signals/cross.py and @zz now mail@x\nsecond line']);
    await expect(box(page)).toHaveValue('');
  });

  test('attachments by paste, drop and chooser', async ({ page, gallery }) => {
    await openPage(page, gallery);
    const chips = page.getByRole('list', { name: 'Files to send' }).getByRole('listitem');
    await box(page).focus();
    await box(page).evaluate((element) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array([137, 80, 78, 71])], 'shot.png', { type: 'image/png' }));
      element.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await expect(chips).toHaveCount(1);
    await expect(chips.first().locator('img')).toHaveAttribute('src', /^blob:/);
    await expect(box(page)).toHaveValue('');

    const frame = page.getByTestId('composer-frame');
    /** Fires drag events with one CSV file: at the frame itself, or at its text box (a child). */
    const drag = (steps: [type: string, onChild: boolean][]) =>
      frame.evaluate((element, list) => {
        const data = new DataTransfer();
        data.items.add(new File(['a,b'], 'data.csv', { type: 'text/csv' }));
        for (const [type, onChild] of list) {
          const target = onChild ? element.querySelector('textarea')! : element;
          target.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
        }
      }, steps);
    await drag([
      ['dragenter', false],
      ['dragenter', true],
      ['dragleave', true],
    ]);
    await expect(frame).toHaveAttribute('data-dragging', 'true');
    await drag([
      ['dragover', false],
      ['drop', false],
    ]);
    await expect(frame).not.toHaveAttribute('data-dragging');
    await expect(chips).toHaveCount(2);

    const chooser = page.getByTestId('composer-file-input');
    const file = { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('n') };
    await chooser.setInputFiles(file);
    await chooser.setInputFiles(file);
    await expect(chips).toHaveText([/shot\.png/, /data\.csv/, /notes\.txt/, /notes\.txt/]);
    await page.getByRole('button', { name: 'Remove data.csv' }).click();
    await expect(chips).toHaveCount(3);
    await page.getByRole('button', { name: 'Send' }).click();
    const sent = page.getByRole('article', { name: 'You' }).getByRole('list', { name: 'Attachments' }).getByRole('listitem');
    await expect(sent).toHaveText(['', '📎 notes.txt', '📎 notes.txt']);
    await expect(sent.first().locator('img')).toHaveAttribute('src', /^blob:/);
  });

  test('Auto shows in agent mode only, Stop only while an agent run goes on', async ({ page, gallery }) => {
    await openPage(page, gallery);
    const auto = page.getByRole('checkbox', { name: 'Auto' });
    const stop = page.getByRole('button', { name: 'Stop' });
    await expect(auto).toBeChecked();
    await expect(stop).toHaveCount(0);
    await page.getByLabel('Agent run in progress').check();
    await expect(stop).toBeVisible();
    await page.getByRole('button', { name: 'Assistant mode' }).click();
    await page.getByRole('menuitemradio', { name: 'Chat' }).click();
    await expect(auto).toHaveCount(0);
    await page.getByRole('menuitemradio', { name: 'Agent' }).click();
    await page.keyboard.press('Escape');
    await expect(page.getByRole('button', { name: 'Assistant mode' })).toHaveText('Agent');
    // Leaving agent mode turned auto-continue off, and coming back does not turn it on.
    await expect(auto).not.toBeChecked();
    await stop.click();
    await expect(stop).toHaveCount(0);
  });

  test('the dialog stores the key in the protected store only, and chats survive a reload', async ({ page, gallery }) => {
    const host = await openPage(page, gallery);
    await expect(page.getByText('Not connected')).toBeVisible();
    await page.getByRole('button', { name: 'Connect model' }).click();
    const dialog = page.getByRole('dialog');
    await expect(dialog).toContainText('Connect model providers');
    const secret = 'sk-ant-browser-test-0123456789';
    await dialog.getByLabel('API key').fill(secret);
    await dialog.getByRole('button', { name: 'Claude model' }).click();
    await page.getByRole('menuitemradio', { name: 'Claude Opus 4.7' }).click();
    await dialog.getByRole('button', { name: 'Save' }).click();
    await expect(dialog).toHaveCount(0);
    await expect(page.getByText('Anthropic (Claude) · Claude Opus 4.7')).toBeVisible();
    await expect.poll(() => host.secrets.get('aiKey.anthropic')).toBe(secret);

    await box(page).fill('Remember me');
    await box(page).press('Shift+Enter');
    await expect(transcript(page)).toHaveText(['Remember me']);
    await expect.poll(() => host.configFolder.get('app_config.json') ?? '').toContain('Remember me');

    const config = host.configFolder.get('app_config.json') ?? '';
    expect(JSON.parse(config).orvantelixUi.orvantelixAiModelKeys).toMatchObject({
      anthropic: '',
      anthropicModel: 'claude-opus-4-7',
    });
    for (const name of ['app_config.json', 'app_config.bak.json']) {
      expect(host.configFolder.get(name) ?? '').not.toContain(secret);
    }
    expect(await page.evaluate(() => JSON.stringify({ ...localStorage }))).not.toContain(secret);

    await page.reload();
    await expect(transcript(page)).toHaveText(['Remember me']);
    await expect(page.getByText('Anthropic (Claude) · Claude Opus 4.7')).toBeVisible();
  });
});
