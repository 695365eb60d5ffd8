// @vitest-environment jsdom
import { textDigest } from './diskDigest';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppConfigStore, browserShell, createMemoryFileService, resetBrowserShell } from '../../frame';
import { installServiceDoubles, type ServiceDoubles } from '../../frame/shell/testing/serviceDoubles';
import { defaultStrategyTemplate } from './rules';
import { createEditorUiStateQueue, EDITOR_UI_CONFIG_KEY } from './editorUiState';
import {
  attachWorkspaceRootPath,
  getWorkspaceRootPath,
  loadIdeWorkspace,
  normalizeIdeWorkspace,
  resetWorkspaceFileState,
  saveIdeWorkspace,
  shellWorkspaceFileDeps,
  WORKSPACE_FALLBACK_KEY,
  WORKSPACE_FILE_NAME,
  WORKSPACE_FILE_WARNING,
  WORKSPACE_ROOT_PATH_KEY,
  workspaceFileText,
  workspaceRecord,
  type StoredWorkspaceState,
  type WorkspaceFileDeps,
} from './workspaceFile';
import { loadStartingWorkspace } from './workspaceLoad';
import type { IdeTab } from '../naming/types';

let doubles: ServiceDoubles;
let now = 1_000;
const warnUser = vi.fn();
const deps: WorkspaceFileDeps = { ...shellWorkspaceFileDeps, isDesktopShell: () => true, now: () => now, warnUser };
const filePath = () => `${doubles.configDir}/${WORKSPACE_FILE_NAME}`;

beforeEach(() => {
  resetBrowserShell();
  resetWorkspaceFileState();
  doubles = installServiceDoubles(browserShell());
  localStorage.clear();
  warnUser.mockReset();
  now = 1_000;
});
afterEach(() => vi.restoreAllMocks());

const state = (overrides: Partial<StoredWorkspaceState> = {}): StoredWorkspaceState => ({
  tabs: [{ tabId: 't1', title: 'main.py', content: 'x = 1', folderId: null }],
  folders: [],
  activeTabId: 't1',
  openTabIds: ['t1'],
  workspaceRootPath: ' /home/u/strategies ',
  ...overrides,
});

describe('normalizeIdeWorkspace', () => {
  const tab = (tabId: unknown, extra: Record<string, unknown> = {}) => ({ tabId, title: 'a.py', content: 'c', ...extra });
  it.each([
    ['not an object', 'text', null],
    ['an array', [], null],
    ['no tabs', { tabs: [], folders: [{ id: 'f', name: 'lib' }] }, null],
    ['tabs that are not objects or have no id', { tabs: [1, null, { title: 'x' }, tab(5)] }, null],
    [
      'a tab in a missing folder, without title or content',
      { tabs: [{ tabId: 'a', folderId: 'gone', title: 3 }] },
      {
        folders: [],
        tabs: [{ tabId: 'a', title: 'Untitled', content: '', folderId: null }],
        openTabIds: ['a'],
        activeTabId: 'a',
      },
    ],
    [
      'folders with a missing parent or a name that is not text',
      {
        folders: [{ id: 'f', name: 7, parentId: 'gone' }, { id: 'g', name: 'io', parentId: 'f' }, { name: 'x' }, 'y'],
        tabs: [tab('a', { folderId: 'g' })],
      },
      {
        folders: [
          { id: 'f', name: 'Folder', parentId: null },
          { id: 'g', name: 'io', parentId: 'f' },
        ],
        tabs: [{ tabId: 'a', title: 'a.py', content: 'c', folderId: 'g' }],
        openTabIds: ['a'],
        activeTabId: 'a',
      },
    ],
    [
      'no open list: every file open',
      { tabs: [tab('a'), tab('b')], activeTabId: 'b' },
      { openTabIds: ['a', 'b'], activeTabId: 'b' },
    ],
    [
      'an open list with unknown ids and an active tab outside it',
      { tabs: [tab('a'), tab('b')], openTabIds: ['x', 'b', 3], activeTabId: 'a' },
      { openTabIds: ['b'], activeTabId: 'b' },
    ],
    ['nothing open', { tabs: [tab('a')], openTabIds: [], activeTabId: 'a' }, { openTabIds: [], activeTabId: null }],
  ])('%s', (_, parsed, expected) => {
    const result = normalizeIdeWorkspace(parsed);
    if (expected === null) expect(result).toBeNull();
    else expect(result).toMatchObject(expected);
  });
});

