// The runnable bundle: one strategy frozen with every workspace module its entry reaches through imports, so
// that a chart or a forward run can execute it without the IDE. Compiling, reading and the entry lookup the
// readers share; nothing here throws or shows anything: failures come back as the texts to show.

import { utf8Length } from '../../frame';
import { importNames } from '../naming/importTargets';
import {
  findWorkspaceModule,
  flatModuleFilename,
  modulePathOf,
  resolveRelativeModule,
  workspaceModuleIndex,
  type WorkspaceModuleIndex,
} from '../naming/modulePaths';
import type { IdeFolder, IdeTab } from '../naming/types';

export const RUNNABLE_BUNDLE_FORMAT = 'orvantelix-runnable-v1';
export const RUNNABLE_BUNDLE_SUFFIX = '.morvex.json';

export const NO_ACTIVE_FILE_TEXT = 'No active file.';
export const COMPILE_NEEDS_MODULE_TEXT = 'Compile needs a workspace Python module (.py). Rename or save as .py.';
export const INVALID_JSON_TEXT = 'Invalid JSON.';
export const NOT_A_BUNDLE_TEXT = `Not a Orvantelix runnable bundle (${RUNNABLE_BUNDLE_FORMAT}).`;

export interface RunnableBundleFile {
  modulePath: string;
  flatFilename: string;
  content: string;
}

export interface IdePackageRecord {
  name: string;
  version: string;
}

export interface RunnableBundle {
  format: typeof RUNNABLE_BUNDLE_FORMAT;
  createdAt: string;
  entryModulePath: string;
  entryFlatFilename: string;
  files: RunnableBundleFile[];
  externalImportRoots: string[];
  idePackages: IdePackageRecord[];
  installedIdePackages: IdePackageRecord[];
}

export type BundleResult = { ok: true; artifact: RunnableBundle } | { ok: false; error: string };

/** A bundle as a reader gets it: only the format is known to be right. */
export type ParsedBundleResult = { ok: true; artifact: Record<string, unknown> } | { ok: false; error: string };

const byBase = (a: string, b: string) => a.localeCompare(b, undefined, { sensitivity: 'base' });

/** True when some module path equals the name or lies under it (ignoring case): a folder such as lib. */
export function isWorkspaceModuleRoot(name: string, modulePaths: readonly string[]): boolean {
  const lower = name.toLowerCase();
  return modulePaths.some((path) => {
    const candidate = path.toLowerCase();
    return candidate === lower || candidate.startsWith(`${lower}.`);
  });
}

export function stripLineComment(line: string): string {
  const hash = line.indexOf('#');
  return hash < 0 ? line : line.slice(0, hash);
}

export interface ScannedImports {
  workspaceTabIds: Set<string>;
  externalRoots: Set<string>;
}

const fromLine = /^from\s/i;
const importLine = /^import\s/i;
const fromShape = /^from\s+\S+\s+import\s/i;
const firstImportWord = /\bimport\b/i;

const firstSegment = (name: string) => name.split('.')[0] ?? '';

/** The workspace modules and the outside roots one module imports. */
export function scanImports(
  content: string,
  currentModulePath: string | null,
  index: WorkspaceModuleIndex,
  modulePaths: readonly string[],
): ScannedImports {
  const workspaceTabIds = new Set<string>();
  const externalRoots = new Set<string>();
  const offerRoot = (name: string) => {
    const root = name.trim();
    if (root !== '' && /^[A-Za-z_]/.test(root) && !isWorkspaceModuleRoot(root, modulePaths)) externalRoots.add(root);
  };
  for (const rawLine of content.split(/\r?\n/)) {
    const line = stripLineComment(rawLine).trim();
    if (line === '') continue;
    if (fromLine.test(line)) {
      if (!fromShape.test(line)) continue;
      const moduleText = line.split(/\s+/)[1] ?? '';
      const word = firstImportWord.exec(line);
      if (word === null) continue;
      const list = line.slice(word.index + word[0].length);
      const module = moduleText.startsWith('.') ? resolveRelativeModule(moduleText, currentModulePath) : moduleText;
      for (const name of importNames(list)) {
        const hit =
          (module !== null ? findWorkspaceModule(index, `${module}.${name}`) : null) ?? findWorkspaceModule(index, name);
        if (hit !== null) workspaceTabIds.add(hit);
        else offerRoot(firstSegment(module ?? name));
      }
    } else if (importLine.test(line)) {
      const list = line.replace(/^import\s+/i, '');
      for (const name of importNames(list)) {
        const hit = findWorkspaceModule(index, name);
        if (hit !== null) workspaceTabIds.add(hit);
        else offerRoot(firstSegment(name));
      }
    }
  }
  return { workspaceTabIds, externalRoots };
}

