// The assistant's work around one answer, timed with the interface's own modules: the added-lines diff, a batch
// of file steps applied to the workspace, and opening and saving a long chat.

import { loadAiChats, toLiveMessages, saveAiChats, type AiChatsState } from '../../web/assistant/chat/chatStore';
import { addedLineNumbers } from '../../web/assistant/core/replyProtocol';
import { runAssistantTurn } from '../../web/assistant/turn/runAssistantTurn';
import {
  actionAnswer,
  memoryWorkspace,
  scriptedProvider,
  tab,
  turnRequest,
} from '../../web/assistant/turn/testing/turnHarness';
import { figureLine } from '../support/figures';
import { measure } from '../support/timing';

declare const test: (name: string, fn: () => void | Promise<void>, timeout?: number) => void;

const report = (name: string, times: number[], target: number) =>
  console.log(figureLine(name, times, { limit: target, goal: 'target', digits: 2, width: 64 }));

const lines = (count: number, tag: string) =>
  Array.from({ length: count }, (_, i) => `    value_${i} = compute(${tag}, ${i})  # step ${i}\n`);

test('assistant at work', async () => {
  const before = lines(10_000, 'a');
  const scattered = [...before];
  for (let i = 0; i < 70; i += 1) scattered[i * 141 + 7] = `    changed_${i} = 0\n`;
  const oldText = before.join('');
  const scatteredText = scattered.join('');
  const rewritten = lines(10_000, 'b').join('');
  report('addedLineNumbers, 70 scattered changes', await measure(20, () => addedLineNumbers(oldText, scatteredText)), 50);
  report('addedLineNumbers, whole rewrite', await measure(5, () => addedLineNumbers(oldText, rewritten)), 300);

  const content = lines(60, 'w').join('');
  const steps = Array.from({ length: 10 }, (_, i) =>
    i % 2 === 0
      ? { type: 'create', fileName: `lib/new_${i}.py`, content }
      : { type: 'edit_file', fileName: `file_${i * 7}.py`, content: content + `extra_${i} = 1\n` },
  );
  const answer = actionAnswer('Ten steps.', steps);
  const stepTimes = await measure(20, async () => {
    const files = Array.from({ length: 200 }, (_, i) => tab(`t${i}`, `file_${i}.py`, null, content));
    const workspace = memoryWorkspace('/home/user/strategies', files);
    workspace.store.handleSelect('t0');
    const { request } = turnRequest(workspace, scriptedProvider([{ text: answer }]));
    const result = await runAssistantTurn(request);
    if (result.actionsCount !== 10) throw new Error(`applied ${result.actionsCount} steps`);
  });
  report('10-step answer on a 200-file workspace (whole turn)', stepTimes, 100);

  const reply = 'The crossover enters on the fast average. '.repeat(20);
  const state: AiChatsState = {
    activeSessionId: 'zv-1',
    sessions: [
      {
        id: 'zv-1',
        title: 'Long chat',
        createdAt: 1,
        updatedAt: 2,
        messages: Array.from({ length: 1000 }, (_, i) => ({
          id: `m-${i}`,
          role: i % 2 === 0 ? ('user' as const) : ('assistant' as const),
          content: `${i}: ${reply}`,
        })),
      },
    ],
  };
  const values = new Map<string, unknown>();
  let bytes = 0;
  const config = {
    init: async () => undefined,
    get: (key: string, fallback?: unknown) => values.get(key) ?? fallback,
    set: async (key: string, value: unknown) => {
      bytes = JSON.stringify(value).length;
      values.set(key, value);
    },
  };
  await saveAiChats(state, { config, storage: () => undefined });
  const openTimes = await measure(10, async () => {
    const loaded = await loadAiChats({ config, storage: () => undefined });
    toLiveMessages(loaded.sessions[0]!.messages);
  });
  report('open a saved chat of 1,000 messages (load + live form)', openTimes, 1000);
  console.log(`bytes per save of that chat: ${bytes} (UTF-16 units of the JSON text)`);
}, 120_000);