describe('the workspace folder path', () => {
  it.each([
    [
      'its own empty path wins over browser storage',
      { tabs: [], workspaceRootPath: '' },
      '/stored',
      { workspaceRootPath: '' },
    ],
    ['its own path, trimmed', { workspaceRootPath: '  /own  ' }, '/stored', { workspaceRootPath: '/own' }],
    ['a path that is not text counts as empty', { workspaceRootPath: 4 }, '/stored', { workspaceRootPath: '' }],
    ['no key of its own: the stored path', { tabs: [] }, ' /stored ', { workspaceRootPath: '/stored', files: null }],
    ['no key, no path, no files: nothing stored', { tabs: [] }, null, null],
    ['nothing parsed, a stored path', undefined, '/stored', { workspaceRootPath: '/stored' }],
  ])('%s', (_, parsed, stored, expected) => {
    if (stored !== null) localStorage.setItem(WORKSPACE_ROOT_PATH_KEY, stored);
    const attached = attachWorkspaceRootPath(parsed);
    if (expected === null) expect(attached).toBeNull();
    else expect(attached).toMatchObject(expected);
  });

  it('getWorkspaceRootPath gives "" when storage fails', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(getWorkspaceRootPath()).toBe('');
  });
});

describe('loading at start', () => {
  const load = () => loadStartingWorkspace(deps, () => 'new-tab');

  it('a record with an empty path loads empty and removes the stored path', async () => {
    localStorage.setItem(WORKSPACE_ROOT_PATH_KEY, '/stored');
    doubles.putText(
      filePath(),
      JSON.stringify({ version: 1, tabs: [{ tabId: 'a', title: 'a.py' }], workspaceRootPath: '' }),
    );
    expect(await load()).toEqual({
      tabs: [],
      folders: [],
      openTabIds: [],
      activeTabId: null,
      workspaceRootPath: '',
      diskDigests: {},
    });
    expect(localStorage.getItem(WORKSPACE_ROOT_PATH_KEY)).toBeNull();
  });

  it('a record without its own path takes the stored one', async () => {
    localStorage.setItem(WORKSPACE_ROOT_PATH_KEY, '/stored');
    doubles.putText(filePath(), JSON.stringify({ tabs: [{ tabId: 'a', title: 'a.py' }] }));
    expect(await load()).toMatchObject({ workspaceRootPath: '/stored', activeTabId: 'a', openTabIds: ['a'] });
  });

  it('a folder without files gets one open, active untitled_1.py with the template', async () => {
    doubles.putText(filePath(), JSON.stringify({ tabs: [], workspaceRootPath: '/w' }));
    expect(await load()).toEqual({
      tabs: [{ tabId: 'new-tab', title: 'untitled_1.py', content: defaultStrategyTemplate, folderId: null }],
      folders: [],
      openTabIds: ['new-tab'],
      activeTabId: 'new-tab',
      workspaceRootPath: '/w',
      diskDigests: {},
    });
    expect(localStorage.getItem(WORKSPACE_ROOT_PATH_KEY)).toBe('/w');
  });

  it("keeps the digests of the record's own folder, well-formed ones only; none for a folder taken from elsewhere", async () => {
    const digest = textDigest('x = 1\n');
    const diskDigests = { 'a.py': digest, 'lib/b.py': 'not a digest', '': digest, 'c.py': 7 };
    doubles.putText(
      filePath(),
      JSON.stringify({ tabs: [{ tabId: 'a', title: 'a.py' }], workspaceRootPath: '/w', diskDigests }),
    );
    expect(await load()).toMatchObject({ diskDigests: { 'a.py': digest } });
    localStorage.setItem(WORKSPACE_ROOT_PATH_KEY, '/w');
    doubles.putText(filePath(), JSON.stringify({ tabs: [{ tabId: 'a', title: 'a.py' }], diskDigests }));
    expect(await load()).toMatchObject({ diskDigests: {} });
  });

  it('without any stored workspace only the stored path counts', async () => {
    expect(await load()).toMatchObject({ tabs: [], workspaceRootPath: '' });
    localStorage.setItem(WORKSPACE_ROOT_PATH_KEY, '/w');
    expect(await load()).toMatchObject({ tabs: [{ title: 'untitled_1.py' }], workspaceRootPath: '/w' });
  });

  it('an unreadable workspace file gives way to the browser-storage copy', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    doubles.putText(filePath(), '{ cut sho');
    localStorage.setItem(
      WORKSPACE_FALLBACK_KEY,
      JSON.stringify({ tabs: [{ tabId: 'f', title: 'f.py' }], workspaceRootPath: '/w' }),
    );
    expect(await load()).toMatchObject({ tabs: [{ tabId: 'f' }] });
    expect(warn.mock.calls[0]?.[0]).toMatch(/^\[ide_workspace\]/);
  });

  it('outside the desktop shell the browser-storage copy is the stored workspace', async () => {
    doubles.putText(filePath(), JSON.stringify({ tabs: [{ tabId: 'file', title: 'a.py' }], workspaceRootPath: '/w' }));
    localStorage.setItem(
      WORKSPACE_FALLBACK_KEY,
      JSON.stringify({ tabs: [{ tabId: 'copy', title: 'a.py' }], workspaceRootPath: '/w' }),
    );
    expect(await loadIdeWorkspace({ ...deps, isDesktopShell: () => false })).toMatchObject({ tabs: [{ tabId: 'copy' }] });
  });
});

