// The stored workspace: the workspace file in the application configuration folder (the master copy), its
// copy in browser storage for when the file cannot be written, and the workspace folder's path. Both copies
// carry `savedAt` (written last), and at load the newer one wins.

import {
  isObject,
  isStaleRevision,
  mkdir,
  readTextFile,
  writeTextFile,
  writeTextPieces,
  writeTextRevision,
  exists,
  toastWarning,
  utf8Length,
  type TextPiece,
} from '../../frame';
import type { IdeFolder, IdeTab } from '../naming/types';
import { normalizeDiskDigests, type DiskDigests } from './diskDigest';
import { isDesktopShell } from '../naming/shellChecks';

export const WORKSPACE_FILE_NAME = 'orvantelix_ide_workspace.json';
export const WORKSPACE_FALLBACK_KEY = 'orvantelix-ide-workspace-v1';
export const WORKSPACE_ROOT_PATH_KEY = 'orvantelix-ide-workspace-root-path';
export const WORKSPACE_FILE_WARNING =
  'The IDE workspace could not be saved to its file. Your changes are kept in this window for now and are saved again with your next edit.';

/** The record of the workspace file and its fallback copy. */
export interface IdeWorkspaceRecord {
  version: 1;
  folders: IdeFolder[];
  tabs: IdeTab[];
  activeTabId: string | null;
  openTabIds: string[];
  workspaceRootPath: string;
  /** Relative path -> digest of the text the workspace folder held when it was last written or read there. */
  diskDigests: DiskDigests;
  /** Milliseconds since 1970; which copy is newer. */
  savedAt: number;
}

/** What the workspace keeps across restarts. */
export interface StoredWorkspaceState {
  tabs: readonly IdeTab[];
  folders: readonly IdeFolder[];
  activeTabId: string | null;
  openTabIds: readonly string[];
  workspaceRootPath: string;
  diskDigests?: DiskDigests;
}

/** The shell's file service and the web view's storage, as the stored workspace uses them. */
export interface WorkspaceFileDeps {
  isDesktopShell(): boolean;
  ensureConfigDir(): Promise<unknown>;
  fileExists(name: string): Promise<boolean>;
  readFile(name: string): Promise<string>;
  writeFile(name: string, text: string): Promise<unknown>;
  /**
   * The shell's writes that keep the written text under a revision, so that a save sends only what changed
   * since the last one; without them every save hands the whole text to `writeFile`.
   */
  revisions?: {
    writeWhole(name: string, text: string): Promise<string>;
    /** Rejects with a stale-revision error (`isStaleRevision`) when the shell no longer holds `revision`. */
    writePieces(name: string, revision: string, pieces: readonly TextPiece[]): Promise<string>;
  };
  storage(): Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;
  now(): number;
  /** Tells the user that the file could not be written (once per page life). */
  warnUser(text: string): void;
}

export const shellWorkspaceFileDeps: WorkspaceFileDeps = {
  isDesktopShell,
  ensureConfigDir: () => mkdir('', { baseDir: 'AppConfig', recursive: true }),
  fileExists: (name) => exists(name, { baseDir: 'AppConfig' }),
  readFile: (name) => readTextFile(name, { baseDir: 'AppConfig' }),
  writeFile: (name, text) => writeTextFile(name, text, { baseDir: 'AppConfig' }),
  revisions: {
    writeWhole: (name, text) => writeTextRevision(name, text, { baseDir: 'AppConfig' }),
    writePieces: (name, revision, pieces) => writeTextPieces(name, revision, pieces, { baseDir: 'AppConfig' }),
  },
  storage: () => window.localStorage,
  now: () => Date.now(),
  warnUser: (text) => void toastWarning(text),
};

// ---- The workspace folder's path ----

/** The stored workspace folder path; "" when none is stored or the storage fails. */
export function getWorkspaceRootPath(deps: Pick<WorkspaceFileDeps, 'storage'> = shellWorkspaceFileDeps): string {
  try {
    return deps.storage().getItem(WORKSPACE_ROOT_PATH_KEY) ?? '';
  } catch {
    return '';
  }
}

