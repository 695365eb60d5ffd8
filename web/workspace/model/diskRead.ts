// Reading the workspace folder: its folders and files (`importWorkspaceFromDisk`), the emptiness tests of
// the folder dialog, and the runnable bundles that the charts and bulk runs list.
//
// Links are never followed: a linked entry is not read. A file comes in read-only when its bytes are not
// UTF-8, when it cannot be read, or when the mirror could not write it back to the same place (its name or a
// folder's name is not what the workspace would write, or an earlier file already claims that path, letter case
// ignored); read-only files are never written.

import { describeError } from '../naming/shellChecks';
import { safeFileName } from '../naming/safeNames';
import type { DirEntry } from '../../frame';
import { decodeUtf8Strictly, shellWorkspaceFs, type WorkspaceFs } from './diskAccess';
import {
  absoluteDiskPath,
  byDisplayName,
  diskFolderSegment,
  dirEntryName,
  importSkipFolderNames,
  isRunnableBundleFile,
  trimFolderPath,
} from './diskPaths';
import { yieldToPage } from './pageTurns';

export interface DiskFolder {
  name: string;
  /** Relative to the workspace folder, "/" between segments. */
  path: string;
  parentPath: string | null;
}

/** A file's size and modification time as its folder's listing gave them. */
export interface FileStamp {
  size: number;
  /** Milliseconds since 1970. */
  mtime: number;
}

export interface DiskFile {
  title: string;
  content: string;
  folderPath: string | null;
  /** Where the file lies, relative to the workspace folder. */
  path: string;
  /** Never written back (see above). */
  readOnly: boolean;
  /** From the listing; null when the listing did not tell. */
  stamp: FileStamp | null;
  /** The content was read now (not taken from what the reader already knew). */
  readNow: boolean;
}

/**
 * The text of a file the reader already holds and that is still as it was when last read (same size and
 * time), so it need not be read again; undefined to read it.
 */
export type KnownFileText = (path: string, stamp: FileStamp | null) => string | undefined;

/** Files read at once, between two turns of the page. */
const READ_BATCH = 32;

export interface DiskWorkspace {
  folders: DiskFolder[];
  tabs: DiskFile[];
}

export interface WorkspaceBundleEntry {
  relativePath: string;
  fullPath: string;
  label: string;
}

const UNREADABLE_LOG = '[ide_workspace_fs_sync] Non-text or unreadable file imported as empty:';

/**
 * The title of a file read from disk: its last path segment, trimmed; "untitled" when that is empty. A
 * backslash is part of a name on this system, not a separator.
 */
export function importedFileTitle(name: string): string {
  const last = name.slice(name.lastIndexOf('/') + 1).trim();
  return last === '' ? 'untitled' : last;
}

const parentOf = (path: string) => (path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : null);

const stampOf = (entry: DirEntry): FileStamp | null =>
  typeof entry.size === 'number' && typeof entry.mtime === 'number' ? { size: entry.size, mtime: entry.mtime } : null;

/**
 * Reads the folder tree: files of a directory first, then its subdirectories, depth first. The listings
 * come first; then only the files `known` does not give are read, a batch at a time with the page's turn
 * between batches, so a large folder never holds the page up.
 */
export async function importWorkspaceFromDisk(
  folderPath: string,
  fs: WorkspaceFs = shellWorkspaceFs,
  known: KnownFileText = () => undefined,
): Promise<DiskWorkspace> {
  const root = trimFolderPath(folderPath);
  const result: DiskWorkspace = { folders: [], tabs: [] };
  if (root === '') return result;
  const claimed = new Set<string>();
  const unread: DiskFile[] = [];

  // `path` is where the directory lies, `written` where the mirror would write its files.
  const readDirectory = async (path: string, written: string) => {
    const entries = await fs.readDir(absoluteDiskPath(root, path));
    const directories: string[] = [];
    const files: { name: string; stamp: FileStamp | null }[] = [];
    for (const entry of entries) {
      const name = dirEntryName(entry);
      if (name === '' || name.startsWith('.') || entry.isSymlink) continue;
      if (entry.isDirectory) directories.push(name);
      else if (!isRunnableBundleFile(name)) files.push({ name, stamp: stampOf(entry) });
    }
    directories.sort(byDisplayName);
    files.sort((a, b) => byDisplayName(a.name, b.name));

    for (const { name, stamp } of files) {
      const filePath = path === '' ? name : `${path}/${name}`;
      const title = importedFileTitle(name);
      const writtenName = safeFileName(title);
      const target = written === '' ? writtenName : `${written}/${writtenName}`;
      let readOnly = false;
      if (target !== filePath || claimed.has(target.toLowerCase())) readOnly = true;
      else claimed.add(target.toLowerCase());
      const kept = readOnly ? undefined : known(filePath, stamp);
      const file: DiskFile = {
        title,
        content: kept ?? '',
        folderPath: parentOf(filePath),
        path: filePath,
        readOnly,
        stamp,
        readNow: kept === undefined,
      };
      if (kept === undefined) unread.push(file);
      result.tabs.push(file);
    }
    for (const name of directories) {
      if (importSkipFolderNames.has(name)) continue;
      const dirPath = path === '' ? name : `${path}/${name}`;
      result.folders.push({ name, path: dirPath, parentPath: parentOf(dirPath) });
      const segment = diskFolderSegment(name);
      await readDirectory(dirPath, written === '' ? segment : `${written}/${segment}`);
    }
  };
  await readDirectory('', '');

  const readOne = async (file: DiskFile) => {
    const absolute = absoluteDiskPath(root, file.path);
    try {
      const text = decodeUtf8Strictly(await fs.readFile(absolute));
      if (text === null) throw new Error('not UTF-8 text');
      file.content = text;
    } catch (error) {
      console.warn(UNREADABLE_LOG, absolute, error);
      file.readOnly = true;
    }
  };
  for (let at = 0; at < unread.length; at += READ_BATCH) {
    if (at > 0) await yieldToPage();
    await Promise.all(unread.slice(at, at + READ_BATCH).map(readOne));
  }
  return result;
}

