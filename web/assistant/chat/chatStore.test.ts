import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppConfigStore } from '../../frame';
import { createFaultyFileService, type FaultyFileService } from '../../frame/shell/testing/faultyConfigFiles';
import {
  aiChatsKey,
  draftToAttachmentPart,
  chatTitleFor,
  defaultAiChatsState,
  deriveChatTitle,
  toDraftAttachments,
  loadAiChats,
  newChatSession,
  newChatSessionId,
  normalizeAiChatsState,
  normalizeChatSession,
  readMessagesRef,
  revokeDraftAttachmentUrl,
  toLiveMessages,
  sameStoredMessages,
  saveAiChats,
  toStoredMessages,
  writeMessagesRef,
  type AiChatsState,
  type ChatMessage,
  type MessagesRef,
} from './chatStore';

const now = 1_800_000_000_000;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(now);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const session = (id: string, updatedAt: number, extra: Record<string, unknown> = {}) => ({
  id,
  title: `Chat ${id}`,
  createdAt: 1,
  updatedAt,
  messages: [],
  ...extra,
});

const expectOneNewSession = (state: AiChatsState) => {
  expect(state.sessions).toHaveLength(1);
  expect(state.sessions[0]).toMatchObject({ title: 'New chat', createdAt: now, updatedAt: now, messages: [] });
  expect(state.activeSessionId).toBe(state.sessions[0]!.id);
  expect(state.activeSessionId).toMatch(/^zv-/);
};

