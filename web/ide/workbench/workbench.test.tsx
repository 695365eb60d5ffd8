import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { browserShell, resetBrowserShell } from '../../frame';
import { installServiceDoubles, type ServiceDoubles } from '../../frame/shell/testing/serviceDoubles';
import type { IdeTab } from '../../workspace';
import { defaultStrategyTemplate } from '../../workspace';
import { NO_WORKSPACE_FOLDER_ALERT } from '../../workspace';
import {
  exportActiveFile,
  exportFileName,
  exportSuggestedName,
  importPythonFile,
  saveActiveFileAs,
  setActiveEditorHandle,
  setImportPythonHandler,
  setSaveAsHandler,
  withPyExtension,
} from './bridges';
import {
  EDITOR_FONT_SIZE_KEY,
  EDITOR_THEME_KEY,
  editorThemeExtension,
  editorThemeOptions,
  readEditorFontSizePx,
  readEditorThemeId,
} from './editorPrefs';
import { ideFontSizeMenu, ideThemeMenu } from './ideMenus';
import { IdeMenuBar, runIdeMenuItem, type IdeMenuBarProps } from './IdeMenuBar';
import { OrvantelixSaveAsModal } from './OrvantelixSaveAsModal';
import {
  compileButtonState,
  COMPILE_READY_TOOLTIP,
  COMPILE_TEMPLATE_TOOLTIP,
  duplicateNameError,
  DUPLICATE_NAME_TEXT,
  hasTestResultContent,
  importedTitles,
  isRunDisclaimerSkipped,
  pruneTestResults,
  RUN_DISCLAIMER_SKIP_KEY,
  runImportFlow,
  saveAsSuggestedName,
  shouldConfirmLeaveFor,
  type ImportFlowDeps,
} from './workbenchRules';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const tab = (tabId: string, title: string, folderId: string | null = null, content = ''): IdeTab => ({
  tabId,
  title,
  content,
  folderId,
});

let doubles: ServiceDoubles;
beforeEach(() => {
  resetBrowserShell();
  doubles = installServiceDoubles(browserShell());
  localStorage.clear();
  setActiveEditorHandle(null);
  setImportPythonHandler(null);
  setSaveAsHandler(null);
});
const messages = () => doubles.dialogsShown.filter((shown) => shown.dialog === 'message').map((shown) => shown.args.message);

describe('saveAsSuggestedName', () => {
  it.each([
    { title: 'strategy.py', name: 'strategy_copy.py' },
    { title: '  data.json ', name: 'data_copy.json' },
    { title: 'archive.tar.gz', name: 'archive.tar_copy.gz' },
    { title: '.env', name: '.env_copy' },
    { title: 'notes.', name: 'notes._copy' },
    { title: 'README', name: 'README_copy' },
    { title: '', name: '' },
    { title: '   ', name: '' },
    { title: undefined, name: '' },
  ])('$title gives "$name"', ({ title, name }) => {
    expect(saveAsSuggestedName(title)).toBe(name);
  });
});

