// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { browserShell, mkdir, readFile, resetBrowserShell, writeFile } from '../../frame';
import { installServiceDoubles, type ServiceDoubles } from '../../frame/shell/testing/serviceDoubles';
import type { IdeTab } from '../naming/types';
import { folder, slowListing, tab } from './testing/workspaceFixtures';
import { shellWorkspaceFs } from './diskAccess';
import { diskFolderSegment, diskFolderSegments, isRunnableBundleFile, workspaceTabPath } from './diskPaths';
import {
  FOLDER_NOT_EMPTY,
  importWorkspaceFromDisk,
  isDirectoryEmptyForWorkspaceSave,
  isFolderEffectivelyEmpty,
  listWorkspaceBundles,
  NO_FOLDER_SELECTED,
} from './diskRead';
import { defaultStrategyTemplate } from './rules';
import { startWindowWatch, WINDOW_RESYNC_DELAY_MS } from './windowWatch';
import { textDigest } from './diskDigest';
import { resetWorkspaceFileState, saveIdeWorkspace, shellWorkspaceFileDeps } from './workspaceFile';
import { loadStartingWorkspace } from './workspaceLoad';
import {
  failureReason,
  keptBothMessage,
  unwrittenFilesMessage,
  createWorkspaceMirror,
  LOAD_OUTSIDE_DESKTOP,
  SAVE_BEFORE_LOADING,
  SAVE_OUTSIDE_DESKTOP,
  type WorkspaceMirror,
} from './workspaceMirror';
import { createWorkspaceStore, emptyWorkspaceState, type WorkspaceState, type WorkspaceStore } from './workspaceStore';

const ROOT = '/home/u/strategies';

let doubles: ServiceDoubles;
let alerts: string[];
let warnings: string[];
let desktop: boolean;

/** A store over the state with the mirror plugged in; ids are numbered. */
function workspace(initial: Partial<WorkspaceState> = {}) {
  let ids = 0;
  const newTabId = () => `new-tab-${++ids}`;
  const newFolderId = () => `new-folder-${++ids}`;
  const store: WorkspaceStore = createWorkspaceStore(
    { ...emptyWorkspaceState(ROOT), workspaceReady: true, ...initial },
    {
      alert: (m) => alerts.push(m),
      isDesktopShell: () => desktop,
      removeEditorState: () => undefined,
      newTabId,
      newFolderId,
    },
  );
  const mirror: WorkspaceMirror = createWorkspaceMirror(store, {
    fs: shellWorkspaceFs,
    files: { ...shellWorkspaceFileDeps, isDesktopShell: () => desktop, warnUser: () => undefined },
    isDesktopShell: () => desktop,
    alert: (m) => alerts.push(m),
    warn: (m) => warnings.push(m),
    newTabId,
    newFolderId,
  });
  store.setDisk(mirror);
  return { store, mirror, state: () => store.getState() };
}

const file = (relative: string) => doubles.text(`${ROOT}/${relative}`);
const put = (relative: string, text: string) => doubles.putText(`${ROOT}/${relative}`, text);
const writes = () =>
  browserShell()
    .calls.filter((c) => c.key === 'plugin:fs|write_text_file' && String(c.args.path).startsWith(`${ROOT}/`))
    .map((c) => String(c.args.path).slice(ROOT.length + 1));
const titles = (tabs: readonly IdeTab[]) => tabs.map((t) => t.title);