/** Stores the path; an empty one removes the key. */
export function setWorkspaceRootPath(path: string, deps: Pick<WorkspaceFileDeps, 'storage'> = shellWorkspaceFileDeps): void {
  try {
    const trimmed = path.trim();
    if (trimmed === '') deps.storage().removeItem(WORKSPACE_ROOT_PATH_KEY);
    else deps.storage().setItem(WORKSPACE_ROOT_PATH_KEY, trimmed);
  } catch (error) {
    console.warn('[ide_workspace] Failed to store the workspace folder path:', error);
  }
}

// ---- Loading ----

/** The files of a stored record after normalisation; null when it holds no file. */
export interface NormalizedWorkspace {
  folders: IdeFolder[];
  tabs: IdeTab[];
  openTabIds: string[];
  activeTabId: string | null;
}

/** Makes a parsed record safe to use: dangling links cut, missing texts filled, open and active tabs valid. */
export function normalizeIdeWorkspace(parsed: unknown): NormalizedWorkspace | null {
  if (!isObject(parsed)) return null;
  const folders: IdeFolder[] = [];
  for (const entry of Array.isArray(parsed.folders) ? parsed.folders : []) {
    if (!isObject(entry) || typeof entry.id !== 'string') continue;
    folders.push({
      id: entry.id,
      name: typeof entry.name === 'string' ? entry.name : 'Folder',
      parentId: typeof entry.parentId === 'string' ? entry.parentId : null,
    });
  }
  const folderIds = new Set(folders.map((folder) => folder.id));
  for (const folder of folders) if (folder.parentId !== null && !folderIds.has(folder.parentId)) folder.parentId = null;

  const tabs: IdeTab[] = [];
  for (const entry of Array.isArray(parsed.tabs) ? parsed.tabs : []) {
    if (!isObject(entry) || typeof entry.tabId !== 'string') continue;
    tabs.push({
      tabId: entry.tabId,
      title: typeof entry.title === 'string' ? entry.title : 'Untitled',
      content: typeof entry.content === 'string' ? entry.content : '',
      folderId: typeof entry.folderId === 'string' && folderIds.has(entry.folderId) ? entry.folderId : null,
      ...(entry.readOnly === true ? { readOnly: true } : {}),
    });
  }
  if (tabs.length === 0) return null;
  const tabIds = new Set(tabs.map((tab) => tab.tabId));
  const openTabIds = Array.isArray(parsed.openTabIds)
    ? parsed.openTabIds.filter((id): id is string => typeof id === 'string' && tabIds.has(id))
    : tabs.map((tab) => tab.tabId);
  const active = parsed.activeTabId;
  const activeTabId = typeof active === 'string' && openTabIds.includes(active) ? active : (openTabIds[0] ?? null);
  return { folders, tabs, openTabIds, activeTabId };
}

/** A stored workspace with its folder path; `files` is null for a record without files. */
export interface AttachedWorkspace {
  files: NormalizedWorkspace | null;
  workspaceRootPath: string;
  /** What the record's own folder held when last written or read; none for a folder taken from elsewhere. */
  diskDigests: DiskDigests;
}

/**
 * Gives the record its folder path: its own `workspaceRootPath` (even an empty one), else the path in browser
 * storage. Null when nothing counts as stored (no files, no path, no key of its own).
 */
export function attachWorkspaceRootPath(
  parsed: unknown,
  deps: Pick<WorkspaceFileDeps, 'storage'> = shellWorkspaceFileDeps,
): AttachedWorkspace | null {
  const files = normalizeIdeWorkspace(parsed);
  const ownKey = isObject(parsed) && Object.hasOwn(parsed, 'workspaceRootPath');
  const raw = ownKey ? (parsed as Record<string, unknown>).workspaceRootPath : getWorkspaceRootPath(deps);
  const workspaceRootPath = typeof raw === 'string' ? raw.trim() : '';
  if (files === null && workspaceRootPath === '' && !ownKey) return null;
  const diskDigests = ownKey ? normalizeDiskDigests((parsed as Record<string, unknown>).diskDigests) : {};
  return { files, workspaceRootPath, diskDigests };
}

const savedAtOf = (record: unknown) =>
  isObject(record) && typeof record.savedAt === 'number' && Number.isFinite(record.savedAt) ? record.savedAt : -Infinity;

