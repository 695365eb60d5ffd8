// Module paths of workspace tabs: the dotted names under which Python imports them, the flat file names under
// which they travel to the engine, relative imports and the lookup of a module by dotted name.

import { safeFileName, safeFolderSegment } from './safeNames';
import type { IdeFolder, IdeTab } from './types';

const pyName = /\.py$/i;

/** The folder and its ancestors, root first; cycles and dangling links end the walk. */
export function folderChain(folderId: string | null | undefined, folders: readonly IdeFolder[]): IdeFolder[] {
  const byId = new Map(folders.map((folder) => [folder.id, folder]));
  const chain: IdeFolder[] = [];
  const seen = new Set<string>();
  let id = folderId ?? null;
  while (id !== null && !seen.has(id)) {
    const folder = byId.get(id);
    if (folder === undefined) break;
    seen.add(id);
    chain.push(folder);
    id = folder.parentId ?? null;
  }
  return chain.reverse();
}

/** The safe names of the folder chain, root first. */
export function folderModuleSegments(folderId: string | null | undefined, folders: readonly IdeFolder[]): string[] {
  return folderChain(folderId, folders).map((folder) => safeFolderSegment(folder.name));
}

/** The file name's stem when it names a Python module, else null. */
function moduleStem(title: unknown): string | null {
  const name = safeFileName(title);
  if (!pyName.test(name)) return null;
  const stem = name.slice(0, -3).trim();
  return stem === '' ? null : stem;
}

/** The dotted module path of a .py tab (lib.util.signals), null for other files. */
export function modulePathOf(tab: Pick<IdeTab, 'title' | 'folderId'>, folders: readonly IdeFolder[]): string | null {
  const stem = moduleStem(tab.title);
  if (stem === null) return null;
  const segments = tab.folderId ? folderModuleSegments(tab.folderId, folders) : [];
  return [...segments, stem].join('.');
}

/** The name under which a workspace file travels to the engine (lib.util.signals.py). */
export function flatModuleFilename(
  tab: Pick<IdeTab, 'title' | 'folderId'>,
  folders: readonly IdeFolder[] | null | undefined,
): string {
  const name = safeFileName(tab.title);
  if (!tab.folderId || !folders) return name;
  const segments = folderModuleSegments(tab.folderId, folders);
  if (segments.length === 0) return name;
  const file = pyName.test(name) ? `${name.slice(0, -3)}.py` : name;
  return `${segments.join('.')}.${file}`;
}

/** The dotted path without its last segment; null without a dot. */
export function parentModulePath(path: string | null | undefined): string | null {
  if (!path) return null;
  const cut = path.lastIndexOf('.');
  return cut < 0 ? null : path.slice(0, cut);
}

/** The absolute module a from-import names, seen from the current module; null when it leads nowhere. */
export function resolveRelativeModule(moduleText: unknown, currentModulePath: string | null | undefined): string | null {
  const text = typeof moduleText === 'string' ? moduleText.trim() : '';
  if (text === '') return null;
  if (!text.startsWith('.')) return text;
  if (!currentModulePath || !/^\.+[A-Za-z0-9_.]*$/.test(text)) return null;
  const dots = /^\.+/.exec(text)?.[0].length ?? 0;
  const rest = text.slice(dots);
  let pkg = parentModulePath(currentModulePath);
  if (pkg === null && dots > 1) return null;
  for (let climb = 1; climb < dots; climb++) {
    pkg = parentModulePath(pkg);
    if (pkg === null) return null;
  }
  if (pkg && rest) return `${pkg}.${rest}`;
  if (rest) return rest;
  return pkg || null;
}

/** Lower-cased module path to tab id, over every module of the workspace (a later tab wins). */
export type WorkspaceModuleIndex = Map<string, string>;

export function workspaceModuleIndex(tabs: readonly IdeTab[], folders: readonly IdeFolder[]): WorkspaceModuleIndex {
  const index: WorkspaceModuleIndex = new Map();
  for (const tab of tabs) {
    const path = modulePathOf(tab, folders);
    if (path !== null) index.set(path.toLowerCase(), tab.tabId);
  }
  return index;
}

/** The tab of the module, or of the longest leading part of the name that is a module. */
export function findWorkspaceModule(index: WorkspaceModuleIndex, name: string | null | undefined): string | null {
  let candidate = name ?? '';
  while (candidate !== '') {
    const found = index.get(candidate.toLowerCase());
    if (found !== undefined) return found;
    const cut = candidate.lastIndexOf('.');
    if (cut < 0) break;
    candidate = candidate.slice(0, cut);
  }
  return null;
}

/** What the import completion offers from the workspace itself. */
export interface WorkspaceCompletionData {
  /** Modules at the top level. */
  rootModules: string[];
  /** Dotted paths of all folders. */
  folderNames: string[];
  /** Lower-cased dotted folder path to the modules and subfolders directly in it. */
  folderMembersMap: Record<string, string[]>;
}

const byBase = (a: string, b: string) => a.localeCompare(b, undefined, { sensitivity: 'base' });
const uniqueSorted = (names: Iterable<string>) => [...new Set(names)].sort(byBase);

export function buildWorkspaceCompletionData(
  tabs: readonly IdeTab[],
  folders: readonly IdeFolder[],
): WorkspaceCompletionData {
  const rootModules: string[] = [];
  const folderNames = new Map<string, string>();
  const members = new Map<string, string[]>();
  const pathOf = new Map<string, string>();
  for (const folder of folders) {
    const path = folderModuleSegments(folder.id, folders).join('.');
    const key = path.toLowerCase();
    pathOf.set(folder.id, key);
    if (!folderNames.has(key)) folderNames.set(key, path);
    if (!members.has(key)) members.set(key, []);
  }
  for (const folder of folders) {
    const parentKey = folder.parentId === null ? undefined : pathOf.get(folder.parentId);
    if (parentKey !== undefined) members.get(parentKey)?.push(safeFolderSegment(folder.name));
  }
  for (const tab of tabs) {
    const stem = moduleStem(tab.title);
    if (stem === null) continue;
    if (!tab.folderId) rootModules.push(stem);
    else {
      const key = pathOf.get(tab.folderId);
      if (key !== undefined) members.get(key)?.push(stem);
    }
  }
  const folderMembersMap: Record<string, string[]> = {};
  for (const [key, names] of members) folderMembersMap[key] = uniqueSorted(names);
  return { rootModules: uniqueSorted(rootModules), folderNames: uniqueSorted(folderNames.values()), folderMembersMap };
}
