// Reading the workspace folder: its folders and files (`importWorkspaceFromDisk`), the emptiness tests of
// the folder dialog, and the runnable bundles that the charts and bulk runs list.
//
// Links are never followed: a linked entry is not read. A file comes in read-only when its bytes are not
// UTF-8, when it cannot be read, or when the mirror could not write it back to the same place (its name or a
// folder's name is not what the workspace would write, or an earlier file already claims that path, letter case
// ignored); read-only files are never written.

import { describeError } from '../naming/shellChecks';
import { safeFileName } from '../naming/safeNames';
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

export interface DiskFolder {
  name: string;
  /** Relative to the workspace folder, "/" between segments. */
  path: string;
  parentPath: string | null;
}

export interface DiskFile {
  title: string;
  content: string;
  folderPath: string | null;
  /** Where the file lies, relative to the workspace folder. */
  path: string;
  /** Never written back (see above). */
  readOnly: boolean;
}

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

/** Reads the folder tree: files of a directory first, then its subdirectories, depth first. */
export async function importWorkspaceFromDisk(
  folderPath: string,
  fs: WorkspaceFs = shellWorkspaceFs,
): Promise<DiskWorkspace> {
  const root = trimFolderPath(folderPath);
  const result: DiskWorkspace = { folders: [], tabs: [] };
  if (root === '') return result;
  const claimed = new Set<string>();

  // `path` is where the directory lies, `written` where the mirror would write its files.
  const readDirectory = async (path: string, written: string) => {
    const entries = await fs.readDir(absoluteDiskPath(root, path));
    const directories: string[] = [];
    const files: string[] = [];
    for (const entry of entries) {
      const name = dirEntryName(entry);
      if (name === '' || name.startsWith('.') || entry.isSymlink) continue;
      if (entry.isDirectory) directories.push(name);
      else if (!isRunnableBundleFile(name)) files.push(name);
    }
    directories.sort(byDisplayName);
    files.sort(byDisplayName);

    for (const name of files) {
      const filePath = path === '' ? name : `${path}/${name}`;
      const title = importedFileTitle(name);
      const writtenName = safeFileName(title);
      const target = written === '' ? writtenName : `${written}/${writtenName}`;
      let content = '';
      let readOnly = false;
      try {
        const text = decodeUtf8Strictly(await fs.readFile(absoluteDiskPath(root, filePath)));
        if (text === null) throw new Error('not UTF-8 text');
        content = text;
      } catch (error) {
        console.warn(UNREADABLE_LOG, absoluteDiskPath(root, filePath), error);
        readOnly = true;
      }
      if (target !== filePath || claimed.has(target.toLowerCase())) readOnly = true;
      else claimed.add(target.toLowerCase());
      result.tabs.push({ title, content, folderPath: parentOf(filePath), path: filePath, readOnly });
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
