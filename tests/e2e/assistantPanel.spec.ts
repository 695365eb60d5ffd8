// The assistant panel on its test page with the stand-in chat controller, inside the browser-test shell host:
// the transcript's empty states, working row and scrolling, attachments across a reload, the chat session bar,
// the pending-edit bar, and a reply streamed from the AI-provider stand-in.

import type { Page } from '@playwright/test';
import { standInKey, startAiProviderSubstitute } from '../../substitutes/ai-provider/launch';
import { expect, test } from './galleryFixtures';
import { installShellHost, type FakeShellHost } from './shellHost';

const hosts: FakeShellHost[] = [];
test.afterEach(() => {
  for (const host of hosts.splice(0)) host.dispose();
});

async function openPage(page: Page, galleryUrl: string, prepare?: (host: FakeShellHost) => void): Promise<FakeShellHost> {
  const host = await installShellHost(page);
  hosts.push(host);
  prepare?.(host);
  await page.goto(galleryUrl.replace('gallery/index.html', 'gallery/assistant.html'));
  await expect(page.getByRole('button', { name: 'Chats' })).toBeVisible();
  return host;
}

const box = (page: Page) => page.getByLabel('Message input');
const log = (page: Page) => page.getByRole('log');
const newChat = (page: Page) => page.getByRole('button', { name: 'New chat' });
const chatsButton = (page: Page) => page.getByRole('button', { name: 'Chats' });
const historyRows = (page: Page) => page.getByRole('list', { name: 'Previous chats' }).getByRole('listitem');

async function send(page: Page, text: string) {
  await box(page).fill(text);
  await box(page).press('Shift+Enter');
  await expect(page.getByRole('article', { name: 'You' }).last()).toContainText(text);
}

