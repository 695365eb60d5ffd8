// Where the workspace's files lie in the workspace folder: folder segments, a tab's relative path, the names
// never read, and runnable bundles.

import { folderChain } from '../naming/modulePaths';
import { safeFileName } from '../naming/safeNames';
import type { IdeFolder, IdeTab } from '../naming/types';

/** Folders never read into the workspace (compared exactly); every name that begins with "." is passed over too. */
export const importSkipFolderNames: ReadonlySet<string> = new Set([
  '.git',
  'node_modules',
  '__pycache__',
  '.venv',
  'venv',
  '.idea',
  '.vscode',
]);

export const RUNNABLE_BUNDLE_SUFFIX = '.morvex.json';

/** The directory name on disk of a workspace folder's name. */
export function diskFolderSegment(name: unknown): string {
  const text = typeof name === 'string' ? name : '';
  const safe = text
    .replace(/[/\\:*?"<>|]/g, '_')
    .trim()
    .replace(/^\.+/, '');
  return (safe === '' ? '_' : safe).slice(0, 200);
}

/** The directory names from the top of the workspace folder down to the folder; cycles and gaps end the walk. */
export function diskFolderSegments(folderId: string | null | undefined, folders: readonly IdeFolder[]): string[] {
  return folderChain(folderId, folders).map((folder) => diskFolderSegment(folder.name));
}

/** The tab's file relative to the workspace folder, "/" between segments. */
export function workspaceTabPath(tab: Pick<IdeTab, 'title' | 'folderId'>, folders: readonly IdeFolder[]): string {
  const name = safeFileName(tab.title);
  const segments = tab.folderId ? diskFolderSegments(tab.folderId, folders) : [];
  return segments.length === 0 ? name : `${segments.join('/')}/${name}`;
}

/**
 * Where the tab's file lies in the folder: its written path, or for a read-only file (which always comes from
 * disk with its real names) the real names of its folders and its own, which may hold what a written path
 * cannot (a backslash, for one).
 */
export function diskPlaceOf(tab: Pick<IdeTab, 'title' | 'folderId' | 'readOnly'>, folders: readonly IdeFolder[]): string {
  if (tab.readOnly !== true) return workspaceTabPath(tab, folders);
  const names = tab.folderId ? folderChain(tab.folderId, folders).map((folder) => folder.name) : [];
  return [...names, tab.title].join('/');
}

/** Whether the name is a compiled strategy bundle (recognised by its suffix, letter case ignored). */
export function isRunnableBundleFile(name: unknown): boolean {
  return typeof name === 'string' && name.trim().toLowerCase().endsWith(RUNNABLE_BUNDLE_SUFFIX);
}

/** The folder path trimmed, without trailing slashes and backslashes. */
export function trimFolderPath(path: unknown): string {
  return typeof path === 'string' ? path.trim().replace(/[/\\]+$/, '') : '';
}

/**
 * The absolute path of a relative path inside the folder, the folder's backslashes turned into "/". The
 * relative path is taken as it is: the workspace's own paths never hold a backslash, and one in a name read
 * from disk is part of that name.
 */
export function absoluteDiskPath(folderPath: string, relativePath: string): string {
  const base = trimFolderPath(folderPath).replace(/\\/g, '/');
  return relativePath === '' ? base : `${base}/${relativePath}`;
}

/** An entry's name: trimmed, or the last segment of its path when that leaves nothing. */
export function dirEntryName(entry: { name?: unknown; path?: unknown }): string {
  const name = typeof entry.name === 'string' ? entry.name.trim() : '';
  if (name !== '') return name;
  const path = typeof entry.path === 'string' ? entry.path.replace(/\\/g, '/').replace(/\/+$/, '') : '';
  return path.slice(path.lastIndexOf('/') + 1).trim();
}

// One collator for every comparison: `localeCompare` with options makes one per call, which a folder of
// thousands of names pays thousands of times over.
const displayNameCollator = new Intl.Collator(undefined, { sensitivity: 'base' });

/** Compares names as the file lists show them: letter case and accents ignored. */
export const byDisplayName = (a: string, b: string): number => displayNameCollator.compare(a, b);
