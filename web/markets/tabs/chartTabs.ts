// The file the trading view's chart tabs are kept in ("chart_tabs.json"), the normalisation of what it
// holds into the records the store uses, and the tests on tabs. Every operation on the file runs on one
// serial queue, the chart-tab store's field writes included, each reading what the previous one wrote. A
// file that cannot be read as a tab list is moved aside before anything is written over it.

import { configFiles, isObject, writeTextAtomic, type ConfigFileService } from '../../frame';
import { configFolderAccess, type ConfigFolderAccess } from '../data/configFolder';
import {
  algoLabelFromPath,
  newAlgoId,
  normalizeForwardParams,
  type AttachedAlgo,
  type ChartTab,
  type ForwardParamMap,
} from './chartTabModel';

export {
  algoLabelFromPath,
  newAlgoId,
  normalizeForwardParams,
  type AttachedAlgo,
  type ChartTab,
  type ForwardParam,
  type ForwardParamMap,
  type IndicatorInstance,
} from './chartTabModel';

export const CHART_TABS_FILE = 'chart_tabs.json';
export const FORWARD_PARAM_DEFAULTS_KEY = 'vaskel-dor-orvantelix-forward-param-defaults';

export interface ChartTabFileOptions {
  files?: ConfigFileService;
}

export interface StoredChartTabs {
  tabs: unknown[];
  activeTabId: string | null;
}

/** "tab-", the time in milliseconds, "-" and seven random base-36 characters. */
export function newChartTabId(now: number = Date.now()): string {
  let random = '';
  while (random.length < 7) random += Math.random().toString(36).slice(2);
  return `tab-${now}-${random.slice(0, 7)}`;
}

// ---- forward-parameter defaults ----------------------------------------------------------------

function storage(): Storage | undefined {
  try {
    return typeof window === 'undefined' ? undefined : window.localStorage;
  } catch {
    return undefined;
  }
}

/** The remembered forward-parameter defaults ({} when none or unreadable). */
export function readForwardParamDefaults(): ForwardParamMap {
  try {
    const text = storage()?.getItem(FORWARD_PARAM_DEFAULTS_KEY);
    if (text === null || text === undefined) return {};
    return normalizeForwardParams(JSON.parse(text));
  } catch {
    return {};
  }
}

/** Overlays the given parameters on the remembered defaults; a storage failure is ignored. */
export function saveForwardParamDefaults(map: unknown): void {
  if (!isObject(map)) return;
  try {
    const next = { ...readForwardParamDefaults(), ...normalizeForwardParams(map) };
    storage()?.setItem(FORWARD_PARAM_DEFAULTS_KEY, JSON.stringify(next));
  } catch {
    // Defaults are a convenience only.
  }
}

// ---- normalisation -------------------------------------------------------------------------------

const positiveFloor = (value: unknown): number | null => {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : null;
};

const nonBlank = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value.trim() : null);

/** The attaching time hidden in an id "zv-algo-<10 to 13 digits>-…". */
function timeInAlgoId(id: string): number | null {
  const match = /^zv-algo-(\d{10,13})-/.exec(id);
  return match ? Number(match[1]) : null;
}

/** An attached strategy from a stored value, or null without a bundle path. */
export function normalizeAttachedAlgo(stored: unknown, now: number = Date.now()): AttachedAlgo | null {
  if (!isObject(stored)) return null;
  const bundlePath = nonBlank(stored.bundlePath);
  if (bundlePath === null) return null;
  const storedId = nonBlank(stored.id);
  const id = storedId ?? newAlgoId(now);
  const fundamentalsPaths = Array.isArray(stored.fundamentalsPaths)
    ? stored.fundamentalsPaths
        .map((path) => (path === undefined || path === null ? '' : String(path)).trim())
        .filter((path) => path !== '')
    : [];
  return {
    id,
    bundlePath,
    label: nonBlank(stored.label) ?? algoLabelFromPath(bundlePath),
    forwardParams: normalizeForwardParams(stored.forwardParams),
    fundamentalsPaths,
    includeFactors: stored.includeFactors === true,
    timerIntervalMs: positiveFloor(stored.timerIntervalMs),
    forwardRunActive: stored.forwardRunActive === true,
    forwardRunError: nonBlank(stored.forwardRunError),
    attachedAtMs: positiveFloor(stored.attachedAtMs) ?? (storedId === null ? now : timeInAlgoId(id)),
    forwardRunStartedAtMs: positiveFloor(stored.forwardRunStartedAtMs),
  };
}

