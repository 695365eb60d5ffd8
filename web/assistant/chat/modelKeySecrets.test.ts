import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { logRemoteError, type SecretStore } from '../../frame';
import { defaultModelKeys, normalizeModelKeys, type ModelKeys } from './modelKeys';
import { createModelKeySecrets, legacyModelKeyItems, modelKeySecretNames, withoutModelKeys } from './modelKeySecrets';

const [newerItem, olderItem] = legacyModelKeyItems;

/** A protected store whose reads and writes can be made to fail, by entry name. */
function fakeSecrets(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  const failing = { get: new Set<string>(), set: new Set<string>(), delete: new Set<string>() };
  const calls: string[] = [];
  const guard = (op: keyof typeof failing, name: string) => {
    calls.push(`${op} ${name}`);
    if (failing[op].has(name) || failing[op].has('*')) throw new Error(`protected store ${op} failed`);
  };
  const store: SecretStore = {
    async get(name) {
      guard('get', name);
      return values.get(name) ?? null;
    },
    async set(name, value) {
      guard('set', name);
      values.set(name, value);
    },
    async delete(name) {
      guard('delete', name);
      values.delete(name);
    },
  };
  return { store, values, failing, calls };
}

function fakeStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  const storage = {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
  } as unknown as Storage;
  return { items, storage };
}