describe('import titles', () => {
  it.each([
    { paths: ['/a/x.py', '/b/x.py'], tabs: ['x.py'], titles: ['x (1).py', 'x (2).py'] },
    { paths: ['/a/y.py'], tabs: ['x.py'], titles: ['y.py'] },
    { paths: ['C:\\work\\x.py'], tabs: ['x.py', 'x (1).py'], titles: ['x (2).py'] },
    { paths: ['/a/.env', '/b/.env'], tabs: [], titles: ['.env', '.env (1)'] },
    { paths: ['/a/'], tabs: [], titles: ['imported'] },
  ])('$paths beside $tabs give $titles', ({ paths, tabs, titles }) => {
    expect(
      importedTitles(
        paths,
        tabs.map((title, i) => tab(`t${i}`, title)),
      ),
    ).toEqual(titles);
  });

  const flow = (overrides: Partial<ImportFlowDeps>) => {
    const imported: unknown[] = [];
    const shown: string[] = [];
    const deps: ImportFlowDeps = {
      ready: true,
      rootPath: '/home/user/work',
      tabs: [tab('t1', 'x.py')],
      pickFiles: () => Promise.resolve(['/a/x.py', '/b/x.py']),
      readText: (path) => Promise.resolve(`# ${path}`),
      importPyFilesAsTabs: (files) => imported.push(...files),
      message: (text) => void shown.push(text),
      ...overrides,
    };
    return { deps, imported, shown };
  };

  it('reads every chosen file and hands them over with unique titles at the top level', async () => {
    const { deps, imported, shown } = flow({});
    await runImportFlow(deps);
    expect(imported).toEqual([
      { title: 'x (1).py', content: '# /a/x.py', folderId: null },
      { title: 'x (2).py', content: '# /b/x.py', folderId: null },
    ]);
    expect(shown).toEqual([]);
  });

  it.each([
    { name: 'not ready', overrides: { ready: false }, message: 'Workspace is still loading.' },
    { name: 'no folder', overrides: { rootPath: '  ' }, message: NO_WORKSPACE_FOLDER_ALERT },
    {
      name: 'a read fails',
      overrides: { readText: () => Promise.reject(new Error('permission denied')) },
      message: 'Failed to import: permission denied',
    },
    {
      name: 'a bare failure',
      overrides: { pickFiles: () => Promise.reject(null) },
      message: 'Failed to import: Could not import the file.',
    },
    { name: 'cancelled', overrides: { pickFiles: () => Promise.resolve(null) }, message: null },
    { name: 'nothing chosen', overrides: { pickFiles: () => Promise.resolve([]) }, message: null },
  ])('$name: imports nothing', async ({ overrides, message }) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { deps, imported, shown } = flow(overrides);
    await runImportFlow(deps);
    expect(imported).toEqual([]);
    expect(shown).toEqual(message === null ? [] : [message]);
  });
});

describe('exportFileName', () => {
  it.each([
    { title: 'strategy.PY', name: 'strategy.py' },
    { title: 'strategy.py', name: 'strategy.py' },
    { title: '   ', name: 'untitled.py' },
    { title: '', name: 'untitled.py' },
    { title: 'a:b.py', name: 'a_b.py' },
    { title: 'tab\there.py', name: 'tab_here.py' },
    { title: 'x<>"/\\|?*.py', name: 'x________.py' },
    { title: 'notes.txt', name: 'notes.txt.py' },
  ])('$title suggests $name', ({ title, name }) => {
    expect(exportSuggestedName(title)).toBe(name);
  });

  it('cuts the name to 200 characters', () => {
    expect(exportFileName('a'.repeat(250))).toHaveLength(200);
  });

  it.each([
    { path: '/home/user/strategy', written: '/home/user/strategy.py' },
    { path: '/home/user/strategy.py', written: '/home/user/strategy.py' },
    { path: '/home/user/v1.0/strategy', written: '/home/user/v1.0/strategy.py' },
    { path: '/home/user/.hidden', written: '/home/user/.hidden.py' },
  ])('a chosen $path is written to $written', ({ path, written }) => {
    expect(withPyExtension(path)).toBe(written);
  });
});

