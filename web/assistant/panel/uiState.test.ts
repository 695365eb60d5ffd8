// @vitest-environment node

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SecretStore } from '../../frame';
import { defaultModelKeys } from '../chat/modelKeys';
import { legacyModelKeyItems, modelKeySecretNames } from '../chat/modelKeySecrets';
import {
  createUiStateStore,
  defaultUiState,
  migrateLegacyModelKeys,
  normalizeUiState,
  uiStateKey,
  type ResourcePanelState,
} from './uiState';

const [newerItem, olderItem] = legacyModelKeyItems;

function createMemorySecretStore(): SecretStore & { values: Map<string, string> } {
  const values = new Map<string, string>();
  return {
    values,
    get: async (name) => values.get(name) ?? null,
    set: async (name, value) => void values.set(name, value),
    delete: async (name) => void values.delete(name),
  };
}

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  const storage = {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
  } as unknown as Storage;
  return { items, storage: () => storage };
}

function memoryConfig(initial: Record<string, unknown> = {}) {
  const values = new Map(Object.entries(initial));
  const state = { failInit: false, failSet: false };
  const config = {
    init: async () => {
      if (state.failInit) throw new Error('config unavailable');
    },
    get: (key: string, fallback: unknown = null) => (values.has(key) ? values.get(key) : fallback),
    set: async (key: string, value: unknown) => {
      if (state.failSet) throw new Error('config write failed');
      values.set(key, structuredClone(value));
    },
  };
  return { values, state, config };
}

function failingSecrets(fail: { get?: boolean; set?: boolean }): SecretStore & { values: Map<string, string> } {
  const inner = createMemorySecretStore();
  return {
    values: inner.values,
    get: (name) => (fail.get ? Promise.reject(new Error('locked')) : inner.get(name)),
    set: (name, value) => (fail.set ? Promise.reject(new Error('locked')) : inner.set(name, value)),
    delete: (name) => inner.delete(name),
  };
}

const keysOf = (record: unknown) => (record as ResourcePanelState).orvantelixAiModelKeys;
const parsed = (text: string | undefined) => JSON.parse(text ?? 'null') as ResourcePanelState;

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('normalizeUiState', () => {
  it.each<[string, unknown, Partial<ResourcePanelState>]>([
    ['null', null, {}],
    ['a string', 'orvantelixAi', {}],
    ['the older tab name', { resourceTab: 'copilot' }, { resourceTab: 'orvantelixAi' }],
    ['the assistant tab', { resourceTab: 'orvantelixAi' }, { resourceTab: 'orvantelixAi' }],
    ['an unknown tab', { resourceTab: 'terminal' }, {}],
    ['an article id', { docsActiveDocumentId: 'fama-french' }, { docsActiveDocumentId: 'fama-french' }],
    ['an unknown article id', { docsActiveDocumentId: 'backtest' }, {}],
    [
      'settings under the older field',
      { copilotModelKeys: { assistantMode: 'plan', cursorModel: 'x' } },
      { orvantelixAiModelKeys: { ...defaultModelKeys(), assistantMode: 'plan', cursorModel: 'x' } },
    ],
    [
      'settings under both fields',
      { orvantelixAiModelKeys: { assistantMode: 'chat' }, copilotModelKeys: { assistantMode: 'plan' } },
      { orvantelixAiModelKeys: { ...defaultModelKeys(), assistantMode: 'chat' } },
    ],
    [
      // The defaults are laid under the record first, so a mode is always there and the older switch is carried only.
      'the older agent switch',
      { orvantelixAiModelKeys: { agentModeEnabled: false } },
      { orvantelixAiModelKeys: { ...defaultModelKeys(), agentModeEnabled: false, assistantMode: 'agent' } as never },
    ],
  ])('of %s', (_name, value, expected) => {
    const result = normalizeUiState(value);
    expect(result).toEqual({ ...defaultUiState(), ...expected });
    expect(Object.keys(result).sort()).toEqual(['docsActiveDocumentId', 'orvantelixAiModelKeys', 'resourceTab']);
  });
});