/** True when the folder holds nothing but dot-entries; false for an empty path or a listing failure. */
export async function isFolderEffectivelyEmpty(folderPath: string, fs: WorkspaceFs = shellWorkspaceFs): Promise<boolean> {
  const root = trimFolderPath(folderPath);
  if (root === '') return false;
  try {
    const entries = await fs.readDir(root);
    return !entries.some((entry) => {
      const name = dirEntryName(entry);
      return name !== '' && !name.startsWith('.');
    });
  } catch {
    return false;
  }
}

export const NO_FOLDER_SELECTED = 'No folder was selected.';
export const FOLDER_NOT_EMPTY =
  'This folder is not empty. Choose an empty folder so the IDE workspace mirror does not overwrite or mix with existing files.';

/** Whether "Save to New Folder…" may use the folder: it must hold no entry at all (dot-entries count). */
export async function isDirectoryEmptyForWorkspaceSave(
  folderPath: string,
  fs: WorkspaceFs = shellWorkspaceFs,
): Promise<{ ok: true } | { ok: false; message: string }> {
  const root = trimFolderPath(folderPath);
  if (root === '') return { ok: false, message: NO_FOLDER_SELECTED };
  try {
    const entries = await fs.readDir(root);
    return entries.length === 0 ? { ok: true } : { ok: false, message: FOLDER_NOT_EMPTY };
  } catch (error) {
    console.warn('[useIdeTabs] isDirectoryEmptyForWorkspaceSave:', error);
    return { ok: false, message: `Could not read the folder: ${describeError(error)}` };
  }
}

const labelOf = (relativePath: string) => relativePath.replace(/\.morvex\.json$/i, '');

/**
 * The runnable bundles at the top of the workspace folder and one level down (links are not followed),
 * sorted by relative path with letter case and accents ignored.
 */
export async function listWorkspaceBundles(
  folderPath: string,
  fs: WorkspaceFs = shellWorkspaceFs,
  isDesktopShell: () => boolean = () => true,
): Promise<WorkspaceBundleEntry[]> {
  const root = trimFolderPath(folderPath);
  if (!isDesktopShell() || root === '') return [];
  const bundles: WorkspaceBundleEntry[] = [];
  const visible = (entry: { name: string; isSymlink: boolean }) => {
    const name = dirEntryName(entry);
    return name !== '' && !name.startsWith('.') && !entry.isSymlink ? name : null;
  };
  const top = await fs.readDir(root);
  for (const entry of top) {
    const name = visible(entry);
    if (name === null || entry.isDirectory || !isRunnableBundleFile(name)) continue;
    const relativePath = name.replace(/\\/g, '/');
    bundles.push({ relativePath, fullPath: await fs.joinPath(root, name), label: labelOf(relativePath) });
  }
  for (const entry of top) {
    const dir = visible(entry);
    if (dir === null || !entry.isDirectory) continue;
    try {
      const dirPath = await fs.joinPath(root, dir);
      for (const inner of await fs.readDir(dirPath)) {
        const name = visible(inner);
        if (name === null || inner.isDirectory || !isRunnableBundleFile(name)) continue;
        const relativePath = `${dir}/${name}`.replace(/\\/g, '/');
        bundles.push({ relativePath, fullPath: await fs.joinPath(dirPath, name), label: labelOf(relativePath) });
      }
    } catch {
      // A directory that cannot be listed is passed over.
    }
  }
  return bundles.sort((a, b) => byDisplayName(a.relativePath, b.relativePath));
}
