// The assistant at work in the built interface: Agent mode with Auto against the AI-provider stand-in, over an
// IDE workspace linked to a real folder. A reply's file lands in the folder and waits under the Accept/Undo bar;
// Accept continues the agent, Undo takes the file back out; the chat survives the panel collapsing mid-run;
// Stop lets the turn under way land, and a mode change during the pause ends the agent at Accept; quick chat
// changes reach the configuration in one write.

import { mkdirSync } from 'node:fs';
import type { Page } from '@playwright/test';
import { standInKey, startAiProviderSubstitute, type AiProviderSubstitute } from '../../substitutes/ai-provider/launch';
import { expect, linkedWorkspaceFolder, startSignedIn, test } from './appFixtures';
import { workspaceState } from './ideWorkspaceHooks';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ mode: 'serial', timeout: scaledTime(120_000) });

const ROOT = '/home/user/strategies';
const at = (relative: string) => `${ROOT}/${relative}`;
const created = 'utils/stand_in.py';
// The answer these tests build on: a new module, asked for again by every follow-up turn.
const createModule = {
  reply: 'Created the stand-in module.',
  action: { type: 'create', fileName: created, content: 'VALUE = 1\n' },
};

let ai: AiProviderSubstitute;

test.beforeAll(async () => {
  ai = await startAiProviderSubstitute();
});
test.afterAll(async () => {
  await ai?.stop();
});
test.beforeEach(async () => {
  await ai.reset();
});

/** Signed in on the IDE with the folder linked, the assistant's key stored and its tab chosen. */
async function openAssistant(page: Page, shell: FakeShellHost, remote: Parameters<typeof startSignedIn>[2]) {
  mkdirSync(shell.realPath(ROOT), { recursive: true });
  shell.secrets.set('aiKey.anthropic', standInKey);
  await page.addInitScript((origin) => {
    Object.defineProperty(window, '__ORVANTELIX_AI_PROVIDER_ORIGIN__', { value: origin });
  }, ai.url);
  // The panel's record in the page's storage copy: the configuration holds none, so the load takes this one.
  await startSignedIn(page, shell, remote, '/orvan-telix', undefined, {
    ...linkedWorkspaceFolder(ROOT),
    orvantelixUi: JSON.stringify({ resourceTab: 'orvantelixAi' }),
  });
  await expect
    .poll(async () => (await workspaceState(page))?.tabs.map((tab) => tab.title), { timeout: scaledTime(30_000) })
    .toEqual(['untitled_1.py']);
  await page.getByRole('button', { name: 'Expand sidebar' }).click();
  // The panel's record loads from the configuration after the first paint.
  await expect(page.getByRole('tab', { name: 'Orvantelix AI' })).toHaveAttribute('aria-selected', 'true', {
    timeout: scaledTime(30_000),
  });
  await expect(page.getByRole('button', { name: 'New chat' })).toBeVisible({ timeout: scaledTime(30_000) });
}

async function ask(page: Page, text: string) {
  const box = page.getByLabel('Message input');
  await box.fill(text);
  await box.press('Shift+Enter');
}

test('Agent mode with Auto writes a new file, shows the bar, and Accept continues as turn 2 of 8', async ({
  page,
  shell,
  remote,
}) => {
  await openAssistant(page, shell, remote);
  await ai.script(createModule);
  await ask(page, 'Add a helper module');
  await expect(page.getByRole('button', { name: 'Accept' })).toBeVisible({ timeout: scaledTime(30_000) });
  await expect(page.getByText('New file', { exact: false })).toBeVisible();
  await expect.poll(() => shell.files.get(at(created)), { timeout: scaledTime(30_000) }).toBe('VALUE = 1\n');
  await page.getByRole('button', { name: 'Accept' }).click();
  // The continuation asks again; the stand-in repeats its file, which now exists, so the agent stops there.
  await expect.poll(async () => (await ai.requests()).length, { timeout: scaledTime(30_000) }).toBe(2);
  const second = JSON.stringify((await ai.requests())[1]);
  expect(second).toContain('**Continue:**');
  await expect(page.getByText('Could not create', { exact: false })).toBeVisible({ timeout: scaledTime(30_000) });
  await expect(page.getByRole('button', { name: 'Accept' })).toHaveCount(0);
  expect(shell.files.get(at(created))).toBe('VALUE = 1\n');
});

