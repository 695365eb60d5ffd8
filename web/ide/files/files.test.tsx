import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { IdeFolder, IdeTab } from '../../workspace';
import { OrvantelixSaveAsModal } from '../workbench/OrvantelixSaveAsModal';
import { FILE_NAME_LEADING_DOT, FILE_NAME_SLASHES, FILE_NAME_TOO_LONG } from '../../workspace';
import { DeleteFolderModal, NewFileModal, NewFolderModal, RenameEntryModal } from './dialogs';
import {
  collapsedFolderLabel,
  deleteFolderDescription,
  fileKindOf,
  folderMatchesSearch,
  folderSpans,
  folderSubtreeIds,
  rowWindow,
  searchQuery,
  sortedByName,
  TREE_OVERSCAN_ROWS,
  TREE_ROW_HEIGHT_PX,
  treeRows,
  workspaceFolderLabel,
  type TreeRow,
} from './fileTree';

afterEach(cleanup);

const folder = (id: string, name: string, parentId: string | null = null): IdeFolder => ({ id, name, parentId });
const tab = (tabId: string, title: string, folderId: string | null = null): IdeTab => ({
  tabId,
  title,
  content: '',
  folderId,
});

describe('workspaceFolderLabel', () => {
  it.each([
    { path: 'C:\\Users\\me\\Strategies\\', label: 'Strategies' },
    { path: '/home/me/strategies//', label: 'strategies' },
    { path: '  /home/me/My Work  ', label: 'My Work' },
    { path: '/', label: 'Files' },
    { path: '', label: 'Files' },
    { path: null, label: 'Files' },
    { path: 'alpha', label: 'alpha' },
  ])('$path gives $label', ({ path, label }) => {
    expect(workspaceFolderLabel(path)).toBe(label);
  });

  it.each([
    { label: 'Strategies', cut: 'Strategies' },
    { label: 'a'.repeat(18), cut: 'a'.repeat(18) },
    { label: 'a'.repeat(19), cut: `${'a'.repeat(17)}…` },
    { label: 'abcdefghijklmnopqrstuvwxy', cut: 'abcdefghijklmnopq…' },
  ])('the collapsed strip shows $cut for $label', ({ label, cut }) => {
    expect(collapsedFolderLabel(label)).toBe(cut);
  });
});

describe('fileKindOf', () => {
  it.each([
    { name: 'run.morvex.json', kind: 'bundle' },
    { name: ' Strategy.PY ', kind: 'python' },
    { name: 'data.json', kind: 'json' },
    { name: 'README.md', kind: 'markdown' },
    { name: 'notes.txt', kind: 'generic' },
    { name: '', kind: 'generic' },
    { name: null, kind: 'generic' },
  ])('$name is $kind', ({ name, kind }) => {
    expect(fileKindOf(name)).toBe(kind);
  });
});

