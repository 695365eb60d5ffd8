import type { IdeFolder, IdeTab } from '../../workspace';

/** The sidebar's title: the last segment of the workspace folder path, or "Files". */
export function workspaceFolderLabel(rootPath: string | null | undefined): string {
  const trimmed = (rootPath ?? '').trim().replace(/[\\/]+$/, '');
  const segments = trimmed.split(/[\\/]/).filter((segment) => segment !== '');
  const last = segments.at(-1)?.trim();
  return last ? last : 'Files';
}

const collapsedTitleMax = 18;
const collapsedTitleKeep = 17;

/** The title of the collapsed strip: longer than 18 characters, its first 17 and "…". */
export function collapsedFolderLabel(label: string): string {
  return label.length > collapsedTitleMax ? `${label.slice(0, collapsedTitleKeep)}…` : label;
}

export type FileKind = 'bundle' | 'python' | 'json' | 'markdown' | 'generic';

const kindsByEnding: readonly (readonly [string, FileKind])[] = [
  ['.morvex.json', 'bundle'],
  ['.py', 'python'],
  ['.json', 'json'],
  ['.md', 'markdown'],
];

export function fileKindOf(name: string | null | undefined): FileKind {
  const lower = (name ?? '').trim().toLowerCase();
  return kindsByEnding.find(([ending]) => lower.endsWith(ending))?.[1] ?? 'generic';
}

const nameCollator = new Intl.Collator(undefined, { sensitivity: 'base' });

/** Sorted by name, ignoring case and accents; equal names keep their order (the sort is stable). */
export function sortedByName<T>(items: readonly T[], nameOf: (item: T) => string | null | undefined): T[] {
  return [...items].sort((a, b) => nameCollator.compare(nameOf(a) ?? '', nameOf(b) ?? ''));
}

export const folderTitle = (folder: IdeFolder) => folder.name;
export const tabTitle = (tab: IdeTab) => tab.title;

/** The folder's id and the ids of every folder below it. */
export function folderSubtreeIds(folderId: string, folders: readonly IdeFolder[]): Set<string> {
  const ids = new Set([folderId]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const folder of folders) {
      if (folder.parentId !== null && ids.has(folder.parentId) && !ids.has(folder.id)) {
        ids.add(folder.id);
        grew = true;
      }
    }
  }
  return ids;
}

/** The search as the tree applies it: the trimmed text in lower case, or null when there is none. */
export function searchQuery(delayedText: string): string | null {
  const query = delayedText.trim().toLowerCase();
  return query === '' ? null : query;
}

export function tabMatchesSearch(tab: IdeTab, query: string): boolean {
  return (tab.title ?? '').toLowerCase().includes(query);
}

/** The folder's name, a file directly inside it, or a subfolder at any depth matches the query. */
export function folderMatchesSearch(
  folder: IdeFolder,
  folders: readonly IdeFolder[],
  tabs: readonly IdeTab[],
  query: string,
): boolean {
  return matchingFolderIds(folders, tabs, query).has(folder.id);
}

/** Every folder that matches the query (see `folderMatchesSearch`), each file and folder looked at once. */
export function matchingFolderIds(folders: readonly IdeFolder[], tabs: readonly IdeTab[], query: string): Set<string> {
  const index = treeIndex(folders, tabs);
  const matched = new Set<string>();
  const decided = new Set<string>();
  const matches = (folder: IdeFolder): boolean => {
    // A folder met again before it is decided lies on a cycle of parents: it adds nothing there.
    if (decided.has(folder.id)) return matched.has(folder.id);
    decided.add(folder.id);
    const found =
      (folder.name ?? '').toLowerCase().includes(query) ||
      (index.filesIn.get(folder.id) ?? []).some((tab) => tabMatchesSearch(tab, query)) ||
      (index.foldersIn.get(folder.id) ?? []).some(matches);
    if (found) matched.add(folder.id);
    return found;
  };
  for (const folder of folders) matches(folder);
  return matched;
}

/** Only letters, digits and "_" stay in a folder name as it is typed. */
export function folderNameCharacters(text: string): string {
  return text.replace(/[^A-Za-z0-9_]/g, '');
}

export const folderNamePattern = /^[a-zA-Z0-9_]+$/;

export function deleteFolderDescription(folderName: string, fileCount: number): string {
  const moved =
    fileCount > 0 ? ` The ${fileCount} ${fileCount === 1 ? 'file' : 'files'} inside will move to Files (root).` : '';
  return `This will remove the folder "${folderName}" from the sidebar.${moved} This cannot be undone.`;
}

/** Every row of the tree is this tall, so the rows in view follow from the scroll offset alone. */
export const TREE_ROW_HEIGHT_PX = 28;

/** Indent of a folder row at depth d (0 at the top level); a folder's files are indented one level deeper. */
export function rowIndentPx(depth: number): number {
  return 4 + 10 * depth;
}