test("The stand-in's own answer changes the open file; Accept continues and the follow-up turn ends the run", async ({
  page,
  shell,
  remote,
}) => {
  await openAssistant(page, shell, remote);
  const before = (await workspaceState(page))?.tabs[0]?.content ?? '';
  const changed = `${before}${before === '' || before.endsWith('\n') ? '' : '\n'}# Changed by the AI-provider stand-in.\n`;
  await ask(page, 'Tidy this file');
  await expect(page.getByRole('button', { name: 'Accept' })).toBeVisible({ timeout: scaledTime(30_000) });
  await expect(page.getByText('Edits in', { exact: false })).toBeVisible();
  await expect.poll(() => shell.files.get(at('untitled_1.py')), { timeout: scaledTime(30_000) }).toBe(changed);
  await page.getByRole('button', { name: 'Accept' }).click();
  await expect.poll(async () => (await ai.requests()).length, { timeout: scaledTime(30_000) }).toBe(2);
  expect(JSON.stringify((await ai.requests())[1])).toContain('**Continue:**');
  await expect(page.getByText('Nothing more to change; the request is done.')).toBeVisible({
    timeout: scaledTime(30_000),
  });
  await expect(page.getByLabel('Message input')).toBeEnabled({ timeout: scaledTime(30_000) });
  await expect(page.getByText('Could not', { exact: false })).toHaveCount(0);
  await expect(page.getByRole('button', { name: 'Accept' })).toHaveCount(0);
  expect(shell.files.get(at('untitled_1.py'))).toBe(changed);
  expect(await ai.requests()).toHaveLength(2);
});

test('Undo removes the new file from the folder and does not continue', async ({ page, shell, remote }) => {
  await openAssistant(page, shell, remote);
  await ai.script(createModule);
  await ask(page, 'Add a helper module');
  await expect(page.getByRole('button', { name: 'Undo' })).toBeVisible({ timeout: scaledTime(30_000) });
  await expect.poll(() => shell.files.has(at(created)), { timeout: scaledTime(30_000) }).toBe(true);
  await page.getByRole('button', { name: 'Undo' }).click();
  await expect.poll(() => shell.files.has(at(created)), { timeout: scaledTime(30_000) }).toBe(false);
  await expect.poll(async () => (await workspaceState(page))?.tabs.map((tab) => tab.title)).toEqual(['untitled_1.py']);
  expect(await ai.requests()).toHaveLength(1);

  // Collapsing and expanding the panel keeps the documentation tab and the article open in it.
  await page.getByRole('tab', { name: 'Documentation' }).click();
  await page
    .getByLabel('Tools & Resources')
    .getByRole('button', { name: /^Account / })
    .click();
  await expect(page.getByRole('heading', { name: 'Snapshot Shape' })).toBeVisible();
  await page.getByRole('button', { name: 'Collapse sidebar' }).click();
  await expect(page.getByRole('heading', { name: 'Snapshot Shape' })).toHaveCount(0);
  await page.getByRole('button', { name: 'Expand sidebar' }).click();
  await expect(page.getByRole('tab', { name: 'Documentation' })).toHaveAttribute('aria-selected', 'true');
  await expect(page.getByRole('heading', { name: 'Snapshot Shape' })).toBeVisible();
});

test('Stop and collapsing during a run keep the reply and the pending edit; Accept continues; a mode change during the pause ends it', async ({
  page,
  shell,
  remote,
}) => {
  await openAssistant(page, shell, remote);
  await ai.script({
    reply: 'Created the stand-in module.',
    action: { type: 'create', fileName: created, content: 'VALUE = 2\n' },
    hold: true,
  });
  await ask(page, 'Add a helper module');
  await expect.poll(async () => (await ai.requests()).length, { timeout: scaledTime(30_000) }).toBe(1);
  // Stop does not interrupt the turn under way: its reply and file still land.
  const stop = page.getByRole('button', { name: 'Stop' });
  await stop.click();
  await page.getByRole('button', { name: 'Collapse sidebar' }).click();
  await expect(page.getByLabel('Message input')).toHaveCount(0);
  await ai.release();
  await expect.poll(() => shell.files.get(at(created)), { timeout: scaledTime(30_000) }).toBe('VALUE = 2\n');
  await page.getByRole('button', { name: 'Expand sidebar' }).click();
  await expect(page.getByRole('tab', { name: 'Orvantelix AI' })).toHaveAttribute('aria-selected', 'true');
  await expect(page.getByText('Created the stand-in module.')).toBeVisible();
  const accept = page.getByRole('button', { name: 'Accept' });
  await expect(accept).toBeVisible();
  await expect(stop).toHaveCount(0, { timeout: scaledTime(30_000) });
  expect(await ai.requests()).toHaveLength(1);

  // The turn paused with Auto on, so Accept clears the stop and continues; its own file pauses again.
  const second = 'utils/second.py';
  await ai.script({
    reply: 'Created a second module.',
    action: { type: 'create', fileName: second, content: 'VALUE = 3\n' },
  });
  await accept.click();
  await expect.poll(async () => (await ai.requests()).length, { timeout: scaledTime(30_000) }).toBe(2);
  await expect.poll(() => shell.files.get(at(second)), { timeout: scaledTime(30_000) }).toBe('VALUE = 3\n');
  await expect(accept).toBeVisible({ timeout: scaledTime(30_000) });
  // Chat mode chosen during the pause: Accept keeps the file and ends there.
  const mode = page.getByRole('button', { name: 'Assistant mode' });
  await expect(mode).toBeEnabled({ timeout: scaledTime(30_000) });
  await mode.click();
  await page.getByRole('menuitemradio', { name: 'Chat' }).click();
  await page.keyboard.press('Escape');
  await expect(mode).toHaveText('Chat');
  await accept.click();
  await expect(accept).toHaveCount(0);
  await expect(page.getByLabel('Message input')).toBeEnabled();
  expect(await ai.requests()).toHaveLength(2);
  expect(shell.files.get(at(second))).toBe('VALUE = 3\n');
});

