// @vitest-environment node

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AiChatsState, ChatSession } from '../chat/chatStore';
import { defaultModelKeys, type ModelKeys } from '../chat/modelKeys';
import {
  maxReplyChars,
  sendAnthropicMessages,
  type ProviderTransport,
  type SendAnthropicOptions,
} from '../core/providerClient';
import { agentContinuationText } from '../core/systemPrompt';
import { replyTooLargeNote } from '../turn/turnTexts';
import type { AssistantTurnRequest, AssistantTurnResult } from '../turn/turnTypes';
import {
  actionAnswer,
  memoryWorkspace,
  scriptedProvider,
  tab,
  workspaceView,
  type ScriptedAnswer,
} from '../turn/testing/turnHarness';
import {
  agentTurnStatus,
  chatSaveDelayMs,
  createChatController,
  noProviderReply,
  resumingStatus,
  waitingForReviewStatus,
  type ChatControllerDeps,
} from './chatController';

const session = (id: string, title: string, updatedAt: number, content?: string): ChatSession => ({
  id,
  title,
  createdAt: updatedAt,
  updatedAt,
  messages: content === undefined ? [] : [{ id: `${id}-m`, role: 'user', content }],
});

const keyed = (extra: Partial<ModelKeys> = {}): ModelKeys => ({ ...defaultModelKeys(), anthropic: 'sk-test', ...extra });

interface Setup {
  answers?: ScriptedAnswer[];
  chats?: AiChatsState;
  keys?: ModelKeys;
  runTurn?: ChatControllerDeps['runTurn'];
  loadFails?: boolean;
}

async function setup({ answers = [], chats, keys = keyed(), runTurn, loadFails }: Setup = {}) {
  const workspace = memoryWorkspace('/work/strategies', [tab('main', 'main.py', null, 'a = 1\n')]);
  workspace.store.handleSelect('main');
  const provider = scriptedProvider(answers);
  const saves: AiChatsState[] = [];
  const statuses: string[] = [];
  const initial = chats ?? { activeSessionId: 's1', sessions: [session('s1', 'New chat', 1)] };
  const controller = createChatController({
    loadChats: () => (loadFails ? Promise.reject(new Error('no config')) : Promise.resolve(structuredClone(initial))),
    saveChats: async (state) => void saves.push(structuredClone(state)),
    warmSystemPrompt: async () => undefined,
    runTurn,
    turnExtras: { sendMessages: provider.send, systemPrompt: async () => 'CORE', inDesktopShell: () => true },
  });
  controller.setWorkspace(workspaceView(workspace));
  controller.setModelKeys(keys);
  controller.subscribe(() => {
    const status = controller.getState().workStatus;
    if (status !== '' && statuses.at(-1) !== status) statuses.push(status);
  });
  controller.start();
  await vi.waitFor(() => expect(controller.getState().ready).toBe(true));
  const send = async (text: string) => {
    controller.setComposerText(text);
    await controller.sendMessage();
  };
  return { controller, workspace, provider, saves, statuses, send };
}

const createAnswer = (name: string) =>
  actionAnswer(`Created ${name}.`, { type: 'create', fileName: name, content: `${name} = 1\n` });

beforeEach(() => vi.spyOn(console, 'warn').mockImplementation(() => undefined));
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('start-up', () => {
  it('shows the active session of the saved chats', async () => {
    const { controller } = await setup({
      chats: { activeSessionId: 'b', sessions: [session('a', 'A', 1, 'first'), session('b', 'B', 2, 'second')] },
    });
    expect(controller.getState().messages.map((m) => m.content)).toEqual(['second']);
  });

  it('a failed load starts one new chat and warns', async () => {
    const { controller } = await setup({ loadFails: true });
    const state = controller.getState();
    expect(state.sessions).toHaveLength(1);
    expect(state.activeSessionId).toBe(state.sessions[0]?.id);
    expect(console.warn).toHaveBeenCalledWith('[OrvantelixAIChat] loadOrvantelixAiChats failed:', expect.any(Error));
  });
});