describe('migrateLegacyModelKeys', () => {
  const settings = (extra: object) => JSON.stringify({ assistantMode: 'plan', anthropicModel: 'claude-opus-4-7', ...extra });
  it.each<[string, Record<string, string>, Partial<ResourcePanelState> | 'unchanged']>([
    ['no older items', {}, 'unchanged'],
    [
      'the newer item',
      { [newerItem]: settings({ anthropic: 'sk-a' }) },
      {
        orvantelixAiModelKeys: {
          ...defaultModelKeys(),
          assistantMode: 'plan',
          anthropicModel: 'claude-opus-4-7',
          anthropic: 'sk-a',
        },
      },
    ],
    [
      'an empty newer item, then the older',
      { [newerItem]: '', [olderItem]: settings({}) },
      { orvantelixAiModelKeys: { ...defaultModelKeys(), assistantMode: 'plan', anthropicModel: 'claude-opus-4-7' } },
    ],
    [
      'a newer item that is not an object',
      { [newerItem]: '[1]', [olderItem]: settings({}) },
      { orvantelixAiModelKeys: { ...defaultModelKeys(), assistantMode: 'plan', anthropicModel: 'claude-opus-4-7' } },
    ],
    ['a broken newer item', { [newerItem]: '{oops', [olderItem]: settings({}) }, 'unchanged'],
  ])('%s', (_name, items, expected) => {
    const state = { ...defaultUiState(), orvantelixAiModelKeys: { ...defaultModelKeys(), assistantMode: 'chat' as const } };
    const result = migrateLegacyModelKeys(state, memoryStorage(items).storage);
    if (expected === 'unchanged') expect(result).toBe(state);
    else expect(result).toEqual({ ...state, ...expected });
  });

  it('leaves a state that holds a key, and a page without storage, unchanged', () => {
    const items = { [newerItem]: settings({}) };
    const keyed = { ...defaultUiState(), orvantelixAiModelKeys: { ...defaultModelKeys(), cursor: 'c-1' } };
    expect(migrateLegacyModelKeys(keyed, memoryStorage(items).storage)).toBe(keyed);
    const plain = defaultUiState();
    expect(migrateLegacyModelKeys(plain, () => undefined)).toBe(plain);
  });
});

