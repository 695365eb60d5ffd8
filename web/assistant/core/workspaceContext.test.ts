import { describe, expect, it } from 'vitest';
import { type IdeFolder, type IdeTab } from '../../workspace';
import type { ChatMessage } from '../chat/chatStore';
import { promptCacheControl, type ApiMessage, type ContentBlock } from './providerClient';
import { omittedPayloadsNote, truncatedHistoryNote } from './replyProtocol';
import { agentModeInstructions, chatModeInstructions, planModeInstructions } from './systemPrompt';
import {
  buildApiMessages,
  buildWorkspaceContext,
  lastUserText,
  noUserMessageText,
  truncateForContext,
} from './workspaceContext';

const marker = '/* …truncated for context … */';
const tab = (tabId: string, title: string, content: string, folderId: string | null = null): IdeTab => ({
  tabId,
  title,
  content,
  folderId,
});
const folders: IdeFolder[] = [
  { id: 'f1', name: 'signals', parentId: 'f0' },
  { id: 'f0', name: 'root', parentId: null },
];

describe('truncateForContext', () => {
  it.each([
    ['a short text', 'abc', 3, 'abc'],
    ['a longer text', 'abcdef', 3, `abc\n\n${marker}`],
    ['not a text', 42, 3, ''],
    ['the default limit', 'x'.repeat(12001), undefined, `${'x'.repeat(12000)}\n\n${marker}`],
    // Lengths count UTF-16 units: the emoji is two of them.
    ['UTF-16 units', '😀ab', 2, `😀\n\n${marker}`],
  ])('%s', (_name, text, limit, expected) => {
    expect(truncateForContext(text, limit)).toBe(expected);
  });
});