const keysOf = (record: ModelKeys) => ({
  anthropic: record.anthropic,
  githubCopilot: record.githubCopilot,
  cursor: record.cursor,
});

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('provider keys in the protected store', () => {
  it('loads the stored keys into the settings and writes none of them in plain', async () => {
    const secrets = fakeSecrets({ 'aiKey.anthropic': 'sk-stored', 'aiKey.cursor': 'cur-stored' });
    const keySecrets = createModelKeySecrets({ secrets: secrets.store, storage: () => fakeStorage().storage });
    const loaded = await keySecrets.load({ ...defaultModelKeys(), anthropicModel: 'claude-opus-4-7' });
    expect(keysOf(loaded.keys)).toEqual({ anthropic: 'sk-stored', githubCopilot: '', cursor: 'cur-stored' });
    expect(loaded.keys.anthropicModel).toBe('claude-opus-4-7');
    expect(loaded).toMatchObject({ plainKept: {}, unreadable: [] });
    expect(keysOf(keySecrets.plainRecord(loaded.keys))).toEqual({ anthropic: '', githubCopilot: '', cursor: '' });
    expect(keysOf(withoutModelKeys(loaded.keys))).toEqual({ anthropic: '', githubCopilot: '', cursor: '' });
  });

  it('moves a plain key only after the store took it; the stored key wins', async () => {
    const secrets = fakeSecrets({ 'aiKey.cursor': 'cur-stored' });
    const keySecrets = createModelKeySecrets({ secrets: secrets.store, storage: () => undefined });
    const loaded = await keySecrets.load({ anthropic: 'sk-plain', cursor: 'cur-plain' });
    expect(secrets.values.get('aiKey.anthropic')).toBe('sk-plain');
    expect(secrets.values.get('aiKey.cursor')).toBe('cur-stored');
    expect(keysOf(loaded.keys)).toEqual({ anthropic: 'sk-plain', githubCopilot: '', cursor: 'cur-stored' });
    expect(loaded.plainKept).toEqual({});
    expect(keysOf(keySecrets.plainRecord(loaded.keys))).toEqual({ anthropic: '', githubCopilot: '', cursor: '' });
  });

  it('a plain key the store refuses stays in its copy and is used; the next save moves it', async () => {
    const secrets = fakeSecrets();
    secrets.failing.set.add('aiKey.anthropic');
    const keySecrets = createModelKeySecrets({ secrets: secrets.store, storage: () => undefined });
    const loaded = await keySecrets.load({ anthropic: 'sk-plain' });
    expect(loaded.keys.anthropic).toBe('sk-plain');
    expect(loaded.plainKept).toEqual({ anthropic: 'sk-plain' });
    expect(keySecrets.plainRecord(loaded.keys).anthropic).toBe('sk-plain');
    // A key the user types is never written in plain, even while the store refuses it.
    expect(keySecrets.plainRecord({ ...loaded.keys, anthropic: 'sk-typed' }).anthropic).toBe('');
    expect(await keySecrets.save(loaded.keys)).toEqual({ failed: ['anthropic'] });
    secrets.failing.set.clear();
    expect(await keySecrets.save(loaded.keys)).toEqual({ failed: [] });
    expect(secrets.values.get('aiKey.anthropic')).toBe('sk-plain');
    expect(keySecrets.plainRecord(loaded.keys).anthropic).toBe('');
  });

  it('a read failure keeps the entry: absent for use, and a later save does not delete it', async () => {
    const secrets = fakeSecrets({ 'aiKey.anthropic': 'sk-stored', 'aiKey.cursor': 'cur-stored' });
    secrets.failing.get.add('aiKey.anthropic');
    const keySecrets = createModelKeySecrets({ secrets: secrets.store, storage: () => undefined });
    const loaded = await keySecrets.load({ anthropic: '' });
    expect(keysOf(loaded.keys)).toEqual({ anthropic: '', githubCopilot: '', cursor: 'cur-stored' });
    expect(loaded.unreadable).toEqual(['anthropic']);
    secrets.failing.get.clear();
    await keySecrets.save({ ...loaded.keys, anthropicModel: 'claude-opus-4-7' });
    expect(secrets.values.get('aiKey.anthropic')).toBe('sk-stored');
    expect(secrets.calls.filter((call) => !call.startsWith('get'))).toEqual([]);
    // Emptying a key that was read removes it; typing one over the unreadable entry replaces it.
    await keySecrets.save({ ...loaded.keys, cursor: '', anthropic: 'sk-new' });
    expect([...secrets.values]).toEqual([['aiKey.anthropic', 'sk-new']]);
    expect(keySecrets.unreadable()).toEqual([]);
  });

  it('a plain key beside an unreadable entry is used but neither written over the entry nor dropped', async () => {
    const secrets = fakeSecrets({ 'aiKey.githubCopilot': 'g-stored' });
    secrets.failing.get.add('aiKey.githubCopilot');
    const keySecrets = createModelKeySecrets({ secrets: secrets.store, storage: () => undefined });
    const loaded = await keySecrets.load({ githubCopilot: 'g-plain' });
    expect(loaded.keys.githubCopilot).toBe('g-plain');
    expect(loaded.plainKept).toEqual({ githubCopilot: 'g-plain' });
    await keySecrets.save(loaded.keys);
    expect(secrets.values.get('aiKey.githubCopilot')).toBe('g-stored');
    expect(keySecrets.plainRecord(loaded.keys).githubCopilot).toBe('g-plain');
  });

  it('saves changed keys, removes emptied ones and writes unchanged ones once', async () => {
    const secrets = fakeSecrets({ 'aiKey.cursor': 'c1' });
    const keySecrets = createModelKeySecrets({ secrets: secrets.store, storage: () => undefined });
    const loaded = await keySecrets.load(defaultModelKeys());
    secrets.calls.length = 0;
    await keySecrets.save({ ...loaded.keys, anthropic: ' spaced key ', cursor: '' });
    await keySecrets.save({ ...loaded.keys, anthropic: ' spaced key ', cursor: '' });
    expect(secrets.calls).toEqual(['set aiKey.anthropic', 'delete aiKey.cursor']);
    expect([...secrets.values]).toEqual([['aiKey.anthropic', ' spaced key ']]);
  });

  it('never fails when the store cannot be reached at all', async () => {
    const secrets = fakeSecrets();
    for (const op of ['get', 'set', 'delete'] as const) secrets.failing[op].add('*');
    const keySecrets = createModelKeySecrets({ secrets: secrets.store, storage: () => undefined });
    const loaded = await keySecrets.load({ anthropic: 'sk-plain' });
    expect(loaded.keys.anthropic).toBe('sk-plain');
    expect(loaded.unreadable).toEqual(['anthropic', 'githubCopilot', 'cursor']);
    await expect(keySecrets.save({ ...loaded.keys, cursor: 'typed' })).resolves.toEqual({ failed: ['cursor'] });
  });
});