describe('sending', () => {
  it('without a provider key adds the hint reply and runs nothing', async () => {
    const { controller, provider, send } = await setup({ keys: defaultModelKeys() });
    await send('Write me a strategy');
    const state = controller.getState();
    expect(state.messages.map((m) => [m.role, m.content])).toEqual([
      ['user', 'Write me a strategy'],
      ['assistant', noProviderReply],
    ]);
    expect(state.busy).toBe(false);
    expect(provider.requests).toHaveLength(0);
    expect(state.sessions[0]?.title).toBe('Write me a strategy');
  });

  it('needs text: attachments alone stay in the box and nothing is sent', async () => {
    const { controller } = await setup();
    controller.addFiles([new File(['x'], 'notes.txt', { type: 'text/plain' })]);
    controller.setComposerText('   ');
    expect(controller.canSend()).toBe(true);
    await controller.sendMessage();
    expect(controller.getState().messages).toEqual([]);
    expect(controller.getState().drafts).toHaveLength(1);
  });

  it('sends the attachments as parts of the user message and clears the box', async () => {
    const { controller, send } = await setup({ answers: [{ text: '{"reply":"Seen.","action":null}' }] });
    controller.addFiles([new File(['x'], 'notes.txt', { type: 'text/plain' })]);
    await send('Look');
    const [user, reply] = controller.getState().messages;
    expect(user?.attachmentParts).toEqual([{ name: 'notes.txt', isImage: false, objectUrl: null }]);
    expect(reply?.content).toBe('Seen.');
    expect(controller.getState()).toMatchObject({ composerText: '', drafts: [], busy: false, workStatus: '' });
  });

  it('is refused while a pending edit waits', async () => {
    const { controller, provider, send } = await setup({ answers: [{ text: createAnswer('a.py') }] });
    await send('make a');
    expect(controller.getState().pendingEdit).not.toBeNull();
    await send('again');
    expect(provider.requests).toHaveLength(1);
    expect(controller.getState().composerText).toBe('again');
  });
});

