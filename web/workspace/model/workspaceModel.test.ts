import { describe, expect, it, vi } from 'vitest';
import { folder, tab } from './testing/workspaceFixtures';
import {
  defaultStrategyTemplate,
  fileNameTakenInFolder,
  folderNameTakenInParent,
  hasScratchWork,
  hasStrategyTemplate,
  isValidFolderName,
  newFolderId,
  newTabId,
  nextUntitledFileName,
  templateForNewFile,
  uniqueImportTitle,
} from './rules';
import {
  createWorkspaceStore,
  emptyWorkspaceState,
  NO_WORKSPACE_FOLDER_ALERT,
  type WorkspaceDisk,
  noWorkspaceDisk,
  type WorkspaceState,
} from './workspaceStore';

/** A store over the given state, with numbered ids and recorded alerts, editor-state removals and disk calls. */
function storeWith(
  initial: Partial<WorkspaceState> = {},
  options: { desktop?: boolean; disk?: Partial<WorkspaceDisk> } = {},
) {
  const alerts: string[] = [];
  const removedStates: string[] = [];
  let ids = 0;
  const store = createWorkspaceStore(
    { ...emptyWorkspaceState('/home/u/strategies'), workspaceReady: true, ...initial },
    {
      alert: (message) => alerts.push(message),
      isDesktopShell: () => options.desktop ?? false,
      removeEditorState: (id) => removedStates.push(id),
      disk: { ...noWorkspaceDisk, ...options.disk },
      newTabId: () => `tab-${++ids}`,
      newFolderId: () => `folder-${++ids}`,
    },
  );
  return { store, alerts, removedStates, state: () => store.getState() };
}

