import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  AppConfigStore,
  BACKUP_FILE,
  CONFIG_FILE,
  INVALID_FORMAT_MESSAGE,
  NOT_LOADED_WARNING,
  WRITE_REFUSED_MESSAGE,
  parseJsonLenient,
} from './appConfigStore';
import { createFaultyFileService, type FaultyFileService } from '../shell/testing/faultyConfigFiles';

const fixedNow = new Date('2025-03-04T05:06:07.089Z');
const pretty = (value: unknown) => JSON.stringify(value, null, 2);

function storeWith(initial: Record<string, string> = {}): { store: AppConfigStore; fs: FaultyFileService } {
  const fs = createFaultyFileService(initial);
  return { store: new AppConfigStore(fs, { now: () => fixedNow }), fs };
}

const consoleSpies = () => ({
  log: vi.spyOn(console, 'log').mockImplementation(() => undefined),
  warn: vi.spyOn(console, 'warn').mockImplementation(() => undefined),
  error: vi.spyOn(console, 'error').mockImplementation(() => undefined),
});

let spies: ReturnType<typeof consoleSpies>;
beforeEach(() => {
  spies = consoleSpies();
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe('parseJsonLenient', () => {
  it.each([
    ['whole object', '{"a":1}', { parsed: { a: 1 } }],
    ['whole list with blanks around', '  [1,2]\n', { parsed: [1, 2] }],
    ['whole text value', '"hi"', { parsed: 'hi' }],
    ['object then stray text', '{"a":1}garbage', { parsed: { a: 1 }, normalized: '{"a":1}' }],
    ['list then stray text', '[1,[2]] x', { parsed: [1, [2]], normalized: '[1,[2]]' }],
    [
      'brace and escaped quote inside a string',
      '{"a":"x}\\"y{"}}trailing',
      { parsed: { a: 'x}"y{' }, normalized: '{"a":"x}\\"y{"}' },
    ],
  ])('%s', (_, text, expected) => {
    expect(parseJsonLenient(text)).toEqual(expected);
  });

  it.each([
    ['not a text', 42],
    ['empty', ''],
    ['blank', ' \n\t'],
    ['cut short', '{"a":{"b":1}'],
    ['stray text before', 'x{"a":1}'],
    ['prefix that does not parse', '{"a":]}'],
    ['closing first', ']{}'],
  ])('gives nothing for %s', (_, text) => {
    expect(parseJsonLenient(text)).toBeUndefined();
  });
});

describe('loading', () => {
  it('creates an empty file when there is none, without a backup', async () => {
    const { store, fs } = storeWith();
    expect(await store.init()).toEqual({});
    expect(fs.files.get(CONFIG_FILE)).toBe('{}');
    expect(fs.files.has(BACKUP_FILE)).toBe(false);
    expect(store.loaded).toBe(true);
  });

  it('repairs a valid object followed by stray text and leaves the backup alone', async () => {
    const { store, fs } = storeWith({
      [CONFIG_FILE]: '{"theme":"dark","n":{"x":"}"}}garbage{',
      [BACKUP_FILE]: '{"old":true}',
    });
    expect(await store.init()).toEqual({ theme: 'dark', n: { x: '}' } });
    expect(fs.files.get(CONFIG_FILE)).toBe(pretty({ theme: 'dark', n: { x: '}' } }));
    expect(fs.files.get(BACKUP_FILE)).toBe('{"old":true}');
    expect(spies.warn).toHaveBeenCalledWith('Recovered malformed config JSON and rewrote clean file.');
  });

  it('loads the backup when the main file is cut short, and rewrites the main file with it', async () => {
    const backup = pretty({ trading_accounts: [], default_color_mode: 'light' });
    const { store, fs } = storeWith({ [CONFIG_FILE]: '{"default_color_mode":"li', [BACKUP_FILE]: backup });
    expect(await store.init()).toEqual({ trading_accounts: [], default_color_mode: 'light' });
    expect(fs.files.get(CONFIG_FILE)).toBe(backup);
    expect(fs.files.get(BACKUP_FILE)).toBe(backup);
    expect(spies.warn).toHaveBeenCalledWith('Loaded config from backup after parse failure.');
  });

  it.each([
    ['cut short', '{"a":'],
    ['a JSON list', '[{"a":1}]'],
    ['a JSON text', '"just text"'],
    ['null', 'null'],
  ])('moves a main file that is %s aside when no backup is usable, then starts empty', async (_, damaged) => {
    const { store, fs } = storeWith({ [CONFIG_FILE]: damaged, [BACKUP_FILE]: '[1,2,3]' });
    expect(await store.init()).toEqual({});
    const aside = 'app_config.corrupt-2025-03-04T05-06-07-089Z.json';
    expect(fs.files.get(aside)).toBe(damaged);
    expect(fs.files.get(CONFIG_FILE)).toBe('{}');
    expect(fs.files.get(BACKUP_FILE)).toBe('[1,2,3]');
  });

  it('treats a JSON list as damage and restores the backup', async () => {
    const { store, fs } = storeWith({ [CONFIG_FILE]: '[1]', [BACKUP_FILE]: '{"k":1}' });
    expect(await store.init()).toEqual({ k: 1 });
    expect(fs.files.get(CONFIG_FILE)).toBe(pretty({ k: 1 }));
    expect([...fs.files.keys()].some((name) => name.includes('corrupt'))).toBe(false);
  });

  it('reads the file once when init is called twice at once', async () => {
    const { store, fs } = storeWith({ [CONFIG_FILE]: '{"a":1}' });
    const [first, second] = await Promise.all([store.init(), store.init()]);
    expect(first).toEqual({ a: 1 });
    expect(second).toBe(first);
    expect(fs.calls.filter((c) => c.op === 'readText')).toHaveLength(1);
    await store.init();
    expect(fs.calls.filter((c) => c.op === 'readText')).toHaveLength(1);
  });

  it('gives up on an unreadable file with an empty configuration and refuses writes, leaving the file', async () => {
    const original = pretty({ trading_accounts: [{ id: 'A' }] });
    const { store, fs } = storeWith({ [CONFIG_FILE]: original });
    fs.fail('readText', /app_config\.json/);
    expect(await store.init()).toEqual({});
    expect(store.loaded).toBe(true);
    expect(spies.error).toHaveBeenCalledWith('Failed to load config:', expect.any(Error));

    await expect(store.set('default_color_mode', 'light')).rejects.toThrow(WRITE_REFUSED_MESSAGE);
    expect(fs.files.get(CONFIG_FILE)).toBe(original);
    expect(fs.files.has(BACKUP_FILE)).toBe(false);

    // Once the file can be read again, the next write starts from its content.
    fs.heal();
    await store.set('default_color_mode', 'light');
    expect(JSON.parse(fs.files.get(CONFIG_FILE)!)).toEqual({ trading_accounts: [{ id: 'A' }], default_color_mode: 'light' });
  });

  it('loads again at the next init while the last load failed, sharing one load between concurrent callers', async () => {
    const { store, fs } = storeWith({ [CONFIG_FILE]: '{"a":1}' });
    fs.fail('readText', /app_config\.json/, 1);
    expect(await store.init()).toEqual({});
    const [first, second] = await Promise.all([store.init(), store.init()]);
    expect(first).toEqual({ a: 1 });
    expect(second).toBe(first);
    expect(store.loadFailed).toBe(false);
    expect(fs.calls.filter((c) => c.op === 'readText')).toHaveLength(2);
    await store.init();
    expect(fs.calls.filter((c) => c.op === 'readText')).toHaveLength(2);
  });

  it('sets a key only over the value the caller read from a configuration that loaded', async () => {
    const { store, fs } = storeWith({ [CONFIG_FILE]: '{"list":[1],"other":true}' });
    fs.fail('readText', /app_config\.json/, 1);
    await store.init();
    const unread = store.get('list');
    // The file reads again, yet a value computed from the failed reading is refused.
    await expect(store.setIfUnchanged('list', unread, [2])).rejects.toThrow(WRITE_REFUSED_MESSAGE);
    expect(fs.files.get(CONFIG_FILE)).toBe('{"list":[1],"other":true}');

    await store.init();
    const read = store.get('list');
    await store.setIfUnchanged('list', read, [1, 2]);
    expect(JSON.parse(fs.files.get(CONFIG_FILE)!)).toEqual({ list: [1, 2], other: true });
    // A second write from the same, now stale, reading is refused.
    await expect(store.setIfUnchanged('list', read, [1, 3])).rejects.toThrow(WRITE_REFUSED_MESSAGE);
    expect(store.get('list')).toEqual([1, 2]);
  });

  it('keeps a damaged file when moving it aside fails, and refuses writes', async () => {
    const { store, fs } = storeWith({ [CONFIG_FILE]: '{"a":' });
    fs.fail('rename', /corrupt/);
    expect(await store.init()).toEqual({});
    expect(fs.files.get(CONFIG_FILE)).toBe('{"a":');
    await expect(store.set('a', 1)).rejects.toThrow(WRITE_REFUSED_MESSAGE);
    expect(fs.files.get(CONFIG_FILE)).toBe('{"a":');
  });

  it('ignores a folder that cannot be created, and tries only once', async () => {
    const { store, fs } = storeWith({ [CONFIG_FILE]: '{"a":1}' });
    fs.fail('ensureDir');
    expect(await store.init()).toEqual({ a: 1 });
    await store.load();
    await store.set('b', 2);
    expect(fs.calls.filter((c) => c.op === 'ensureDir')).toHaveLength(1);
  });
});

describe('reading', () => {
  it('answers a stored null, not the default, and the default for a missing key', async () => {
    const { store } = storeWith({ [CONFIG_FILE]: '{"n":null,"o":{"x":1}}' });
    await store.init();
    expect(store.get('n', 'fallback')).toBeNull();
    expect(store.get('missing', 'fallback')).toBe('fallback');
    expect(store.get('missing')).toBeUndefined();
    expect(store.has('n')).toBe(true);
    expect(store.has('missing')).toBe(false);
    expect(store.get('o')).toBe(store.config.o);
    const all = store.getAll();
    expect(all).toEqual(store.config);
    expect(all).not.toBe(store.config);
  });

  it('warns when read before loading', () => {
    const { store } = storeWith();
    expect(store.get('x', 1)).toBe(1);
    expect(store.getAll()).toEqual({});
    expect(spies.warn).toHaveBeenCalledWith(NOT_LOADED_WARNING);
    spies.warn.mockClear();
    store.has('x');
    expect(spies.warn).not.toHaveBeenCalled();
  });
});

describe('writing', () => {
  it('lands two concurrent sets; main file and backup hold the same text with both keys', async () => {
    const { store, fs } = storeWith({ [CONFIG_FILE]: '{"keep":1}' });
    await store.init();
    const first = store.set('a', 1);
    const second = store.set('b', 2);
    expect(store.get('a')).toBeUndefined(); // not finished yet: memory still has the old content
    await Promise.all([first, second]);
    const expected = pretty({ keep: 1, a: 1, b: 2 });
    expect(fs.files.get(CONFIG_FILE)).toBe(expected);
    expect(fs.files.get(BACKUP_FILE)).toBe(expected);
    expect(store.getAll()).toEqual({ keep: 1, a: 1, b: 2 });
  });

  it('loads first when written to before init', async () => {
    const { store, fs } = storeWith({ [CONFIG_FILE]: '{"keep":1}' });
    await store.set({ a: 1 });
    expect(JSON.parse(fs.files.get(CONFIG_FILE)!)).toEqual({ keep: 1, a: 1 });
  });

  it('set with an object keeps the keys it does not name; update is the same', async () => {
    const { store } = storeWith({ [CONFIG_FILE]: '{"a":1,"b":2}' });
    await store.set({ b: 3, c: 4 });
    await store.update({ d: 5 });
    expect(store.getAll()).toEqual({ a: 1, b: 3, c: 4, d: 5 });
  });

  it('refuses a list given as the whole configuration', async () => {
    const { store, fs } = storeWith({ [CONFIG_FILE]: '{"a":1}' });
    await expect(store.set([1, 2] as unknown as Record<string, unknown>)).rejects.toThrow(INVALID_FORMAT_MESSAGE);
    await expect(store.reset([] as unknown as Record<string, unknown>)).rejects.toThrow(INVALID_FORMAT_MESSAGE);
    expect(fs.files.get(CONFIG_FILE)).toBe('{"a":1}');
  });

  it.each([
    ['remove', (s: AppConfigStore) => s.remove('a'), { b: 2, c: 3 }],
    ['removeMultiple', (s: AppConfigStore) => s.removeMultiple(['a', 'c', 'zz']), { b: 2 }],
    ['clear', (s: AppConfigStore) => s.clear(), {}],
    ['reset', (s: AppConfigStore) => s.reset({ z: 9 }), { z: 9 }],
    ['save', (s: AppConfigStore) => s.save(), { a: 1, b: 2, c: 3 }],
  ])('%s', async (_, action, expected) => {
    const { store, fs } = storeWith({ [CONFIG_FILE]: '{"a":1,"b":2,"c":3}' });
    await store.init();
    await action(store);
    expect(store.getAll()).toEqual(expected);
    expect(fs.files.get(CONFIG_FILE)).toBe(pretty(expected));
    expect(fs.files.get(BACKUP_FILE)).toBe(pretty(expected));
  });

  it('rejects a write whose main file fails, keeps memory, and still runs the next write', async () => {
    const { store, fs } = storeWith({ [CONFIG_FILE]: '{"a":1}' });
    await store.init();
    fs.fail('rename', /^app_config\.json$/, 1);
    const failing = store.set('b', 2);
    const next = store.set('c', 3);
    await expect(failing).rejects.toThrow(/input\/output error/);
    await next;
    expect(store.getAll()).toEqual({ a: 1, c: 3 });
    expect(JSON.parse(fs.files.get(CONFIG_FILE)!)).toEqual({ a: 1, c: 3 });
    expect(spies.error).toHaveBeenCalledWith('Failed queued config write:', expect.any(Error));
  });

  it('writes the main file even when the backup cannot be written', async () => {
    const { store, fs } = storeWith({ [CONFIG_FILE]: '{"a":1}' });
    await store.init();
    fs.fail('writeText', /bak/);
    await store.set('b', 2);
    expect(JSON.parse(fs.files.get(CONFIG_FILE)!)).toEqual({ a: 1, b: 2 });
    expect(fs.files.has(BACKUP_FILE)).toBe(false);
    expect(spies.error).toHaveBeenCalledWith('Failed to write config backup:', expect.any(Error));
  });

  it('replaces files whole: a failed replacement leaves the old text and no temporary file', async () => {
    const { store, fs } = storeWith({ [CONFIG_FILE]: '{"a":1}' });
    await store.init();
    fs.fail('rename');
    await expect(store.set('a', 2)).rejects.toThrow();
    expect(fs.files.get(CONFIG_FILE)).toBe('{"a":1}');
    expect([...fs.files.keys()].sort()).toEqual([CONFIG_FILE]);
  });

  it('applies queued writes on top of a reload that finishes first', async () => {
    const { store, fs } = storeWith({ [CONFIG_FILE]: '{"a":1}' });
    await store.init();
    fs.files.set(CONFIG_FILE, '{"a":1,"fromDisk":true}');
    const reload = store.load();
    const write = store.set('b', 2);
    await Promise.all([reload, write]);
    expect(store.getAll()).toEqual({ a: 1, fromDisk: true, b: 2 });
  });

  it('names keys, not values, in its console lines', async () => {
    const { store } = storeWith();
    await store.set('trading_accounts', [{ id: 'A', note: 'very-private-value' }]);
    await store.load();
    const lines = [...spies.log.mock.calls, ...spies.warn.mock.calls].flat().map((a) => JSON.stringify(a));
    expect(lines.join(' ')).not.toContain('very-private-value');
    expect(spies.log).toHaveBeenCalledWith('Config saved:', ['trading_accounts']);
  });
});