/** The strategies of a stored tab, including the older single-strategy form. */
export function normalizeAttachedAlgos(tab: unknown, now: number = Date.now()): AttachedAlgo[] {
  if (!isObject(tab)) return [];
  if (Array.isArray(tab.orvantelixAlgos) && tab.orvantelixAlgos.length > 0) {
    return tab.orvantelixAlgos.map((algo) => normalizeAttachedAlgo(algo, now)).filter((a): a is AttachedAlgo => a !== null);
  }
  const path = nonBlank(tab.orvantelixAlgoPath);
  if (path === null) return [];
  return [
    {
      id: `migrated-${path.replace(/[^A-Za-z0-9_]/g, '').slice(-48)}`,
      bundlePath: path,
      label: algoLabelFromPath(path),
      forwardParams: normalizeForwardParams(tab.orvantelixForwardParams),
      fundamentalsPaths: [],
      includeFactors: false,
      timerIntervalMs: null,
      forwardRunActive: false,
      forwardRunError: null,
      attachedAtMs: null,
      forwardRunStartedAtMs: null,
    },
  ];
}

/** The stored tabs as the store keeps them: older fields dropped, lists made lists, strategies migrated. */
export function normalizeChartTabs(tabs: unknown, now: number = Date.now()): ChartTab[] {
  if (!Array.isArray(tabs)) return [];
  return tabs.filter(isObject).map((tab) => {
    const { orvantelixAlgoPath: _path, orvantelixForwardParams: _params, ...rest } = tab;
    return {
      ...rest,
      indicators: Array.isArray(tab.indicators) ? tab.indicators : [],
      orvantelixAlgos: normalizeAttachedAlgos(tab, now),
    } as ChartTab;
  });
}

// ---- tests on tabs -------------------------------------------------------------------------------

/** The subsystem's one "has no ticker" test: empty, exactly "Chart", or chart (any case) + blanks + digits. */
export function isEmptyChartAsset(asset: unknown): boolean {
  const text = typeof asset === 'string' ? asset.trim() : '';
  return text === '' || text === 'Chart' || /^chart\s+\d+$/i.test(text);
}

export function isChartPlaceholderTab(tab: unknown): boolean {
  return isObject(tab) && typeof tab.asset === 'string' && tab.asset.trim() === 'Chart';
}

export function withoutPlaceholderTabs<T>(tabs: T[] | unknown): T[] {
  return Array.isArray(tabs) ? (tabs as T[]).filter((tab) => !isChartPlaceholderTab(tab)) : [];
}

/** The id of the first tab with a ticker that shows the symbol; null when none. */
export function findChartTabForSymbol(tabs: readonly ChartTab[], symbol: unknown): string | null {
  const wanted = typeof symbol === 'string' ? symbol.trim().toUpperCase() : '';
  if (wanted === '') return null;
  for (const tab of tabs) {
    if (isEmptyChartAsset(tab.asset)) continue;
    if (String(tab.asset).trim().toUpperCase() === wanted) return tab.tabId;
  }
  return null;
}

// ---- the file ------------------------------------------------------------------------------------

interface Inspection extends StoredChartTabs {
  /** The file is there but is not a tab list: it is moved aside before the next write. */
  damaged: boolean;
}

function corruptName(now: Date): string {
  return `chart_tabs.corrupt-${now.toISOString().replace(/[:.]/g, '-')}.json`;
}

export class ChartTabsFile {
  private readonly folder: ConfigFolderAccess;
  private queue: Promise<unknown> = Promise.resolve();

  constructor(files?: ConfigFileService) {
    this.folder = configFolderAccess([CHART_TABS_FILE], files);
  }

  private queued<T>(operation: () => Promise<T>): Promise<T> {
    const result = this.queue.then(async () => {
      await this.folder.prepare();
      return operation();
    });
    this.queue = result.catch(() => undefined);
    return result;
  }