describe('the tree order and the search', () => {
  it('sorts by name ignoring case and accents, equal names in workspace order', () => {
    const names = ['Beta', 'alpha', 'éclair', 'Echo', 'b.py', 'A.py', 'beta', 'Éa', 'eb'];
    expect(sortedByName(names, (name) => name)).toEqual([
      'A.py',
      'alpha',
      'b.py',
      'Beta',
      'beta',
      'Éa',
      'eb',
      'Echo',
      'éclair',
    ]);
  });

  it('a folder matches by its name, a file directly in it, or a subfolder at any depth', () => {
    const folders = [folder('lib', 'lib'), folder('deep', 'deep', 'lib'), folder('x', 'misc')];
    const tabs = [tab('1', 'utils.py', 'deep'), tab('2', 'run.py', 'lib'), tab('3', 'other.py', 'x')];
    const matches = (name: string, query: string) =>
      folderMatchesSearch(folders.find((f) => f.name === name) as IdeFolder, folders, tabs, query);
    expect(matches('lib', 'util')).toBe(true);
    expect(matches('lib', 'run')).toBe(true);
    expect(matches('lib', 'dee')).toBe(true);
    expect(matches('misc', 'util')).toBe(false);
    expect(matches('misc', 'mis')).toBe(true);
  });

  it.each([
    { text: '', query: null },
    { text: '   ', query: null },
    { text: ' UTIL ', query: 'util' },
  ])('the text "$text" searches $query', ({ text, query }) => {
    expect(searchQuery(text)).toBe(query);
  });

  describe('the rows of the tree', () => {
    const folders = [
      folder('lib', 'lib'),
      folder('sub', 'Sub', 'lib'),
      folder('a', 'alpha'),
      folder('lost', 'lost', 'gone'),
    ];
    const tabs = [
      tab('1', 'utils.py', 'sub'),
      tab('2', 'run.py', 'lib'),
      tab('3', 'b.py'),
      tab('4', 'A.py'),
      tab('5', 'keep.py', 'a'),
      tab('6', 'orphan.py', 'gone'),
    ];
    const drawn = (rows: TreeRow[]) =>
      rows.map((row) =>
        row.kind === 'folder'
          ? `${'  '.repeat(row.depth)}${row.expanded ? '-' : '+'}${row.folder.name}`
          : `${'  '.repeat(row.depth)}${row.tab.title}`,
      );

    it.each([
      {
        case: 'every folder open, subfolders before files',
        query: null,
        collapsed: [],
        rows: ['-alpha', '  keep.py', '-lib', '  -Sub', '    utils.py', '  run.py', 'A.py', 'b.py'],
      },
      {
        case: 'a collapsed folder hides what is under it',
        query: null,
        collapsed: ['lib'],
        rows: ['-alpha', '  keep.py', '+lib', 'A.py', 'b.py'],
      },
      {
        case: 'a search opens the matching folders whole, collapsed or not',
        query: 'util',
        collapsed: ['lib', 'sub'],
        rows: ['-lib', '  -Sub', '    utils.py', '  run.py'],
      },
      { case: 'a search keeps the matching top-level files', query: 'a.', collapsed: [], rows: ['A.py'] },
      { case: 'nothing matches', query: 'zzz', collapsed: [], rows: [] },
    ])('$case', ({ query, collapsed, rows }) => {
      expect(drawn(treeRows(folders, tabs, query, new Set(collapsed)))).toEqual(rows);
    });

    it.each([
      // -alpha, keep.py, -lib, -Sub, utils.py, run.py, A.py, b.py
      { collapsed: [], spans: { a: [0, 2], lib: [2, 4], sub: [3, 2] } },
      // -alpha, keep.py, +lib, A.py, b.py
      { collapsed: ['lib'], spans: { a: [0, 2], lib: [2, 1] } },
    ])('each folder spans its own row and every row under it (collapsed: $collapsed)', ({ collapsed, spans }) => {
      const found = folderSpans(treeRows(folders, tabs, null, new Set(collapsed)));
      expect(Object.fromEntries([...found].map(([id, span]) => [id, [span.offset, span.size]]))).toEqual(spans);
    });
  });

  it.each([
    { case: 'at the top', top: 0, height: 280, count: 1000, start: 0, end: 10 + TREE_OVERSCAN_ROWS },
    {
      case: 'scrolled part-way into a row',
      top: 100 * TREE_ROW_HEIGHT_PX + 5,
      height: 280,
      count: 1000,
      start: 100 - TREE_OVERSCAN_ROWS,
      end: 111 + TREE_OVERSCAN_ROWS,
    },
    {
      case: 'at the end',
      top: 990 * TREE_ROW_HEIGHT_PX,
      height: 280,
      count: 1000,
      start: 990 - TREE_OVERSCAN_ROWS,
      end: 1000,
    },
    { case: 'a tree shorter than the view', top: 0, height: 2000, count: 5, start: 0, end: 5 },
    { case: 'scrolled past a tree that shrank', top: 5000, height: 280, count: 5, start: 5, end: 5 },
  ])('draws the rows in view and a few beyond: $case', ({ top, height, count, start, end }) => {
    expect(rowWindow(top, height, count)).toEqual({ start, end });
  });

  it('counts the subtree of a folder at any depth', () => {
    const folders = [folder('a', 'a'), folder('b', 'b', 'a'), folder('c', 'c', 'b'), folder('d', 'd')];
    expect([...folderSubtreeIds('a', folders)].sort()).toEqual(['a', 'b', 'c']);
  });
});