describe('the agent loop', () => {
  it('pauses for review, and Accept continues as turn 2 of 8 which pauses again', async () => {
    const { controller, workspace, provider, statuses, send } = await setup({
      answers: [{ text: createAnswer('a.py') }, { text: createAnswer('b.py') }],
    });
    await send('make two files');
    let state = controller.getState();
    expect(state.pendingEdit?.kind).toBe('create');
    expect(state.busy).toBe(false);
    expect(workspace.store.getState().tabs.map((t) => t.title)).toEqual(['main.py', 'a.py']);
    await controller.acceptPendingEdit();
    state = controller.getState();
    expect(provider.requests).toHaveLength(2);
    expect(JSON.stringify(provider.requests[1]?.messages.at(-1))).toContain(agentContinuationText);
    expect(statuses).toContain(resumingStatus);
    expect(statuses).toContain(agentTurnStatus(1));
    expect(agentTurnStatus(1)).toBe('Agent turn 2/8…');
    expect(statuses.filter((s) => s === waitingForReviewStatus)).toHaveLength(2);
    expect(state.pendingEdit?.fileTitle).toBe('b.py');
    expect(workspace.store.getState().aiLineHighlight?.tabId).toBe(state.pendingEdit?.tabId);
  });

  it.each<[string, (keys: ModelKeys) => ModelKeys]>([
    ['Auto switched off', (keys) => ({ ...keys, agentAutoContinueEnabled: false })],
    ['a switch to plan mode', (keys) => ({ ...keys, assistantMode: 'plan', agentAutoContinueEnabled: false })],
  ])('Accept after %s during the pause clears the bar and does not continue', async (_n, change) => {
    const { controller, workspace, provider, send } = await setup({ answers: [{ text: createAnswer('a.py') }] });
    await send('make a');
    controller.setModelKeys(change(keyed()));
    await controller.acceptPendingEdit();
    expect(provider.requests).toHaveLength(1);
    expect(controller.getState().pendingEdit).toBeNull();
    expect(workspace.store.getState().aiLineHighlight).toBeNull();
  });

  it('Undo of a created file removes its tab and never continues', async () => {
    const { controller, workspace, provider, send } = await setup({ answers: [{ text: createAnswer('a.py') }] });
    await send('make a');
    await controller.undoPendingEdit();
    expect(workspace.store.getState().tabs.map((t) => t.title)).toEqual(['main.py']);
    expect(provider.requests).toHaveLength(1);
    expect(controller.getState().pendingEdit).toBeNull();
  });

  it('Undo of an edit restores what the editor held before the step, typing during the turn included', async () => {
    const { controller, workspace, send } = await setup({
      answers: [
        {
          text: actionAnswer('Edited.', { type: 'edit_active', content: 'a = 2\n' }),
          during: () => workspace.store.updateTabContent('main', 'a = 1\n# typed\n'),
        },
      ],
    });
    await send('edit it');
    await controller.undoPendingEdit();
    expect(workspace.store.getState().tabs[0]?.content).toBe('a = 1\n# typed\n');
  });

  it('Stop during a turn lets its reply land and runs no further turn; Accept then continues', async () => {
    let controllerRef: ReturnType<typeof createChatController> | undefined;
    const { controller, provider, send } = await setup({
      answers: [{ text: createAnswer('a.py'), during: () => controllerRef?.stopAgent() }, { text: 'Done.' }],
    });
    controllerRef = controller;
    await send('make a');
    expect(controller.getState().pendingEdit).not.toBeNull();
    expect(provider.requests).toHaveLength(1);
    await controller.acceptPendingEdit();
    expect(provider.requests).toHaveLength(2);
  });

  it.each<[string, ModelKeys, number]>([
    ['agent mode with Auto', keyed(), 8],
    ['agent mode without Auto', keyed({ agentAutoContinueEnabled: false }), 1],
    ['chat mode', keyed({ assistantMode: 'chat' }), 1],
  ])('in %s a run makes at most %i model calls', async (_n, keys, calls) => {
    const requests: AssistantTurnRequest[] = [];
    const runTurn = async (request: AssistantTurnRequest): Promise<AssistantTurnResult> => {
      requests.push(request);
      return { actionsCount: 1, pauseForPending: false, fatalError: false };
    };
    const { controller, send } = await setup({ keys, runTurn });
    await send('go on and on');
    expect(requests).toHaveLength(calls);
    expect(requests.map((r) => r.isContinuation)).toEqual(Array.from({ length: calls }, (_, i) => i > 0));
    expect(controller.getState()).toMatchObject({ busy: false, agentRunning: false, workStatus: '' });
  });

  it('ends the run at a failure or a turn without actions', async () => {
    for (const result of [
      { actionsCount: 0, pauseForPending: false, fatalError: true },
      { actionsCount: 0, pauseForPending: false, fatalError: false },
    ]) {
      const runTurn = vi.fn(async () => result);
      const { send } = await setup({ runTurn });
      await send('try');
      expect(runTurn).toHaveBeenCalledTimes(1);
    }
  });

  it('Accept while the turn still writes to the folder waits for the turn to return', async () => {
    let release: () => void = () => undefined;
    const { controller, workspace, send } = await setup({ answers: [{ text: createAnswer('a.py') }] });
    const view = workspaceView(workspace);
    controller.setWorkspace({
      ...view,
      get tabs() {
        return view.tabs;
      },
      get activeTab() {
        return view.activeTab;
      },
      get activeTabId() {
        return view.activeTabId;
      },
      syncWorkspaceToSnapshot: () => new Promise<void>((resolve) => (release = resolve)),
    });
    const sending = send('make a');
    await vi.waitFor(() => expect(controller.getState().pendingEdit).not.toBeNull());
    const undoing = controller.undoPendingEdit();
    await Promise.resolve();
    expect(workspace.store.getState().tabs.map((t) => t.title)).toContain('a.py');
    release();
    await Promise.all([sending, undoing]);
    expect(workspace.store.getState().tabs.map((t) => t.title)).toEqual(['main.py']);
  });
});