describe('buildWorkspaceContext', () => {
  it('writes the folder, the index, the active block and the other files exactly', () => {
    const a = tab('a', 'main.py', 'print(1)');
    const b = tab('b', 'sig.py', 'x = 2', 'f1');
    const c = tab('c', 'lost.py', 'y', 'nowhere');
    expect(buildWorkspaceContext({ workspaceRootPath: ' /home/u/ws ', activeTab: a, tabs: [a, b, c], folders })).toBe(
      'Workspace folder on disk: /home/u/ws\n\n' +
        'File index (tab `title` is the filename, including .py):\n' +
        '- main.py\n- sig.py  [folder: signals]\n- lost.py\n\n' +
        '## ACTIVE (user’s current tab): main.py\n\nprint(1)\n' +
        '\n\n---\n\nOther workspace files (content may be truncated per file or by total size budget):\n\n' +
        '## sig.py\n\nx = 2\n\n---\n\n## lost.py\n\ny' +
        '\n',
    );
  });

  it.each([
    ['no folder, no tabs', { workspaceRootPath: '  ', tabs: [] }],
    ['a folder that is not a text and tabs that are not a list', { workspaceRootPath: 5, tabs: 'x' }],
  ])('%s: the heading line, two empty lines and the active block', (_name, input) => {
    expect(buildWorkspaceContext(input)).toBe(
      'Workspace folder on disk: (no folder linked — set a workspace folder in the Files sidebar)\n\n' +
        'File index (tab `title` is the filename, including .py):\n\n\n' +
        'ACTIVE: (no tab is selected in the editor)\n\n',
    );
  });

  it('a huge active file keeps 24000 characters and does not reduce the others', () => {
    const active = tab('a', 'big.py', 'a'.repeat(150000));
    const others = Array.from({ length: 14 }, (_, i) => tab(`o${i}`, `f${i}`.padEnd(5, '_'), 'o'.repeat(10000)));
    const text = buildWorkspaceContext({ activeTab: active, tabs: [active, ...others], folders: [] });
    expect(text).toContain(`## ACTIVE (user’s current tab): big.py\n\n${'a'.repeat(24000)}\n\n${marker}\n`);
    expect(text).not.toContain('a'.repeat(24001));
    expect(text.match(/^## f/gm)).toHaveLength(14);
  });

  it('twenty files of 10000 characters: fourteen blocks of 7800 and the marker, then the loop stops', () => {
    const others = Array.from({ length: 20 }, (_, i) => tab(`o${i}`, `f${String(i).padStart(2, '0')}.p`, 'o'.repeat(10000)));
    const short = tab('s', 'tiny.', 'short');
    const text = buildWorkspaceContext({ tabs: [...others, short], folders: [] });
    expect(text.match(/^## /gm)).toHaveLength(14);
    expect(text.match(/^## f\d\d\.p\n\no{7800}\n\n\/\* …truncated for context … \*\/$/gm)).toHaveLength(14);
    expect(text).not.toContain('## tiny.');
    expect(text).toContain('- tiny.');
  });

  it('the cut shrinks to what is left of the budget, never below 2000', () => {
    // 13 blocks of 7800 + header + marker use 101,920 units: 8,080 are left for the next.
    const others = Array.from({ length: 13 }, (_, i) => tab(`o${i}`, `g${String(i).padStart(2, '0')}.p`, 'o'.repeat(9000)));
    const text = buildWorkspaceContext({
      tabs: [...others, tab('n', 'next.', 'n'.repeat(9000)), tab('m', 'more.', 'm'.repeat(9000))],
    });
    const used = 13 * ('## g00.p\n\n'.length + 7800 + 2 + marker.length);
    const left = 110000 - used;
    const cut = Math.min(7800, Math.max(2000, left - '## next.\n\n'.length - 200));
    expect(text).toContain(`## next.\n\n${'n'.repeat(cut)}\n\n${marker}`);
    expect(text).not.toContain('n'.repeat(cut + 1));
  });

  it('70 other tabs: 64 blocks, 70 index lines', () => {
    const others = Array.from({ length: 70 }, (_, i) => tab(`o${i}`, `t${i}.py`, 'c'.repeat(100)));
    const text = buildWorkspaceContext({ tabs: others });
    expect(text.match(/^## t/gm)).toHaveLength(64);
    expect(text.match(/^- t/gm)).toHaveLength(70);
    expect(text).toContain('## t63.py');
    expect(text).not.toContain('## t64.py');
  });
});

const user = (id: string, content: string, attachments = 0): ChatMessage => ({
  id,
  role: 'user',
  content,
  ...(attachments > 0
    ? { attachmentParts: Array.from({ length: attachments }, (_, i) => ({ name: `f${i}`, isImage: false })) }
    : {}),
});
const assistant = (id: string, content: string, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  role: 'assistant',
  content,
  ...extra,
});

const textOf = (message: ApiMessage) => message.content;
const cacheMarks = (messages: ApiMessage[]) =>
  messages.flatMap((message, m) =>
    Array.isArray(message.content)
      ? message.content.flatMap((block, b) => ('cache_control' in block && block.cache_control ? [[m, b]] : []))
      : [],
  );

describe('buildApiMessages', () => {
  it.each([
    ['chat', chatModeInstructions],
    ['plan', planModeInstructions],
    ['agent', agentModeInstructions],
    ['anything else', agentModeInstructions],
    [undefined, agentModeInstructions],
  ])('one user message in mode %s: the instructions block and the request', (mode, instructions) => {
    const messages = buildApiMessages([user('u', 'Hello')], 'CTX', { assistantMode: mode });
    expect(messages).toEqual([
      {
        role: 'user',
        content: [
          { type: 'text', text: `${instructions}\n\n`, cache_control: promptCacheControl },
          { type: 'text', text: 'CTX\n\n**User request:**\nHello' },
        ],
      },
    ]);
    expect(cacheMarks(messages)).toEqual([[0, 0]]);
  });

  it('marks the message before the last and leaves earlier ones plain', () => {
    const messages = buildApiMessages([user('1', 'a'), assistant('2', 'b'), user('3', 'c')], 'CTX');
    expect(messages[0]).toEqual({ role: 'user', content: 'a' });
    expect(messages[1]).toEqual({
      role: 'assistant',
      content: [{ type: 'text', text: 'b', cache_control: promptCacheControl }],
    });
    expect(cacheMarks(messages)).toEqual([
      [1, 0],
      [2, 0],
    ]);
  });

  it('sends the last 52 of 60 messages, beginning with an assistant message when it stands there', () => {
    const chat = Array.from({ length: 60 }, (_, i) => (i % 2 === 1 ? user(`${i}`, `u${i}`) : assistant(`${i}`, `a${i}`)));
    const messages = buildApiMessages(chat, 'CTX');
    expect(messages).toHaveLength(52);
    expect(messages[0]).toEqual({ role: 'assistant', content: 'a8' });
    expect(messages[1]).toEqual({ role: 'user', content: 'u9' });
  });

  it('cuts trailing assistant messages back to the last user message', () => {
    const messages = buildApiMessages([user('1', 'a'), assistant('2', 'b'), assistant('3', 'c')], 'CTX');
    expect(messages).toHaveLength(1);
    expect((messages[0]!.content as ContentBlock[])[1]).toEqual({ type: 'text', text: 'CTX\n\n**User request:**\na' });
  });

  it.each([
    ['an empty chat', []],
    ['only assistant messages', [assistant('1', 'x')]],
    ['no user message in the window', [user('0', 'old'), ...Array.from({ length: 52 }, (_, i) => assistant(`${i}`, 'x'))]],
  ])('%s fails', (_name, chat) => {
    expect(() => buildApiMessages(chat, 'CTX')).toThrow(noUserMessageText);
  });

  it('a continuation after an assistant message appends the continue block', () => {
    const messages = buildApiMessages([user('1', 'a'), assistant('2', 'b')], 'CTX', {
      assistantMode: 'plan',
      continuationUserText: '  Go on  ',
    });
    expect(messages).toEqual([
      { role: 'user', content: 'a' },
      { role: 'assistant', content: [{ type: 'text', text: 'b', cache_control: promptCacheControl }] },
      {
        role: 'user',
        content: [
          { type: 'text', text: `${planModeInstructions}\n\n`, cache_control: promptCacheControl },
          { type: 'text', text: 'CTX\n\n**Continue:**\nGo on' },
        ],
      },
    ]);
  });

  it('a continuation whose chat ends with a user message is built like a normal turn', () => {
    const chat = [user('1', 'a')];
    expect(buildApiMessages(chat, 'CTX', { continuationUserText: 'Go on' })).toEqual(buildApiMessages(chat, 'CTX'));
    expect(() => buildApiMessages([], 'CTX', { continuationUserText: 'Go on' })).toThrow(noUserMessageText);
  });

  it('a user message with three attachments carries the note', () => {
    const messages = buildApiMessages([user('1', 'see files', 3), assistant('2', 'ok'), user('3', 'and', 1)], 'CTX');
    expect(messages[0]!.content).toBe(
      'see files\n[Note: 3 attachment(s) were not sent to the model in this build — describe key details in text.]',
    );
    expect((messages[2]!.content as ContentBlock[])[1]).toEqual({
      type: 'text',
      text: 'CTX\n\n**User request:**\nand\n[Note: 1 attachment(s) were not sent to the model in this build — describe key details in text.]',
    });
  });

  it('an answer goes as its compacted blocks, and as its compacted text once reloaded', () => {
    const withActions =
      'Done.\n```json\n{"reply":"Made it.","action":{"type":"create","fileName":"a.py","content":"x"}}\n```';
    const blocks = [
      { type: 'thinking', thinking: 'plan', signature: 'sig' },
      { type: 'thinking', thinking: 7, signature: '' },
      { type: 'text', text: withActions },
      { type: 'image', source: 'kept' },
    ];
    const answer = assistant('2', withActions, { apiAssistantBlocks: blocks });
    const messages = buildApiMessages([user('1', 'make'), answer, user('3', 'next')], 'CTX');
    const compacted = `Made it.\n\n${omittedPayloadsNote}`;
    expect(messages[1]!.content).toEqual([
      { type: 'thinking', thinking: 'plan', signature: 'sig' },
      { type: 'thinking', thinking: '' },
      { type: 'text', text: compacted },
      { type: 'image', source: 'kept', cache_control: promptCacheControl },
    ]);
    // The stored blocks are not touched.
    expect(blocks[3]).toEqual({ type: 'image', source: 'kept' });
    const reloaded = buildApiMessages(
      [user('1', 'make'), { ...answer, apiAssistantBlocks: undefined }, user('3', 'n')],
      'CTX',
    );
    expect(reloaded[1]!.content).toEqual([{ type: 'text', text: compacted, cache_control: promptCacheControl }]);
  });

  it('a long answer without actions is cut for the history', () => {
    const long = 'z'.repeat(24001);
    const [, history] = buildApiMessages([user('1', 'a'), assistant('2', long), user('3', 'b')], 'CTX');
    expect(textOf(history!)).toEqual([
      { type: 'text', text: `${'z'.repeat(24000)}\n\n${truncatedHistoryNote}`, cache_control: promptCacheControl },
    ]);
  });

  it('leaves out other roles and never changes the chat', () => {
    const chat = [user('1', 'a'), { id: 's', role: 'system', content: 'x' } as unknown as ChatMessage, user('2', 'b')];
    const copy = structuredClone(chat);
    const messages = buildApiMessages(chat, 'CTX');
    expect(messages.map((m) => m.role)).toEqual(['user', 'user']);
    expect(chat).toEqual(copy);
  });
});

describe('lastUserText', () => {
  it.each([
    [[user('1', 'a'), assistant('2', 'b'), user('3', 'c'), assistant('4', 'd')], 'c'],
    [[assistant('1', 'x')], ''],
    [[{ id: '1', role: 'user', content: 5 } as unknown as ChatMessage], ''],
  ])('%#', (chat, expected) => {
    expect(lastUserText(chat)).toBe(expected);
  });
});