describe('saving', () => {
  it('writes the record with two-space indentation, savedAt last, and the folder path', async () => {
    now = 1234;
    await saveIdeWorkspace(state(), deps);
    const text = doubles.text(filePath()) as string;
    expect(text).toBe(
      JSON.stringify(
        {
          version: 1,
          folders: [],
          tabs: state().tabs,
          activeTabId: 't1',
          openTabIds: ['t1'],
          workspaceRootPath: '/home/u/strategies',
          diskDigests: {},
          savedAt: 1234,
        },
        null,
        2,
      ),
    );
    expect(Object.keys(JSON.parse(text) as object).at(-1)).toBe('savedAt');
    expect(localStorage.getItem(WORKSPACE_ROOT_PATH_KEY)).toBe('/home/u/strategies');
  });

  it('a failed write keeps the newer copy in browser storage, which wins at the next start, and goes after a good write', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await saveIdeWorkspace(state(), deps);
    let failWrites = true;
    const shell = browserShell();
    const realWrite = (args: Record<string, unknown>) => {
      doubles.putText(`${doubles.configDir}/${String(args.path)}`, String(args.contents));
      return null;
    };
    shell.handle('plugin:fs|write_text_pieces', (args) => {
      if (failWrites) throw `write ${String(args.path)}: No space left on device`;
      realWrite(args);
      return 'revision';
    });

    now = 2_000;
    await saveIdeWorkspace(state({ tabs: [{ tabId: 't1', title: 'main.py', content: 'x = 2', folderId: null }] }), deps);
    now = 3_000;
    await saveIdeWorkspace(state({ tabs: [{ tabId: 't1', title: 'main.py', content: 'x = 3', folderId: null }] }), deps);
    expect(warnUser.mock.calls).toEqual([[WORKSPACE_FILE_WARNING]]);
    expect(warn.mock.calls.every((call) => String(call[0]).startsWith('[ide_workspace]'))).toBe(true);
    const copy = JSON.parse(localStorage.getItem(WORKSPACE_FALLBACK_KEY) as string) as { savedAt: number };
    expect(copy.savedAt).toBe(3_000);
    expect(JSON.parse(doubles.text(filePath()) as string)).toMatchObject({ savedAt: 1_000 });

    // The next start: the newer copy wins over the older file.
    resetWorkspaceFileState();
    expect(await loadStartingWorkspace(deps, () => 'n')).toMatchObject({ tabs: [{ content: 'x = 3' }] });

    failWrites = false;
    now = 4_000;
    await saveIdeWorkspace(state({ tabs: [{ tabId: 't1', title: 'main.py', content: 'x = 4', folderId: null }] }), deps);
    expect(localStorage.getItem(WORKSPACE_FALLBACK_KEY)).toBeNull();
    expect(await loadStartingWorkspace(deps, () => 'n')).toMatchObject({ tabs: [{ content: 'x = 4' }] });
  });

  it.each([
    ['a copy without savedAt loses to the file', { tabs: [{ tabId: 'copy', title: 'a.py' }] }, 'file'],
    ['an older copy loses to the file', { savedAt: 10, tabs: [{ tabId: 'copy', title: 'a.py' }] }, 'file'],
    ['a newer copy wins', { savedAt: 999_999, tabs: [{ tabId: 'copy', title: 'a.py' }] }, 'copy'],
  ])('%s', async (_, copy, winner) => {
    doubles.putText(
      filePath(),
      JSON.stringify({ tabs: [{ tabId: 'file', title: 'a.py' }], workspaceRootPath: '/w', savedAt: 500 }),
    );
    localStorage.setItem(WORKSPACE_FALLBACK_KEY, JSON.stringify({ ...copy, workspaceRootPath: '/w' }));
    expect(await loadIdeWorkspace(deps)).toMatchObject({ tabs: [{ tabId: winner }] });
  });

  it('logs when browser storage refuses the copy too', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    browserShell().handle('plugin:fs|write_text_pieces', () => {
      throw 'write: Read-only file system';
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    await saveIdeWorkspace(state(), deps);
    expect(warn.mock.calls.map((call) => call[0])).toContain('[ide_workspace] Failed to persist:');
  });
});

