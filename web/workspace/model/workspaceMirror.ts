// The workspace folder on disk: the mirror that writes the workspace's files into it, the refresh that reads
// it back, linking a folder (load or save), and the removals behind deleting a file or a folder.
//
// Every disk operation of the workspace runs in one serial queue, in the order it was started, so a refresh
// never reads a file that a mirror is still writing. The mirror remembers, per path, the text it last wrote
// or read there (as a digest stored with the workspace, so it holds across restarts): a save writes only the
// files whose text changed, and before it writes one it checks that the disk still holds what it remembers.
// A file changed on disk meanwhile is taken in by the next refresh when its tab did not change; when both
// changed, or nothing is known of the file, both texts are kept: the IDE's stays in its file and the disk's
// goes beside it under a second name. A file that cannot be written does not stop the others: each failure is
// told once with the system's reason, and the file is tried again at the next run. Renames move the
// workspace's own file to its new path. Links are never followed, and read-only files (see diskRead) are never
// written. A refresh that finds everything as it was changes nothing, so a focus of the window with nothing
// changed writes nothing.

import { hasScratchWork, defaultStrategyTemplate, fileNameTakenInFolder } from './rules';
import { folderChain } from '../naming/modulePaths';
import { describeError } from '../naming/shellChecks';
import type { IdeFolder, IdeTab } from '../naming/types';
import { decodeUtf8Strictly, shellWorkspaceFs, type WorkspaceFs } from './diskAccess';
import { KnownTexts, textDigest } from './diskDigest';
import {
  absoluteDiskPath,
  diskFolderSegment,
  diskFolderSegments,
  diskPlaceOf,
  importSkipFolderNames,
  trimFolderPath,
  workspaceTabPath,
} from './diskPaths';
import {
  importWorkspaceFromDisk,
  isDirectoryEmptyForWorkspaceSave,
  isFolderEffectivelyEmpty,
  type DiskFile,
  type DiskWorkspace,
  type FileStamp,
} from './diskRead';
import { pageTurns } from './pageTurns';
import { saveIdeWorkspace, setWorkspaceRootPath, type WorkspaceFileDeps } from './workspaceFile';
import { toastWarning } from '../../frame';
import type { WorkspaceDisk, WorkspaceState, WorkspaceStore } from './workspaceStore';

export const LOAD_OUTSIDE_DESKTOP = 'Loading a workspace folder only works in the Orvantelix desktop app.';
export const SAVE_OUTSIDE_DESKTOP = 'Mirror to folder only works in the Orvantelix desktop app.';
export const SAVE_BEFORE_LOADING =
  'Save your workspace to a folder before loading a different folder.\n\nUse "Save to folder…" to choose where your current files are mirrored, then you can load from another folder.';
export const LOAD_FAILED = 'Could not load workspace from folder.';
export const SAVE_FAILED = 'Could not save workspace to a folder.';
export const DEFAULT_FILE_NAME = 'untitled_1.py';

/** What the user is told when a file changed both on disk and in the IDE since the mirror last saw it. */
export function keptBothMessage(relativePath: string, copyPath: string): string {
  return `The file "${relativePath}" was changed on disk outside the IDE and also edited in the IDE. Both texts are kept: the IDE's stays in "${relativePath}", the one from disk is in "${copyPath}".`;
}

/** One file the mirror could not write, with the system's reason. */
export interface UnwrittenFile {
  path: string;
  reason: string;
}

/** The one notice for the files a mirror could not write. */
export function unwrittenFilesMessage(files: readonly UnwrittenFile[]): string {
  const lines = files.map((file) => `"${file.path}": ${file.reason}`);
  return `These files could not be saved to the workspace folder. Your changes are kept in the IDE and saved again with your next edit or "Sync from disk". ${lines.join('; ')}.`;
}

/** The name beside a file under which the disk's text of a conflict is kept: "a (from disk).py", then " 2"… */
export function diskCopyTitle(title: string, n: number): string {
  const trimmed = title.trim();
  const dot = trimmed.lastIndexOf('.');
  const cut = dot > 0 ? dot : trimmed.length;
  const mark = n <= 1 ? ' (from disk)' : ` (from disk ${n})`;
  return `${trimmed.slice(0, cut)}${mark}${trimmed.slice(cut)}`;
}

/** The system's reason of a failed file operation: its text after the path it names. */
export function failureReason(error: unknown, absolutePath: string): string {
  // The shell's own words: the shared error text would hide a technical one behind a general phrase.
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : describeError(error);
  const at = text.indexOf(`${absolutePath}: `);
  if (at >= 0) return text.slice(at + absolutePath.length + 2);
  // Another path on the way (a folder that could not be made): "<step> <path>: <reason>".
  const last = text.lastIndexOf(': ');
  return /^[a-z][a-z ]* \//.test(text) && last >= 0 ? text.slice(last + 2) : text;
}

// A full disk frees up again: the file stays editable. Any other reason (no right to write, a read-only file
// system, a name too long) lasts until the user acts, and the file is shown read-only meanwhile.
const passingFailure = /no space left|quota/i;

/** The message after deleting a folder whose directory held entries the workspace did not write. */
export function keptOnDiskMessage(folderPath: string, kept: readonly string[]): string {
  const shown = kept.slice(0, 20);
  const more = kept.length > shown.length ? [`… and ${kept.length - shown.length} more`] : [];
  return `The folder "${folderPath}" was removed from the workspace, but these items were left on disk because the IDE did not write them:\n\n${[...shown, ...more].join('\n')}`;
}

/** A file the workspace would write through a link in its folder (links are never followed). */
export class LinkedPathError extends Error {
  constructor(
    readonly relativePath: string,
    /** The link, relative to the workspace folder. */
    readonly link: string,
  ) {
    super(`write ${relativePath}: ${link} is a link`);
    this.name = 'LinkedPathError';
  }
}

