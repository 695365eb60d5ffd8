import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { IdeFolder, IdeTab } from '../naming/types';
import { DeleteFolderModal, NewFileModal, NewFolderModal, RenameEntryModal } from './dialogs';
import {
  collapsedFolderLabel,
  deleteFolderDescription,
  fileKindOf,
  folderMatchesSearch,
  folderSubtreeIds,
  searchQuery,
  sortedByName,
  workspaceFolderLabel,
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
});