test('Auto switched off during the pause: Accept ends there; chats are chosen and deleted from the history', async ({
  page,
  shell,
  remote,
}) => {
  await openAssistant(page, shell, remote);
  await ai.script(createModule);
  await ask(page, 'Add a helper module');
  await expect(page.getByRole('button', { name: 'Accept' })).toBeVisible({ timeout: scaledTime(30_000) });
  // The switch takes changes once the turn has written the file and read the folder back.
  const auto = page.getByRole('checkbox', { name: 'Auto', exact: true });
  await expect(auto).toBeEnabled({ timeout: scaledTime(30_000) });
  await auto.uncheck({ force: true });
  await expect(auto).not.toBeChecked();
  await page.getByRole('button', { name: 'Accept' }).click();
  await expect(page.getByRole('button', { name: 'Accept' })).toHaveCount(0);
  await expect(page.getByLabel('Message input')).toBeEnabled();
  expect(await ai.requests()).toHaveLength(1);

  await page.getByRole('button', { name: 'New chat' }).click();
  await expect(page.getByText('Getting started')).toBeVisible();
  await page.getByRole('button', { name: 'Chats' }).click();
  const history = page.getByRole('list', { name: 'Previous chats' });
  await history.getByRole('button', { name: /^Add a helper module/ }).click();
  await expect(page.getByText('Created the stand-in module.', { exact: false })).toBeVisible();
  await page.getByRole('button', { name: 'Chats' }).click();
  await history.getByRole('button', { name: 'Delete New chat' }).click();
  await expect(history.getByRole('listitem')).toHaveCount(1);
  // The chats reach the configuration once their changes have settled.
  await expect
    .poll(() => {
      const config = JSON.parse(shell.configFolder.get('app_config.json') ?? '{}') as {
        orvantelixAiChats?: { sessions: unknown[] };
      };
      return config.orvantelixAiChats?.sessions.length;
    })
    .toBe(1);

  // Three quick chat changes (new, choose, new) reach the configuration in one write, of the last state.
  await page.keyboard.press('Escape');
  await expect(history).toHaveCount(0);
  await page.waitForTimeout(1_000);
  const mark = shell.calls.length;
  await page.evaluate(async () => {
    const button = (name: string) =>
      [...document.querySelectorAll('button')].find(
        (element) => element.getAttribute('aria-label') === name || element.textContent?.trim() === name,
      )!;
    const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
    button('New chat').click();
    await tick();
    button('Chats').click();
    await tick();
    [...document.querySelectorAll<HTMLButtonElement>('[aria-label="Previous chats"] button')]
      .find((element) => element.textContent?.includes('Add a helper module'))!
      .click();
    await tick();
    button('New chat').click();
  });
  const chatWrites = () => {
    const written: string[] = [];
    for (const call of shell.calls.slice(mark)) {
      if (call.key !== 'plugin:fs|write_text_file' || typeof call.args.contents !== 'string') continue;
      let chats: unknown;
      try {
        chats = (JSON.parse(call.args.contents) as { orvantelixAiChats?: unknown }).orvantelixAiChats;
      } catch {
        continue;
      }
      // The configuration's backup copy repeats the same value.
      const text = JSON.stringify(chats);
      if (chats !== undefined && written[written.length - 1] !== text) written.push(text);
    }
    return written.map((text) => JSON.parse(text) as { activeSessionId: string; sessions: { id: string; title: string }[] });
  };
  await expect.poll(() => chatWrites().length, { timeout: scaledTime(30_000) }).toBe(1);
  await page.waitForTimeout(2_000);
  const writes = chatWrites();
  expect(writes).toHaveLength(1);
  const active = writes[0]!.sessions.find((session) => session.id === writes[0]!.activeSessionId);
  expect(active?.title).toBe('New chat');
  expect(writes[0]!.sessions.some((session) => session.title.startsWith('Add a helper module'))).toBe(true);
});