describe('ids and new sessions', () => {
  it('gives "zv-" and a UUID, or the time and hex digits without a UUID source', () => {
    expect(newChatSessionId()).toMatch(/^zv-[0-9a-f]{8}-[0-9a-f]{4}-/);
    vi.stubGlobal('crypto', {});
    try {
      expect(newChatSessionId()).toMatch(new RegExp(`^zv-${now}-[0-9a-f]+$`));
      const [draft] = toDraftAttachments([new File(['x'], 'a.txt', { type: 'text/plain' })]);
      expect(draft!.id).toMatch(new RegExp(`^a-${now}-[0-9a-f]+$`));
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('a new session and the default state', () => {
    expect(newChatSession()).toMatchObject({ title: 'New chat', createdAt: now, updatedAt: now, messages: [] });
    expectOneNewSession(defaultAiChatsState());
  });
});

describe('repair of stored chats', () => {
  it.each([
    ['nothing', undefined],
    ['null', null],
    ['a text', 'chats'],
    ['a list', []],
    ['no sessions', { activeSessionId: 'a' }],
    ['sessions without usable ids', { activeSessionId: 'a', sessions: [{ id: '' }, { id: 7 }, null, 'a'] }],
  ])('%s loads as one active "New chat"', (_name, value) => {
    expectOneNewSession(normalizeAiChatsState(value));
  });

  it('keeps the stored order with a valid active id, else sorts newest first', () => {
    const sessions = [session('a', 10), session('b', 30), session('c', 20)];
    const kept = normalizeAiChatsState({ activeSessionId: 'c', sessions });
    expect(kept.activeSessionId).toBe('c');
    expect(kept.sessions.map((s) => s.id)).toEqual(['a', 'b', 'c']);
    for (const activeSessionId of ['gone', '', 5, undefined]) {
      const sorted = normalizeAiChatsState({ activeSessionId, sessions });
      expect(sorted.activeSessionId).toBe('b');
      expect(sorted.sessions.map((s) => s.id)).toEqual(['b', 'c', 'a']);
    }
  });

  it('does not merge sessions of the same id', () => {
    const state = normalizeAiChatsState({ activeSessionId: 'a', sessions: [session('a', 1), session('a', 2)] });
    expect(state.sessions).toHaveLength(2);
  });

  it.each([
    ['no title', { title: undefined }, { title: 'New chat' }],
    ['a blank title', { title: '  \n' }, { title: 'New chat' }],
    ['a padded title, kept at any length', { title: `  ${'t'.repeat(80)} ` }, { title: 't'.repeat(80) }],
    ['createdAt not finite', { createdAt: Number.NaN, updatedAt: 5 }, { createdAt: now, updatedAt: 5 }],
    ['createdAt a text', { createdAt: '3' }, { createdAt: now }],
    ['no updatedAt', { createdAt: 42, updatedAt: undefined }, { createdAt: 42, updatedAt: 42 }],
    ['updatedAt infinite', { createdAt: 42, updatedAt: Infinity }, { updatedAt: 42 }],
    ['messages not a list', { messages: { 0: {} } }, { messages: [] }],
  ])('a session with %s', (_name, fields, expected) => {
    expect(normalizeChatSession({ ...session('s', 9), ...fields })).toMatchObject(expected);
  });

  it.each([null, 'x', [], { id: '' }, { id: 3 }, { title: 'no id' }])('%j is no session', (value) => {
    expect(normalizeChatSession(value)).toBeUndefined();
  });

  it('drops unusable messages, reasoning of user messages and unnamed attachment parts', () => {
    const repaired = normalizeChatSession(
      session('s', 1, {
        messages: [
          { id: 'sys', role: 'system', content: 'x' },
          { id: '', role: 'user', content: 'no id' },
          { id: 'n', role: 'user', content: 5 },
          'text',
          { id: 'u1', role: 'user', content: 'hi', thinking: 'mine', extra: 1, apiAssistantBlocks: [{}] },
          { id: 'a1', role: 'assistant', content: 'yo', thinking: 'why', objectUrl: 'blob:x' },
          { id: 'a2', role: 'assistant', content: '', thinking: '   ' },
          {
            id: 'u2',
            role: 'user',
            content: 'files',
            attachmentParts: [{ name: 'a.png', isImage: 1, objectUrl: 'blob:y' }, { name: 3 }, null, { name: 'b.txt' }],
          },
          { id: 'u3', role: 'user', content: 'lost', attachmentParts: [{ isImage: true }] },
          { id: 'u4', role: 'user', content: 'empty', attachmentParts: [] },
        ],
      }),
    );
    expect(repaired?.messages).toEqual([
      { id: 'u1', role: 'user', content: 'hi' },
      { id: 'a1', role: 'assistant', content: 'yo', thinking: 'why' },
      { id: 'a2', role: 'assistant', content: '' },
      {
        id: 'u2',
        role: 'user',
        content: 'files',
        attachmentParts: [
          { name: 'a.png', isImage: true },
          { name: 'b.txt', isImage: false },
        ],
      },
      { id: 'u3', role: 'user', content: 'lost' },
      { id: 'u4', role: 'user', content: 'empty' },
    ]);
  });
});

describe('titles', () => {
  const sixty = 'x'.repeat(60);
  it.each([
    ['a kept title', 'Strategy help', 'other', 'Strategy help'],
    ['a padded title', '  Mine  ', undefined, 'Mine'],
    ['no title and no text', undefined, undefined, 'New chat'],
    ['the first line with text, trimmed', 'New chat', '\n   second line  \nthird', 'second line'],
    ['a blank title takes the text', '  ', 'Hello', 'Hello'],
    ['a long first line', 'New chat', sixty, `${'x'.repeat(53)}…`],
    ['a first line of 56', 'New chat', 'y'.repeat(56), 'y'.repeat(56)],
    ['a first line of 57', 'New chat', 'y'.repeat(57), `${'y'.repeat(53)}…`],
    ['a blank text', 'New chat', ' \n\t\n', 'New chat'],
    ['a long kept title', sixty, 'z', `${'x'.repeat(53)}…`],
    ['a kept title of 56', 'k'.repeat(56), undefined, 'k'.repeat(56)],
  ])('%s', (_name, title, text, expected) => {
    expect(deriveChatTitle(title, text)).toBe(expected);
  });

  it('a chat whose first user message is blank keeps "New chat" until one with text follows', () => {
    const blank: ChatMessage = { id: '1', role: 'user', content: '   ' };
    const answer: ChatMessage = { id: '2', role: 'assistant', content: 'Assistant text' };
    expect(chatTitleFor('New chat', [blank, answer])).toBe('New chat');
    expect(chatTitleFor('New chat', [blank, answer, { id: '3', role: 'user', content: 'Real\nmore' }])).toBe('Real');
    expect(chatTitleFor('Kept', [{ id: '3', role: 'user', content: 'Other' }])).toBe('Kept');
  });
});

describe('stored and live messages', () => {
  const live: [ChatMessage, ChatMessage, ChatMessage] = [
    {
      id: 'u',
      role: 'user',
      content: 'see',
      thinking: 'not mine',
      attachmentParts: [{ name: 'p.png', isImage: true, objectUrl: 'blob:p' }],
    },
    { id: 'a', role: 'assistant', content: 'ok', thinking: 'because', apiAssistantBlocks: [{ type: 'text' }] },
    { id: 'b', role: 'assistant', content: 'again', thinking: ' ', attachmentParts: [] },
  ];
  const stored = [
    { id: 'u', role: 'user', content: 'see', attachmentParts: [{ name: 'p.png', isImage: true }] },
    { id: 'a', role: 'assistant', content: 'ok', thinking: 'because' },
    { id: 'b', role: 'assistant', content: 'again' },
  ];

  it('stores no preview URLs, provider blocks or user reasoning', () => {
    expect(toStoredMessages(live)).toEqual(stored);
  });

  it('restores without previews', () => {
    expect(toLiveMessages(stored)).toEqual(stored);
    expect(toLiveMessages(stored)[0]?.attachmentParts?.[0]?.objectUrl).toBeUndefined();
    expect(toLiveMessages({ 0: stored[0] })).toEqual([]);
    expect(toLiveMessages([{ id: 'x', role: 'user', content: 'c', thinking: 't' }])).toEqual([
      { id: 'x', role: 'user', content: 'c' },
    ]);
  });

  it.each([
    ['the same', stored, true],
    ['a live copy', toStoredMessages(live), true],
    ['a shorter list', stored.slice(1), false],
    ['another id', [{ ...stored[0], id: 'v' }, ...stored.slice(1)], false],
    ['another content', [{ ...stored[0], content: 'x' }, ...stored.slice(1)], false],
    ['another role', [{ ...stored[0], role: 'assistant' }, ...stored.slice(1)], false],
    ['reasoning added', [stored[0], stored[1], { ...stored[2], thinking: 'new' }], false],
    ['a part changed', [{ ...stored[0], attachmentParts: [{ name: 'p.png', isImage: false }] }, ...stored.slice(1)], false],
    ['parts dropped', [{ ...stored[0], attachmentParts: undefined }, ...stored.slice(1)], false],
  ])('equality for storage: %s', (_name, other, expected) => {
    expect(sameStoredMessages(stored as ChatMessage[], other as ChatMessage[])).toBe(expected);
  });

  it('a missing reasoning text equals an empty one', () => {
    expect(
      sameStoredMessages(
        [{ id: 'a', role: 'assistant', content: '' }],
        [{ id: 'a', role: 'assistant', content: '', thinking: '' }],
      ),
    ).toBe(true);
  });

  it('reads and updates the messages reference', () => {
    const ref: MessagesRef = { current: undefined };
    expect(readMessagesRef(ref)).toEqual([]);
    const first = writeMessagesRef(ref, [live[0]]);
    expect(ref.current).toBe(first);
    const next = writeMessagesRef(ref, (current) => [...current, live[1]]);
    expect(next.map((m) => m.id)).toEqual(['u', 'a']);
    expect(readMessagesRef(ref)).toBe(next);
  });
});

describe('draft attachments', () => {
  it('previews images only and releases their URLs, ignoring failures', () => {
    let made = 0;
    const create = vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:${++made}`);
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const drafts = toDraftAttachments([
      new File(['a'], 'a.png', { type: 'image/png' }),
      new File(['b'], 'b.csv', { type: 'text/csv' }),
      new File(['c'], 'c', { type: '' }),
    ]);
    expect(drafts.map((d) => [d.file.name, d.isImage, d.objectUrl])).toEqual([
      ['a.png', true, 'blob:1'],
      ['b.csv', false, null],
      ['c', false, null],
    ]);
    expect(new Set(drafts.map((d) => d.id)).size).toBe(3);
    expect(create).toHaveBeenCalledTimes(1);
    expect(draftToAttachmentPart(drafts[0]!)).toEqual({ name: 'a.png', isImage: true, objectUrl: 'blob:1' });
    for (const draft of drafts) revokeDraftAttachmentUrl(draft);
    expect(revoke.mock.calls).toEqual([['blob:1']]);
    revoke.mockImplementation(() => {
      throw new Error('gone');
    });
    expect(() => revokeDraftAttachmentUrl(drafts[0]!)).not.toThrow();
  });
});

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  const storage = {
    getItem: vi.fn((key: string) => items.get(key) ?? null),
    setItem: vi.fn((key: string, value: string) => void items.set(key, value)),
    removeItem: vi.fn((key: string) => void items.delete(key)),
  };
  return { items, storage: storage as unknown as Storage };
}

describe('loading and saving', () => {
  const saved = { activeSessionId: 'b', sessions: [session('a', 1), session('b', 2)] };
  let files: FaultyFileService;
  let config: AppConfigStore;
  let warn: ReturnType<typeof vi.spyOn>;
  let error: ReturnType<typeof vi.spyOn>;

  const failing = {
    init: () => Promise.reject(new Error('no shell')),
    get: () => undefined,
    set: () => Promise.reject(new Error('no shell')),
  };

  beforeEach(() => {
    files = createFaultyFileService();
    config = new AppConfigStore(files);
    warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });

  const withConfig = (value: unknown) => files.files.set('app_config.json', JSON.stringify({ [aiChatsKey]: value }));
  const configValue = () => JSON.parse(files.files.get('app_config.json') ?? '{}')[aiChatsKey];

  it('reads the configuration first and never consults the copy then', async () => {
    withConfig(saved);
    const { storage } = memoryStorage({ [aiChatsKey]: JSON.stringify({ sessions: [session('local', 9)] }) });
    const state = await loadAiChats({ config, storage: () => storage });
    expect(state).toEqual(saved);
    expect(storage.getItem).not.toHaveBeenCalled();
  });

  it.each([
    ['nothing stored', undefined],
    ['a stored null', null],
    ['a value that is not an object', 'broken'],
    ['an object without usable sessions', { activeSessionId: 'x', sessions: [{ id: '' }] }],
  ])('with %s in the configuration the local copy is read', async (_name, value) => {
    if (value !== undefined) withConfig(value);
    const { storage } = memoryStorage({ [aiChatsKey]: JSON.stringify(saved) });
    expect(await loadAiChats({ config, storage: () => storage })).toEqual(saved);
  });

  it('falls back to defaults when neither copy is usable and the local copy does not parse', async () => {
    withConfig('broken');
    for (const storage of [
      memoryStorage({ [aiChatsKey]: '{not json' }).storage,
      memoryStorage().storage,
      {
        getItem: () => {
          throw new Error('denied');
        },
      } as unknown as Storage,
    ]) {
      expectOneNewSession(await loadAiChats({ config, storage: () => storage }));
    }
    expectOneNewSession(await loadAiChats({ config, storage: () => undefined }));
  });

  it.each([
    ['a configuration whose folder cannot be read', () => config],
    ['a configuration store that fails', () => failing],
  ])('with %s the local copy is read', async (_name, store) => {
    files.fail('readText');
    files.fail('exists');
    files.files.set('app_config.json', JSON.stringify({ [aiChatsKey]: { sessions: [session('cfg', 1)] } }));
    const { storage } = memoryStorage({ [aiChatsKey]: JSON.stringify(saved) });
    expect(await loadAiChats({ config: store(), storage: () => storage })).toEqual(saved);
  });

  it('warns with its key when the configuration store fails', async () => {
    await loadAiChats({ config: failing, storage: () => undefined });
    expect(warn).toHaveBeenCalledWith(
      expect.stringMatching(/^\[orvantelixAiChats\] configuration unavailable/),
      expect.any(Error),
    );
  });

  it('saves the normalised state to both copies', async () => {
    const { items, storage } = memoryStorage();
    const state = { activeSessionId: 'gone', sessions: [session('a', 1), session('b', 2)] };
    await saveAiChats(state as AiChatsState, { config, storage: () => storage });
    const written = { activeSessionId: 'b', sessions: [session('b', 2), session('a', 1)] };
    expect(configValue()).toEqual(written);
    expect(items.get(aiChatsKey)).toBe(JSON.stringify(written));
    expect(warn).not.toHaveBeenCalled();
  });

  it('writes a state without sessions as a fresh default state', async () => {
    const { items, storage } = memoryStorage();
    await saveAiChats({ activeSessionId: 'x', sessions: [] }, { config, storage: () => storage });
    expectOneNewSession(JSON.parse(items.get(aiChatsKey) ?? ''));
  });

  it('a failed configuration write still writes the local copy, which the next load reads', async () => {
    await config.init();
    files.fail('writeText');
    files.fail('rename');
    const { items, storage } = memoryStorage();
    await expect(saveAiChats(saved, { config, storage: () => storage })).resolves.toBeUndefined();
    expect(JSON.parse(items.get(aiChatsKey) ?? '')).toEqual(saved);
    expect(String(warn.mock.calls.at(-1)?.[0])).toMatch(/^\[orvantelixAiChats\] saving the configuration failed/);
    expect(await loadAiChats({ config, storage: () => storage })).toEqual(saved);
  });

  it('when both copies fail, saving still resolves and logs each failure', async () => {
    const storage = {
      setItem: () => {
        throw new Error('quota');
      },
      getItem: () => null,
    } as unknown as Storage;
    await expect(saveAiChats(saved, { config: failing, storage: () => storage })).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledWith('[orvantelixAiChats] localStorage save failed:', expect.any(Error));
    expectOneNewSession(await loadAiChats({ config: failing, storage: () => storage }));
  });
});