beforeEach(async () => {
  resetBrowserShell();
  resetWorkspaceFileState();
  localStorage.clear();
  doubles = installServiceDoubles(browserShell());
  await mkdir(ROOT, { recursive: true });
  alerts = [];
  warnings = [];
  desktop = true;
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('paths in the workspace folder', () => {
  it.each([
    ['lib', 'lib'],
    ['x:y', 'x_y'],
    ['a/b\\c', 'a_b_c'],
    ['*?"<>|', '______'],
    ['  ..hidden  ', 'hidden'],
    ['...', '_'],
    ['', '_'],
    ['my data', 'my data'],
    ['x'.repeat(250), 'x'.repeat(200)],
  ])('diskFolderSegment(%j) is %j', (name, segment) => {
    expect(diskFolderSegment(name)).toBe(segment);
  });

  const folders = [
    folder('a', 'a'),
    folder('b', 'b', 'a'),
    folder('xy', 'x:y'),
    folder('loop1', 'l1', 'loop2'),
    folder('loop2', 'l2', 'loop1'),
  ];
  it.each([
    [tab('t', 'strategy.py', 'b'), 'a/b/strategy.py'],
    [tab('t', 'in?.py', 'xy'), 'x_y/in_.py'],
    [tab('t', 'top.py'), 'top.py'],
    [tab('t', 'dir/sub/file.py'), 'file.py'],
    [tab('t', 'data.json.py', 'a'), 'a/data.json'],
    [tab('t', 'lost.py', 'missing'), 'lost.py'],
    [tab('t', 'loop.py', 'loop1'), 'l2/l1/loop.py'],
  ])('workspaceTabPath of %j is %j', (t, path) => {
    expect(workspaceTabPath(t, folders)).toBe(path);
  });

  it('recognises bundles by suffix in any case', () => {
    expect(['a.morvex.json', ' B.MORVEX.JSON ', 'c.json', 'morvex.json.py'].map(isRunnableBundleFile)).toEqual([
      true,
      true,
      false,
      false,
    ]);
    expect(diskFolderSegments('b', folders)).toEqual(['a', 'b']);
  });
});

describe('reading a folder', () => {
  it('passes over the skip list, dot-entries and bundles, keeps empty folders, files before subfolders', async () => {
    for (const skipped of ['.env', '.git/config', 'node_modules/x/i.js', 'venv/bin/py', '__pycache__/a.pyc', '.idea/w.xml'])
      put(skipped, 'x');
    put('b.py', 'b');
    put('A.py', 'a');
    put('Run.MORVEX.json', '{}');
    put('lib/z.py', 'z');
    put('lib/deep/y.py', 'y');
    put('Lib2/k.py', 'k');
    await mkdir(`${ROOT}/empty`);
    const disk = await importWorkspaceFromDisk(`${ROOT}/`);
    expect(disk.tabs.map((t) => [t.title, t.folderPath, t.content])).toEqual([
      ['A.py', null, 'a'],
      ['b.py', null, 'b'],
      ['z.py', 'lib', 'z'],
      ['y.py', 'lib/deep', 'y'],
      ['k.py', 'Lib2', 'k'],
    ]);
    expect(disk.folders).toEqual([
      { name: 'empty', path: 'empty', parentPath: null },
      { name: 'lib', path: 'lib', parentPath: null },
      { name: 'deep', path: 'lib/deep', parentPath: 'lib' },
      { name: 'Lib2', path: 'Lib2', parentPath: null },
    ]);
  });

  it('reads files that are not UTF-8, or that cannot be written back in place, as read-only', async () => {
    await writeFile(`${ROOT}/latin.txt`, Uint8Array.from([0x63, 0x61, 0x66, 0xe9]));
    put('x.json', 'first');
    put('x.json.py', 'second');
    put('a:b.py', 'colon');
    const disk = await importWorkspaceFromDisk(ROOT);
    expect(disk.tabs.map((t) => [t.title, t.content, t.readOnly])).toEqual([
      ['a:b.py', 'colon', true],
      ['latin.txt', '', true],
      ['x.json', 'first', false],
      ['x.json.py', 'second', true],
    ]);
  });

  it('tells an effectively empty folder and an empty one for saving', async () => {
    put('.git/HEAD', 'ref');
    expect(await isFolderEffectivelyEmpty(ROOT)).toBe(true);
    expect(await isDirectoryEmptyForWorkspaceSave(ROOT)).toEqual({ ok: false, message: FOLDER_NOT_EMPTY });
    expect(await isDirectoryEmptyForWorkspaceSave('  /\\')).toEqual({ ok: false, message: NO_FOLDER_SELECTED });
    expect(await isDirectoryEmptyForWorkspaceSave('/nowhere')).toEqual({
      ok: false,
      message: 'Could not read the folder: read dir /nowhere: No such file or directory',
    });
    await mkdir('/home/u/fresh');
    expect(await isDirectoryEmptyForWorkspaceSave('/home/u/fresh/')).toEqual({ ok: true });
    expect(await isFolderEffectivelyEmpty('/nowhere')).toBe(false);
  });

  it('lists bundles at the top and one level down, sorted, with their labels', async () => {
    put('a.morvex.json', '{}');
    put('sub/b.MORVEX.json', '{}');
    put('sub/deeper/c.morvex.json', '{}');
    put('node_modules/n.morvex.json', '{}');
    put('.hidden/h.morvex.json', '{}');
    put('plain.json', '{}');
    expect(await listWorkspaceBundles(`${ROOT}/`)).toEqual([
      { relativePath: 'a.morvex.json', fullPath: `${ROOT}/a.morvex.json`, label: 'a' },
      {
        relativePath: 'node_modules/n.morvex.json',
        fullPath: `${ROOT}/node_modules/n.morvex.json`,
        label: 'node_modules/n',
      },
      { relativePath: 'sub/b.MORVEX.json', fullPath: `${ROOT}/sub/b.MORVEX.json`, label: 'sub/b' },
    ]);
    expect(await listWorkspaceBundles(ROOT, shellWorkspaceFs, () => false)).toEqual([]);
    expect(await listWorkspaceBundles('  ')).toEqual([]);
  });
});

describe('the mirror', () => {
  it('writes folders as directories, then only the file that changed', async () => {
    const { store, mirror } = workspace({
      folders: [folder('a', 'a'), folder('b', 'b', 'a'), folder('xy', 'x:y'), folder('empty', 'empty')],
      tabs: [tab('t1', 'strategy.py', 'b', 'one'), tab('t2', 'in.py', 'xy', 'two'), tab('t3', 'top.py', null, 'three')],
    });
    await mirror.mirror([], [], ROOT);
    expect(file('a/b/strategy.py')).toBe('one');
    expect(file('x_y/in.py')).toBe('two');
    expect(file('top.py')).toBe('three');
    expect(doubles.files.has(`${ROOT}/empty`)).toBe(false);
    expect(writes()).toHaveLength(3);

    store.updateTabContent('t2', 'two, edited');
    await mirror.mirror([], [], ROOT);
    expect(writes().slice(3)).toEqual(['x_y/in.py']);
    await mirror.mirror([], [], ROOT);
    expect(writes()).toHaveLength(4);
  });

  it('never writes over a file changed on disk: takes it when the tab did not change, keeps both when both did', async () => {
    const { store, mirror, state } = workspace({ tabs: [tab('t1', 'a.py', null, 'v1'), tab('t2', 'b.py', null, 'b1')] });
    await mirror.resyncWorkspaceWithDiskNow();
    put('a.py', 'v1 edited outside');
    await mirror.resyncWorkspaceWithDiskNow();
    expect(state().tabs.find((t) => t.tabId === 't1')?.content).toBe('v1 edited outside');
    expect(warnings).toEqual([]);

    // Both changed: the editor's text goes to the file, the disk's to a file beside it, opened beside it.
    put('b.py', 'disk 2');
    store.updateTabContent('t2', 'tab 2');
    await mirror.mirror([], [], ROOT);
    expect(state().tabs.find((t) => t.tabId === 't2')?.content).toBe('tab 2');
    expect([file('b.py'), file('b (from disk).py')]).toEqual(['tab 2', 'disk 2']);
    const copy = state().tabs.find((t) => t.title === 'b (from disk).py');
    expect(copy?.content).toBe('disk 2');
    expect(state().openTabIds).toContain(copy?.tabId);
    expect(warnings).toEqual([keptBothMessage('b.py', 'b (from disk).py')]);

    // Again: the second copy gets the next free name; the first stays as it was.
    put('b.py', 'disk 3');
    store.updateTabContent('t2', 'tab 3');
    await mirror.mirror([], [], ROOT);
    expect([file('b.py'), file('b (from disk).py'), file('b (from disk 2).py')]).toEqual(['tab 3', 'disk 2', 'disk 3']);
    expect(warnings).toHaveLength(2);
  });

  it('moves the old file of a renamed file or folder and leaves no empty directory behind', async () => {
    const { store, mirror } = workspace({
      folders: [folder('lib', 'lib')],
      tabs: [tab('t1', 'old.py', 'lib', 'x'), tab('t2', 'keep.py', null, 'k')],
    });
    await mirror.mirror([], [], ROOT);
    put('lib/foreign.txt', 'theirs');
    store.renameTab('t1', 'new.py');
    await mirror.mirror([], [], ROOT);
    expect([file('lib/old.py'), file('lib/new.py')]).toEqual([undefined, 'x']);
    store.renameFolder('lib', 'tools');
    await mirror.mirror([], [], ROOT);
    expect([file('lib/new.py'), file('tools/new.py'), file('lib/foreign.txt')]).toEqual([undefined, 'x', 'theirs']);
    expect(writes()).toEqual(['lib/old.py', 'keep.py']);

    await doubles.files.delete(`${ROOT}/lib/foreign.txt`);
    store.renameFolder('lib', 'util');
    await mirror.mirror([], [], ROOT);
    expect(doubles.files.has(`${ROOT}/tools`)).toBe(false);
    expect(file('util/new.py')).toBe('x');
  });

  it('takes an existing untitled_1.py of the folder into the default file instead of replacing it', async () => {
    put('untitled_1.py', 'mine');
    const { mirror, state } = workspace({ tabs: [tab('d', 'untitled_1.py', null, defaultStrategyTemplate)] });
    await mirror.mirror([], [], ROOT);
    expect(file('untitled_1.py')).toBe('mine');
    expect(state().tabs[0]?.content).toBe('mine');
    expect(warnings).toEqual([]);
  });

  it('never writes a read-only file nor one path for two tabs', async () => {
    await writeFile(`${ROOT}/latin.txt`, Uint8Array.from([0xe9]));
    const { store, mirror, state } = workspace({
      tabs: [tab('t1', 'Same.py', null, 'one'), tab('t2', 'same.py', null, 'two')],
    });
    await mirror.refreshWorkspaceFromDiskNow();
    expect(state().tabs.map((t) => [t.title, t.readOnly === true])).toEqual([['latin.txt', true]]);
    // A hand-made clash in the workspace and an edit of the read-only file.
    store.update({
      tabs: [...state().tabs, tab('t1', 'Same.py', null, 'one'), tab('t2', 'same.py', null, 'two')],
    });
    store.updateTabContent(state().tabs[0]?.tabId as string, 'edited');
    await mirror.mirror([], [], ROOT);
    expect(state().tabs[0]?.content).toBe('');
    expect(writes()).toEqual(['Same.py']);
    expect(doubles.files.get(`${ROOT}/latin.txt`)).toMatchObject({ bytes: Uint8Array.from([0xe9]) });
  });
});

describe("the assistant's sync", () => {
  it.each<[string, () => IdeTab]>([
    ['a file behind a folder link', () => tab('t2', 'x.py', 'sh', 'x')],
    ['a file that is itself a link', () => tab('t2', 'linked.py', null, 'x')],
  ])('fails on %s, naming the link, where the timed save passes it over', async (_n, make) => {
    // The doubles know no links: `shared` and `linked.py` are made links here.
    put('shared/kept.txt', 'not ours');
    const lstat = shellWorkspaceFs.lstat;
    vi.spyOn(shellWorkspaceFs, 'lstat').mockImplementation(async (path) => {
      const info = await lstat(path);
      return path === `${ROOT}/shared` || path === `${ROOT}/linked.py`
        ? { ...info, isSymlink: true, isDirectory: false }
        : info;
    });
    put('linked.py', 'target');
    const { state, mirror } = workspace({
      folders: [folder('sh', 'shared')],
      tabs: [tab('t1', 'top.py', null, 'top'), make()],
    });
    const { tabs, folders } = state();
    await mirror.mirror(tabs, folders, ROOT);
    const linked = make().title === 'x.py' ? 'shared' : 'linked.py';
    await expect(mirror.syncWorkspaceToSnapshot(tabs, folders)).rejects.toMatchObject({
      name: 'LinkedPathError',
      link: linked,
    });
    expect(file('shared/x.py')).toBeUndefined();
    expect(file('linked.py')).toBe('target');
  });
});

describe('a file whose name holds a backslash', () => {
  it('comes in under its real name with its text, read-only, beside the file of the name it would be written as', async () => {
    put('a\\b.py', 'ab');
    put('b.py', 'b');
    const { store, mirror, state } = workspace();
    await mirror.refreshWorkspaceFromDiskNow();
    expect(state().tabs.map((t) => [t.title, t.content, t.readOnly === true])).toEqual([
      ['a\\b.py', 'ab', true],
      ['b.py', 'b', false],
    ]);
    const settled = state();
    await mirror.resyncWorkspaceWithDiskNow();
    expect(state()).toBe(settled);

    store.updateTabContent(state().tabs[1]?.tabId as string, 'b typed');
    await mirror.mirror([], [], ROOT);
    expect([file('a\\b.py'), file('b.py')]).toEqual(['ab', 'b typed']);
    store.deleteTab(state().tabs[0]?.tabId as string);
    await mirror.idle();
    expect([file('a\\b.py'), file('b.py')]).toEqual([undefined, 'b typed']);
  });
});

describe('a byte-order mark', () => {
  it('is kept when the file is written back, and never added to a file without one', async () => {
    const encoder = new TextEncoder();
    await writeFile(`${ROOT}/bom.py`, Uint8Array.from([0xef, 0xbb, 0xbf, ...encoder.encode('a = 1\n')]));
    put('plain.py', 'b = 1\n');
    const { store, mirror, state } = workspace();
    await mirror.refreshWorkspaceFromDiskNow();
    expect(state().tabs.map((t) => [t.title, t.content])).toEqual([
      ['bom.py', 'a = 1\n'],
      ['plain.py', 'b = 1\n'],
    ]);
    for (const t of state().tabs) store.updateTabContent(t.tabId, `${t.content}# typed\n`);
    await mirror.mirror([], [], ROOT);
    const bytes = async (name: string) => Array.from(await readFile(`${ROOT}/${name}`));
    expect(await bytes('bom.py')).toEqual([0xef, 0xbb, 0xbf, ...encoder.encode('a = 1\n# typed\n')]);
    expect(await bytes('plain.py')).toEqual([...encoder.encode('b = 1\n# typed\n')]);
    // Read back, the file is as the tab holds it: nothing changes.
    const settled = state();
    await mirror.resyncWorkspaceWithDiskNow();
    expect(state()).toBe(settled);
  });
});

describe('refresh', () => {
  const folders = [folder('f-lib', 'lib')];
  const start = () =>
    workspace({
      folders,
      tabs: [tab('t-a', 'a.py', null, 'a'), tab('t-b', 'b.py', 'f-lib', 'b'), tab('t-c', 'c.py', null, 'c')],
      openTabIds: ['t-c', 't-a'],
      activeTabId: 't-a',
    });

  it('takes in a file added by hand with a new id; the others keep ids, open list, order and active tab', async () => {
    const { mirror, state } = start();
    await mirror.resyncWorkspaceWithDiskNow();
    put('lib/added.py', 'new');
    await mirror.resyncWorkspaceWithDiskNow();
    const s = state();
    expect(s.tabs.map((t) => [t.tabId, t.title, t.content])).toEqual([
      ['t-a', 'a.py', 'a'],
      ['t-c', 'c.py', 'c'],
      [expect.stringMatching(/^new-tab-/), 'added.py', 'new'],
      ['t-b', 'b.py', 'b'],
    ]);
    expect([s.openTabIds, s.activeTabId]).toEqual([['t-c', 't-a'], 't-a']);
    expect(s.folders.map((f) => f.name)).toEqual(['lib']);
  });

  it('changes and writes nothing when a resync finds everything as it was', async () => {
    const { mirror, state } = start();
    await mirror.resyncWorkspaceWithDiskNow();
    const settled = state();
    const calls = browserShell().calls.length;
    await mirror.resyncWorkspaceWithDiskNow();
    expect(state()).toBe(settled);
    expect(
      browserShell()
        .calls.slice(calls)
        .filter((c) => c.key.startsWith('plugin:fs|write')),
    ).toEqual([]);
  });

  it('gives a file a new id when its folder was renamed on disk only in letter case', async () => {
    const { mirror, state } = start();
    await mirror.resyncWorkspaceWithDiskNow();
    await shellWorkspaceFs.rename(`${ROOT}/lib`, `${ROOT}/Lib`);
    await mirror.refreshWorkspaceFromDiskNow();
    expect(state().tabs.find((t) => t.title === 'b.py')?.tabId).toMatch(/^new-tab-/);
    expect(state().tabs.find((t) => t.title === 'a.py')?.tabId).toBe('t-a');
  });

  it.each([
    ['while the folder is read', true],
    ['before a refresh, not mirrored yet', false],
  ])('keeps files made %s, in their folders, and writes them next; a file deleted on disk goes', async (_name, during) => {
    const { store, mirror, state } = start();
    await mirror.resyncWorkspaceWithDiskNow();
    await shellWorkspaceFs.remove(`${ROOT}/c.py`);
    const make = () => {
      const folderId = (name: string) => state().folders.find((f) => f.name === name)?.id;
      store.addTab(folderId('lib'), 'in_lib.py');
      store.addFolder('fresh');
      store.addTab(folderId('fresh'), 'in_fresh.py');
    };
    if (during) {
      const readDir = shellWorkspaceFs.readDir;
      vi.spyOn(shellWorkspaceFs, 'readDir').mockImplementationOnce(async (path) => {
        make();
        return readDir(path);
      });
    } else make();
    await mirror.refreshWorkspaceFromDiskNow();
    const s = state();
    expect(s.tabs.map((t) => workspaceTabPath(t, s.folders)).sort()).toEqual([
      'a.py',
      'fresh/in_fresh.py',
      'lib/b.py',
      'lib/in_lib.py',
    ]);
    expect(s.openTabIds.map((id) => s.tabs.find((t) => t.tabId === id)?.title)).toEqual([
      'a.py',
      'in_lib.py',
      'in_fresh.py',
    ]);
    expect(s.activeTabId).toBe(s.tabs.find((t) => t.title === 'in_fresh.py')?.tabId);
    await mirror.mirror([], [], ROOT);
    expect([file('lib/in_lib.py'), file('fresh/in_fresh.py')]).toEqual([
      s.tabs.find((t) => t.title === 'in_lib.py')?.content,
      s.tabs.find((t) => t.title === 'in_fresh.py')?.content,
    ]);
  });

  it('keeps the workspace when the folder holds no file', async () => {
    const { mirror, state } = start();
    const before = state();
    await mirror.refreshWorkspaceFromDiskNow();
    expect(state()).toBe(before);
    expect(console.warn).toHaveBeenCalledWith(
      '[useIdeTabs] refreshWorkspaceFromDiskNow: import returned no files; keeping workspace as-is',
    );
  });

  it.each([
    ['the active file gone: the first open tab', ['c.py'], ['t-c', 't-a'], 't-a', ['t-c'], 't-c'],
    ['nothing open left: every file opened', ['c.py'], ['t-a'], 't-a', ['t-c'], 't-c'],
    ['an active tab outside the open list is appended', ['a.py', 'c.py'], ['t-c'], 't-a', ['t-c', 't-a'], 't-a'],
    ['no active tab: the first open one', ['a.py', 'c.py'], ['t-c', 't-a'], null, ['t-c', 't-a'], 't-c'],
  ])('rebuilds the open list and active tab: %s', async (_name, onDisk, open, active, openAfter, activeAfter) => {
    for (const name of onDisk) put(name, name.charAt(0));
    const { mirror, state } = workspace({
      tabs: [tab('t-a', 'a.py', null, 'a'), tab('t-c', 'c.py', null, 'c')],
      openTabIds: open,
      activeTabId: active,
    });
    await mirror.refreshWorkspaceFromDiskNow();
    expect([state().openTabIds, state().activeTabId]).toEqual([openAfter, activeAfter]);
  });
});

describe('a resync while the user works', () => {
  const pathsOf = (s: WorkspaceState) => s.tabs.map((t) => [workspaceTabPath(t, s.folders), t.content]);
  const byTitle = (s: WorkspaceState, title: string) => s.tabs.find((t) => t.title === title);

  it.each([
    {
      name: 'typed into a file: its text stays; a file left alone takes the text changed on disk',
      disk: () => put('c.py', 'c on disk'),
      user: (store: WorkspaceStore) => store.updateTabContent('t-a', 'a typed'),
      tabs: [
        ['a.py', 'a typed'],
        ['c.py', 'c on disk'],
        ['lib/b.py', 'b'],
      ],
      active: 't-a',
      files: { 'a.py': 'a typed', 'c.py': 'c on disk' },
    },
    {
      name: 'renamed a file: it keeps its id, name and place; its file moves, the old name does not come back',
      disk: () => undefined,
      user: (store: WorkspaceStore) => store.renameTab('t-a', 'renamed.py'),
      tabs: [
        ['c.py', 'c'],
        ['lib/b.py', 'b'],
        ['renamed.py', 'a'],
      ],
      active: 't-a',
      files: { 'a.py': null, 'renamed.py': 'a' },
    },
    {
      name: 'deleted a file: it does not come back',
      disk: () => undefined,
      user: (store: WorkspaceStore) => store.deleteTab('t-c'),
      tabs: [
        ['a.py', 'a'],
        ['lib/b.py', 'b'],
      ],
      active: 't-a',
      files: { 'c.py': null },
    },
    {
      name: 'typed into a file deleted on disk: it stays with its text and is written again',
      disk: () => shellWorkspaceFs.remove(`${ROOT}/c.py`),
      user: (store: WorkspaceStore) => store.updateTabContent('t-c', 'c typed'),
      tabs: [
        ['a.py', 'a'],
        ['c.py', 'c typed'],
        ['lib/b.py', 'b'],
      ],
      active: 't-a',
      files: { 'c.py': 'c typed' },
    },
    {
      name: 'chose another file: it stays the active one',
      disk: () => put('lib/added.py', 'new'),
      user: (store: WorkspaceStore) => store.handleSelect('t-b'),
      tabs: [
        ['a.py', 'a'],
        ['c.py', 'c'],
        ['lib/added.py', 'new'],
        ['lib/b.py', 'b'],
      ],
      active: 't-b',
      files: {},
    },
  ])('$name', async ({ disk, user, tabs, active, files }) => {
    const { store, mirror, state } = workspace({
      folders: [folder('f-lib', 'lib')],
      tabs: [tab('t-a', 'a.py', null, 'a'), tab('t-b', 'b.py', 'f-lib', 'b'), tab('t-c', 'c.py', null, 'c')],
      openTabIds: ['t-c', 't-a'],
      activeTabId: 't-a',
    });
    await mirror.resyncWorkspaceWithDiskNow();
    await disk();
    const slow = slowListing(shellWorkspaceFs);
    const resync = mirror.resyncWorkspaceWithDiskNow();
    await slow.listing;
    user(store);
    slow.release();
    await resync;
    await mirror.mirror([], [], ROOT);

    expect(pathsOf(state()).sort()).toEqual(tabs);
    expect(state().activeTabId).toBe(active);
    expect(state().openTabIds).toContain(active);
    for (const [path, text] of Object.entries(files)) expect(file(path) ?? null).toBe(text);
    expect(warnings).toEqual([]);
  });

  it('keeps both texts when a file changed on disk was typed into meanwhile', async () => {
    const { store, mirror, state } = workspace({
      tabs: [tab('t-a', 'a.py', null, 'a')],
      openTabIds: ['t-a'],
      activeTabId: 't-a',
    });
    await mirror.resyncWorkspaceWithDiskNow();
    put('a.py', 'a on disk');
    const slow = slowListing(shellWorkspaceFs);
    const resync = mirror.resyncWorkspaceWithDiskNow();
    await slow.listing;
    store.updateTabContent('t-a', 'a typed');
    slow.release();
    await resync;
    expect(warnings).toEqual([keptBothMessage('a.py', 'a (from disk).py')]);
    expect(byTitle(state(), 'a.py')?.content).toBe('a typed');
    expect(byTitle(state(), 'a (from disk).py')?.content).toBe('a on disk');
    expect(file('a (from disk).py')).toBe('a on disk');
    await mirror.mirror([], [], ROOT);
    expect(file('a.py')).toBe('a typed');
  });

  it("keeps both, rather than take the disk's file, when the default file was typed into while the mirror read it", async () => {
    put('untitled_1.py', 'from disk');
    const { store, mirror, state } = workspace({
      tabs: [tab('t-d', 'untitled_1.py', null, defaultStrategyTemplate)],
      openTabIds: ['t-d'],
      activeTabId: 't-d',
    });
    const readFile = shellWorkspaceFs.readFile;
    vi.spyOn(shellWorkspaceFs, 'readFile').mockImplementationOnce(async (path) => {
      store.updateTabContent('t-d', 'typed');
      return readFile(path);
    });
    await mirror.resyncWorkspaceWithDiskNow();
    expect(warnings).toEqual([keptBothMessage('untitled_1.py', 'untitled_1 (from disk).py')]);
    expect(byTitle(state(), 'untitled_1.py')?.content).toBe('typed');
    expect(byTitle(state(), 'untitled_1 (from disk).py')?.content).toBe('from disk');
    await mirror.mirror([], [], ROOT);
    expect(file('untitled_1.py')).toBe('typed');
  });
});

describe('linking a folder', () => {
  const load = async (setupFolder: () => Promise<void> | void) => {
    await mkdir('/home/u/other', { recursive: true });
    await setupFolder();
    const w = workspace({ workspaceRootPath: '' });
    doubles.dialogAnswers.push({ dialog: 'open', value: '/home/u/other' });
    const done = await w.mirror.loadWorkspaceFromFolder();
    expect([done, alerts]).toEqual([true, []]);
    return w.state();
  };

  it('gives one untitled_1.py for a folder of dot-entries only, and no file for node_modules or bundles only', async () => {
    const dots = await load(() => doubles.putText('/home/u/other/.env', 'K=1'));
    expect([titles(dots.tabs), dots.openTabIds, dots.activeTabId]).toEqual([['untitled_1.py'], ['new-tab-1'], 'new-tab-1']);
    expect(doubles.text('/home/u/other/untitled_1.py')).toBe(defaultStrategyTemplate);
    for (const only of ['node_modules/x.js', 'run.morvex.json']) {
      resetBrowserShell();
      doubles = installServiceDoubles(browserShell());
      const loaded = await load(() => doubles.putText(`/home/u/other/${only}`, 'x'));
      expect([loaded.tabs, loaded.openTabIds, loaded.activeTabId, loaded.workspaceRootPath]).toEqual([
        [],
        [],
        null,
        '/home/u/other',
      ]);
    }
  });

  it('opens no file after loading a folder with files, and writes nothing back', async () => {
    const loaded = await load(() => doubles.putText('/home/u/other/lib/s.py', 's'));
    expect([titles(loaded.tabs), loaded.folders.map((f) => f.name), loaded.openTabIds, loaded.activeTabId]).toEqual([
      ['s.py'],
      ['lib'],
      [],
      null,
    ]);
    expect(
      browserShell().calls.filter((c) => c.key === 'plugin:fs|write_text_file' && String(c.args.path).includes('other')),
    ).toEqual([]);
  });

  it('refuses a load before any save, a folder that is not empty, and both outside the desktop shell, each with its alert', async () => {
    const { mirror } = workspace({ tabs: [tab('t1', 'work.py', null, 'x')], workspaceRootPath: '' });
    expect(await mirror.loadWorkspaceFromFolder()).toBe(false);
    doubles.putText('/home/u/gitonly/.git/HEAD', 'ref');
    doubles.dialogAnswers.push({ dialog: 'open', value: '/home/u/gitonly' });
    expect(await mirror.saveWorkspaceToFolder()).toBe(false);
    desktop = false;
    expect(await mirror.saveWorkspaceToFolder()).toBe(false);
    expect(await mirror.loadWorkspaceFromFolder()).toBe(false);
    expect(alerts).toEqual([SAVE_BEFORE_LOADING, FOLDER_NOT_EMPTY, SAVE_OUTSIDE_DESKTOP, LOAD_OUTSIDE_DESKTOP]);
  });

  it('saves to an empty folder: links it and writes every file', async () => {
    await mkdir('/home/u/empty');
    const { mirror, state } = workspace({ tabs: [tab('t1', 'work.py', null, 'x')], workspaceRootPath: '' });
    doubles.dialogAnswers.push({ dialog: 'open', value: ['/home/u/empty'] });
    expect(await mirror.saveWorkspaceToFolder()).toBe(true);
    expect(state().workspaceRootPath).toBe('/home/u/empty');
    expect(doubles.text('/home/u/empty/work.py')).toBe('x');
    expect(doubles.dialogsShown[0]?.args).toMatchObject({ directory: true, multiple: false });
  });
});

describe('removal', () => {
  it('deletes a folder: only the workspace’s files and the directories left empty go; the user is told what stayed', async () => {
    const { store, mirror, state } = workspace({
      folders: [folder('f-a', 'a'), folder('f-b', 'b', 'f-a')],
      tabs: [tab('t1', 'one.py', 'f-a', '1'), tab('t2', 'two.py', 'f-b', '2')],
    });
    await mirror.mirror([], [], ROOT);
    put('a/run.morvex.json', '{}');
    put('a/.venv/bin/python', '');
    await store.deleteFolder('f-a');
    expect([file('a/one.py'), file('a/b/two.py'), file('a/run.morvex.json')]).toEqual([undefined, undefined, '{}']);
    expect(doubles.files.has(`${ROOT}/a/b`)).toBe(false);
    expect(alerts).toEqual([
      'The folder "a" was removed from the workspace, but these items were left on disk because the IDE did not write them:\n\na/.venv\na/run.morvex.json',
    ]);
    expect(state().tabs.map((t) => [t.title, t.folderId])).toEqual([
      ['one.py', null],
      ['two.py', null],
    ]);
    await mirror.mirror([], [], ROOT);
    expect([file('one.py'), file('two.py')]).toEqual(['1', '2']);
  });

  it('takes the folder path trimmed of blanks and trailing separators, and does nothing without one', async () => {
    const { mirror } = workspace();
    const lib = folder('f-lib', 'lib');
    const t = tab('t1', 'a.py', 'f-lib', 'a');
    await mirror.mirrorWorkspaceToDisk(`  ${ROOT}//\\ `, [t], [lib]);
    expect(file('lib/a.py')).toBe('a');
    await mirror.removeFolderTreeFromDisk(ROOT, 'missing', [lib]);
    await mirror.removeTabFileFromDisk('  ', t, [lib]);
    expect(file('lib/a.py')).toBe('a');
    await mirror.removeTabFileFromDisk(`${ROOT}/`, t, [lib]);
    expect(file('lib/a.py')).toBeUndefined();
  });

  it('deletes a file from disk with its tab', async () => {
    const { store, mirror } = workspace({ tabs: [tab('t1', 'gone.py', null, 'g')] });
    await mirror.mirror([], [], ROOT);
    store.deleteTab('t1');
    await mirror.idle();
    expect(file('gone.py')).toBeUndefined();
  });
});

describe('what the folder held, across restarts', () => {
  const files = () => ({ ...shellWorkspaceFileDeps, isDesktopShell: () => desktop, warnUser: () => undefined });
  /** The program stops (its stored workspace as last saved) and starts again over the same folder. */
  const restart = async (store: WorkspaceStore) => {
    await saveIdeWorkspace(store.getState(), files());
    return workspace(await loadStartingWorkspace(files(), () => 'unused'));
  };
  const contentOf = (s: WorkspaceState, title: string) => s.tabs.find((t) => t.title === title)?.content;

  it.each([
    {
      name: 'disk = digest, the IDE differs: written, nothing asked',
      disk: 'v1',
      ide: 'v2',
      file: 'v2',
      tab: 'v2',
      copy: undefined,
    },
    {
      name: 'disk differs, the IDE = digest: the disk is taken',
      disk: 'v3',
      ide: 'v1',
      file: 'v3',
      tab: 'v3',
      copy: undefined,
    },
    { name: 'both differ: both kept', disk: 'v3', ide: 'v2', file: 'v2', tab: 'v2', copy: 'v3' },
    { name: 'digest unknown: both kept', disk: 'v3', ide: 'v2', file: 'v2', tab: 'v2', copy: 'v3', unknown: true },
    {
      name: 'digest unknown, both alike: nothing to do',
      disk: 'v2',
      ide: 'v2',
      file: 'v2',
      tab: 'v2',
      copy: undefined,
      unknown: true,
    },
  ])('at start: $name', async ({ disk, ide, file: expectedFile, tab: expectedTab, copy, unknown }) => {
    const first = workspace({ tabs: [tab('t-a', 'a.py', null, 'v1')], openTabIds: ['t-a'], activeTabId: 't-a' });
    await first.mirror.resyncWorkspaceWithDiskNow();
    expect(file('a.py')).toBe('v1');
    // The text typed last before the stop, and the disk as the program finds it again.
    first.store.updateTabContent('t-a', ide);
    if (unknown) first.store.setDiskDigests({});
    put('a.py', disk);

    const { mirror, state } = await restart(first.store);
    await mirror.resyncWorkspaceWithDiskNow();
    expect([file('a.py'), contentOf(state(), 'a.py')]).toEqual([expectedFile, expectedTab]);
    expect([file('a (from disk).py'), contentOf(state(), 'a (from disk).py')]).toEqual([copy, copy]);
    expect(warnings).toEqual(copy === undefined ? [] : [keptBothMessage('a.py', 'a (from disk).py')]);
    expect(alerts).toEqual([]);
  });

  it('the digests follow the files: written, moved, removed; a folder linked anew starts without them', async () => {
    const { store, mirror, state } = workspace({ tabs: [tab('t-a', 'a.py', null, 'a'), tab('t-b', 'b.py', null, 'b')] });
    await mirror.mirror([], [], ROOT);
    expect(state().diskDigests).toEqual({ 'a.py': textDigest('a'), 'b.py': textDigest('b') });
    store.renameTab('t-a', 'z.py');
    store.deleteTab('t-b');
    await mirror.mirror([], [], ROOT);
    expect(state().diskDigests).toEqual({ 'z.py': textDigest('a') });
    await mkdir('/home/u/empty', { recursive: true });
    doubles.dialogAnswers.push({ dialog: 'open', value: '/home/u/empty' });
    await mirror.saveWorkspaceToFolder();
    expect(state().diskDigests).toEqual({ 'z.py': textDigest('a') });
    expect(doubles.text('/home/u/empty/z.py')).toBe('a');
  });
});

describe('files that cannot be written', () => {
  /** The shell's answer to a write that the disk refuses, as its file service words it. */
  const refuseWrites = (paths: readonly string[], reason: string) => {
    const write = shellWorkspaceFs.writeTextFile;
    return vi.spyOn(shellWorkspaceFs, 'writeTextFile').mockImplementation(async (path, contents) => {
      if (paths.some((p) => path === `${ROOT}/${p}`)) throw new Error(`write ${path}: ${reason}`);
      return write(path, contents);
    });
  };
  const files = () => ({ ...shellWorkspaceFileDeps, isDesktopShell: () => desktop, warnUser: () => undefined });

  it.each([
    { errno: 'EACCES', reason: 'Permission denied', readOnly: true },
    { errno: 'ENOSPC', reason: 'No space left on device', readOnly: false },
    { errno: 'ENAMETOOLONG', reason: 'File name too long', readOnly: true },
    { errno: 'EROFS', reason: 'Read-only file system', readOnly: true },
  ])(
    '$errno: the other files are written, one notice names the file, nothing typed is lost after a restart',
    async ({ reason, readOnly }) => {
      const first = workspace({
        folders: [folder('f-lib', 'lib')],
        tabs: [tab('t-a', 'a.py', null, 'a'), tab('t-b', 'b.py', 'f-lib', 'b'), tab('t-c', 'c.py', null, 'c')],
      });
      await first.mirror.mirror([], [], ROOT);
      for (const id of ['t-a', 't-b', 't-c']) first.store.updateTabContent(id, `${id} typed`);
      const refused = refuseWrites(['lib/b.py'], reason);
      await first.mirror.mirror([], [], ROOT);
      expect([file('a.py'), file('lib/b.py'), file('c.py')]).toEqual(['t-a typed', 'b', 't-c typed']);
      expect(warnings).toEqual([unwrittenFilesMessage([{ path: 'lib/b.py', reason }])]);
      const b = () => first.state().tabs.find((t) => t.tabId === 't-b');
      expect([b()?.content, b()?.unwritable]).toEqual(['t-b typed', readOnly ? reason : undefined]);

      // Told once: the next run that fails the same way says nothing new; the other files still go out.
      first.store.updateTabContent('t-a', 'a again');
      await first.mirror.mirror([], [], ROOT);
      expect([file('a.py'), warnings.length]).toEqual(['a again', 1]);

      // The program stops now and starts again where the disk takes the write.
      refused.mockRestore();
      const { mirror, state } = await restart(first.store);
      await mirror.resyncWorkspaceWithDiskNow();
      expect(file('lib/b.py')).toBe('t-b typed');
      expect(state().tabs.find((t) => t.title === 'b.py')).toMatchObject({ content: 't-b typed' });
      expect(state().tabs.find((t) => t.title === 'b.py')?.unwritable).toBeUndefined();
      expect(
        state()
          .tabs.map((t) => t.title)
          .sort(),
      ).toEqual(['a.py', 'b.py', 'c.py']);
      expect(warnings).toHaveLength(1);
    },
  );

  it('a sync after the disk takes writes again writes the file and clears its mark', async () => {
    const { store, mirror, state } = workspace({ tabs: [tab('t-a', 'a.py', null, 'a'), tab('t-b', 'b.py', null, 'b')] });
    await mirror.mirror([], [], ROOT);
    store.updateTabContent('t-b', 'b typed');
    const refused = refuseWrites(['b.py'], 'Permission denied');
    await mirror.resyncWorkspaceWithDiskNow();
    expect(state().tabs.find((t) => t.tabId === 't-b')).toMatchObject({
      content: 'b typed',
      unwritable: 'Permission denied',
    });
    refused.mockRestore();
    await mirror.resyncWorkspaceWithDiskNow();
    expect(file('b.py')).toBe('b typed');
    expect(state().tabs.find((t) => t.tabId === 't-b')?.unwritable).toBeUndefined();
  });

  it.each([
    ['write /w/a.py: Permission denied', 'Permission denied'],
    ['mkdir /w/lib: Read-only file system', 'Read-only file system'],
    ['write /w/odd: name.py: No space left on device', 'No space left on device'],
    ['the shell went away', 'the shell went away'],
  ])('the reason of "%s" is "%s"', (text, reason) => {
    expect(failureReason(new Error(text), '/w/a.py')).toBe(reason);
    expect(failureReason(text, '/w/a.py')).toBe(reason);
  });

  async function restart(store: WorkspaceStore) {
    await saveIdeWorkspace(store.getState(), files());
    return workspace(await loadStartingWorkspace(files(), () => 'unused'));
  }
});

describe('a sync of a large folder', () => {
  const SETTLED = 60_000;
  /** Every file as if written a minute ago: its size and time vouch for its text. */
  const settle = () => {
    for (const node of doubles.files.values()) if (node.kind === 'file') node.mtime -= SETTLED;
  };
  const reads = () =>
    browserShell()
      .calls.filter((c) => c.key === 'plugin:fs|read_file' && String(c.args.path).startsWith(`${ROOT}/`))
      .map((c) => String(c.args.path).slice(ROOT.length + 1));
  const pathOf = (i: number) => (i % 2 ? `lib/f${i}.py` : `f${i}.py`);

  /** A linked folder of `count` files, read once already while they were settled. */
  async function syncedFolder(count: number) {
    for (let i = 0; i < count; i++) put(pathOf(i), `x = ${i}\n`);
    settle();
    const w = workspace();
    await w.mirror.resyncWorkspaceWithDiskNow();
    expect(w.state().tabs).toHaveLength(count);
    const before = reads().length;
    return { ...w, readSince: () => reads().slice(before) };
  }

  it.each([
    { name: 'nothing changed', change: () => undefined, read: [], titles: 6 },
    { name: 'a file changed outside', change: () => put('lib/f3.py', 'x = 33\n'), read: ['lib/f3.py'], titles: 6 },
    { name: 'a file added outside', change: () => put('lib/new.py', 'n = 1\n'), read: ['lib/new.py'], titles: 7 },
    { name: 'a file removed outside', change: () => doubles.files.delete(`${ROOT}/f2.py`), read: [], titles: 5 },
  ])('reads only what its listing shows changed: $name', async ({ change, read, titles }) => {
    const w = await syncedFolder(6);
    change();
    await w.mirror.resyncWorkspaceWithDiskNow();
    expect(w.readSince()).toEqual(read);
    expect(w.state().tabs).toHaveLength(titles);
    for (const t of w.state().tabs) expect(t.content).toBe(file(workspaceTabPath(t, w.state().folders)));
  });

  it('reads a file the mirror wrote again, and one changed just before its listing until its time is settled', async () => {
    const w = await syncedFolder(4);
    const typed = w.state().tabs.find((t) => t.title === 'f0.py') as IdeTab;
    w.store.updateTabContent(typed.tabId, 'x = 0  # typed\n');
    put('lib/f1.py', 'x = 11\n');
    await w.mirror.resyncWorkspaceWithDiskNow();
    expect(file('f0.py')).toBe('x = 0  # typed\n');
    expect(new Set(w.readSince())).toEqual(new Set(['f0.py', 'lib/f1.py']));
    // Both were changed a moment ago: the same size and time would not tell a second change within that time.
    const now = reads().length;
    await w.mirror.resyncWorkspaceWithDiskNow();
    expect(new Set(reads().slice(now))).toEqual(new Set(['f0.py', 'lib/f1.py']));
    settle();
    await w.mirror.resyncWorkspaceWithDiskNow();
    const settled = reads().length;
    await w.mirror.resyncWorkspaceWithDiskNow();
    expect(reads().slice(settled)).toEqual([]);
  });

  it('commits once, keeps the unchanged files and folders as they were, and stores the new digest', async () => {
    const w = await syncedFolder(40);
    const before = w.state();
    put('lib/f7.py', 'x = 77\n');
    let commits = 0;
    const unsubscribe = w.store.subscribe(() => commits++);
    await w.mirror.resyncWorkspaceWithDiskNow();
    unsubscribe();
    expect(commits).toBe(1);
    const after = w.state();
    expect(after.folders).toEqual(before.folders);
    const changed = after.tabs.find((t) => t.title === 'f7.py') as IdeTab;
    expect(changed.content).toBe('x = 77\n');
    expect(after.tabs.filter((t, i) => t !== before.tabs[i]).map((t) => t.title)).toEqual(['f7.py']);
    expect(after.diskDigests['lib/f7.py']).toBe(textDigest('x = 77\n'));
  });

  it('reads changed files a batch at a time, with the page given its turn between batches', async () => {
    const count = 200;
    const w = await syncedFolder(count);
    for (let i = 0; i < count; i++) put(pathOf(i), `x = ${i}  # changed\n`);
    let inFlight = 0;
    let most = 0;
    let started = 0;
    const read = shellWorkspaceFs.readFile;
    // A task of the page (a keystroke, a paint) that comes in as the reads start.
    let startedWhenThePageRan = -1;
    vi.spyOn(shellWorkspaceFs, 'readFile').mockImplementation(async (path) => {
      if (++started === 1) setTimeout(() => (startedWhenThePageRan = started), 0);
      most = Math.max(most, ++inFlight);
      try {
        return await read(path);
      } finally {
        inFlight--;
      }
    });
    await w.mirror.resyncWorkspaceWithDiskNow();
    expect(started).toBe(count);
    expect(most).toBeLessThanOrEqual(32);
    expect(startedWhenThePageRan).toBeGreaterThan(0);
    expect(startedWhenThePageRan).toBeLessThan(count);
    expect(w.state().tabs.every((t) => t.content.endsWith('# changed\n'))).toBe(true);
  });
});

describe('the window watch', () => {
  it('gives one resync for three focus events within 500 ms, and none while the document is hidden', () => {
    vi.useFakeTimers();
    const resync = vi.fn();
    const stop = startWindowWatch(resync);
    for (let i = 0; i < 3; i++) {
      window.dispatchEvent(new Event('focus'));
      vi.advanceTimersByTime(200);
    }
    expect(resync).not.toHaveBeenCalled();
    vi.advanceTimersByTime(WINDOW_RESYNC_DELAY_MS);
    expect(resync).toHaveBeenCalledTimes(1);

    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    document.dispatchEvent(new Event('visibilitychange'));
    vi.advanceTimersByTime(1000);
    visibility.mockReturnValue('visible');
    document.dispatchEvent(new Event('visibilitychange'));
    vi.advanceTimersByTime(WINDOW_RESYNC_DELAY_MS);
    expect(resync).toHaveBeenCalledTimes(2);

    window.dispatchEvent(new Event('focus'));
    stop();
    vi.advanceTimersByTime(1000);
    expect(resync).toHaveBeenCalledTimes(2);
  });
});
