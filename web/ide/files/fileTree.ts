import type { IdeFolder, IdeTab } from '../naming/types';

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
  seen: Set<string> = new Set(),
): boolean {
  if (seen.has(folder.id)) return false;
  seen.add(folder.id);
  if ((folder.name ?? '').toLowerCase().includes(query)) return true;
  if (tabs.some((tab) => tab.folderId === folder.id && tabMatchesSearch(tab, query))) return true;
  return folders.some((child) => child.parentId === folder.id && folderMatchesSearch(child, folders, tabs, query, seen));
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
