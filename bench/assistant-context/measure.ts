// The assistant's work per model turn (the workspace snapshot and the provider messages) and one chat save of
// a long history, timed with the interface's own modules.

import { AppConfigStore } from '../../web/frame/config/appConfigStore';
import { createMemoryFileService } from '../../web/frame/config/configFiles';
import { saveAiChats, type AiChatsState, type ChatMessage } from '../../web/assistant/chat/chatStore';
import { buildApiMessages, buildWorkspaceContext } from '../../web/assistant/core/workspaceContext';
import type { IdeTab } from '../../web/workspace';
import { figureLine } from '../support/figures';
import { measure } from '../support/timing';

declare const test: (name: string, fn: () => void | Promise<void>) => void;

const CONTEXT_TARGET_MS = 50;
const SAVE_TARGET_MS = 250;
const HISTORY_CHARS = 10 * 1024 * 1024;
/** The web view's local-storage quota per origin, in UTF-16 units of keys and values. */
const STORAGE_QUOTA_UNITS = 5 * 1024 * 1024;

const report = (name: string, times: number[], target: number) =>
  console.log(figureLine(name, times, { limit: target, goal: 'target', digits: 2, width: 64 }));

const line = 'df["signal"] = (df["close"].rolling(20).mean() > df["close"].rolling(50).mean()).astype(int)\n';

function workspace() {
  const content = line.repeat(Math.ceil(20480 / line.length)).slice(0, 20480);
  const tabs: IdeTab[] = Array.from({ length: 500 }, (_, i) => ({
    tabId: `tab-${i}`,
    title: `strategy_${i}.py`,
    content,
    folderId: i % 5 === 0 ? 'f-1' : null,
  }));
  return {
    workspaceRootPath: '/home/user/strategies',
    activeTab: tabs[250],
    tabs,
    folders: [{ id: 'f-1', name: 'lib', parentId: null }],
  };
}

function chat(count: number, chars: number): ChatMessage[] {
  const text = 'The crossover strategy enters on the fast average and leaves on the slow one. '
    .repeat(Math.ceil(chars / 80))
    .slice(0, chars);
  return Array.from({ length: count }, (_, i) => ({
    id: `m-${i}`,
    role: i % 2 === 0 ? 'user' : 'assistant',
    content: `${i}: ${text}`,
    ...(i % 2 === 1 ? { thinking: 'Reasoning about the entry rule.' } : {}),
  }));
}

/** A local storage that refuses a write beyond the quota, as the web view does. */
function quotaStorage() {
  const items = new Map<string, string>();
  let refused = 0;
  const used = () => [...items].reduce((sum, [key, value]) => sum + key.length + value.length, 0);
  return {
    storage: {
      getItem: (key: string) => items.get(key) ?? null,
      setItem: (key: string, value: string) => {
        const after = used() - (items.get(key)?.length ?? 0) - (items.has(key) ? key.length : 0) + key.length + value.length;
        if (after > STORAGE_QUOTA_UNITS) {
          refused += 1;
          throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        }
        items.set(key, value);
      },
      removeItem: (key: string) => void items.delete(key),
    } as unknown as Storage,
    refused: () => refused,
    stored: (key: string) => items.get(key)?.length ?? 0,
  };
}

test('assistant context', async () => {
  const input = workspace();
  const conversation = chat(1000, 400);
  let sent = 0;
  const times = await measure(30, () => {
    const context = buildWorkspaceContext(input);
    sent = buildApiMessages(conversation, context, { assistantMode: 'agent' }).length;
  });
  report(`snapshot + messages, 500 tabs x 20 KB, 1,000 messages (${sent} sent)`, times, CONTEXT_TARGET_MS);

  // A history of about 10 MB in its stored JSON form.
  const messages = chat(2500, Math.floor(HISTORY_CHARS / 2500));
  const state: AiChatsState = {
    activeSessionId: 'zv-bench',
    sessions: [{ id: 'zv-bench', title: 'Long chat', createdAt: 1, updatedAt: 2, messages }],
  };
  const historyChars = JSON.stringify(state).length;
  const files = createMemoryFileService();
  const config = new AppConfigStore(files);
  await config.init();
  const local = quotaStorage();
  // The configuration store logs each write; the test runner's console (captured and sent between processes)
  // costs far more than a web view's, so it is muted while measuring.
  const { log, error, warn } = console;
  console.log = () => undefined;
  let logged = '';
  console.error = (text: unknown) => void (logged = String(text));
  console.warn = () => undefined;
  const saveTimes = await measure(10, () => saveAiChats(state, { config, storage: () => local.storage }));
  Object.assign(console, { log, error, warn });
  report(`saveAiChats, ${(historyChars / 1024 / 1024).toFixed(1)} M units of history`, saveTimes, SAVE_TARGET_MS);
  console.log(
    `local storage (quota ${STORAGE_QUOTA_UNITS / 1024 / 1024} Mi units): ${local.refused()} of ${10 + 3} writes refused, ` +
      `stored copy ${local.stored('orvantelixAiChats')} units; logged "${logged}"; ` +
      `app_config.json ${((files.files.get('app_config.json')?.length ?? 0) / 1024 / 1024).toFixed(1)} MB written`,
  );
});