describe('the workspace file text', () => {
  const tab = (tabId: string, content: string, extra: object = {}) =>
    ({ tabId, title: `${tabId}.py`, content, folderId: null, ...extra }) as IdeTab;
  const file = (tabs: unknown[], extra: Partial<StoredWorkspaceState> = {}) =>
    workspaceRecord(state({ tabs: tabs as IdeTab[], ...extra }), 1234);

  it.each<[string, unknown[], Partial<StoredWorkspaceState>?]>([
    ['no tabs', []],
    ['one tab', [tab('a', 'x = 1')]],
    ['quotes, backslashes, line breaks and tabs', [tab('a', 'p = "C:\\x"\r\n\tq = \'\\n\'\n')]],
    ['non-ASCII and a lone surrogate', [tab('a', 'naïve = "日本" # 😀 \ud800')]],
    [
      'a read-only tab, one in a folder, an empty one',
      [tab('a', '', { readOnly: true }), tab('b', 'y', { folderId: 'f1' })],
    ],
    ['a key left undefined', [tab('a', 'x', { readOnly: undefined })]],
    ['values JSON writes its own way', [tab('a', 'x', { n: Number.NaN, s: Symbol('s'), '"odd" key\n': 1 })]],
    ['a tab without keys', [{}]],
    ['a tab with a nested value', [tab('a', 'x', { meta: { line: 3 } })]],
    ['a value that is not a tab', [tab('a', 'x'), null]],
    ['a tab with its own toJSON', [tab('a', 'x', { toJSON: () => 'replaced' })]],
    [
      'folders, and texts that look like the tabs line',
      [tab('a', '\n  "tabs": []\n')],
      {
        folders: [{ id: 'f1', name: '"tabs": []', parentId: null }],
        workspaceRootPath: '/w/"tabs": []',
      },
    ],
  ])('is the two-space JSON of the record: %s', (_, tabs, extra) => {
    const record = file(tabs, extra);
    expect(workspaceFileText(record)).toBe(JSON.stringify(record, null, 2));
    // The second time from what the first kept.
    expect(workspaceFileText(record)).toBe(JSON.stringify(record, null, 2));
  });

  it('writes a tab anew after an edit, whether the tab was replaced or changed in place', () => {
    const kept = tab('kept', 'k = 1');
    const changed = tab('changed', 'c = 1');
    const before = file([kept, changed]);
    expect(workspaceFileText(before)).toBe(JSON.stringify(before, null, 2));

    const replaced = file([kept, { ...changed, content: 'c = 2' }]);
    expect(workspaceFileText(replaced)).toBe(JSON.stringify(replaced, null, 2));

    changed.title = 'renamed.py';
    const inPlace = file([kept, changed]);
    expect(workspaceFileText(inPlace)).toBe(JSON.stringify(inPlace, null, 2));
    (changed as { readOnly?: boolean }).readOnly = true;
    expect(workspaceFileText(inPlace)).toBe(JSON.stringify(inPlace, null, 2));
    delete (changed as { readOnly?: boolean }).readOnly;
    expect(workspaceFileText(inPlace)).toBe(JSON.stringify(inPlace, null, 2));
  });
});