describe('the older local-storage items', () => {
  const legacy = (fields: Partial<ModelKeys>) => JSON.stringify({ ...fields });

  it('without any key, the first item that holds an object becomes the settings and both items go', async () => {
    const { items, storage } = fakeStorage({
      [newerItem]: legacy({ anthropic: 'sk-old', assistantMode: 'plan', anthropicModel: 'claude-opus-4-7' }),
      [olderItem]: legacy({ cursor: 'cur-older' }),
    });
    const secrets = fakeSecrets();
    const loaded = await createModelKeySecrets({ secrets: secrets.store, storage: () => storage }).load({
      ...defaultModelKeys(),
      assistantMode: 'chat',
    });
    expect(loaded.keys).toEqual({
      ...normalizeModelKeys({ assistantMode: 'plan', anthropicModel: 'claude-opus-4-7' }),
      anthropic: 'sk-old',
      cursor: 'cur-older',
    });
    expect([...secrets.values]).toEqual([
      ['aiKey.anthropic', 'sk-old'],
      ['aiKey.cursor', 'cur-older'],
    ]);
    expect(items.size).toBe(0);
    // A later load with the keys cleared brings nothing back.
    secrets.values.clear();
    const again = await createModelKeySecrets({ secrets: secrets.store, storage: () => storage }).load(defaultModelKeys());
    expect(keysOf(again.keys)).toEqual({ anthropic: '', githubCopilot: '', cursor: '' });
  });

  it('with a key in force the settings stay, but the items still hand their keys over and go', async () => {
    const { items, storage } = fakeStorage({ [olderItem]: legacy({ anthropic: 'sk-old', githubCopilot: 'g-old' }) });
    const secrets = fakeSecrets({ 'aiKey.anthropic': 'sk-new' });
    const loaded = await createModelKeySecrets({ secrets: secrets.store, storage: () => storage }).load({
      ...defaultModelKeys(),
      assistantMode: 'chat',
    });
    expect(loaded.keys.assistantMode).toBe('chat');
    expect(keysOf(loaded.keys)).toEqual({ anthropic: 'sk-new', githubCopilot: 'g-old', cursor: '' });
    expect(items.size).toBe(0);
  });

  it('an item stays until the store took its keys', async () => {
    const { items, storage } = fakeStorage({ [newerItem]: legacy({ anthropic: 'sk-old' }) });
    const secrets = fakeSecrets();
    secrets.failing.set.add('*');
    const loaded = await createModelKeySecrets({ secrets: secrets.store, storage: () => storage }).load(undefined);
    expect(loaded.keys.anthropic).toBe('sk-old');
    expect(loaded.plainKept).toEqual({});
    expect(items.has(newerItem)).toBe(true);
    secrets.failing.set.clear();
    await createModelKeySecrets({ secrets: secrets.store, storage: () => storage }).load(undefined);
    expect(items.has(newerItem)).toBe(false);
    expect(secrets.values.get('aiKey.anthropic')).toBe('sk-old');
  });

  it.each([
    [
      'a first item that does not parse is dropped and the next is still read',
      { [newerItem]: '{not json', [olderItem]: legacy({ cursor: 'cur-older' }) },
    ],
    ['an item that is not an object is dropped', { [newerItem]: '"text"', [olderItem]: legacy({ cursor: 'cur-older' }) }],
    ['an empty item is passed over', { [newerItem]: '', [olderItem]: legacy({ cursor: 'cur-older' }) }],
  ])('%s: no plain copy stays in local storage', async (_name, initial) => {
    const { items, storage } = fakeStorage(initial);
    const secrets = fakeSecrets();
    const loaded = await createModelKeySecrets({ secrets: secrets.store, storage: () => storage }).load(undefined);
    expect(loaded.keys.cursor).toBe('cur-older');
    expect(secrets.values.get('aiKey.cursor')).toBe('cur-older');
    expect([...items.entries()].filter(([, value]) => value !== '')).toEqual([]);
  });
});

describe('redaction of the held keys', () => {
  it('scrubs the keys in force from reported texts, and forgets a removed one', async () => {
    const posted: string[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (_url: string, init: RequestInit) => {
        posted.push(String(init.body));
        return new Response('{}', { status: 200 });
      }),
    );
    const secrets = fakeSecrets({ [modelKeySecretNames.anthropic]: 'sk-ant-held-123456' });
    const keySecrets = createModelKeySecrets({ secrets: secrets.store, storage: () => undefined });
    const loaded = await keySecrets.load(undefined);
    await keySecrets.save({ ...loaded.keys, cursor: 'cursor-typed-987654' });
    await logRemoteError('failed with sk-ant-held-123456 and cursor-typed-987654', 'test');
    expect(posted.at(-1)).not.toMatch(/sk-ant-held|cursor-typed/);
    await keySecrets.save({ ...loaded.keys, anthropic: '', cursor: '' });
    await logRemoteError('now sk-ant-held-123456', 'test');
    expect(posted.at(-1)).toContain('sk-ant-held-123456');
  });
});