export interface CompileBundleInput {
  entryTab: Pick<IdeTab, 'tabId' | 'title' | 'folderId'> | null | undefined;
  tabs: readonly IdeTab[];
  folders: readonly IdeFolder[];
  /** The installed IDE packages ([{name, version}]); anything else counts as none. */
  packages: unknown;
  /** The current text of a tab (the editor's for the active one). */
  getContentForTabId?: (tabId: string) => unknown;
  now?: () => Date;
}

function packageRecords(packages: unknown): IdePackageRecord[] {
  if (!Array.isArray(packages)) return [];
  const records: IdePackageRecord[] = [];
  for (const entry of packages) {
    if (typeof entry !== 'object' || entry === null) continue;
    const { name, version } = entry as { name?: unknown; version?: unknown };
    if (typeof name !== 'string') continue;
    records.push({ name, version: typeof version === 'string' ? version : '' });
  }
  return records;
}

/** The bundle of the entry tab and every workspace module it reaches, breadth first. */
export function compileRunnableBundle(input: CompileBundleInput): BundleResult {
  const { entryTab, tabs, folders } = input;
  if (!entryTab || !entryTab.tabId) return { ok: false, error: NO_ACTIVE_FILE_TEXT };
  const entryModulePath = modulePathOf(entryTab, folders);
  if (entryModulePath === null) return { ok: false, error: COMPILE_NEEDS_MODULE_TEXT };

  const index = workspaceModuleIndex(tabs, folders);
  const tabById = new Map(tabs.map((tab) => [tab.tabId, tab]));
  const modulePaths = tabs.map((tab) => modulePathOf(tab, folders)).filter((path): path is string => path !== null);
  const textOf = (tab: IdeTab): string => {
    const live = input.getContentForTabId?.(tab.tabId);
    if (typeof live === 'string') return live;
    return typeof tab.content === 'string' ? tab.content : '';
  };

  const queue = [entryTab.tabId];
  const visited = new Map<string, { tab: IdeTab; modulePath: string; text: string }>();
  const roots = new Set<string>();
  while (queue.length > 0) {
    const id = queue.shift()!;
    if (visited.has(id)) continue;
    const tab = tabById.get(id);
    const modulePath = tab === undefined ? null : modulePathOf(tab, folders);
    if (tab === undefined || modulePath === null) continue;
    const text = textOf(tab);
    visited.set(id, { tab, modulePath, text });
    const scanned = scanImports(text, modulePath, index, modulePaths);
    for (const root of scanned.externalRoots) roots.add(root);
    for (const found of scanned.workspaceTabIds) if (!visited.has(found)) queue.push(found);
  }

  const files = [...visited.values()]
    .map(({ tab, modulePath, text }) => ({ modulePath, flatFilename: flatModuleFilename(tab, folders), content: text }))
    .sort((a, b) => a.modulePath.localeCompare(b.modulePath));
  const externalImportRoots = [...roots].sort(byBase);
  const installed = packageRecords(input.packages);
  const rootNames = new Set(externalImportRoots.map((root) => root.toLowerCase()));
  return {
    ok: true,
    artifact: {
      format: RUNNABLE_BUNDLE_FORMAT,
      createdAt: (input.now?.() ?? new Date()).toISOString(),
      entryModulePath,
      entryFlatFilename: flatModuleFilename(entryTab, folders),
      files,
      externalImportRoots,
      idePackages: installed.filter((record) => rootNames.has(record.name.toLowerCase())),
      installedIdePackages: [...installed].sort((a, b) => byBase(a.name, b.name)),
    },
  };
}