  private async inspect(): Promise<Inspection> {
    const files = this.folder.files;
    if (!(await files.exists(CHART_TABS_FILE))) return { tabs: [], activeTabId: null, damaged: false };
    const text = await files.readText(CHART_TABS_FILE);
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      return { tabs: [], activeTabId: null, damaged: true };
    }
    if (!isObject(parsed) || (parsed.tabs !== undefined && !Array.isArray(parsed.tabs))) {
      return { tabs: [], activeTabId: null, damaged: true };
    }
    const active = parsed.activeTabId;
    return {
      tabs: Array.isArray(parsed.tabs) ? parsed.tabs : [],
      activeTabId: active === undefined ? null : (active as string | null),
      damaged: false,
    };
  }

  private async write(tabs: unknown, activeTabId: string | null | undefined, damaged: boolean): Promise<void> {
    const files = this.folder.files;
    if (damaged) {
      const aside = corruptName(new Date());
      await files.rename(CHART_TABS_FILE, aside);
      console.warn(`chart_tabs.json could not be read; moved it to ${aside}.`);
    }
    const body = { tabs: Array.isArray(tabs) ? tabs : [], activeTabId: activeTabId ?? null };
    await writeTextAtomic(files, CHART_TABS_FILE, JSON.stringify(body));
  }

  get(): Promise<StoredChartTabs> {
    return this.queued(async () => {
      const { tabs, activeTabId } = await this.inspect();
      return { tabs, activeTabId };
    });
  }

  save(tabs: unknown, activeTabId: string | null = null): Promise<void> {
    return this.queued(async () => {
      const { damaged } = await this.inspect().catch(() => ({ damaged: false }));
      await this.write(tabs, activeTabId, damaged);
    });
  }

  add(fields: Partial<ChartTab> = {}): Promise<ChartTab> {
    return this.queued(async () => {
      const stored = await this.inspect();
      const tab = {
        tabId: nonBlank(fields.tabId) ?? newChartTabId(),
        asset: typeof fields.asset === 'string' ? fields.asset : '',
        timeframe: typeof fields.timeframe === 'string' && fields.timeframe !== '' ? fields.timeframe : 'D1',
        indicators: Array.isArray(fields.indicators) ? fields.indicators : [],
        orvantelixAlgos: normalizeAttachedAlgos(fields),
      } as ChartTab;
      await this.write([...stored.tabs, tab], stored.activeTabId, stored.damaged);
      return tab;
    });
  }

  update(tabId: string, patch: Partial<ChartTab>): Promise<void> {
    return this.queued(async () => {
      const stored = await this.inspect();
      const index = stored.tabs.findIndex((tab) => isObject(tab) && tab.tabId === tabId);
      if (index < 0) return;
      const next = stored.tabs.slice();
      next[index] = { ...(stored.tabs[index] as Record<string, unknown>), ...patch };
      await this.write(next, stored.activeTabId, false);
    });
  }

  delete(tabId: string): Promise<string | null> {
    return this.queued(async () => {
      const stored = await this.inspect();
      const index = stored.tabs.findIndex((tab) => isObject(tab) && tab.tabId === tabId);
      if (index < 0) return stored.activeTabId;
      const next = stored.tabs.filter((_, i) => i !== index);
      let active = stored.activeTabId;
      if (active === tabId) {
        const neighbour = (stored.tabs[index - 1] ?? stored.tabs[index + 1]) as Record<string, unknown> | undefined;
        active = neighbour ? (neighbour.tabId as string) : null;
      }
      await this.write(next, active, false);
      return active;
    });
  }

  reorder(tabs: unknown, activeTabId?: string | null): Promise<void> {
    return this.queued(async () => {
      const stored = await this.inspect().catch(() => ({ activeTabId: null, damaged: false }));
      await this.write(tabs, activeTabId === undefined ? stored.activeTabId : activeTabId, stored.damaged);
    });
  }
}

// One instance per configuration folder, so that every writer of a folder's file shares one queue.
const instances = new WeakMap<ConfigFileService, ChartTabsFile>();
let sharedFolder: ConfigFileService | null = null;

/** The one `ChartTabsFile` of a folder (the configuration folder when none is given). */
export function chartTabsFileFor(files?: ConfigFileService): ChartTabsFile {
  const folder = files ?? (sharedFolder ??= configFiles());
  let file = instances.get(folder);
  if (!file) {
    file = new ChartTabsFile(folder);
    instances.set(folder, file);
  }
  return file;
}

export const loadChartTabs = (options: ChartTabFileOptions = {}) => chartTabsFileFor(options.files).get();
export const saveChartTabs = (tabs: unknown, activeTabId: string | null = null, options: ChartTabFileOptions = {}) =>
  chartTabsFileFor(options.files).save(tabs, activeTabId);
export const addChartTab = (fields: Partial<ChartTab>, options: ChartTabFileOptions = {}) =>
  chartTabsFileFor(options.files).add(fields);
/** Lays the fields over the stored tab with that id; an unknown id writes nothing. */
export const updateChartTab = (tabId: string, fields: Partial<ChartTab>, options: ChartTabFileOptions = {}) =>
  chartTabsFileFor(options.files).update(tabId, fields);
export const deleteChartTab = (tabId: string, options: ChartTabFileOptions = {}) =>
  chartTabsFileFor(options.files).delete(tabId);
export const reorderChartTabs = (tabs: unknown, activeTabId?: string | null, options: ChartTabFileOptions = {}) =>
  chartTabsFileFor(options.files).reorder(tabs, activeTabId);