/** The fallback copy; undefined when missing, unreadable or not JSON. */
export function loadIdeWorkspaceFallback(deps: Pick<WorkspaceFileDeps, 'storage'> = shellWorkspaceFileDeps): unknown {
  try {
    const text = deps.storage().getItem(WORKSPACE_FALLBACK_KEY);
    return text === null ? undefined : (JSON.parse(text) as unknown);
  } catch {
    return undefined;
  }
}

let configDirEnsured: Promise<void> | null = null;

/** Creates the configuration folder once per page life; a failure is ignored and not tried again. */
export function ensureWorkspaceConfigDir(deps: WorkspaceFileDeps = shellWorkspaceFileDeps): Promise<void> {
  configDirEnsured ??= deps.ensureConfigDir().then(
    () => undefined,
    () => undefined,
  );
  return configDirEnsured;
}

/** The parsed stored record: the workspace file or its fallback copy, whichever is newer; undefined for none. */
export async function loadIdeWorkspace(deps: WorkspaceFileDeps = shellWorkspaceFileDeps): Promise<unknown> {
  const fallback = loadIdeWorkspaceFallback(deps);
  if (!deps.isDesktopShell()) return fallback;
  await ensureWorkspaceConfigDir(deps);
  let file: unknown;
  try {
    if (!(await deps.fileExists(WORKSPACE_FILE_NAME))) return fallback;
    file = JSON.parse(await deps.readFile(WORKSPACE_FILE_NAME)) as unknown;
  } catch (error) {
    console.warn('[ide_workspace] Failed to read the workspace file; using the browser-storage copy:', error);
    return fallback;
  }
  return fallback !== undefined && savedAtOf(fallback) > savedAtOf(file) ? fallback : file;
}

// ---- Saving ----

/** The record as it is written: the Data model's keys in order, `savedAt` last. */
export function workspaceRecord(state: StoredWorkspaceState, savedAt: number): IdeWorkspaceRecord {
  return {
    version: 1,
    folders: Array.isArray(state.folders) ? [...state.folders] : [],
    tabs: Array.isArray(state.tabs) ? [...state.tabs] : [],
    activeTabId: state.activeTabId ?? null,
    openTabIds: Array.isArray(state.openTabIds) ? [...state.openTabIds] : [],
    workspaceRootPath: typeof state.workspaceRootPath === 'string' ? state.workspaceRootPath.trim() : '',
    diskDigests: state.diskDigests ?? {},
    savedAt,
  };
}

/** One tab's two-space JSON as it stands inside the record, with the values it was made from. */
interface TabFragment {
  keys: string[];
  values: unknown[];
  text: string;
  /** Its length in UTF-8 bytes. */
  bytes: number;
}

// Tabs are replaced, not changed, when edited: a save after one edit serialises that tab and reuses the rest.
// The values are compared as well, so a tab changed in place is never written stale.
const tabFragments = new WeakMap<object, TabFragment>();

const isPrimitive = (value: unknown) => value === null || (typeof value !== 'object' && typeof value !== 'function');

/** The tab's fragment; null for a tab that the record's own JSON.stringify could write differently. */
function tabFragment(tab: unknown): TabFragment | null {
  if (typeof tab !== 'object' || tab === null || Object.getPrototypeOf(tab) !== Object.prototype) return null;
  const keys = Object.keys(tab);
  const values = keys.map((key) => (tab as Record<string, unknown>)[key]);
  if (!values.every(isPrimitive)) return null;
  const cached = tabFragments.get(tab);
  if (
    cached !== undefined &&
    cached.keys.length === keys.length &&
    keys.every((key, i) => cached.keys[i] === key && Object.is(cached.values[i], values[i]))
  )
    return cached;
  // As JSON.stringify(record, null, 2) writes it two levels deep; a value it leaves out (undefined) is left out.
  let text = '';
  for (let i = 0; i < keys.length; i++) {
    const value = JSON.stringify(values[i]) as string | undefined;
    if (value === undefined) continue;
    text += `${text === '' ? '' : ','}\n      ${JSON.stringify(keys[i])}: ${value}`;
  }
  text = text === '' ? '{}' : `{${text}\n    }`;
  const fragment = { keys, values, text, bytes: utf8Length(text) };
  tabFragments.set(tab, fragment);
  return fragment;
}