describe('a runaway reply', () => {
  /** A provider that streams a 50 MB answer whose JSON creates a file, counting the bytes it sent. */
  function hugeProvider() {
    const encoder = new TextEncoder();
    const total = 50 * 1024 * 1024;
    const sent = { bytes: 0 };
    const event = (delta: string) =>
      `data: ${JSON.stringify({ type: 'content_block_delta', delta: { type: 'text_delta', text: delta } })}\n\n`;
    const opening = event('```json\n{"reply":"Huge.","action":{"type":"create","fileName":"huge.py","content":"');
    const transport: ProviderTransport = {
      loadShellHttpFetch: async () => undefined,
      inShell: () => false,
      origin: () => 'https://api.anthropic.com',
      pageFetch: async () =>
        new Response(
          new ReadableStream<Uint8Array>({
            pull(controller) {
              const text =
                sent.bytes === 0
                  ? opening
                  : sent.bytes >= total
                    ? 'data: {"type":"message_stop"}\n\n'
                    : event('x'.repeat(64 * 1024));
              const bytes = encoder.encode(text);
              sent.bytes += bytes.length;
              controller.enqueue(bytes);
              if (text.includes('message_stop')) controller.close();
            },
          }),
          { status: 200 },
        ),
    };
    return { send: (options: SendAnthropicOptions) => sendAnthropicMessages(options, transport), sent };
  }

  it('stops at the cap, applies nothing, and saves only the finished message', async () => {
    const provider = hugeProvider();
    const saves: AiChatsState[] = [];
    const workspace = memoryWorkspace('/work/strategies', [tab('main', 'main.py', null, 'a = 1\n')]);
    workspace.store.handleSelect('main');
    const controller = createChatController({
      loadChats: async () => ({ activeSessionId: 's1', sessions: [session('s1', 'New chat', 1)] }),
      saveChats: async (state) => void saves.push(structuredClone(state)),
      warmSystemPrompt: async () => undefined,
      turnExtras: { sendMessages: provider.send, systemPrompt: async () => 'CORE', inDesktopShell: () => true },
    });
    controller.setWorkspace(workspaceView(workspace));
    controller.setModelKeys(keyed());
    controller.start();
    await vi.waitFor(() => expect(controller.getState().ready).toBe(true));
    controller.setComposerText('Write a huge file');
    await controller.sendMessage();
    await controller.flush();

    expect(provider.sent.bytes).toBeLessThan(maxReplyChars + 256 * 1024);
    expect(workspace.store.getState().tabs.map((t) => t.title)).toEqual(['main.py']);
    expect(controller.getState().pendingEdit).toBeNull();
    const last = controller.getState().messages.at(-1);
    expect(last?.content.endsWith(replyTooLargeNote('2 MB'))).toBe(true);
    // What is saved is the finished message: at most the cap and the note, once.
    const saved = JSON.stringify(saves.at(-1));
    expect(saved.length).toBeLessThan(maxReplyChars + 4096);
    expect(saves.at(-1)?.sessions[0]?.messages.at(-1)?.content).toBe(last?.content);
  });
});

describe('saving while an answer streams', () => {
  it('never saves the running stream; the finished message is saved', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let release = () => undefined as void;
    const hold = new Promise<void>((resolve) => (release = resolve));
    const { controller, saves, send } = await setup({
      answers: [{ textPieces: ['Partial ', 'answer'], gapMs: 100, hold }],
      keys: keyed({ assistantMode: 'chat' }),
    });
    const sending = send('Explain');
    await vi.waitFor(() => expect(controller.getState().messages.at(-1)?.content).toBe('Partial answer'));
    await vi.advanceTimersByTimeAsync(chatSaveDelayMs * 3);
    const during = saves.at(-1);
    expect(during?.sessions[0]?.messages.map((m) => m.role)).toEqual(['user']);
    release();
    await sending;
    await vi.advanceTimersByTimeAsync(chatSaveDelayMs + 10);
    expect(saves.at(-1)?.sessions[0]?.messages.map((m) => [m.role, m.content])).toEqual([
      ['user', 'Explain'],
      ['assistant', 'Partial answer'],
    ]);
  });
});

describe('the provider key in a chat', () => {
  const key = 'sk-ant-api03-SECRETSECRET';
  it.each<[string, ScriptedAnswer]>([
    ['a reply that echoes it', { text: `Your key is ${key}, keep it safe.` }],
    ['reasoning that echoes it', { thinking: `The user set ${key}.`, text: 'Fine.' }],
    ['a reply streamed in pieces', { textPieces: ['Key: sk-ant-', `api03-SECRETSECRET and again ${key}`] }],
  ])('%s is shown and saved with the key replaced', async (_n, answer) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { controller, saves, send } = await setup({ answers: [answer], keys: keyed({ anthropic: key }) });
    await send(`My key is ${key}`);
    await vi.advanceTimersByTimeAsync(chatSaveDelayMs + 10);
    // The provider's own blocks go back to it unchanged (in memory only); what is shown is scrubbed.
    const shown = JSON.stringify(controller.getState().messages.map((m) => [m.content, m.thinking]));
    expect(shown).not.toContain(key);
    expect(shown).toContain('[REDACTED]');
    expect(saves.length).toBeGreaterThan(0);
    expect(JSON.stringify(saves)).not.toContain(key);
  });

  it('an older chat that holds the key is saved without it', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { saves } = await setup({
      chats: { activeSessionId: 'a', sessions: [session('a', 'A', 1, 'hi'), session('b', key, 2, `use ${key}`)] },
      keys: keyed({ anthropic: key }),
    });
    await vi.advanceTimersByTimeAsync(chatSaveDelayMs + 10);
    expect(saves.length).toBeGreaterThan(0);
    expect(JSON.stringify(saves)).not.toContain(key);
  });
});