describe('editor theme and font size', () => {
  it.each([
    { stored: null, id: 'vscodeDark' },
    { stored: 'vscode', id: 'vscodeDark' },
    { stored: 'Nord', id: 'vscodeDark' },
    { stored: 'nord', id: 'nord' },
    { stored: 'light', id: 'light' },
  ])('stored theme $stored reads as $id', ({ stored, id }) => {
    if (stored !== null) localStorage.setItem(EDITOR_THEME_KEY, stored);
    expect(readEditorThemeId()).toBe(id);
  });

  it.each([
    { stored: null, px: 14 },
    { stored: '17', px: 14 },
    { stored: '14px', px: 14 },
    { stored: '', px: 14 },
    { stored: '22', px: 22 },
    { stored: '11', px: 11 },
  ])('stored size $stored reads as $px', ({ stored, px }) => {
    if (stored !== null) localStorage.setItem(EDITOR_FONT_SIZE_KEY, stored);
    expect(readEditorFontSizePx()).toBe(px);
  });

  it('reads the defaults when the storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect([readEditorThemeId(), readEditorFontSizePx()]).toEqual(['vscodeDark', 14]);
  });

  it('gives every listed theme a look of its own and an unknown one VS Code Dark', () => {
    const looks = editorThemeOptions.map((option) => editorThemeExtension(option.id));
    expect(new Set(looks).size).toBe(15);
    expect(editorThemeExtension('vscode')).toBe(editorThemeExtension('vscodeDark'));
  });

  it('marks exactly the chosen theme and size', () => {
    expect(
      ideThemeMenu('nord')
        .filter((item) => item.selected)
        .map((item) => item.label),
    ).toEqual(['Nord']);
    expect(
      ideFontSizeMenu(16)
        .filter((item) => item.selected)
        .map((item) => item.label),
    ).toEqual(['16 px']);
    expect(ideFontSizeMenu(17).some((item) => item.selected)).toBe(false);
  });
});

describe('bridges', () => {
  it.each([
    { name: 'exportActiveFile', run: exportActiveFile, message: 'Open Orvantelix and a file in the editor to export.' },
    { name: 'importPythonFile', run: importPythonFile, message: 'Open Orvantelix to import Python files.' },
    { name: 'saveActiveFileAs', run: saveActiveFileAs, message: 'Open Orvantelix to use Save As.' },
  ])('$name without a registration says "$message"', async ({ run, message }) => {
    await run();
    expect(messages()).toEqual([message]);
  });

  it('treats a handle that is not available like none', async () => {
    setActiveEditorHandle({ isAvailable: () => false, getTitle: () => 'a.py', getContent: () => '' });
    await exportActiveFile();
    expect(messages()).toEqual(['Open Orvantelix and a file in the editor to export.']);
    expect(doubles.dialogsShown.some((shown) => shown.dialog === 'save')).toBe(false);
  });

  it('counts a registration that is not a function as none, and null clears', async () => {
    const handler = vi.fn();
    setSaveAsHandler(handler);
    await saveActiveFileAs();
    setSaveAsHandler('not a function' as unknown as () => void);
    await saveActiveFileAs();
    setImportPythonHandler(handler);
    setImportPythonHandler(null);
    await importPythonFile();
    expect(handler).toHaveBeenCalledTimes(1);
    expect(messages()).toEqual(['Open Orvantelix to use Save As.', 'Open Orvantelix to import Python files.']);
  });

  it('exports the live text to the chosen path, with ".py" added to a bare name', async () => {
    setActiveEditorHandle({ isAvailable: () => true, getTitle: () => 'strategy.PY', getContent: () => 'x = 1\n' });
    doubles.putText('/home/user/out/other.py', '');
    doubles.dialogAnswers.push({ dialog: 'save', value: '/home/user/out/mine' });
    await exportActiveFile();
    const save = doubles.dialogsShown.find((shown) => shown.dialog === 'save');
    expect(save?.args).toMatchObject({
      defaultPath: 'strategy.py',
      filters: [
        { name: 'Python', extensions: ['py'] },
        { name: 'All files', extensions: ['*'] },
      ],
    });
    expect(doubles.text('/home/user/out/mine.py')).toBe('x = 1\n');
    expect(messages()).toEqual(['File exported successfully.']);
  });

  it('writes nothing when the dialog is cancelled', async () => {
    setActiveEditorHandle({ isAvailable: () => true, getTitle: () => 'a.py', getContent: () => 'x' });
    await exportActiveFile();
    expect(messages()).toEqual([]);
  });

  it('shows a failed write with its message', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    setActiveEditorHandle({ isAvailable: () => true, getTitle: () => 'a.py', getContent: () => 'x' });
    doubles.dialogAnswers.push({ dialog: 'save', value: '/no/such/folder/a.py' });
    await exportActiveFile();
    expect(messages()).toHaveLength(1);
    expect(messages()[0]).toMatch(/^Failed to export: ./);
  });
});