// ---- The names a bundle may carry ----

export interface BundleLimits {
  maxFiles: number;
  maxTotalBytes: number;
}

export const defaultBundleLimits: BundleLimits = { maxFiles: 2000, maxTotalBytes: 64 * 1024 * 1024 };

const MAX_NAME_BYTES = 255;

/**
 * Whether a name can be written as one file of a private folder: no separator, NUL or control character, no
 * leading dot (so neither "." nor ".."), not empty, at most 255 bytes. Blanks, "-" and further dots are fine.
 */
export function isFlatFileName(name: unknown): name is string {
  return (
    typeof name === 'string' &&
    name !== '' &&
    !name.startsWith('.') &&
    !/[/\\\u0000-\u001f\u007f]/.test(name) &&
    utf8Length(name) <= MAX_NAME_BYTES
  );
}

const shownName = (name: unknown) => (typeof name === 'string' ? JSON.stringify(name) : String(name));

/**
 * Why the readers refuse the bundle's file list, or null when they accept it: every name flat, the entry a
 * .py name, the count and the total size of the contents within the limits.
 */
export function runnableBundleRefusal(artifact: unknown, limits: BundleLimits = defaultBundleLimits): string | null {
  if (typeof artifact !== 'object' || artifact === null) return NOT_A_BUNDLE_TEXT;
  const { entryFlatFilename, files } = artifact as { entryFlatFilename?: unknown; files?: unknown };
  if (!isFlatFileName(entryFlatFilename) || !entryFlatFilename.toLowerCase().endsWith('.py'))
    return `The bundle's entry file name cannot be used: ${shownName(entryFlatFilename)}`;
  if (!Array.isArray(files)) return 'The bundle lists no files.';
  if (files.length > limits.maxFiles) return `The bundle holds more than ${limits.maxFiles} files.`;
  let totalBytes = 0;
  for (const file of files) {
    const { flatFilename, content } = (typeof file === 'object' && file !== null ? file : {}) as {
      flatFilename?: unknown;
      content?: unknown;
    };
    if (!isFlatFileName(flatFilename)) return `The bundle holds a file name that cannot be used: ${shownName(flatFilename)}`;
    if (typeof content === 'string') totalBytes += utf8Length(content);
    if (totalBytes > limits.maxTotalBytes)
      return `The bundle's files are larger than ${Math.floor(limits.maxTotalBytes / (1024 * 1024))} MiB.`;
  }
  return null;
}

// ---- Reading ----

/** A bundle from its file text: valid JSON of the bundle format whose file list the readers accept. */
export function parseRunnableBundle(text: unknown, limits: BundleLimits = defaultBundleLimits): ParsedBundleResult {
  let parsed: unknown;
  try {
    parsed = JSON.parse(typeof text === 'string' ? text : '');
  } catch {
    return { ok: false, error: INVALID_JSON_TEXT };
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return { ok: false, error: NOT_A_BUNDLE_TEXT };
  const artifact = parsed as Record<string, unknown>;
  if (artifact.format !== RUNNABLE_BUNDLE_FORMAT) return { ok: false, error: NOT_A_BUNDLE_TEXT };
  const refusal = runnableBundleRefusal(artifact, limits);
  return refusal === null ? { ok: true, artifact } : { ok: false, error: refusal };
}

/** The entry script's text: the file named by the entry's flat name, else by its module path; null otherwise. */
export function bundleEntryFile(artifact: unknown): string | null {
  if (typeof artifact !== 'object' || artifact === null) return null;
  const { files, entryFlatFilename, entryModulePath } = artifact as Record<string, unknown>;
  if (!Array.isArray(files) || files.length === 0) return null;
  const flatName = typeof entryFlatFilename === 'string' ? entryFlatFilename : '';
  const modulePath = typeof entryModulePath === 'string' ? entryModulePath : '';
  const entries = files.filter((file): file is Record<string, unknown> => typeof file === 'object' && file !== null);
  const entry =
    entries.find((file) => file.flatFilename === flatName) ?? entries.find((file) => file.modulePath === modulePath);
  return entry !== undefined && typeof entry.content === 'string' ? entry.content : null;
}
