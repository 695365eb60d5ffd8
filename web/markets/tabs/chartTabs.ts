// The file the trading view's chart tabs are kept in, and the tab model the global store holds.

import {
  configFiles,
  isObject,
  removeLeftoverTemporaries,
  writeTextAtomic,
  type ChartTab,
  type ConfigFileService,
} from '../../frame';

export {
  algoLabelFromPath,
  newAlgoId,
  normalizeForwardParams,
  type AttachedAlgo,
  type ChartTab,
  type ForwardParam,
  type ForwardParamMap,
  type IndicatorInstance,
} from '../../frame';

export const CHART_TABS_FILE = 'chart_tabs.json';

export interface ChartTabFileOptions {
  files?: ConfigFileService;
}

let chartTabWrites: Promise<void> = Promise.resolve();
// Folders whose leftovers of interrupted writes this writer has cleared since the program started.
const clearedFolders = new WeakSet<ConfigFileService>();

/**
 * Lays the fields over the stored tab with that id and writes the file back. Writes run one after
 * the other, so quick successive changes of a tab all reach the file. A missing file, a file that is
 * not a tab list, or an unknown tab id writes nothing.
 */
export function updateChartTab(tabId: string, fields: Partial<ChartTab>, options: ChartTabFileOptions = {}): Promise<void> {
  const files = options.files ?? configFiles();
  const step = async () => {
    if (!clearedFolders.has(files)) {
      clearedFolders.add(files);
      await removeLeftoverTemporaries(files, [CHART_TABS_FILE]);
    }
    if (!(await files.exists(CHART_TABS_FILE))) return;
    let stored: unknown;
    try {
      stored = JSON.parse(await files.readText(CHART_TABS_FILE));
    } catch (err) {
      if (err instanceof SyntaxError) return;
      throw err;
    }
    if (!isObject(stored) || !Array.isArray(stored.tabs)) return;
    const tabs = stored.tabs as unknown[];
    const index = tabs.findIndex((tab) => isObject(tab) && tab.tabId === tabId);
    if (index < 0) return;
    const next = tabs.slice();
    next[index] = { ...(tabs[index] as Record<string, unknown>), ...fields };
    const activeTabId = stored.activeTabId ?? null;
    await writeTextAtomic(files, CHART_TABS_FILE, JSON.stringify({ tabs: next, activeTabId }));
  };
  const result = chartTabWrites.then(step);
  chartTabWrites = result.catch(() => undefined);
  return result;
}