describe('run gate and toolbar rules', () => {
  it.each([
    { stored: '1', skipped: true },
    { stored: 'true', skipped: false },
    { stored: '0', skipped: false },
    { stored: ' 1', skipped: false },
    { stored: null, skipped: false },
  ])('the skip flag $stored counts as skipped: $skipped', ({ stored, skipped }) => {
    if (stored !== null) localStorage.setItem(RUN_DISCLAIMER_SKIP_KEY, stored);
    expect(isRunDisclaimerSkipped()).toBe(skipped);
  });

  const withoutFinish = defaultStrategyTemplate.replace(/def on_finish\(/g, 'def on_end(');
  it.each([
    { title: 'data.json', content: defaultStrategyTemplate, busy: false, state: null },
    { title: 'README', content: defaultStrategyTemplate, busy: false, state: null },
    {
      title: 'main.py',
      content: defaultStrategyTemplate,
      busy: false,
      state: { disabled: false, tooltip: COMPILE_READY_TOOLTIP },
    },
    {
      title: 'Main.PY',
      content: defaultStrategyTemplate,
      busy: true,
      state: { disabled: true, tooltip: COMPILE_READY_TOOLTIP },
    },
    { title: 'main.py', content: withoutFinish, busy: false, state: { disabled: true, tooltip: COMPILE_TEMPLATE_TOOLTIP } },
  ])('Compile for $title (busy $busy): $state', ({ title, content, busy, state }) => {
    expect(compileButtonState(tab('t', title, null, content), busy)).toEqual(state);
  });

  it.each([
    { entry: undefined, content: false },
    { entry: {}, content: false },
    { entry: { running: true }, content: true },
    { entry: { error: '' }, content: false },
    { entry: { error: 'Stopped by user.' }, content: true },
    { entry: { success: null }, content: false },
    { entry: { success: { trades: [] } }, content: true },
    { entry: { optimization: true, partialRuns: [] }, content: false },
    { entry: { optimization: true, runs: [{ label: 'a', success: {} }] }, content: true },
    { entry: { runs: [{ label: 'a', success: {} }] }, content: false },
  ])('entry $entry has content: $content', ({ entry, content }) => {
    expect(hasTestResultContent(entry)).toBe(content);
    expect(shouldConfirmLeaveFor(false, entry === undefined ? {} : { t: entry })).toBe(content);
  });

  it('asks before leaving while a backtest is in flight, and forgets entries of deleted tabs', () => {
    expect(shouldConfirmLeaveFor(true, {})).toBe(true);
    const results = { t1: { error: 'x' }, t2: { running: true } };
    expect(pruneTestResults(results, [tab('t1', 'a.py'), tab('t2', 'b.py')])).toBe(results);
    expect(pruneTestResults(results, [tab('t1', 'a.py')])).toEqual({ t1: { error: 'x' } });
  });

  it.each([
    { name: 'a.py', folder: null, error: DUPLICATE_NAME_TEXT },
    { name: '  A.PY ', folder: null, error: DUPLICATE_NAME_TEXT },
    { name: 'a.py', folder: 'f1', error: '' },
    { name: 'b.py', folder: 'f1', error: DUPLICATE_NAME_TEXT },
    { name: 'c.py', folder: null, error: '' },
  ])('name $name in folder $folder: "$error"', ({ name, folder, error }) => {
    expect(duplicateNameError([tab('t1', 'a.py'), tab('t2', 'b.py', 'f1')], folder, name)).toBe(error);
  });
});

describe('IdeMenuBar', () => {
  const props = (): IdeMenuBarProps & Record<string, unknown> => ({
    editorThemeId: 'vscodeDark',
    editorFontSizePx: 14,
    onFormatDocument: vi.fn(),
    onEditUndo: vi.fn(),
    onEditRedo: vi.fn(),
    onEditCut: vi.fn(),
    onEditCopy: vi.fn(),
    onEditPaste: vi.fn(),
    onEditFind: vi.fn(),
    onEditReplace: vi.fn(),
    onEditorThemeChange: vi.fn(),
    onEditorFontSizeChange: vi.fn(),
    onSaveAs: vi.fn(),
  });

  it.each([
    { action: 'save_as', callback: 'onSaveAs', args: [] },
    { action: 'format_document', callback: 'onFormatDocument', args: [] },
    { action: 'edit_undo', callback: 'onEditUndo', args: [] },
    { action: 'edit_redo', callback: 'onEditRedo', args: [] },
    { action: 'edit_cut', callback: 'onEditCut', args: [] },
    { action: 'edit_copy', callback: 'onEditCopy', args: [] },
    { action: 'edit_paste', callback: 'onEditPaste', args: [] },
    { action: 'edit_find', callback: 'onEditFind', args: [] },
    { action: 'edit_replace', callback: 'onEditReplace', args: [] },
    { action: 'ide_editor_theme', themeId: 'nord', callback: 'onEditorThemeChange', args: ['nord'] },
    { action: 'ide_editor_font_size', fontSizePx: 18, callback: 'onEditorFontSizeChange', args: [18] },
  ])('$action calls $callback', ({ action, callback, args, ...item }) => {
    const given = props();
    runIdeMenuItem({ action, ...item }, given);
    expect(given[callback]).toHaveBeenCalledWith(...args);
    const others = Object.entries(given).filter(([key, value]) => key !== callback && typeof value === 'function');
    for (const [, other] of others) expect(other).not.toHaveBeenCalled();
  });

  it('ignores a theme item without a theme id and a size item without a number', () => {
    const given = props();
    runIdeMenuItem({ action: 'ide_editor_theme' }, given);
    runIdeMenuItem({ action: 'ide_editor_font_size', fontSizePx: '16' as unknown as number }, given);
    expect(given.onEditorThemeChange).not.toHaveBeenCalled();
    expect(given.onEditorFontSizeChange).not.toHaveBeenCalled();
  });

  it('opens one menu at a time; its own button closes it', () => {
    const given = props();
    render(<IdeMenuBar {...given} />);
    const button = (name: string) => screen.getByRole('button', { name });
    fireEvent.click(button('File'));
    expect(button('File').getAttribute('aria-expanded')).toBe('true');
    fireEvent.click(button('Edit'));
    expect(button('File').getAttribute('aria-expanded')).toBe('false');
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toContain('UndoCtrl+Z');
    fireEvent.click(button('Edit'));
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('closes the menu once an item is chosen, and shows no Disclaimer without its callback', () => {
    const given = props();
    render(<IdeMenuBar {...given} />);
    const button = (name: string) => screen.getByRole('button', { name });
    fireEvent.click(button('Theme'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Nord' }));
    expect(given.onEditorThemeChange).toHaveBeenCalledWith('nord');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Disclaimer' })).toBeNull();
  });
});

describe('OrvantelixSaveAsModal', () => {
  it('refuses an empty name and a taken one under the field, and saves a free one', () => {
    const onSaveAs = vi.fn();
    const onClose = vi.fn();
    render(
      <OrvantelixSaveAsModal
        open
        onClose={onClose}
        onSaveAs={onSaveAs}
        suggestedName="strategy_copy.py"
        validateName={(name) => (name === 'taken.py' ? DUPLICATE_NAME_TEXT : '')}
      />,
    );
    const field = screen.getByLabelText('File name') as HTMLInputElement;
    expect(field.value).toBe('strategy_copy.py');
    const save = screen.getByRole('button', { name: 'Save copy' });
    for (const [typed, error] of [
      ['   ', 'Enter a file name.'],
      ['taken.py', DUPLICATE_NAME_TEXT],
    ] as const) {
      fireEvent.change(field, { target: { value: typed } });
      fireEvent.click(save);
      expect(screen.getByText(error)).toBeTruthy();
    }
    fireEvent.change(field, { target: { value: ' free.py ' } });
    expect(screen.queryByText(DUPLICATE_NAME_TEXT)).toBeNull();
    fireEvent.click(save);
    expect(onSaveAs).toHaveBeenCalledWith('free.py');
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