describe('the dialogs', () => {
  const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

  it.each([
    {
      count: 2,
      sentence:
        'This will remove the folder "lib" from the sidebar. The 2 files inside will move to Files (root). This cannot be undone.',
    },
    {
      count: 1,
      sentence:
        'This will remove the folder "lib" from the sidebar. The 1 file inside will move to Files (root). This cannot be undone.',
    },
    { count: 0, sentence: 'This will remove the folder "lib" from the sidebar. This cannot be undone.' },
  ])('the delete-folder sentence for $count files', ({ count, sentence }) => {
    expect(deleteFolderDescription('lib', count)).toBe(sentence);
    render(
      <DeleteFolderModal open onClose={() => undefined} folderName="lib" fileCount={count} onConfirm={() => undefined} />,
    );
    expect(screen.getByText(sentence)).toBeTruthy();
  });

  it('"my-folder" types as "myfolder" in the New folder dialog', () => {
    const onCreate = vi.fn();
    render(<NewFolderModal open onClose={() => undefined} onCreate={onCreate} />);
    fireEvent.change(field('Folder name'), { target: { value: 'my-folder' } });
    expect(field('Folder name').value).toBe('myfolder');
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    expect(onCreate).toHaveBeenCalledWith('myfolder');
  });

  it('Rename on a folder read as "my data" starts with "mydata"', () => {
    render(
      <RenameEntryModal open onClose={() => undefined} kind="folder" initialName="my data" onConfirm={() => undefined} />,
    );
    expect(screen.getByText('Rename folder')).toBeTruthy();
    expect(field('Folder name').value).toBe('mydata');
  });

  it('the New file dialog refuses a blank or taken name, keeps the text, and clears the error on typing', () => {
    const onCreate = vi.fn();
    const onClose = vi.fn();
    render(
      <NewFileModal
        open
        onClose={onClose}
        onCreate={onCreate}
        validateName={(name) => (name.toLowerCase() === 'strategy.py' ? 'taken' : undefined)}
      />,
    );
    const create = screen.getByRole('button', { name: 'Create' });
    fireEvent.change(field('File name'), { target: { value: '   ' } });
    fireEvent.click(create);
    expect(screen.getByText('Enter a file name.')).toBeTruthy();
    fireEvent.change(field('File name'), { target: { value: 'Strategy.PY' } });
    expect(screen.queryByText('Enter a file name.')).toBeNull();
    fireEvent.click(create);
    expect(screen.getByText('taken')).toBeTruthy();
    expect(field('File name').value).toBe('Strategy.PY');
    expect(onCreate).not.toHaveBeenCalled();
    fireEvent.change(field('File name'), { target: { value: ' data.json ' } });
    fireEvent.submit(field('File name').closest('form') as HTMLFormElement);
    expect(onCreate).toHaveBeenCalledWith('data.json');
    expect(onClose).toHaveBeenCalled();
  });

  describe('file names the disk holds as typed', () => {
    const dialogs = {
      'New file': (onDone: (name: string) => void) => (
        <NewFileModal open onClose={() => undefined} onCreate={onDone} validateName={() => undefined} />
      ),
      'Rename file': (onDone: (name: string) => void) => (
        <RenameEntryModal open onClose={() => undefined} kind="file" initialName="a.py" onConfirm={onDone} />
      ),
      'Save as copy': (onDone: (name: string) => void) => (
        <OrvantelixSaveAsModal open onClose={() => undefined} onSaveAs={onDone} suggestedName="a_copy.py" />
      ),
    };
    const longest = `${'é'.repeat(126)}.py`; // 252 + 3 bytes
    const names: [string, string | null][] = [
      ['../evil.py', FILE_NAME_SLASHES],
      ['lib/a.py', FILE_NAME_SLASHES],
      ['a\\b.py', FILE_NAME_SLASHES],
      ['..', FILE_NAME_LEADING_DOT],
      ['.env', FILE_NAME_LEADING_DOT],
      [`${longest}x`, FILE_NAME_TOO_LONG],
      [longest, null],
      ['a..b.py', null],
    ];
    it.each(Object.keys(dialogs).flatMap((dialog) => names.map(([name, refusal]) => ({ dialog, name, refusal }))))(
      '$dialog: "$name" → $refusal',
      ({ dialog, name, refusal }) => {
        const done = vi.fn();
        render(dialogs[dialog as keyof typeof dialogs](done));
        fireEvent.change(field('File name'), { target: { value: name } });
        fireEvent.submit(field('File name').closest('form') as HTMLFormElement);
        if (refusal === null) expect(done).toHaveBeenCalledWith(name);
        else {
          expect(screen.getByText(refusal)).toBeTruthy();
          expect(field('File name').value).toBe(name);
          expect(done).not.toHaveBeenCalled();
        }
      },
    );
  });
});