export interface TreeIndex {
  /** Subfolders by parent id (null: the top level), sorted by name. */
  foldersIn: Map<string | null, IdeFolder[]>;
  /** Files by folder id (null: the top level), sorted by title. */
  filesIn: Map<string | null, IdeTab[]>;
}

let lastIndex: { folders: readonly IdeFolder[]; tabs: readonly IdeTab[]; index: TreeIndex } | null = null;

/** The tree's children lists, sorted once per workspace state rather than once per folder row. */
export function treeIndex(folders: readonly IdeFolder[], tabs: readonly IdeTab[]): TreeIndex {
  if (lastIndex !== null && lastIndex.folders === folders && lastIndex.tabs === tabs) return lastIndex.index;
  const group = <T>(items: readonly T[], keyOf: (item: T) => string | null, nameOf: (item: T) => string) => {
    const groups = new Map<string | null, T[]>();
    for (const item of items) {
      const key = keyOf(item) ?? null;
      const list = groups.get(key);
      if (list) list.push(item);
      else groups.set(key, [item]);
    }
    for (const [key, list] of groups) groups.set(key, sortedByName(list, nameOf));
    return groups;
  };
  const index = {
    foldersIn: group(folders, (folder) => folder.parentId, folderTitle),
    filesIn: group(tabs, (tab) => tab.folderId, tabTitle),
  };
  lastIndex = { folders, tabs, index };
  return index;
}

/** One row of the tree as drawn; `depth` is the indent level (the files of a folder at depth d are at d + 1). */
export type TreeRow =
  { kind: 'folder'; folder: IdeFolder; depth: number; expanded: boolean } | { kind: 'file'; tab: IdeTab; depth: number };

/**
 * The tree's rows top to bottom: the shown top-level folders, each followed (when expanded) by its subfolders'
 * rows and then its files, then the shown top-level files. During a search (`query` not null) only matching
 * top-level entries are shown, and every shown folder is expanded.
 */
export function treeRows(
  folders: readonly IdeFolder[],
  tabs: readonly IdeTab[],
  query: string | null,
  collapsed: ReadonlySet<string>,
): TreeRow[] {
  const index = treeIndex(folders, tabs);
  const matched = query === null ? null : matchingFolderIds(folders, tabs, query);
  const rows: TreeRow[] = [];
  const addFolder = (folder: IdeFolder, depth: number) => {
    const expanded = query !== null || !collapsed.has(folder.id);
    rows.push({ kind: 'folder', folder, depth, expanded });
    if (!expanded) return;
    for (const child of index.foldersIn.get(folder.id) ?? []) addFolder(child, depth + 1);
    for (const tab of index.filesIn.get(folder.id) ?? []) rows.push({ kind: 'file', tab, depth: depth + 1 });
  };
  for (const folder of index.foldersIn.get(null) ?? []) {
    if (matched === null || matched.has(folder.id)) addFolder(folder, 0);
  }
  for (const tab of index.filesIn.get(null) ?? []) {
    if (query === null || tabMatchesSearch(tab, query)) rows.push({ kind: 'file', tab, depth: 0 });
  }
  return rows;
}

/** Where each folder's rows begin in the tree and how many they are (its own row and every row under it). */
export function folderSpans(rows: readonly TreeRow[]): Map<string, { offset: number; size: number }> {
  const spans = new Map<string, { offset: number; size: number }>();
  const open: { id: string; depth: number; offset: number }[] = [];
  const close = (until: number, depth: number) => {
    while (open.length > 0 && (open.at(-1)?.depth ?? -1) >= depth) {
      const folder = open.pop() as { id: string; depth: number; offset: number };
      spans.set(folder.id, { offset: folder.offset, size: until - folder.offset });
    }
  };
  // A row ends every open folder at its depth or deeper (a folder's own files lie one level deeper).
  rows.forEach((row, at) => {
    close(at, row.depth);
    if (row.kind === 'folder') open.push({ id: row.folder.id, depth: row.depth, offset: at });
  });
  close(rows.length, 0);
  return spans;
}

/** Rows drawn beyond each edge of the view, so that a short scroll shows rows that are already there. */
export const TREE_OVERSCAN_ROWS = 12;

/** The rows [start, end) to draw for a view `height` px tall scrolled `top` px into a tree of `count` rows. */
export function rowWindow(top: number, height: number, count: number): { start: number; end: number } {
  const first = Math.floor(Math.max(0, top) / TREE_ROW_HEIGHT_PX);
  const last = Math.ceil((Math.max(0, top) + Math.max(0, height)) / TREE_ROW_HEIGHT_PX);
  const start = Math.min(count, Math.max(0, first - TREE_OVERSCAN_ROWS));
  return { start, end: Math.max(start, Math.min(count, last + TREE_OVERSCAN_ROWS)) };
}