describe('workspace rules', () => {
  it('makes ids of the documented form', () => {
    expect(newTabId()).toMatch(/^ide-\d+-[0-9a-z]{1,7}$/);
    expect(newFolderId()).toMatch(/^ide-folder-\d+-[0-9a-z]{1,7}$/);
  });

  it.each([
    ['strategy.py', null, true],
    ['STRATEGY.PY', null, true],
    ['strategy.py', 'f1', false],
    ['a_b.py', null, true],
    ['  ', null, false],
    ['other.py', null, false],
  ])('fileNameTakenInFolder(%j in %j) is %j', (name, folderId, expected) => {
    const tabs = [tab('t1', 'strategy.py'), tab('t2', 'a:b.py')];
    expect(fileNameTakenInFolder(tabs, folderId, name)).toBe(expected);
  });

  it('leaves out the tab being renamed', () => {
    expect(fileNameTakenInFolder([tab('t1', 'strategy.py')], null, 'Strategy.py', 't1')).toBe(false);
  });

  it.each([
    ['utils', true],
    [' utils_2 ', true],
    ['my utils', false],
    ['', false],
    ['a-b', false],
    [undefined, false],
  ])('isValidFolderName(%j) is %j', (name, expected) => {
    expect(isValidFolderName(name)).toBe(expected);
  });

  it('folder names are unique per parent, trimmed and ignoring case', () => {
    const folders = [folder('a', 'Utils'), folder('b', 'io', 'a')];
    expect(folderNameTakenInParent(folders, ' utils ', null, null)).toBe(true);
    expect(folderNameTakenInParent(folders, 'utils', 'a', null)).toBe(false);
    expect(folderNameTakenInParent(folders, 'io', null, null)).toBe(false);
    expect(folderNameTakenInParent(folders, 'IO', null, 'a')).toBe(true);
  });

  it.each([
    [[], 'untitled_1.py'],
    [[tab('1', 'untitled_1.py'), tab('2', 'Untitled_3')], 'untitled_2.py'],
    [[tab('1', 'untitled_01.py'), tab('2', 'UNTITLED_2.PY')], 'untitled_3.py'],
    [[tab('1', 'untitled_1.py', 'f')], 'untitled_1.py'],
    [[tab('1', 'untitled_1.txt')], 'untitled_1.py'],
  ])('nextUntitledFileName over %j is %j', (tabs, expected) => {
    expect(nextUntitledFileName(tabs, null)).toBe(expected);
  });

  it('the strategy template defines the lifecycle functions and ends with a line break', () => {
    expect(defaultStrategyTemplate.split('\n')[0]).toBe('"""Orvantelix IDE — lifecycle methods (fill in)."""');
    expect(defaultStrategyTemplate.endsWith('    pass\n')).toBe(true);
    expect(defaultStrategyTemplate).toContain(
      '\n\n\ndef on_tick(bar_index, tick_in_bar, price, bar, fundamentals=None, symbol=None):\n    pass\n',
    );
    expect(defaultStrategyTemplate).toContain(
      'def on_finish(bars, symbol=None, bars_by_symbol=None):\n    # bars: list of OHLC dicts for the clock symbol, oldest first (execution window).\n    pass\n',
    );
    expect(hasStrategyTemplate(defaultStrategyTemplate)).toBe(true);
  });

  it.each([
    ['x.py', true],
    ['X.PY', true],
    ['untitled_4', true],
    ['notes.md', false],
    ['data.json', false],
  ])('templateForNewFile(%j) gives the template: %j', (title, template) => {
    expect(templateForNewFile(title)).toBe(template ? defaultStrategyTemplate : '');
  });

  it.each([
    ['def on_init():\n  def on_bar(x):\n\tdef  on_finish (b):', true],
    ['def on_init():\ndef on_bar():', false],
    ['# def on_init():\ndef on_bar():\ndef on_finish():', false],
    [42, false],
  ])('hasStrategyTemplate(%j) is %j', (text, expected) => {
    expect(hasStrategyTemplate(text)).toBe(expected);
  });

  it.each([
    [[], [], false],
    [null, [], false],
    [[tab('1', 'untitled_1.py')], null, false],
    [[tab('1', 'untitled_1.py')], [], false],
    [[tab('1', ' untitled_1 ')], [], false],
    [[tab('1', 'Untitled_1.py')], [], true],
    [[tab('1', 'untitled_1.py', null, 'x = 1')], [], true],
    [[tab('1', 'untitled_1.py'), tab('2', 'untitled_2.py')], [], true],
    [[tab('1', 'untitled_1.py')], [folder('f', 'lib')], true],
  ])('hasScratchWork(%j, %j) is %j', (tabs, folders, expected) => {
    expect(hasScratchWork(tabs, folders)).toBe(expected);
  });

  it.each([
    ['a.py', [], 'a.py'],
    ['a.py', ['a.py'], 'a (1).py'],
    ['a.py', ['a.py', 'a (1).py'], 'a (2).py'],
    ['.env', ['.env'], '.env (1)'],
    ['Makefile', ['Makefile'], 'Makefile (1)'],
  ])('uniqueImportTitle(%j) against %j is %j', (name, taken, expected) => {
    expect(uniqueImportTitle(name, (title) => taken.includes(title))).toBe(expected);
  });
});

