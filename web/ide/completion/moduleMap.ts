// The module map the completions read: the engine's completion index, overlaid by the workspace's folders and
// by the strategy API, every touched list sorted the way a reader looks names up.

import type { WorkspaceCompletionData } from '../../workspace';
import { strategyApiModules, strategyApiPublicModules } from './apiTables';
import { isObject } from '../../frame';

/** Dotted module path to the names it offers. */
export type CompletionModuleMap = Record<string, readonly string[]>;

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
/** Case- and accent-blind order of names. */
export const compareNames = (a: string, b: string): number => collator.compare(a, b);

/** Stores `members` under the lower-case key: alone, or after the names already there, sorted. */
function mergeEntry(map: CompletionModuleMap, key: string, members: readonly string[]): void {
  const lower = key.toLowerCase();
  const existing = map[lower] ?? map[key];
  const merged = existing === undefined || existing.length === 0 ? [...members] : [...new Set([...existing, ...members])];
  map[lower] = merged.sort(compareNames);
}

/** A shallow copy of the index with each workspace folder's modules and subfolders merged in. */
export function mergeWorkspaceFolderMembers(
  completionModules: unknown,
  workspace: WorkspaceCompletionData | undefined,
): CompletionModuleMap {
  const map: CompletionModuleMap = isObject(completionModules) ? { ...(completionModules as CompletionModuleMap) } : {};
  for (const [folder, members] of Object.entries(workspace?.folderMembersMap ?? {})) {
    if (members.length > 0) mergeEntry(map, folder, members);
  }
  return map;
}

/** Names in the given order, each once. */
const distinct = (names: readonly string[]): string[] => [...new Set(names)];

function publicTwin(key: string): string {
  return key === 'ide' ? 'orvantelix' : `orvantelix${key.slice('ide'.length)}`;
}

/** Public names first, then the `_module` names the engine module has, then its other members. */
function publicFirst(publicNames: readonly string[], moduleNames: readonly string[], members: readonly string[]) {
  const present = moduleNames.filter((name) => members.includes(name));
  return distinct([...publicNames, ...present, ...members]);
}

function expandStrategyApiModules(): Readonly<CompletionModuleMap> {
  const map: CompletionModuleMap = {};
  for (const [key, members] of Object.entries(strategyApiModules)) map[key] = [...members];
  for (const [key, members] of Object.entries(strategyApiModules)) {
    if (members.length === 0) continue;
    const twin = publicTwin(key);
    if (map[twin] === undefined) map[twin] = [...members];
    const named = strategyApiPublicModules[key];
    if (named !== undefined) map[named] = [...members];
  }
  map.orvantelix = publicFirst(
    ['account', 'backtest', 'fama_french', 'fundamentals', 'indicator_series', 'inputs', 'backtest'],
    ['account_module', 'fundamentals_module', 'indicator_series_module', 'inputs_module'],
    strategyApiModules.ide ?? [],
  );
  map['orvantelix.backtest'] = publicFirst(
    ['account', 'indicator_series', 'ohlcv'],
    ['account_module', 'indicator_series_module', 'ohlcv_module'],
    strategyApiModules['ide.backtest'] ?? [],
  );
  return map;
}

/** The strategy API under both package names, computed once. */
export const strategyApiModuleMap: Readonly<CompletionModuleMap> = expandStrategyApiModules();

export function mergeStrategyApiModules(map: CompletionModuleMap): CompletionModuleMap {
  for (const [key, members] of Object.entries(strategyApiModuleMap)) {
    if (members.length > 0) mergeEntry(map, key, members);
  }
  return map;
}

/** The map of one editor, from the completion index (may be absent) and the workspace. */
export function buildCompletionModuleMap(
  completionModules: unknown,
  workspace: WorkspaceCompletionData | undefined,
): CompletionModuleMap {
  return mergeStrategyApiModules(mergeWorkspaceFolderMembers(completionModules, workspace));
}