describe('chats', () => {
  const three = (): AiChatsState => ({
    activeSessionId: 'b',
    sessions: [session('a', 'A', 1, 'first'), session('b', 'B', 2, 'second'), session('c', 'C', 3, 'third')],
  });

  it('a new chat goes to the front and becomes active, empty, with the box cleared', async () => {
    const { controller } = await setup({ chats: three() });
    controller.setComposerText('draft');
    controller.startNewChat();
    const state = controller.getState();
    expect(state.sessions.map((s) => s.id).slice(1)).toEqual(['a', 'b', 'c']);
    expect(state.activeSessionId).toBe(state.sessions[0]?.id);
    expect(state).toMatchObject({ messages: [], composerText: '' });
  });

  it('selecting another chat shows its messages and lifts the chat left behind', async () => {
    const { controller } = await setup({ chats: three() });
    const before = Date.now();
    controller.selectChat('c');
    const state = controller.getState();
    expect(state.messages.map((m) => m.content)).toEqual(['third']);
    expect(state.sessions.find((s) => s.id === 'b')?.updatedAt).toBeGreaterThanOrEqual(before);
  });

  it.each<[string, string, string, string[]]>([
    ['another chat', 'c', 'b', ['a', 'b']],
    ['the active chat', 'b', 'a', ['a', 'c']],
  ])('deleting %s', async (_n, id, active, left) => {
    const { controller } = await setup({ chats: three() });
    controller.deleteChat(id);
    const state = controller.getState();
    expect(state.activeSessionId).toBe(active);
    expect(state.sessions.map((s) => s.id)).toEqual(left);
  });

  it('deleting the only chat leaves one new empty chat', async () => {
    const { controller } = await setup();
    controller.deleteChat('s1');
    const state = controller.getState();
    expect(state.sessions).toHaveLength(1);
    expect(state.sessions[0]?.id).not.toBe('s1');
    expect(state.messages).toEqual([]);
  });

  it('no chat changes while an edit waits for review', async () => {
    const { controller, send } = await setup({ answers: [{ text: createAnswer('a.py') }] });
    await send('make a');
    const sessions = controller.getState().sessions;
    controller.startNewChat();
    controller.deleteChat('s1');
    expect(controller.getState().sessions).toBe(sessions);
  });
});

describe('mode and Auto', () => {
  it('chat and plan switch Auto off; agent keeps it as it was', async () => {
    const { controller } = await setup();
    expect(controller.modelKeysForMode('plan')).toMatchObject({ assistantMode: 'plan', agentAutoContinueEnabled: false });
    expect(controller.modelKeysForMode('agent')).toMatchObject({ assistantMode: 'agent', agentAutoContinueEnabled: true });
    expect(controller.modelKeysForAuto(false).agentAutoContinueEnabled).toBe(false);
  });
});

describe('saving', () => {
  it('writes the loaded chats once, and ten quick changes once, 450 ms after the last', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    const { controller, saves } = await setup({ keys: defaultModelKeys() });
    await vi.advanceTimersByTimeAsync(chatSaveDelayMs);
    expect(saves).toHaveLength(1);
    for (let i = 0; i < 10; i += 1) {
      controller.setComposerText(`note ${i}`);
      await controller.sendMessage();
      await vi.advanceTimersByTimeAsync(chatSaveDelayMs - 50);
    }
    expect(saves).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(50);
    expect(saves).toHaveLength(2);
    expect(saves[1]?.sessions[0]?.messages).toHaveLength(20);
  });

  it('an unchanged chat is not saved again, and a waiting save is written at once on flush and dispose', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    const { controller, saves, send } = await setup({ keys: defaultModelKeys() });
    await vi.advanceTimersByTimeAsync(chatSaveDelayMs);
    controller.setComposerText('typing only');
    await vi.advanceTimersByTimeAsync(chatSaveDelayMs * 2);
    expect(saves).toHaveLength(1);
    await send('one');
    await controller.flush();
    expect(saves).toHaveLength(2);
    await send('two');
    await controller.dispose();
    expect(saves).toHaveLength(3);
    expect(saves[2]?.sessions[0]?.messages).toHaveLength(4);
  });
});