export interface WorkspaceMirrorDeps {
  fs: WorkspaceFs;
  files: WorkspaceFileDeps;
  isDesktopShell(): boolean;
  /** The web view's blocking message box. */
  alert(message: string): void;
  /** A notice that does not stop the user (a warning toast). */
  warn(message: string): void;
  newTabId(): string;
  newFolderId(): string;
}

export interface WorkspaceMirror extends WorkspaceDisk {
  /** Writes the given lists into the folder (only what changed); failures go to the caller. */
  mirrorWorkspaceToDisk(folderPath: string, tabs: readonly IdeTab[], folders: readonly IdeFolder[]): Promise<void>;
  /** Removes the tab's file; failures are logged. */
  removeTabFileFromDisk(folderPath: string, tab: IdeTab, folders: readonly IdeFolder[]): Promise<void>;
  /** Removes what the workspace wrote in the folder's directory and the directories left empty; failures are logged. */
  removeFolderTreeFromDisk(folderPath: string, folderId: string, folders: readonly IdeFolder[]): Promise<void>;
  /** Resolves when every disk operation started so far has ended. */
  idle(): Promise<void>;
}

interface TextOnDisk {
  kind: 'missing' | 'link' | 'directory' | 'unreadable' | 'text';
  /** Without a byte-order mark. */
  text?: string;
  /** The file begins with a UTF-8 byte-order mark, which its text leaves out and a write puts back. */
  bom?: boolean;
}

const BYTE_ORDER_MARK = '\uFEFF';
const startsWithByteOrderMark = (bytes: Uint8Array) => bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;

// A file changed this shortly before its listing may change again within the same time stamp: its size and
// time do not vouch for its text, which the next sync reads again.
const SETTLED_MS = 2_000;

const sameTab = (a: IdeTab, b: IdeTab) =>
  a.tabId === b.tabId &&
  a.title === b.title &&
  a.content === b.content &&
  a.folderId === b.folderId &&
  a.readOnly === b.readOnly &&
  a.unwritable === b.unwritable;

const textOf = (value: unknown) => (typeof value === 'string' ? value : '');
const directoryOf = (relativePath: string) =>
  relativePath.includes('/') ? relativePath.slice(0, relativePath.lastIndexOf('/')) : '';

/** The untouched default file of a workspace that had none stored: a file of that name on disk wins over it. */
const isUntouchedDefault = (tab: IdeTab) =>
  tab.title.trim() === DEFAULT_FILE_NAME && tab.folderId === null && tab.content === defaultStrategyTemplate;

type Files = Pick<WorkspaceState, 'folders' | 'tabs' | 'openTabIds' | 'activeTabId'>;

/** Whether two workspaces hold the same files at the same places, open and active alike; folder ids aside. */
function sameWorkspace(a: Files, b: Files): boolean {
  const folderPaths = (w: Files) => w.folders.map((f) => diskFolderSegments(f.id, w.folders).join('/')).join('\n');
  const sameList = (x: readonly string[], y: readonly string[]) => x.length === y.length && x.every((v, i) => v === y[i]);
  return (
    a.activeTabId === b.activeTabId &&
    sameList(a.openTabIds, b.openTabIds) &&
    folderPaths(a) === folderPaths(b) &&
    a.tabs.length === b.tabs.length &&
    a.tabs.every((tab, i) => {
      const other = b.tabs[i] as IdeTab;
      return (
        tab.tabId === other.tabId &&
        tab.title === other.title &&
        tab.content === other.content &&
        (tab.readOnly === true) === (other.readOnly === true) &&
        workspaceTabPath(tab, a.folders) === workspaceTabPath(other, b.folders)
      );
    })
  );
}