describe('saving only what changed', () => {
  const tab = (tabId: string, content: string, extra: object = {}) =>
    ({ tabId, title: `${tabId}.py`, content, folderId: null, ...extra }) as IdeTab;
  // Long enough that a tab sent again would show in the message; non-ASCII before the edits, so that the byte
  // ranges are counted in UTF-8.
  const body = (name: string) => `# ${name} naïve 日本 😀\n${'x = "\\"\n'.repeat(40)}`;
  const tabs = ['a', 'b', 'c', 'd'].map((id) => tab(id, body(id)));
  const pieceWrites = () => browserShell().calls.filter((call) => call.key === 'plugin:fs|write_text_pieces');
  const literals = (args: Record<string, unknown>) =>
    (args.pieces as unknown[]).filter((piece): piece is string => typeof piece === 'string').join('');
  const saved = async (next: StoredWorkspaceState) => {
    now += 1;
    await saveIdeWorkspace(next, deps);
    expect(doubles.text(filePath())).toBe(JSON.stringify(workspaceRecord(next, now), null, 2));
    return pieceWrites().at(-1)?.args as Record<string, unknown>;
  };

  it("after one edit sends only the edited tab and the record's end; the file is the two-space JSON", async () => {
    const first = await saved(state({ tabs }));
    expect(first).toMatchObject({ path: WORKSPACE_FILE_NAME, baseDir: 'AppConfig', contents: expect.any(String) });
    expect(first.revision).toBeUndefined();

    const edited = tabs.map((t) => (t.tabId === 'c' ? { ...t, content: `${t.content}y = 2\n` } : t));
    const second = await saved(state({ tabs: edited }));
    expect(second.contents).toBeUndefined();
    expect(typeof second.revision).toBe('string');
    const sent = literals(second);
    expect(sent).toContain('y = 2');
    for (const other of ['# a ', '# b ', '# d ']) expect(sent).not.toContain(other);
    // The text before it, the tab, the text after it, the record's end (savedAt changed).
    const [before, sentTab, after, end] = second.pieces as unknown[];
    expect(second.pieces).toHaveLength(4);
    expect([before, after].every(Array.isArray)).toBe(true);
    expect(JSON.parse(sentTab as string)).toEqual(edited[2]);
    expect(end).toMatch(/^\n {2}\],\n {2}"activeTabId": "t1",[^]*"savedAt": \d+\n\}$/);
    expect(sent.length).toBeLessThan(JSON.stringify(body('c')).length + 300);
  });

  it.each<[string, (before: IdeTab[]) => Partial<StoredWorkspaceState>, 'pieces' | 'whole']>([
    ['an edit of the first tab', (t) => ({ tabs: [{ ...t[0]!, content: 'first é' }, ...t.slice(1)] }), 'pieces'],
    ['an edit of the last tab', (t) => ({ tabs: [...t.slice(0, -1), { ...t.at(-1)!, content: 'last 😀' }] }), 'pieces'],
    ['a tab added', (t) => ({ tabs: [...t, tab('e', 'new')], openTabIds: ['t1', 'e'] }), 'pieces'],
    ['a tab closed', (t) => ({ tabs: [t[0]!, t[2]!, t[3]!] }), 'pieces'],
    ['tabs reordered', (t) => ({ tabs: [t[3]!, t[1]!, t[0]!, t[2]!] }), 'pieces'],
    [
      'only the folders and the active tab',
      () => ({ folders: [{ id: 'f', name: 'lib ü', parentId: null }], activeTabId: 'b' }),
      'pieces',
    ],
    ['nothing', () => ({}), 'pieces'],
    // Most of the text new: it travels whole.
    ['a tab that JSON writes whole', (t) => ({ tabs: [t[0]!, tab('odd', 'x', { meta: { line: 3 } }), t[1]!] }), 'whole'],
    ['every tab', () => ({ tabs: [tab('z', 'only')] }), 'whole'],
  ])('the file is the two-space JSON after %s', async (_, change, sent) => {
    await saved(state({ tabs }));
    const args = await saved(state({ tabs, ...change(tabs) }));
    expect(args.revision === undefined ? 'whole' : 'pieces').toBe(sent);
    expect(pieceWrites()).toHaveLength(2);
    // And again, from the text just written.
    await saved(state({ tabs: [...tabs.slice(1), tab('f', 'again ß')] }));
  });

  it('a stale revision falls back to the whole text at once; other failures are not retried', async () => {
    await saved(state({ tabs }));
    doubles.putText(filePath(), 'written by someone else');
    const edited = state({ tabs: [tab('a', 'after the change'), ...tabs.slice(1)] });
    await saved(edited);
    const [stale, whole] = pieceWrites().slice(-2);
    expect(typeof stale?.args.revision).toBe('string');
    expect(whole?.args.revision).toBeUndefined();
    expect(whole?.args.contents).toBe(doubles.text(filePath()));
    expect(warnUser).not.toHaveBeenCalled();

    // The next save builds on the whole text.
    await saved(state({ tabs: [tab('a', 'once more'), ...tabs.slice(1)] }));
    expect(typeof pieceWrites().at(-1)?.args.revision).toBe('string');
    const count = pieceWrites().length;

    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const real = browserShell();
    real.handle('plugin:fs|write_text_pieces', () => {
      throw `write ${filePath()}: No space left on device`;
    });
    now += 1;
    await saveIdeWorkspace(state({ tabs: [tab('a', 'not written')] }), deps);
    expect(pieceWrites()).toHaveLength(count + 1);
    expect(warnUser.mock.calls).toEqual([[WORKSPACE_FILE_WARNING]]);
  });

  it("without the shell's revisions every save hands over the whole text", async () => {
    const { revisions: _, ...plain } = deps;
    await saveIdeWorkspace(state({ tabs }), plain);
    await saveIdeWorkspace(state({ tabs: [tab('a', 'edited'), ...tabs.slice(1)] }), plain);
    const writes = browserShell().calls.filter((call) => call.key === 'plugin:fs|write_text_file');
    expect(writes).toHaveLength(2);
    expect(writes[1]?.args.contents).toBe(doubles.text(filePath()));
    expect(pieceWrites()).toHaveLength(0);
  });
});

