// The debugger's breakpoints: line numbers per file key, held in memory for as long as the workbench lives.
// A line keeps its number when text is inserted above it; a renamed file's breakpoints stay under its old key.

import { useCallback, useMemo, useState } from 'react';
import { flatModuleFilename } from '../../workspace';
import type { IdeFolder, IdeTab } from '../../workspace';

export type BreakpointsByFileKey = ReadonlyMap<string, ReadonlySet<number>>;

/** One entry of the opening message's `breakpoints`. */
export interface DebugBreakpointEntry {
  filename: string;
  lines: number[];
}

const isBreakpointLine = (line: unknown): line is number => typeof line === 'number' && Number.isInteger(line) && line >= 1;

/** The file key of a tab: its flat module file name. */
export const flattenFilename = (tab: Pick<IdeTab, 'title' | 'folderId'>, folders: readonly IdeFolder[]): string =>
  flatModuleFilename(tab, folders);

/** The map with the line toggled under the key; the same map for a line that is not a positive integer. */
export function toggledBreakpoints(current: BreakpointsByFileKey, fileKey: string, line: number): BreakpointsByFileKey {
  if (!isBreakpointLine(line)) return current;
  const next = new Map(current);
  const lines = new Set(current.get(fileKey) ?? []);
  if (lines.has(line)) lines.delete(line);
  else lines.add(line);
  if (lines.size === 0) next.delete(fileKey);
  else next.set(fileKey, lines);
  return next;
}

export function breakpointsForFileKey(map: BreakpointsByFileKey, fileKey: string): number[] {
  return [...(map.get(fileKey) ?? [])].sort((a, b) => a - b);
}

/** The `breakpoints` of the opening message: one entry per ".py" file with breakpoints, in workspace order. */
export function collectBreakpointPayload(
  map: BreakpointsByFileKey,
  tabs: readonly IdeTab[],
  folders: readonly IdeFolder[],
): DebugBreakpointEntry[] {
  const entries: DebugBreakpointEntry[] = [];
  const seen = new Set<string>();
  for (const tab of tabs) {
    const key = flattenFilename(tab, folders);
    if (seen.has(key) || !key.toLowerCase().endsWith('.py')) continue;
    seen.add(key);
    const lines = breakpointsForFileKey(map, key);
    if (lines.length > 0) entries.push({ filename: key, lines });
  }
  return entries;
}

/** The tab of the first file, in workspace order, whose key is the given one; null when none has it. */
export function fileKeyToTabId(fileKey: string, tabs: readonly IdeTab[], folders: readonly IdeFolder[]): string | null {
  return tabs.find((tab) => flattenFilename(tab, folders) === fileKey)?.tabId ?? null;
}

export interface DebugBreakpointStore {
  breakpointsByFileKey: BreakpointsByFileKey;
  toggleBreakpoint(fileKey: string, line: number): void;
  getBreakpointsForFileKey(fileKey: string): number[];
  collectPayload(tabs: readonly IdeTab[], folders: readonly IdeFolder[]): DebugBreakpointEntry[];
  fileKeyToTabId(fileKey: string, tabs: readonly IdeTab[], folders: readonly IdeFolder[]): string | null;
  flattenFilename(tab: Pick<IdeTab, 'title' | 'folderId'>, folders: readonly IdeFolder[]): string;
}

export function useDebugBreakpoints(): DebugBreakpointStore {
  const [map, setMap] = useState<BreakpointsByFileKey>(() => new Map());
  const toggleBreakpoint = useCallback(
    (fileKey: string, line: number) => setMap((current) => toggledBreakpoints(current, fileKey, line)),
    [],
  );
  return useMemo(
    () => ({
      breakpointsByFileKey: map,
      toggleBreakpoint,
      getBreakpointsForFileKey: (fileKey: string) => breakpointsForFileKey(map, fileKey),
      collectPayload: (tabs: readonly IdeTab[], folders: readonly IdeFolder[]) =>
        collectBreakpointPayload(map, tabs, folders),
      fileKeyToTabId,
      flattenFilename,
    }),
    [map, toggleBreakpoint],
  );
}