test.describe('assistant panel', () => {
  test('empty states, the working row and scrolling to the end', async ({ page, gallery }) => {
    await openPage(page, gallery);
    const empty = log(page).getByRole('status');
    await expect(empty).toContainText('Connect your provider API key, pick a model, then chat with the coding assistant.');
    await expect(empty).toContainText('Getting started');

    await page.getByLabel('No workspace folder').check();
    const panel = page.getByTestId('assistant-panel');
    await expect(panel.getByRole('status')).toHaveText(
      'Orvantelix AISelect a workspace folder in the Files sidebar to use the coding assistant.',
    );
    await expect(chatsButton(page)).toHaveCount(0);
    await page.getByLabel('No workspace folder').uncheck();

    await page.getByLabel('Request running').check();
    await expect(page.getByTestId('chat-working')).toHaveText('Working…');
    await page.getByLabel('Status text').fill('Reading signals/cross.py');
    await expect(page.getByTestId('chat-working')).toHaveText('Reading signals/cross.py');
    await page.getByLabel('Request running').uncheck();
    await expect(page.getByTestId('chat-working')).toHaveCount(0);

    await page.getByRole('button', { name: 'Fill the transcript' }).click();
    const messages = page.getByRole('list', { name: 'Chat messages' }).locator(':scope > li');
    await expect(messages).toHaveCount(30);
    await expect(messages.last()).toBeInViewport();
    await expect
      .poll(() => log(page).evaluate((area) => area.scrollHeight - area.clientHeight - area.scrollTop))
      .toBeLessThanOrEqual(1);
    expect(await log(page).evaluate((area) => area.scrollHeight > area.clientHeight)).toBe(true);
    // The working row joins the end and stays in view.
    await send(page, 'And one more');
    await page.getByLabel('Request running').check();
    await expect(page.getByTestId('chat-working')).toBeInViewport();
  });

  test('an image shows in the run that sent it and as its name after a reload', async ({ page, gallery }) => {
    await openPage(page, gallery);
    await box(page).focus();
    await box(page).evaluate((element) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array([137, 80, 78, 71])], 'shot.png', { type: 'image/png' }));
      element.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await send(page, 'What is in the picture?');
    const parts = page
      .getByRole('article', { name: 'You' })
      .getByRole('list', { name: 'Attachments' })
      .getByRole('listitem');
    await expect(parts.locator('img')).toHaveAttribute('src', /^blob:/);
    await page.reload();
    await expect(parts).toHaveText(['📎 shot.png']);
    await expect(parts.locator('img')).toHaveCount(0);
    await expect(parts.locator('[title]')).toHaveAttribute('title', 'shot.png');
  });

  test('the session bar: blocked states, the tooltip, and the history menu', async ({ page, gallery }) => {
    await openPage(page, gallery);
    await expect(newChat(page)).toBeDisabled();
    await expect(newChat(page)).toHaveAttribute('title', 'You already have an empty chat');
    await send(page, 'First chat');
    await expect(newChat(page)).toBeEnabled();
    await expect(page.getByTestId('chat-title')).toHaveText('First chat');
    await newChat(page).click();
    await expect(page.getByTestId('chat-title')).toHaveText('New chat');
    await expect(newChat(page)).toBeDisabled();
    await send(page, 'Second chat');

    await chatsButton(page).click();
    await expect(page.getByText('Chat history')).toBeVisible();
    await expect(historyRows(page).locator('button span:first-child')).toHaveText(['Second chat', 'First chat']);
    await page.keyboard.press('Escape');
    await expect(historyRows(page)).toHaveCount(0);

    // While a request runs: New chat is off without the tooltip, the menu opens, its rows are off.
    await page.getByLabel('Request running').check();
    await expect(newChat(page)).toBeDisabled();
    await expect(newChat(page)).not.toHaveAttribute('title');
    await chatsButton(page).click();
    for (const button of await historyRows(page).getByRole('button').all()) await expect(button).toBeDisabled();
    // The press on the check box is outside the menu and closes it.
    await page.getByLabel('Request running').uncheck();

    // Deleting leaves the menu open; selecting closes it.
    await chatsButton(page).click();
    await page.getByRole('button', { name: 'Delete First chat' }).click();
    await expect(historyRows(page)).toHaveCount(1);
    await expect(page.getByRole('menu')).toBeVisible();
    await newChat(page).click();
    await chatsButton(page).click();
    await historyRows(page).filter({ hasText: 'Second chat' }).getByRole('button').first().click();
    await expect(page.getByRole('menu')).toHaveCount(0);
    await expect(page.getByTestId('chat-title')).toHaveText('Second chat');

    // A waiting edit turns the Chats button off.
    await page.getByRole('button', { name: 'Propose an edit' }).click();
    await expect(chatsButton(page)).toBeDisabled();
    await expect(newChat(page)).toBeDisabled();
  });

  test('the pending-edit bar: Undo gives the file back, Accept keeps the change', async ({ page, gallery }) => {
    await openPage(page, gallery);
    const file = page.getByTestId('stand-in-file');
    const bar = page.getByTestId('pending-edit-bar');
    const before = await file.innerText();
    await page.getByRole('button', { name: 'Propose an edit' }).click();
    await expect(bar).toContainText('Edited signals/cross.py (+1 line)');
    await expect(bar.locator('strong')).toHaveText('Edited');
    await expect(bar.locator('code')).toHaveText('signals/cross.py');
    await expect(file).toContainText('signal = fast > slow');
    await bar.getByRole('button', { name: 'Undo' }).click();
    await expect(bar).toHaveCount(0);
    await expect(file).toHaveText(before);

    await page.getByRole('button', { name: 'Propose an edit' }).click();
    await bar.getByRole('button', { name: 'Accept' }).click();
    await expect(bar).toHaveCount(0);
    await expect(file).toHaveText(`${before}\nsignal = fast > slow`);
    await expect(chatsButton(page)).toBeEnabled();
  });

  test('a reply streamed from the AI stand-in appears as it arrives', async ({ page, gallery }) => {
    const ai = await startAiProviderSubstitute();
    try {
      const reply = 'Here is a **cross** signal.\n\n```py\nsignal = fast > slow\n```\n\nDone.';
      await ai.script({ reply, chunk_size: 8, hold: true });
      await page.addInitScript((origin) => {
        Object.defineProperty(window, '__ORVANTELIX_AI_PROVIDER_ORIGIN__', { value: origin });
      }, ai.url);
      await openPage(page, gallery, (host) => host.secrets.set('aiKey.anthropic', standInKey));
      await page.getByLabel('Reply from the AI').check();
      await send(page, 'Write a cross signal');
      const answer = page.getByRole('article', { name: 'Orvantelix AI' });
      // The stream is held after its first delta: that much is on screen before the rest exists.
      await expect(answer).toContainText('Here is');
      await expect(answer).not.toContainText('Done.');
      await expect(newChat(page)).toBeDisabled();
      await ai.release();
      await expect(answer).toContainText('Done.');
      await expect(answer.locator('strong')).toHaveText('cross');
      await expect(answer.locator('pre code.language-python')).toHaveText('signal = fast > slow');
      await expect(answer.getByRole('button', { name: 'Copy code to clipboard' })).toBeVisible();
      await expect(newChat(page)).toBeEnabled();
    } finally {
      await ai.stop();
    }
  });
});