describe('workspace operations', () => {
  it('refuses every file-creating operation without a workspace folder, with the alert', () => {
    const { store, alerts, state } = storeWith({ workspaceRootPath: '' });
    expect(store.addTab()).toBe(false);
    expect(store.saveTabAsCopy('a.py', 'x')).toBeNull();
    store.importPyFilesAsTabs([{ title: 'b.py', content: '' }]);
    expect(store.addFolder('lib')).toBe(false);
    expect(alerts).toEqual([
      NO_WORKSPACE_FOLDER_ALERT,
      NO_WORKSPACE_FOLDER_ALERT,
      NO_WORKSPACE_FOLDER_ALERT,
      NO_WORKSPACE_FOLDER_ALERT,
    ]);
    expect(NO_WORKSPACE_FOLDER_ALERT).toBe(
      'Pick a workspace folder to use the IDE.\n\nIn the desktop app, open the Files sidebar and use the workspace folder button to choose where your project files live.',
    );
    expect(state().tabs).toEqual([]);
    expect(state().folders).toEqual([]);
  });

  it('numbers untitled files, gives .py files the template and others nothing', () => {
    const { store, state } = storeWith({ tabs: [tab('a', 'untitled_1.py'), tab('b', 'Untitled_3')] });
    expect(store.addTab()).toBe(true);
    expect(store.addTab(null, 'notes.md')).toBe(true);
    const [, , untitled, notes] = state().tabs;
    expect(untitled).toEqual(tab('tab-1', 'untitled_2.py', null, defaultStrategyTemplate));
    expect(notes).toEqual(tab('tab-2', 'notes.md'));
    expect(state().openTabIds).toEqual(['tab-1', 'tab-2']);
    expect(state().activeTabId).toBe('tab-2');
    expect(store.takeReveal()).toBe('tab-2');
  });

  it('two calls in one event never give two files one name', () => {
    const { store, state } = storeWith();
    store.addTab();
    store.addTab();
    expect(state().tabs.map((t) => t.title)).toEqual(['untitled_1.py', 'untitled_2.py']);
    expect(store.addTab(null, 'x.py')).toBe(true);
    expect(store.addTab(null, 'X.py')).toBe(false);
  });

  it('refuses a name taken in the same folder only', () => {
    const { store } = storeWith({ tabs: [tab('a', 'strategy.py')], folders: [folder('f', 'lib')] });
    expect(store.addTab(null, 'Strategy.PY')).toBe(false);
    expect(store.addTab('f', 'Strategy.PY')).toBe(true);
  });

  it('saveTabAsCopy and updateTabContentForAi called back to back each see the other', () => {
    const { store, state } = storeWith({ tabs: [tab('a', 'main.py', null, 'old')], openTabIds: ['a'], activeTabId: 'a' });
    const copy = store.saveTabAsCopy(' helper.py ', 'def f(): pass');
    expect(copy?.tabId).toBe('tab-1');
    expect(copy?.tabsSnapshot.map((t) => t.title)).toEqual(['main.py', 'helper.py']);
    const edited = store.updateTabContentForAi('a', 'new');
    expect(edited.tabsSnapshot.map((t) => [t.title, t.content])).toEqual([
      ['main.py', 'new'],
      ['helper.py', 'def f(): pass'],
    ]);
    expect(store.saveTabAsCopy('HELPER.py', '')).toBeNull();
    expect(store.saveTabAsCopy('  ', '')).toBeNull();
    expect(store.updateTabContentForAi('missing', 'x').tabsSnapshot).toBe(state().tabs);
    expect(state().activeTabId).toBe('tab-1');
  });

  it('imports files in order without a name test, opening them and activating the last', () => {
    const { store, state } = storeWith({ tabs: [tab('a', 'a.py')], openTabIds: ['a'], activeTabId: 'a' });
    store.importPyFilesAsTabs([
      { title: ' a.py ', content: 1 },
      { title: '  ', content: 'skipped' },
      { title: 'b.py', content: 'b', folderId: 'f' },
    ]);
    expect(state().tabs.slice(1)).toEqual([tab('tab-1', 'a.py'), tab('tab-2', 'b.py', 'f', 'b')]);
    expect(state().openTabIds).toEqual(['a', 'tab-1', 'tab-2']);
    expect(state().activeTabId).toBe('tab-2');
    store.importPyFilesAsTabs([]);
    store.importPyFilesAsTabs(null);
    expect(state().tabs).toHaveLength(3);
  });

  it.each([
    ['lib', null, true],
    ['my lib', null, false],
    ['', null, false],
    ['Existing', null, false],
    ['existing', 'parent', true],
    ['sub', 'missing', false],
  ])('addFolder(%j, %j) is %j', (name, parentId, expected) => {
    const { store } = storeWith({ folders: [folder('parent', 'existing')] });
    expect(store.addFolder(name, parentId)).toBe(expected);
  });

  it.each([
    ['the first of three, active: the new first', 'a', 'a', ['b', 'c'], 'b'],
    ['the second, active: the first', 'b', 'b', ['a', 'c'], 'a'],
    ['a tab that is not active', 'c', 'a', ['a', 'b'], 'a'],
    ['a tab that is not open', 'z', 'a', ['a', 'b', 'c'], 'a'],
  ])('closing %s', (_, closed, active, open, nextActive) => {
    const tabs = ['a', 'b', 'c', 'z'].map((id) => tab(id, `${id}.py`));
    const { store, state, removedStates } = storeWith({ tabs, openTabIds: ['a', 'b', 'c'], activeTabId: active });
    store.closeTab(closed);
    expect(state().openTabIds).toEqual(open);
    expect(state().activeTabId).toBe(nextActive);
    expect(state().tabs).toHaveLength(4);
    expect(removedStates).toEqual([closed]);
  });

  it('closing the only open tab leaves nothing active', () => {
    const { store, state } = storeWith({ tabs: [tab('a', 'a.py')], openTabIds: ['a'], activeTabId: 'a' });
    store.closeTab('a');
    expect(state().activeTabId).toBeNull();
  });

  it.each([
    ['the active tab with one left of it', ['a', 'b', 'c'], 'b', ['a', 'c'], 'a'],
    ['the first active tab', ['a', 'b'], 'a', ['b'], 'b'],
    ['the only open tab while other files exist', ['b'], 'b', ['a'], 'a'],
    ['a tab that is not active', ['a', 'b'], 'a', ['a'], 'a'],
  ])('deleting %s', (_, open, active, nextOpen, nextActive) => {
    const tabs = ['a', 'b', 'c'].map((id) => tab(id, `${id}.py`));
    const deleted = _ === 'a tab that is not active' ? 'b' : active;
    const { store, state } = storeWith({ tabs, openTabIds: open, activeTabId: active });
    store.deleteTab(deleted);
    expect(state().tabs.map((t) => t.tabId)).not.toContain(deleted);
    expect(state().openTabIds).toEqual(nextOpen);
    expect(state().activeTabId).toBe(nextActive);
  });

  it('deleting the last file leaves nothing; an unknown id changes nothing', () => {
    const { store, state } = storeWith({ tabs: [tab('a', 'a.py')], openTabIds: ['a'], activeTabId: 'a' });
    store.deleteTab('missing');
    expect(state().tabs).toHaveLength(1);
    store.deleteTab('a');
    expect(state()).toMatchObject({ tabs: [], openTabIds: [], activeTabId: null });
  });

  it('removes a deleted file from the workspace folder only in the desktop shell', () => {
    const removeTabFile = vi.fn(async () => undefined);
    const initial = { tabs: [tab('a', 'a.py'), tab('b', 'b.py')] };
    storeWith(initial, { disk: { removeTabFile } }).store.deleteTab('a');
    expect(removeTabFile).not.toHaveBeenCalled();
    storeWith(initial, { desktop: true, disk: { removeTabFile } }).store.deleteTab('a');
    expect(removeTabFile).toHaveBeenCalledWith(tab('a', 'a.py'), [], '/home/u/strategies');
  });

  it('handleSelect opens, activates and sets or clears the line to go to', () => {
    const { store, state } = storeWith({ tabs: [tab('a', 'a.py'), tab('b', 'b.py')], openTabIds: ['a'], activeTabId: 'a' });
    store.handleSelect('b', { goToLine1: 12 });
    expect(state()).toMatchObject({
      openTabIds: ['a', 'b'],
      activeTabId: 'b',
      pendingDefinitionNavigation: { tabId: 'b', line1: 12 },
    });
    expect(store.takeReveal()).toBe('b');
    store.handleSelect('b', { goToLine1: 0 });
    expect(state().pendingDefinitionNavigation).toBeNull();
    expect(store.takeReveal()).toBeNull();
    store.handleSelect('a', { goToLine1: 3 });
    store.consumePendingDefinitionNavigation();
    expect(state().pendingDefinitionNavigation).toBeNull();
  });

  it('renames files and folders under the name rules', () => {
    const { store, state } = storeWith({
      tabs: [tab('a', 'a.py'), tab('b', 'b.py'), tab('c', 'c.py', 'f')],
      folders: [folder('f', 'lib'), folder('g', 'io')],
    });
    expect(store.renameTab('a', ' B.py ')).toBe(false);
    expect(store.renameTab('a', 'A.py')).toBe(true);
    expect(store.renameTab('c', 'b.py')).toBe(true);
    expect(store.renameTab('a', ' ')).toBe(false);
    expect(store.renameTab('missing', 'x.py')).toBe(false);
    expect(state().tabs.map((t) => t.title)).toEqual(['A.py', 'b.py', 'b.py']);
    expect(store.renameFolder('f', 'IO')).toBe(false);
    expect(store.renameFolder('f', 'my lib')).toBe(false);
    expect(store.renameFolder('f', ' Lib ')).toBe(true);
    expect(store.renameFolder('missing', 'x')).toBe(false);
    expect(state().folders.map((f) => f.name)).toEqual(['Lib', 'io']);
  });

  it('deleting a folder removes its subtree and moves all its files to the top level', async () => {
    const { store, state } = storeWith({
      tabs: [tab('a', 'a.py', 'sub'), tab('b', 'b.py', 'sub'), tab('c', 'c.py', 'other')],
      folders: [folder('top', 'lib'), folder('sub', 'util', 'top'), folder('other', 'io')],
      openTabIds: ['a'],
      activeTabId: 'a',
    });
    await store.deleteFolder('top');
    expect(state().folders).toEqual([folder('other', 'io')]);
    expect(state().tabs).toEqual([tab('a', 'a.py'), tab('b', 'b.py'), tab('c', 'c.py', 'other')]);
    expect(state().openTabIds).toEqual(['a']);
  });

  it('files a folder deletion moves onto a taken name get numbered names', async () => {
    const { store, state } = storeWith({
      tabs: [
        tab('root', 'signals.py'),
        tab('x', 'Signals.py', 'lib'),
        tab('y', 'signals.py', 'util'),
        tab('z', 'data.csv', 'lib'),
      ],
      folders: [folder('lib', 'lib'), folder('util', 'util', 'lib')],
    });
    await store.deleteFolder('lib');
    expect(state().tabs.map((t) => [t.title, t.folderId])).toEqual([
      ['signals.py', null],
      ['Signals (1).py', null],
      ['signals (2).py', null],
      ['data.csv', null],
    ]);
  });

  it('removes the folder tree from disk first in the desktop shell, and goes on when that fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const order: string[] = [];
    const { store, state } = storeWith(
      { folders: [folder('f', 'lib')] },
      {
        desktop: true,
        disk: {
          removeFolderTree: async () => {
            order.push(`disk while ${state().folders.length} folder(s)`);
            throw new Error('busy');
          },
        },
      },
    );
    await store.deleteFolder('f');
    expect(order).toEqual(['disk while 1 folder(s)']);
    expect(state().folders).toEqual([]);
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
  });

  it('ensureFolderPathFromRoot finds or makes the chain, taking the segment name for a case-only difference', () => {
    const { store, state } = storeWith({ folders: [folder('u', 'Utils'), folder('x', 'io')] });
    expect(store.ensureFolderPathFromRoot(['utils', ' io '])).toBe('folder-1');
    expect(state().folders).toEqual([folder('u', 'utils'), folder('x', 'io'), folder('folder-1', 'io', 'u')]);
    expect(store.ensureFolderPathFromRoot(['utils', 'io'])).toBe('folder-1');
    expect(store.ensureFolderPathFromRoot([])).toBeNull();
    expect(store.ensureFolderPathFromRoot(['  ', ''])).toBeNull();
    expect(store.ensureFolderPathFromRoot(['a b'])).toBe('folder-2');
  });

  it.each([
    ['onto another tab', 'a', 'c', ['b', 'c', 'a']],
    ['backwards', 'c', 'a', ['c', 'a', 'b']],
    ['onto itself', 'b', 'b', ['a', 'b', 'c']],
    ['onto nothing', 'b', null, ['a', 'b', 'c']],
    ['of an unknown tab', 'z', 'a', ['a', 'b', 'c']],
  ])('a drag %s', (_, active, over, expected) => {
    const { store, state } = storeWith({ openTabIds: ['a', 'b', 'c'] });
    const before = state();
    store.onTabStripDragEnd({ active: { id: active }, over: over === null ? null : { id: over } });
    expect(state().openTabIds).toEqual(expected);
    if (expected.join() === 'a,b,c') expect(state()).toBe(before);
  });

  it('sets and clears the assistant line highlight', () => {
    const { store, state } = storeWith();
    store.setAiLineHighlight({ tabId: 'a', lineNumbers1: [1, 2] });
    expect(state().aiLineHighlight).toEqual({ tabId: 'a', lineNumbers1: [1, 2] });
    store.clearAiLineHighlight();
    expect(state().aiLineHighlight).toBeNull();
  });

  it('tells its subscribers of every commit', () => {
    const { store } = storeWith();
    const listener = vi.fn();
    const unsubscribe = store.subscribe(listener);
    store.addTab();
    store.updateTabContent('tab-1', 'x');
    store.updateTabContent('tab-1', 'x');
    unsubscribe();
    store.addTab();
    expect(listener).toHaveBeenCalledTimes(2);
  });
});