const tabsLine = '\n  "tabs": []';
const tabSeparator = ',\n    ';

/** The workspace file's text as consecutive parts, with their lengths in UTF-8 bytes and each tab's fragment. */
interface FileParts {
  parts: string[];
  bytes: number[];
  fragments: (TabFragment | null)[];
}

const wholeText = (text: string): FileParts => ({ parts: [text], bytes: [utf8Length(text)], fragments: [null] });

/** The parts of `JSON.stringify(record, null, 2)`: each tab's one of them, taken from the last save when unchanged. */
function workspaceFileParts(record: IdeWorkspaceRecord): FileParts {
  const fragments: TabFragment[] = [];
  for (const tab of record.tabs) {
    const fragment = tabFragment(tab);
    if (fragment === null) return wholeText(JSON.stringify(record, null, 2));
    fragments.push(fragment);
  }
  if (fragments.length === 0) return wholeText(JSON.stringify(record, null, 2));
  const rest = JSON.stringify({ ...record, tabs: [] }, null, 2);
  // Keys are written in the record's order and strings never hold a raw line break: this is the tabs line.
  const at = rest.indexOf(tabsLine);
  if (at < 0) return wholeText(JSON.stringify(record, null, 2));
  const head = `${rest.slice(0, at)}\n  "tabs": [\n    `;
  const tail = `\n  ]${rest.slice(at + tabsLine.length)}`;
  const file: FileParts = { parts: [head], bytes: [utf8Length(head)], fragments: [null] };
  fragments.forEach((fragment, i) => {
    if (i > 0) {
      file.parts.push(tabSeparator);
      file.bytes.push(tabSeparator.length);
      file.fragments.push(null);
    }
    file.parts.push(fragment.text);
    file.bytes.push(fragment.bytes);
    file.fragments.push(fragment);
  });
  file.parts.push(tail);
  file.bytes.push(utf8Length(tail));
  file.fragments.push(null);
  return file;
}

/**
 * The workspace file's text: exactly `JSON.stringify(record, null, 2)`, with each tab's part taken from the
 * last save when the tab is unchanged. The parts are concatenated, not joined: the text is copied flat once,
 * on its way to the shell, as JSON.stringify's own text is.
 */
export function workspaceFileText(record: IdeWorkspaceRecord): string {
  return concatenated(workspaceFileParts(record).parts);
}

function concatenated(parts: readonly string[]): string {
  let text = '';
  for (const part of parts) text += part;
  return text;
}

/** A text the shell keeps under a revision: its parts, where each starts (in bytes), and which part is where. */
interface KeptText {
  revision: string;
  parts: string[];
  starts: number[];
  bytes: number[];
  /** The tabs' parts by fragment, to find an unchanged tab wherever it moved. */
  index: Map<TabFragment, number>;
}

// The kept text of the last write per shell (its writes); none while a write is under way.
let keptTexts = new WeakMap<NonNullable<WorkspaceFileDeps['revisions']>, KeptText>();

function keptText(revision: string, file: FileParts): KeptText {
  const starts: number[] = [];
  const index = new Map<TabFragment, number>();
  let at = 0;
  file.bytes.forEach((bytes, i) => {
    starts.push(at);
    at += bytes;
    const fragment = file.fragments[i];
    if (fragment) index.set(fragment, i);
  });
  return { revision, parts: file.parts, starts, bytes: file.bytes, index };
}

/**
 * The new text as pieces of the kept one: byte ranges for the parts it still holds (neighbours in both texts
 * make one range), literal text for the rest. Null when most of it is new: the whole text then travels
 * without being escaped.
 */