describe('editor view states', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('three states queued within 400 ms are written in one configuration write, beside those stored', async () => {
    const files = createMemoryFileService({
      'app_config.json': JSON.stringify({ [EDITOR_UI_CONFIG_KEY]: { byTabId: { old: { line1: 9 } } }, other: 1 }),
    });
    const config = new AppConfigStore(files);
    await config.init();
    const set = vi.spyOn(config, 'set');
    const queue = createEditorUiStateQueue(config);
    queue.queue('a', { line1: 1 });
    await vi.advanceTimersByTimeAsync(150);
    queue.queue('b', { line1: 2 });
    queue.queue('', { line1: 0 });
    queue.queue('x', 'not an object');
    await vi.advanceTimersByTimeAsync(150);
    queue.queue('c', { line1: 3 });
    queue.queue('a', { line1: 4 });
    await vi.advanceTimersByTimeAsync(399);
    expect(set).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await queue.flush();
    expect(set).toHaveBeenCalledTimes(1);
    expect(config.get(EDITOR_UI_CONFIG_KEY)).toEqual({
      byTabId: { old: { line1: 9 }, a: { line1: 4 }, b: { line1: 2 }, c: { line1: 3 } },
    });
    expect(await queue.loadByTabId()).toEqual({ old: { line1: 9 }, a: { line1: 4 }, b: { line1: 2 }, c: { line1: 3 } });

    await queue.removeForTab('b');
    await queue.removeForTab('never-stored');
    expect(set).toHaveBeenCalledTimes(2);
    expect(await queue.loadByTabId()).toEqual({ old: { line1: 9 }, a: { line1: 4 }, c: { line1: 3 } });
  });

  it('a state still waiting for its write is what a load gives for its tab', async () => {
    const config = new AppConfigStore(createMemoryFileService());
    const queue = createEditorUiStateQueue(config);
    queue.queue('a', { line1: 1 });
    await queue.flush();
    queue.queue('a', { line1: 190 });
    queue.queue('b', { line1: 2 });
    expect(await queue.loadByTabId()).toEqual({ a: { line1: 190 }, b: { line1: 2 } });
  });

  it('a load that reads the store while a newer state is being written still gets that state', async () => {
    const config = new AppConfigStore(createMemoryFileService());
    await config.init();
    // A store whose writes land only when the test lets them.
    const writes: Array<() => void> = [];
    const queue = createEditorUiStateQueue({
      init: () => config.init(),
      get: config.get.bind(config),
      set: (key, value) => new Promise<void>((resolve) => writes.push(() => void config.set(key, value).then(resolve))),
    });
    queue.queue('a', { line1: 1 });
    const first = queue.flush();
    await vi.waitFor(() => expect(writes).toHaveLength(1));
    queue.queue('a', { line1: 190 });
    // The load waits behind the first write; the second merge takes the newer state from the queue meanwhile.
    const loaded = queue.loadByTabId();
    const second = queue.flush();
    writes[0]?.();
    await first;
    expect(await loaded).toEqual({ a: { line1: 190 } });
    await vi.waitFor(() => expect(writes).toHaveLength(2));
    writes[1]?.();
    await second;
    expect(await queue.loadByTabId()).toEqual({ a: { line1: 190 } });
  });

  it('a removal and a merge started together both land', async () => {
    const config = new AppConfigStore(createMemoryFileService());
    const queue = createEditorUiStateQueue(config);
    queue.queue('a', { line1: 1 });
    queue.queue('b', { line1: 2 });
    await queue.flush();
    queue.queue('c', { line1: 3 });
    const merged = queue.flush();
    const removed = queue.removeForTab('a');
    await Promise.all([merged, removed]);
    expect(await queue.loadByTabId()).toEqual({ b: { line1: 2 }, c: { line1: 3 } });
  });

  it('failures are logged; a failed read gives {}', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const broken = { init: async () => Promise.reject(new Error('gone')), get: () => undefined, set: async () => undefined };
    const queue = createEditorUiStateQueue(broken);
    queue.queue('a', { line1: 1 });
    await queue.flush();
    expect(await queue.loadByTabId()).toEqual({});
    await queue.removeForTab('a');
    expect(warn.mock.calls.map((call) => call[0])).toEqual([
      '[ideEditorUiLocalConfig] mergePendingIntoConfig:',
      '[ideEditorUiLocalConfig] loadIdeEditorUiByTabId:',
      '[ideEditorUiLocalConfig] removeIdeEditorUiStateForTab:',
    ]);
  });
});
