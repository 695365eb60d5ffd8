// The workspace's pure rules: name tests, default names and contents, scratch work, and the id makers.

import { utf8Length } from '../../frame';
import { safeFileName } from '../naming/safeNames';
import type { IdeFolder, IdeTab } from '../naming/types';

const randomPart = () => Math.random().toString(36).slice(2, 9);

export const newTabId = (): string => `ide-${Date.now()}-${randomPart()}`;
export const newFolderId = (): string => `ide-folder-${Date.now()}-${randomPart()}`;

const fileKey = (name: unknown) => {
  const trimmed = typeof name === 'string' ? name.trim() : '';
  return trimmed === '' ? '' : safeFileName(trimmed).toLowerCase();
};

/** Whether another file of the folder has the same name on disk, letter case ignored. */
export function fileNameTakenInFolder(
  tabs: readonly IdeTab[],
  folderId: string | null | undefined,
  name: unknown,
  exceptTabId?: string | null,
): boolean {
  const key = fileKey(name);
  if (key === '') return false;
  const folder = folderId ?? null;
  return tabs.some((tab) => tab.tabId !== exceptTabId && (tab.folderId ?? null) === folder && fileKey(tab.title) === key);
}

/** A folder name the user may give: letters, digits and underscores (it becomes part of module paths). */
export const FILE_NAME_SLASHES = 'A file name cannot contain "/" or "\\".';
export const FILE_NAME_LEADING_DOT = 'A file name cannot start with ".".';
export const FILE_NAME_TOO_LONG = 'A file name can have at most 255 bytes.';
export const MAX_FILE_NAME_BYTES = 255;

/**
 * Why the disk could not hold a file under this name as typed (trimmed), or null when it can: names over 255
 * UTF-8 bytes, names with a path separator, and names that begin with "." (".", "..", hidden files, which the
 * folder is never read for) would be written under another name than the one shown.
 */
export function fileNameRefusal(name: string): string | null {
  const trimmed = name.trim();
  if (/[/\\]/.test(trimmed)) return FILE_NAME_SLASHES;
  if (trimmed.startsWith('.')) return FILE_NAME_LEADING_DOT;
  if (utf8Length(trimmed) > MAX_FILE_NAME_BYTES) return FILE_NAME_TOO_LONG;
  return null;
}

export function isValidFolderName(name: unknown): boolean {
  return typeof name === 'string' && /^[a-zA-Z0-9_]+$/.test(name.trim());
}

export function folderNameTakenInParent(
  folders: readonly IdeFolder[],
  name: unknown,
  exceptFolderId: string | null | undefined,
  parentId: string | null | undefined,
): boolean {
  const key = typeof name === 'string' ? name.trim().toLowerCase() : '';
  const parent = parentId ?? null;
  return folders.some(
    (folder) =>
      folder.id !== exceptFolderId && (folder.parentId ?? null) === parent && folder.name.trim().toLowerCase() === key,
  );
}

const untitledName = /^untitled_(\d+)(\.py)?$/i;

/** "untitled_<n>.py" with the smallest n that no file of the folder uses. */
export function nextUntitledFileName(tabs: readonly IdeTab[], folderId: string | null | undefined): string {
  const folder = folderId ?? null;
  const used = new Set<number>();
  for (const tab of tabs) {
    if ((tab.folderId ?? null) !== folder) continue;
    const match = untitledName.exec(tab.title.trim());
    if (match) used.add(Number.parseInt(match[1] as string, 10));
  }
  let n = 1;
  while (used.has(n)) n++;
  return `untitled_${n}.py`;
}

/** The text of a new strategy file. */
export const defaultStrategyTemplate = [
  '"""Orvantelix IDE — lifecycle methods (fill in)."""',
  '',
  '# Run backtest lists each input this file reads as params.<NAME>; give each a default with hasattr(params, ...).',
  'from orvantelix.inputs import params',
  '',
  '',
  'def on_init():',
  '    pass',
  '',
  '',
  'def on_tick(bar_index, tick_in_bar, price, bar, fundamentals=None, symbol=None):',
  '    pass',
  '',
  '',
  'def on_bar(bar_index, bar, fundamentals=None, symbol=None):',
  '    pass',
  '',
  '',
  'def on_timer(bar_index, tick_in_bar, price, bar, fundamentals=None, symbol=None):',
  '    # Runs only when timer_interval_ms is configured in Backtest/Forward parameters (Will not work properly in Backtest).',
  '    pass',
  '',
  '',
  'def on_finish(bars, symbol=None, bars_by_symbol=None):',
  '    # bars: list of OHLC dicts for the clock symbol, oldest first (execution window).',
  '    pass',
  '',
].join('\n');

/** The content of a file made by New file: the strategy template for Python files, else nothing. */
export function templateForNewFile(title: unknown): string {
  const name = typeof title === 'string' ? title.trim() : '';
  return /\.py$/i.test(name) || untitledName.test(name) ? defaultStrategyTemplate : '';
}

const lifecycle = (name: string) => new RegExp(`^[ \\t]*def[ \\t]+${name}[ \\t]*\\(`, 'm');
const requiredFunctions = ['on_init', 'on_bar', 'on_finish'].map(lifecycle);

/** Whether the text defines the lifecycle functions a strategy needs. */
export function hasStrategyTemplate(text: unknown): boolean {
  return typeof text === 'string' && requiredFunctions.every((pattern) => pattern.test(text));
}

/** Whether the workspace holds work beyond the one untouched default file. */
export function hasScratchWork(
  tabs: readonly IdeTab[] | null | undefined,
  folders: readonly IdeFolder[] | null | undefined,
): boolean {
  if (!tabs || !folders || tabs.length === 0) return false;
  if (folders.length > 0 || tabs.length > 1) return true;
  const only = tabs[0] as IdeTab;
  const title = typeof only.title === 'string' ? only.title.trim() : '';
  const content = typeof only.content === 'string' ? only.content.trim() : '';
  return (title !== '' && title !== 'untitled_1.py' && title !== 'untitled_1') || content !== '';
}

/**
 * The name itself when free, else "<stem> (<n>)<extension>" with the smallest free n; the extension starts at
 * the last dot unless that dot is the first character. Import and the files a folder deletion moves share it.
 */
export function uniqueImportTitle(name: string, isTaken: (title: string) => boolean): string {
  if (!isTaken(name)) return name;
  const dot = name.lastIndexOf('.');
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const extension = dot > 0 ? name.slice(dot) : '';
  for (let n = 1; ; n++) {
    const candidate = `${stem} (${n})${extension}`;
    if (!isTaken(candidate)) return candidate;
  }
}