function textPieces(kept: KeptText, file: FileParts): TextPiece[] | null {
  const pieces: TextPiece[] = [];
  let literal = '';
  let literalBytes = 0;
  let totalBytes = 0;
  let range: [number, number] | null = null;
  let previous = -1; // the kept part matched by the part before (-1 before the first part); -2: none
  for (let i = 0; i < file.parts.length; i++) {
    const part = file.parts[i]!;
    const fragment = file.fragments[i];
    totalBytes += file.bytes[i]!;
    let found = previous >= -1 && kept.parts[previous + 1] === part ? previous + 1 : -1;
    if (found < 0 && fragment) found = kept.index.get(fragment) ?? -1;
    if (found < 0 && kept.parts[i] === part) found = i; // e.g. the separator after an edited tab
    if (found < 0) {
      if (range !== null) pieces.push(range);
      range = null;
      literal += part;
      literalBytes += file.bytes[i]!;
      previous = -2;
      continue;
    }
    const start = kept.starts[found]!;
    const end = start + kept.bytes[found]!;
    if (range !== null && range[1] === start) range[1] = end;
    else {
      if (range !== null) pieces.push(range);
      if (literal !== '') pieces.push(literal);
      literal = '';
      range = [start, end];
    }
    previous = found;
  }
  if (range !== null) pieces.push(range);
  if (literal !== '') pieces.push(literal);
  return literalBytes * 2 > totalBytes ? null : pieces;
}

/** Writes the workspace file: only what changed when the shell still holds the text of the last write. */
async function writeWorkspaceFile(record: IdeWorkspaceRecord, deps: WorkspaceFileDeps): Promise<void> {
  const file = workspaceFileParts(record);
  const revisions = deps.revisions;
  if (revisions === undefined) {
    await deps.writeFile(WORKSPACE_FILE_NAME, concatenated(file.parts));
    return;
  }
  const kept = keptTexts.get(revisions);
  keptTexts.delete(revisions); // until this write is known to have landed
  let revision: string | null = null;
  const pieces = kept === undefined ? null : textPieces(kept, file);
  if (kept !== undefined && pieces !== null) {
    try {
      revision = await revisions.writePieces(WORKSPACE_FILE_NAME, kept.revision, pieces);
    } catch (error) {
      // The shell restarted, or the file was written by other means since: the whole text, once.
      if (!isStaleRevision(error)) throw error;
    }
  }
  revision ??= await revisions.writeWhole(WORKSPACE_FILE_NAME, concatenated(file.parts));
  keptTexts.set(revisions, keptText(revision, file));
}

let fileWarningShown = false;

/** Writes the record synchronously to the fallback copy; false when browser storage refused it. */
export function saveIdeWorkspaceFallback(
  record: IdeWorkspaceRecord,
  deps: Pick<WorkspaceFileDeps, 'storage'> = shellWorkspaceFileDeps,
): boolean {
  try {
    deps.storage().setItem(WORKSPACE_FALLBACK_KEY, JSON.stringify(record));
  } catch (error) {
    console.warn('[ide_workspace] Failed to persist:', error);
    return false;
  }
  setWorkspaceRootPath(record.workspaceRootPath, deps);
  return true;
}

/**
 * Saves the workspace: the file (then the fallback copy is removed), or, when the file cannot be written,
 * the fallback copy (the user is told once per page life). Never rejects.
 */
export async function saveIdeWorkspace(
  state: StoredWorkspaceState,
  deps: WorkspaceFileDeps = shellWorkspaceFileDeps,
): Promise<void> {
  const record = workspaceRecord(state, deps.now());
  if (!deps.isDesktopShell()) {
    saveIdeWorkspaceFallback(record, deps);
    return;
  }
  try {
    await ensureWorkspaceConfigDir(deps);
    await writeWorkspaceFile(record, deps);
  } catch (error) {
    console.warn('[ide_workspace] Failed to write the workspace file; keeping it in browser storage:', error);
    if (!fileWarningShown) {
      fileWarningShown = true;
      deps.warnUser(WORKSPACE_FILE_WARNING);
    }
    saveIdeWorkspaceFallback(record, deps);
    return;
  }
  try {
    deps.storage().removeItem(WORKSPACE_FALLBACK_KEY);
  } catch {
    // An old copy left behind is older than the file and loses to it.
  }
  setWorkspaceRootPath(record.workspaceRootPath, deps);
}

/** Forgets the once-per-page-life state (between tests). */
export function resetWorkspaceFileState(): void {
  configDirEnsured = null;
  fileWarningShown = false;
  keptTexts = new WeakMap();
}