export function createWorkspaceMirror(store: WorkspaceStore, deps: WorkspaceMirrorDeps): WorkspaceMirror {
  const { fs } = deps;

  // ---- One queue for every disk operation ----
  let tail: Promise<unknown> = Promise.resolve();
  const enqueue = <T>(task: () => Promise<T>): Promise<T> => {
    const run = tail.then(task, task).finally(publish);
    tail = run.catch(() => undefined);
    return run;
  };

  // ---- What the mirror knows of the folder ----
  let knownRoot = '';
  /** Relative path -> the text last written or read there. */
  const known = new KnownTexts();
  /** Tab id -> where its file lies. */
  const pathOfTab = new Map<string, string>();
  /** Relative path -> the reason already told for a file that could not be written. */
  const told = new Map<string, string>();
  /**
   * Relative path -> the size and time the listing gave for the file when its text was last read; a sync
   * reads again only the files whose listing differs. Forgotten when the mirror writes the file.
   */
  const seenOnDisk = new Map<string, { stamp: FileStamp; text: string }>();
  const forRoot = (root: string) => {
    if (root === knownRoot) return;
    knownRoot = root;
    known.clear();
    pathOfTab.clear();
    told.clear();
    seenOnDisk.clear();
  };
  const forget = (relativePath: string) => {
    known.delete(relativePath);
    seenOnDisk.delete(relativePath);
  };
  /** The text of a file still as it was when last read, by its size and time; undefined to read it. */
  const unchangedText = (relativePath: string, stamp: FileStamp | null) => {
    const seen = seenOnDisk.get(relativePath);
    if (seen === undefined || stamp === null) return undefined;
    return seen.stamp.size === stamp.size && seen.stamp.mtime === stamp.mtime ? seen.text : undefined;
  };

  // The stored workspace was mirrored when it was saved: its files are where its paths say, so a rename
  // made before the first mirror of this page life still moves them; and what each file held then is known.
  const seed = () => {
    const state = store.getState();
    const root = trimFolderPath(state.workspaceRootPath);
    if (root === '' || knownRoot !== '') return;
    forRoot(root);
    known.seed(state.diskDigests);
    for (const tab of state.tabs) if (tab.readOnly !== true) pathOfTab.set(tab.tabId, workspaceTabPath(tab, state.folders));
  };

  /** The digests to store when they changed since the last were taken and differ from the stored ones. */
  const changedDigests = () => {
    const digests = known.takeChangedDigests();
    if (digests === null) return null;
    const stored = store.getState().diskDigests;
    const paths = Object.keys(digests);
    const same = paths.length === Object.keys(stored).length && paths.every((path) => stored[path] === digests[path]);
    return same ? null : digests;
  };
  /** Hands what the mirror now knows of the linked folder to the store, which saves it with the workspace. */
  const publish = () => {
    if (knownRoot === '' || knownRoot !== trimFolderPath(store.getState().workspaceRootPath)) return;
    const digests = changedDigests();
    if (digests !== null) store.setDiskDigests(digests);
  };
  if (store.getState().workspaceReady) seed();
  else {
    const unsubscribe = store.subscribe(() => {
      if (!store.getState().workspaceReady) return;
      unsubscribe();
      seed();
    });
  }

  const rootOf = (state: WorkspaceState) => trimFolderPath(state.workspaceRootPath);

  const lstatOrNull = async (path: string) => {
    try {
      return await fs.lstat(path);
    } catch {
      return null;
    }
  };

  const readOnDisk = async (path: string): Promise<TextOnDisk> => {
    const info = await lstatOrNull(path);
    if (info === null) return { kind: 'missing' };
    if (info.isSymlink) return { kind: 'link' };
    if (info.isDirectory) return { kind: 'directory' };
    try {
      const bytes = await fs.readFile(path);
      const text = decodeUtf8Strictly(bytes);
      return text === null ? { kind: 'unreadable' } : { kind: 'text', text, bom: startsWithByteOrderMark(bytes) };
    } catch {
      return { kind: 'unreadable' };
    }
  };

  /**
   * The first directory on the way from the folder to the relative directory that is a link (never written
   * through), as a path relative to the folder; null when there is none.
   */
  const linkOnWay = async (root: string, directory: string, checked: Map<string, boolean>): Promise<string | null> => {
    let at = '';
    for (const segment of directory === '' ? [] : directory.split('/')) {
      at = at === '' ? segment : `${at}/${segment}`;
      let linked = checked.get(at);
      if (linked === undefined) {
        const info = await lstatOrNull(absoluteDiskPath(root, at));
        linked = info?.isSymlink === true;
        checked.set(at, linked);
        if (info === null) return null; // the rest is made by mkdir
      }
      if (linked) return at;
    }
    return null;
  };
  const throughLink = async (root: string, directory: string, checked: Map<string, boolean>) =>
    (await linkOnWay(root, directory, checked)) !== null;

  const setTab = (tabId: string, change: Partial<IdeTab>) => {
    const state = store.getState();
    if (!state.tabs.some((tab) => tab.tabId === tabId)) return;
    store.update({ tabs: state.tabs.map((tab) => (tab.tabId === tabId ? { ...tab, ...change } : tab)) });
  };

  const contentOf = (tabId: string) => store.getState().tabs.find((tab) => tab.tabId === tabId)?.content;

  /** Marks the tab's file as not writable for that reason, or clears the mark (undefined). */
  const markUnwritable = (tabId: string, reason: string | undefined) => {
    const state = store.getState();
    const tab = state.tabs.find((t) => t.tabId === tabId);
    if (tab === undefined || tab.unwritable === reason) return;
    const { unwritable: _, ...rest } = tab;
    const next: IdeTab = reason === undefined ? rest : { ...rest, unwritable: reason };
    store.update({ tabs: state.tabs.map((t) => (t.tabId === tabId ? next : t)) });
  };

  // ---- The mirror ----

  const writeFile = async (root: string, relativePath: string, content: string, bom = false) => {
    const directory = directoryOf(relativePath);
    if (directory !== '') await fs.mkdir(absoluteDiskPath(root, directory), { recursive: true });
    seenOnDisk.delete(relativePath);
    await fs.writeTextFile(absoluteDiskPath(root, relativePath), bom ? BYTE_ORDER_MARK + content : content);
    known.set(relativePath, content);
  };

  /**
   * Keeps the disk's text of a file that changed both here and on disk: it is written beside the file under
   * a second name, which joins the workspace next to the file. Gives that path. The file itself is left as
   * it is; the caller keeps the IDE's text.
   */
  const keepDiskCopy = async (root: string, tab: IdeTab, relativePath: string, onDisk: string, inFolder: string[]) => {
    const directory = directoryOf(relativePath);
    for (let n = 1; ; n++) {
      const title = diskCopyTitle(tab.title, n);
      const name = workspaceTabPath({ title, folderId: null }, []);
      const copyPath = directory === '' ? name : `${directory}/${name}`;
      const taken =
        fileNameTakenInFolder(store.getState().tabs, tab.folderId, title) ||
        inFolder.some((other) => other.toLowerCase() === copyPath.toLowerCase()) ||
        (await lstatOrNull(absoluteDiskPath(root, copyPath))) !== null;
      if (taken) continue;
      await writeFile(root, copyPath, onDisk);
      return { title, copyPath };
    }
  };

  /** Moves a renamed tab's file from its old path, when it is the workspace's own and nothing is in the way. */
  const moveFile = async (root: string, from: string, to: string, checked: Map<string, boolean>, left: Set<string>) => {
    const old = await lstatOrNull(absoluteDiskPath(root, from));
    if (old === null || old.isSymlink || !old.isFile) return;
    if ((await lstatOrNull(absoluteDiskPath(root, to))) !== null) return;
    if (await throughLink(root, directoryOf(to), checked)) return;
    const directory = directoryOf(to);
    if (directory !== '') await fs.mkdir(absoluteDiskPath(root, directory), { recursive: true });
    await fs.rename(absoluteDiskPath(root, from), absoluteDiskPath(root, to));
    known.move(from, to);
    // A move keeps the file's size and time.
    const seen = seenOnDisk.get(from);
    seenOnDisk.delete(from);
    if (seen !== undefined) seenOnDisk.set(to, seen);
    if (directoryOf(from) !== '') left.add(directoryOf(from));
  };

  /** Removes the directories a move left empty, deepest first, up to the workspace folder. */
  const removeEmptyDirectories = async (root: string, directories: Iterable<string>) => {
    const all = new Set<string>();
    for (const directory of directories) {
      for (let at = directory; at !== ''; at = directoryOf(at)) all.add(at);
    }
    for (const directory of [...all].sort((a, b) => b.split('/').length - a.split('/').length)) {
      const path = absoluteDiskPath(root, directory);
      const info = await lstatOrNull(path);
      if (info === null || info.isSymlink || !info.isDirectory) continue;
      if ((await fs.readDir(path)).length === 0) await fs.remove(path);
    }
  };

  /**
   * Writes one tab's file when its text changed; throws what the disk answered. `strict` (the assistant's
   * sync) also throws for a file that cannot be written where its tab says, through a link or over a folder,
   * instead of passing it over: a change offered for review must be on disk.
   */
  const mirrorTab = async (
    root: string,
    tab: IdeTab,
    relativePath: string,
    checked: Map<string, boolean>,
    left: Set<string>,
    keptBoth: string[],
    strict: boolean,
  ) => {
    const content = textOf(tab.content);
    const previous = pathOfTab.get(tab.tabId);
    if (previous !== undefined && previous !== relativePath) await moveFile(root, previous, relativePath, checked, left);
    pathOfTab.set(tab.tabId, relativePath);
    if (known.matches(relativePath, content) === true) return;

    const absolute = absoluteDiskPath(root, relativePath);
    const link = await linkOnWay(root, directoryOf(relativePath), checked);
    if (link !== null) {
      if (strict) throw new LinkedPathError(relativePath, link);
      console.warn('[ide_workspace_fs_sync] Not written through a link:', absolute);
      return;
    }
    const disk = await readOnDisk(absolute);
    if (disk.kind === 'link' || disk.kind === 'directory') {
      if (strict && disk.kind === 'link') throw new LinkedPathError(relativePath, relativePath);
      if (strict) throw new Error(`write ${absolute}: Is a directory`);
      console.warn('[ide_workspace_fs_sync] Not written through a link:', absolute);
      return;
    }
    if (disk.kind === 'unreadable') {
      // What lies there is not text the workspace can hold; the tab keeps its text but is never written.
      console.warn('[ide_workspace_fs_sync] Not written over a file that is not UTF-8 text:', absolute);
      setTab(tab.tabId, { readOnly: true });
      return;
    }
    if (disk.kind === 'text') {
      const onDisk = disk.text as string;
      if (onDisk === content) {
        known.set(relativePath, content);
        return;
      }
      const diskKept = known.matches(relativePath, onDisk);
      if (diskKept !== true) {
        // The default file, untouched, of a folder that already holds a file of that name: the file wins.
        if (diskKept === undefined && isUntouchedDefault(tab) && contentOf(tab.tabId) === content) {
          known.set(relativePath, onDisk);
          setTab(tab.tabId, { content: onDisk });
          return;
        }
        // Changed outside since the mirror last saw it, or never seen: both texts are kept.
        const copy = await keepDiskCopy(root, tab, relativePath, onDisk, []);
        // The disk's text is safe beside it: the file is free to take the IDE's, now or at a later try.
        known.set(relativePath, onDisk);
        const copyTab: IdeTab = { tabId: deps.newTabId(), title: copy.title, content: onDisk, folderId: tab.folderId };
        pathOfTab.set(copyTab.tabId, copy.copyPath);
        const state = store.getState();
        store.update({ tabs: [...state.tabs, copyTab], openTabIds: [...state.openTabIds, copyTab.tabId] });
        keptBoth.push(keptBothMessage(relativePath, copy.copyPath));
      }
    }
    await writeFile(root, relativePath, content, disk.bom === true);
  };

  /** Tells once what could not be written, and marks those files; a file written again loses its mark. */
  const reportUnwritten = (failed: readonly (UnwrittenFile & { tabId: string })[], written: readonly string[]) => {
    // Only marked tabs are looked up: a mirror of thousands of files passes each of them here.
    const marked = new Set(store.getState().tabs.flatMap((tab) => (tab.unwritable === undefined ? [] : [tab.tabId])));
    for (const tabId of written) if (marked.has(tabId)) markUnwritable(tabId, undefined);
    const failedPaths = new Set(failed.map((file) => file.path));
    for (const path of [...told.keys()]) if (!failedPaths.has(path)) told.delete(path);
    for (const file of failed) markUnwritable(file.tabId, passingFailure.test(file.reason) ? undefined : file.reason);
    const fresh = failed.some((file) => told.get(file.path) !== file.reason);
    for (const file of failed) told.set(file.path, file.reason);
    if (fresh) deps.warn(unwrittenFilesMessage(failed));
  };

  /**
   * Writes the lists into the folder, going on past a file that cannot be written; `strict` (the assistant's
   * sync) stops at the first such file and fails with its error instead.
   */
  const mirrorLists = async (rootPath: string, tabs: readonly IdeTab[], folders: readonly IdeFolder[], strict = false) => {
    const root = trimFolderPath(rootPath);
    if (!deps.isDesktopShell() || root === '') return;
    forRoot(root);
    const claimed = new Set<string>();
    const checked = new Map<string, boolean>();
    const left = new Set<string>();
    const failed: (UnwrittenFile & { tabId: string })[] = [];
    const written: string[] = [];
    const keptBoth: string[] = [];
    // Thousands of unchanged files are checked without a wait on the disk: the page gets its turns meanwhile.
    const turn = pageTurns();
    for (const tab of tabs) {
      await turn();
      if (tab.readOnly === true) continue;
      const relativePath = workspaceTabPath(tab, folders);
      // Never one path for two tabs.
      if (claimed.has(relativePath.toLowerCase())) continue;
      claimed.add(relativePath.toLowerCase());
      try {
        await mirrorTab(root, tab, relativePath, checked, left, keptBoth, strict);
        written.push(tab.tabId);
      } catch (error) {
        if (strict) throw error;
        const reason = failureReason(error, absoluteDiskPath(root, relativePath));
        console.warn('[ide_workspace_fs_sync] Not written:', absoluteDiskPath(root, relativePath), error);
        failed.push({ tabId: tab.tabId, path: relativePath, reason });
      }
    }
    try {
      await removeEmptyDirectories(root, left);
    } catch (error) {
      console.warn('[ide_workspace_fs_sync] remove empty folder:', error);
    }
    reportUnwritten(failed, written);
    for (const message of keptBoth) deps.warn(message);
  };

  const mirrorCurrent = () => {
    const state = store.getState();
    return mirrorLists(state.workspaceRootPath, state.tabs, state.folders);
  };

  // ---- Building the workspace from what was read ----

  /**
   * The workspace's folders from what was read. A folder of `current` with the same name in the same parent
   * stays as it is (its id too), so that what hangs on it (the files in it, the sidebar) does not change.
   */
  const buildFolders = (disk: DiskWorkspace, current: readonly IdeFolder[] = []) => {
    const idOfPath = new Map<string, string>();
    const key = (parentId: string | null, name: string) => `${parentId ?? ''}\u0000${name}`;
    const existing = new Map<string, IdeFolder>();
    for (const folder of current)
      if (!existing.has(key(folder.parentId, folder.name))) existing.set(key(folder.parentId, folder.name), folder);
    const folders: IdeFolder[] = disk.folders.map((folder) => {
      const parentId = folder.parentPath === null ? null : (idOfPath.get(folder.parentPath) ?? null);
      const same = existing.get(key(parentId, folder.name));
      if (same !== undefined) existing.delete(key(parentId, folder.name));
      const kept = same ?? { id: deps.newFolderId(), name: folder.name, parentId };
      idOfPath.set(folder.path === '' ? folder.name : folder.path, kept.id);
      return kept;
    });
    const folderOf = (path: string | null) => (path === null ? null : (idOfPath.get(path) ?? null));
    return { folders, folderOf };
  };

  /**
   * The id among the folders just read (added to) of the folder at the same place on disk as `folderId` among
   * the current folders; the folders missing there are made with their names and ids.
   */
  const placeFolder = (folderId: string | null, current: readonly IdeFolder[], read: IdeFolder[]) => {
    let parentId: string | null = null;
    for (const folder of folderChain(folderId, current)) {
      const segment = diskFolderSegment(folder.name);
      const found = read.find((f) => f.parentId === parentId && diskFolderSegment(f.name) === segment);
      if (found === undefined) read.push({ id: folder.id, name: folder.name, parentId });
      parentId = found?.id ?? folder.id;
    }
    return parentId;
  };

  /** The digests to store of the texts just read, taken with the page's turns between them. */
  const digestsOfRead = async (files: readonly DiskFile[]) => {
    const digests = new Map<string, string>();
    const turn = pageTurns();
    for (const file of files) {
      if (!file.readNow || file.readOnly) continue;
      await turn();
      digests.set(file.path, textDigest(file.content));
    }
    return digests;
  };

  /**
   * Forgets what the mirror knew and takes what was just read: each file with the tab that stands for it.
   * `digests` are those of the texts read now; `listedAt` the time the folder was listed.
   */
  const remember = (
    read: readonly { file: DiskFile; tabId: string | null }[],
    digests: ReadonlyMap<string, string> = new Map(),
    listedAt = Date.now(),
  ) => {
    pathOfTab.clear();
    const paths = new Set<string>();
    for (const { file, tabId } of read) {
      if (tabId !== null) pathOfTab.set(tabId, file.path);
      if (file.readOnly) continue;
      paths.add(file.path);
      known.set(file.path, file.content, digests.get(file.path) ?? null);
      if (!file.readNow) continue;
      if (file.stamp !== null && file.stamp.mtime < listedAt - SETTLED_MS)
        seenOnDisk.set(file.path, { stamp: file.stamp, text: file.content });
      else seenOnDisk.delete(file.path);
    }
    known.keepOnly(paths);
    for (const path of [...seenOnDisk.keys()]) if (!paths.has(path)) seenOnDisk.delete(path);
  };

  // ---- Refresh ----

  /**
   * Reads the folder back. The folder is read while the user goes on working, so what the user did to a file
   * since `since` (the state when the operation started) wins over what was read: a file typed into keeps its
   * text, a file renamed or moved keeps its place (its file follows at the next mirror), a file deleted does
   * not come back, a file made is kept. A file the user left alone takes the disk's text.
   */
  const refreshNow = async (since: WorkspaceState = store.getState()) => {
    if (!deps.isDesktopShell()) return;
    const root = rootOf(store.getState());
    if (root === '') return;
    forRoot(root);
    const listedAt = Date.now();
    // Only the files whose size or time changed since they were last read are read again.
    const disk = await importWorkspaceFromDisk(root, fs, unchangedText);
    if (disk.tabs.length === 0 && store.getState().tabs.length > 0) {
      console.warn('[useIdeTabs] refreshWorkspaceFromDiskNow: import returned no files; keeping workspace as-is');
      return;
    }
    const digests = await digestsOfRead(disk.tabs);

    const startTabs = new Map(since.tabs.map((tab) => [tab.tabId, tab]));
    const startPathOf = (tab: IdeTab) => diskPlaceOf(tab, since.folders);
    const atStart = new Map<string, IdeTab>();
    for (const tab of since.tabs) if (!atStart.has(startPathOf(tab))) atStart.set(startPathOf(tab), tab);
    /** Whether the user changed the tab since the start: made, renamed, moved or typed into. */
    const changedSince = (tab: IdeTab, state: WorkspaceState) => {
      const before = startTabs.get(tab.tabId);
      return (
        before === undefined || before.content !== tab.content || diskPlaceOf(tab, state.folders) !== startPathOf(before)
      );
    };
    /**
     * The tab that stands for the file at `path` now: the one that lay there at the start (null when deleted
     * since), else one made there since; `moved` when it no longer lies there.
     */
    const holderOf = (state: WorkspaceState) => {
      const byId = new Map(state.tabs.map((tab) => [tab.tabId, tab]));
      const byPath = new Map<string, IdeTab>();
      for (const tab of state.tabs) {
        const path = diskPlaceOf(tab, state.folders);
        if (!byPath.has(path)) byPath.set(path, tab);
      }
      return (path: string): { tab: IdeTab | null; moved: boolean } | undefined => {
        const before = atStart.get(path);
        if (before !== undefined) {
          const tab = byId.get(before.tabId) ?? null;
          return { tab, moved: tab !== null && diskPlaceOf(tab, state.folders) !== path };
        }
        const made = byPath.get(path);
        return made !== undefined && !startTabs.has(made.tabId) ? { tab: made, moved: false } : undefined;
      };
    };

    // Files changed both here and on disk since the mirror last saw them, or of which nothing is known: both
    // texts are kept, the tab's in the tab (written by the next mirror) and the disk's beside it under a second
    // name. Files are checked again after each copy is written, so the commit below, made without waiting,
    // never takes the disk's text over an edit the user made meanwhile.
    const keepTab = new Set<string>();
    const keptBoth: string[] = [];
    const copies = new Set<string>();
    for (;;) {
      const holder = holderOf(store.getState());
      const conflict = disk.tabs.find((file) => {
        const current = holder(file.path)?.tab;
        if (keepTab.has(file.path) || file.readOnly || current == null || current.readOnly === true) return false;
        if (current.content === file.content) return false;
        return known.matches(file.path, file.content) !== true && known.matches(file.path, current.content) !== true;
      });
      if (conflict === undefined) break;
      keepTab.add(conflict.path);
      const current = holder(conflict.path)?.tab as IdeTab;
      const beside = disk.tabs.filter((file) => file.folderPath === conflict.folderPath).map((file) => file.path);
      const copy = await keepDiskCopy(root, current, conflict.path, conflict.content, beside);
      const copyFile: DiskFile = { ...conflict, title: copy.title, path: copy.copyPath, readOnly: false };
      disk.tabs.splice(disk.tabs.indexOf(conflict) + 1, 0, copyFile);
      copies.add(copy.copyPath);
      keptBoth.push(keptBothMessage(conflict.path, copy.copyPath));
    }

    const state = store.getState();
    const holder = holderOf(state);
    const { folders, folderOf } = buildFolders(disk, state.folders);
    const usedIds = new Set<string>();
    const read: { file: DiskFile; tabId: string | null }[] = [];
    const tabs: IdeTab[] = [];
    const movedContent = new Map<string, string>();
    for (const file of disk.tabs) {
      const folderId = folderOf(file.folderPath);
      const held = holder(file.readOnly ? file.path : workspaceTabPath({ title: file.title, folderId }, folders));
      if (held !== undefined && held.tab === null) {
        // Deleted here since the start: its removal from disk is on its way.
        read.push({ file, tabId: null });
        continue;
      }
      const current = held?.tab != null && !usedIds.has(held.tab.tabId) ? held.tab : undefined;
      if (current !== undefined) usedIds.add(current.tabId);
      let content = file.content;
      if (current !== undefined && current.readOnly !== true && current.content !== file.content) {
        // The disk kept the known text, or both changed: the tab's text stays, to be written.
        // An editable tab over a file that cannot be written keeps its text too (it is not lost, only never written).
        if (file.readOnly || keepTab.has(file.path) || known.matches(file.path, file.content) === true)
          content = current.content;
      }
      if (current !== undefined && held?.moved === true) {
        // Renamed or moved since the start: the tab stays where the user put it; its file follows.
        read.push({ file, tabId: current.tabId });
        movedContent.set(current.tabId, content);
        continue;
      }
      const tab: IdeTab = { tabId: current?.tabId ?? deps.newTabId(), title: file.title, content, folderId };
      if (file.readOnly) tab.readOnly = true;
      // Still not written: the mark stays until a mirror writes it.
      else if (current?.unwritable !== undefined && content === current.content) tab.unwritable = current.unwritable;
      read.push({ file, tabId: tab.tabId });
      tabs.push(tab);
    }
    // A file the mirror has never placed in the folder (made while the folder was read, or not mirrored yet),
    // or one the user changed since the start, was not deleted on disk: it stays, in its folder, for the next
    // mirror to write. Read-only files come only from disk and follow it.
    for (const tab of state.tabs) {
      const moved = movedContent.get(tab.tabId);
      const kept =
        moved !== undefined ||
        (tab.readOnly !== true && !usedIds.has(tab.tabId) && (!pathOfTab.has(tab.tabId) || changedSince(tab, state)));
      if (!kept) continue;
      tabs.push({ ...tab, content: moved ?? tab.content, folderId: placeFolder(tab.folderId, state.folders, folders) });
    }
    remember(read, digests, listedAt);

    const newByPath = new Map<string, string>();
    for (const tab of tabs) {
      const path = diskPlaceOf(tab, folders);
      if (!newByPath.has(path)) newByPath.set(path, tab.tabId);
    }
    const oldById = new Map(state.tabs.map((tab) => [tab.tabId, tab]));
    const newIdOf = (oldId: string | null) => {
      const old = oldId === null ? undefined : oldById.get(oldId);
      return old === undefined ? undefined : newByPath.get(diskPlaceOf(old, state.folders));
    };
    let openTabIds: string[];
    let activeTabId: string | null;
    if (tabs.length === 0) {
      openTabIds = [];
      activeTabId = null;
    } else {
      openTabIds = [...new Set(state.openTabIds.flatMap((id) => newIdOf(id) ?? []))];
      if (openTabIds.length === 0) openTabIds = tabs.map((tab) => tab.tabId);
      activeTabId = newIdOf(state.activeTabId) ?? openTabIds[0] ?? tabs[0]?.tabId ?? null;
      if (activeTabId !== null && !openTabIds.includes(activeTabId)) openTabIds = [...openTabIds, activeTabId];
      // The disk's copy of a file changed on both sides opens beside it.
      for (const tab of tabs)
        if (copies.has(workspaceTabPath(tab, folders)) && !openTabIds.includes(tab.tabId)) openTabIds.push(tab.tabId);
    }
    // A file that did not change keeps its object, so nothing that shows it redraws and its saved form is reused.
    const oldTab = (tab: IdeTab) => {
      const old = oldById.get(tab.tabId);
      return old !== undefined && sameTab(old, tab) ? old : tab;
    };
    const newTabs = tabs.map(oldTab);
    const diskDigests = changedDigests();
    // Nothing changed on disk or here: the workspace stays as it is (folder ids and all), and nothing is saved.
    if (sameWorkspace(state, { folders, tabs: newTabs, openTabIds, activeTabId })) {
      if (diskDigests !== null) store.setDiskDigests(diskDigests);
      return;
    }
    // One commit: the page redraws once, whatever the number of files read.
    store.update(
      { folders, tabs: newTabs, openTabIds, activeTabId, ...(diskDigests === null ? {} : { diskDigests }) },
      activeTabId,
    );
    for (const message of keptBoth) deps.warn(message);
    await saveIdeWorkspace(store.getState(), deps.files);
  };

  // ---- Removal ----

  const removeTabFile = async (tab: IdeTab, folders: readonly IdeFolder[], rootPath: string) => {
    const root = trimFolderPath(rootPath);
    if (!deps.isDesktopShell() || root === '') return;
    forRoot(root);
    const placed = pathOfTab.get(tab.tabId);
    // A read-only file of unknown place may share its path with another file: it is left alone.
    const relativePath = placed ?? (tab.readOnly === true ? null : workspaceTabPath(tab, folders));
    pathOfTab.delete(tab.tabId);
    if (relativePath === null) return;
    const absolute = absoluteDiskPath(root, relativePath);
    try {
      if ((await lstatOrNull(absolute)) === null) return;
      await fs.remove(absolute);
      forget(relativePath);
    } catch (error) {
      console.warn('[ide_workspace_fs_sync] remove tab file:', absolute, error);
    }
  };

  const removeFolderTree = async (folderId: string, folders: readonly IdeFolder[], rootPath: string) => {
    const root = trimFolderPath(rootPath);
    if (!deps.isDesktopShell() || root === '') return;
    forRoot(root);
    const folder = folders.find((f) => f.id === folderId);
    if (folder === undefined) return;
    const state = store.getState();
    const directory = diskFolderSegments(folderId, folders).join('/');
    if (directory === '') return;
    const absolute = absoluteDiskPath(root, directory);

    // The workspace's own files in the tree: where its editable tabs of the subtree lie.
    const subtree = new Set([folderId]);
    for (let grew = true; grew;) {
      grew = false;
      for (const f of folders) {
        if (f.parentId !== null && subtree.has(f.parentId) && !subtree.has(f.id)) {
          subtree.add(f.id);
          grew = true;
        }
      }
    }
    const own = new Map<string, string>();
    for (const tab of state.tabs) {
      if (tab.readOnly === true || tab.folderId === null || !subtree.has(tab.folderId)) continue;
      own.set(pathOfTab.get(tab.tabId) ?? workspaceTabPath(tab, folders), tab.tabId);
    }

    const kept: string[] = [];
    // Removes what is the workspace's; gives whether the directory was left empty (and removed).
    const clear = async (relative: string): Promise<boolean> => {
      const entries = await fs.readDir(absoluteDiskPath(root, relative));
      let empty = true;
      for (const entry of entries) {
        const path = `${relative}/${entry.name}`;
        const passedOver = entry.name.startsWith('.') || importSkipFolderNames.has(entry.name);
        if (entry.isSymlink || !(entry.isDirectory || entry.isFile) || (entry.isDirectory && passedOver)) {
          kept.push(path);
          empty = false;
        } else if (entry.isDirectory) {
          if (!(await clear(path))) empty = false;
        } else if (own.has(path)) {
          await fs.remove(absoluteDiskPath(root, path));
          forget(path);
          pathOfTab.delete(own.get(path) as string);
        } else {
          kept.push(path);
          empty = false;
        }
      }
      if (empty) await fs.remove(absoluteDiskPath(root, relative));
      return empty;
    };

    try {
      const info = await lstatOrNull(absolute);
      if (info === null) return;
      if (info.isSymlink) {
        await fs.remove(absolute); // only the link
        return;
      }
      if (!info.isDirectory) return;
      await clear(directory);
    } catch (error) {
      console.warn('[ide_workspace_fs_sync] remove folder tree:', absolute, error);
    }
    if (kept.length > 0) deps.alert(keptOnDiskMessage(directory, kept));
  };

  // ---- Linking a folder ----

  const pickFolder = async (): Promise<string | null> => {
    const picked = await fs.openDialog({ directory: true, multiple: false });
    const path = Array.isArray(picked) ? picked[0] : picked;
    return typeof path === 'string' && path.trim() !== '' ? path.trim() : null;
  };

  const loadWorkspaceFromFolder = async (): Promise<boolean> => {
    if (!deps.isDesktopShell()) {
      deps.alert(LOAD_OUTSIDE_DESKTOP);
      return false;
    }
    const current = store.getState();
    if (rootOf(current) === '' && hasScratchWork(current.tabs, current.folders)) {
      deps.alert(SAVE_BEFORE_LOADING);
      return false;
    }
    try {
      const chosen = await pickFolder();
      if (chosen === null) return false;
      await enqueue(async () => {
        const root = trimFolderPath(chosen);
        forRoot(root);
        const listedAt = Date.now();
        const disk = await importWorkspaceFromDisk(root, fs, unchangedText);
        const digests = await digestsOfRead(disk.tabs);
        const { folders, folderOf } = buildFolders(disk);
        const tabs: IdeTab[] = disk.tabs.map((file) => {
          const tab: IdeTab = {
            tabId: deps.newTabId(),
            title: file.title,
            content: file.content,
            folderId: folderOf(file.folderPath),
          };
          if (file.readOnly) tab.readOnly = true;
          return tab;
        });
        remember(
          disk.tabs.map((file, index) => ({ file, tabId: (tabs[index] as IdeTab).tabId })),
          digests,
          listedAt,
        );
        const found = tabs.length > 0;
        if (!found && (await isFolderEffectivelyEmpty(root, fs)))
          tabs.push({ tabId: deps.newTabId(), title: DEFAULT_FILE_NAME, content: defaultStrategyTemplate, folderId: null });
        const openTabIds = found ? [] : tabs.map((tab) => tab.tabId);
        const activeTabId = openTabIds[0] ?? null;
        // What was known of the old folder goes with it (the new folder's digests follow at the end).
        store.update({ folders, tabs, openTabIds, activeTabId, workspaceRootPath: chosen, diskDigests: {} }, activeTabId);
        setWorkspaceRootPath(chosen, deps.files);
        if (tabs.length > 0) await mirrorCurrent();
        await saveIdeWorkspace(store.getState(), deps.files);
      });
      return true;
    } catch (error) {
      console.warn('[useIdeTabs] loadWorkspaceFromFolder:', error);
      deps.alert(`${LOAD_FAILED}\n\n${describeError(error)}`);
      return false;
    }
  };

  const saveWorkspaceToFolder = async (): Promise<boolean> => {
    if (!deps.isDesktopShell()) {
      deps.alert(SAVE_OUTSIDE_DESKTOP);
      return false;
    }
    try {
      const chosen = await pickFolder();
      if (chosen === null) return false;
      const usable = await isDirectoryEmptyForWorkspaceSave(chosen, fs);
      if (!usable.ok) {
        deps.alert(usable.message);
        return false;
      }
      await enqueue(async () => {
        forRoot(trimFolderPath(chosen));
        store.update({ workspaceRootPath: chosen, diskDigests: {} });
        setWorkspaceRootPath(chosen, deps.files);
        await mirrorCurrent();
      });
      return true;
    } catch (error) {
      console.warn('[useIdeTabs] saveWorkspaceToFolder:', error);
      deps.alert(`${SAVE_FAILED}\n\n${describeError(error)}`);
      return false;
    }
  };

  const linked = () => deps.isDesktopShell() && rootOf(store.getState()) !== '';

  return {
    // A timed save writes the workspace as it stands when its turn in the queue comes.
    mirror: () => enqueue(mirrorCurrent),
    removeTabFile: (tab, folders, rootPath) => enqueue(() => removeTabFile(tab, folders, rootPath)),
    removeFolderTree: (folderId, folders, rootPath) => enqueue(() => removeFolderTree(folderId, folders, rootPath)),
    saveWorkspaceToFolder,
    loadWorkspaceFromFolder,
    refreshWorkspaceFromDiskNow: () => (linked() ? enqueue(() => refreshNow()) : Promise.resolve()),
    resyncWorkspaceWithDiskNow: () =>
      linked()
        ? enqueue(async () => {
            // What the user does from here on, while the disk is written and read, wins over what is read.
            const since = store.getState();
            try {
              await mirrorCurrent();
              await refreshNow(since);
            } catch (error) {
              console.warn('[useIdeTabs] resyncWorkspaceWithDiskNow:', error);
            }
          })
        : Promise.resolve(),
    syncWorkspaceToSnapshot: (tabs, folders) =>
      enqueue(() => mirrorLists(store.getState().workspaceRootPath, tabs, folders, true)),
    mirrorWorkspaceToDisk: (folderPath, tabs, folders) => enqueue(() => mirrorLists(folderPath, tabs, folders)),
    removeTabFileFromDisk: (folderPath, tab, folders) => enqueue(() => removeTabFile(tab, folders, folderPath)),
    removeFolderTreeFromDisk: (folderPath, folderId, folders) =>
      enqueue(() => removeFolderTree(folderId, folders, folderPath)),
    idle: () => enqueue(async () => undefined),
  };
}

/** The mirror the program runs with: the shell's services, the web view's alert box and warning toasts. */
export function shellWorkspaceMirrorDeps(
  files: WorkspaceFileDeps,
  ids: { newTabId(): string; newFolderId(): string },
  isDesktopShell: () => boolean,
): WorkspaceMirrorDeps {
  return {
    fs: shellWorkspaceFs,
    files,
    isDesktopShell,
    alert: (message) => window.alert(message),
    // Long enough to read a list of files.
    warn: (message) => void toastWarning(message, { durationMs: 15_000 }),
    ...ids,
  };
}