describe('loading and saving', () => {
  function stores(
    config: Record<string, unknown> = {},
    storage: Record<string, string> = {},
    secrets: SecretStore & { values: Map<string, string> } = createMemorySecretStore(),
  ) {
    const c = memoryConfig(config);
    const s = memoryStorage(storage);
    return { c, s, secrets, store: createUiStateStore({ config: c.config, storage: s.storage, secrets }) };
  }

  it('with nothing stored gives the defaults, and a save writes them to both copies', async () => {
    const { c, s, store } = stores();
    const state = await store.loadUiState();
    expect(state).toEqual(defaultUiState());
    await store.saveUiState(state);
    expect(c.values.get(uiStateKey)).toEqual(defaultUiState());
    expect(parsed(s.items.get(uiStateKey))).toEqual(defaultUiState());
  });

  it('writes back a repaired record without the older fields', async () => {
    const { c, store } = stores({
      [uiStateKey]: { resourceTab: 'copilot', docsActiveDocumentId: 'nope', copilotModelKeys: { assistantMode: 'plan' } },
    });
    const state = await store.loadUiState();
    await store.saveUiState(state);
    expect(c.values.get(uiStateKey)).toEqual({
      resourceTab: 'orvantelixAi',
      docsActiveDocumentId: null,
      orvantelixAiModelKeys: { ...defaultModelKeys(), assistantMode: 'plan' },
    });
  });

  it('takes the configuration record over a different storage copy, and the copy when the configuration fails', async () => {
    const config = { [uiStateKey]: { resourceTab: 'orvantelixAi' } };
    const storage = { [uiStateKey]: JSON.stringify({ docsActiveDocumentId: 'ohlcv' }) };
    const first = stores(config, storage);
    expect(await first.store.loadUiState()).toMatchObject({ resourceTab: 'orvantelixAi', docsActiveDocumentId: null });
    const second = stores(config, storage);
    second.c.state.failInit = true;
    expect(await second.store.loadUiState()).toMatchObject({ resourceTab: 'documentation', docsActiveDocumentId: 'ohlcv' });
    expect(console.warn).toHaveBeenCalledWith('[orvantelixUi] the configuration store is unavailable:', expect.any(Error));
  });

  it('ignores a broken storage copy', async () => {
    const { store } = stores({}, { [uiStateKey]: '{broken' });
    expect(await store.loadUiState()).toEqual(defaultUiState());
  });

  it('moves a plain key of the configuration record into the protected store and writes it nowhere in plain', async () => {
    const { c, s, secrets, store } = stores({ [uiStateKey]: { orvantelixAiModelKeys: { anthropic: 'sk-plain' } } });
    const state = await store.loadUiState();
    expect(keysOf(state).anthropic).toBe('sk-plain');
    expect(secrets.values.get(modelKeySecretNames.anthropic)).toBe('sk-plain');
    await store.saveUiState(state);
    expect(keysOf(c.values.get(uiStateKey)).anthropic).toBe('');
    expect(keysOf(parsed(s.items.get(uiStateKey))).anthropic).toBe('');
  });

  it('keeps a plain key the store could not take only in the copy it was found in', async () => {
    const secrets = failingSecrets({ get: true });
    const { c, s, store } = stores(
      {},
      { [uiStateKey]: JSON.stringify({ orvantelixAiModelKeys: { cursor: 'cur-1' } }) },
      secrets,
    );
    const state = await store.loadUiState();
    expect(keysOf(state).cursor).toBe('cur-1');
    await store.saveUiState(state);
    expect(keysOf(parsed(s.items.get(uiStateKey))).cursor).toBe('cur-1');
    expect(keysOf(c.values.get(uiStateKey)).cursor).toBe('');
  });

  it('never writes a typed key in plain, also when the store refuses it', async () => {
    for (const secrets of [createMemorySecretStore(), failingSecrets({ set: true })]) {
      const { c, s, store } = stores({}, {}, secrets);
      const state = await store.loadUiState();
      const typed = { ...state, orvantelixAiModelKeys: { ...keysOf(state), anthropic: 'sk-typed', githubCopilot: 'gh-1' } };
      await store.saveUiState(typed);
      expect(JSON.stringify(c.values.get(uiStateKey))).not.toMatch(/sk-typed|gh-1/);
      expect(s.items.get(uiStateKey)).not.toMatch(/sk-typed|gh-1/);
    }
  });

  it('takes over an older item whole when no key is stored, removes the items, and does not bring them back', async () => {
    const legacy = JSON.stringify({ anthropic: 'sk-old', assistantMode: 'plan', agentAutoContinueEnabled: false });
    const { c, s, secrets, store } = stores(
      { [uiStateKey]: { orvantelixAiModelKeys: { assistantMode: 'chat' } } },
      { [newerItem]: legacy, [olderItem]: JSON.stringify({ cursor: 'c-old' }) },
    );
    const state = await store.loadUiState();
    expect(keysOf(state)).toMatchObject({ anthropic: 'sk-old', assistantMode: 'plan', agentAutoContinueEnabled: false });
    expect(s.items.has(newerItem)).toBe(false);
    expect(s.items.has(olderItem)).toBe(false);
    expect(secrets.values.get(modelKeySecretNames.anthropic)).toBe('sk-old');
    await store.saveUiState({ ...state, orvantelixAiModelKeys: { ...keysOf(state), anthropic: '', cursor: '' } });
    expect(secrets.values.size).toBe(0);
    const again = createUiStateStore({ config: c.config, storage: s.storage, secrets });
    expect(keysOf(await again.loadUiState())).toMatchObject({ anthropic: '', cursor: '', assistantMode: 'plan' });
  });

  it('writes the storage copy when the configuration save fails, and only logs a failing storage write', async () => {
    const { c, s, store } = stores();
    c.state.failSet = true;
    await store.saveUiState({ ...defaultUiState(), resourceTab: 'orvantelixAi' });
    expect(parsed(s.items.get(uiStateKey)).resourceTab).toBe('orvantelixAi');
    expect(console.warn).toHaveBeenCalledWith(
      '[orvantelixUi] saving the configuration failed, using the web view storage:',
      expect.any(Error),
    );
    const broken = createUiStateStore({
      config: c.config,
      storage: () =>
        ({
          setItem: () => {
            throw new Error('quota');
          },
          getItem: () => null,
          removeItem: () => undefined,
        }) as unknown as Storage,
      secrets: createMemorySecretStore(),
    });
    await expect(broken.saveUiState(defaultUiState())).resolves.toBeUndefined();
    expect(console.error).toHaveBeenCalledWith('[orvantelixUi] localStorage save failed:', expect.any(Error));
  });
});
