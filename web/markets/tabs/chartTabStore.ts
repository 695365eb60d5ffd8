// The open chart tabs of the trading view and the active one. Every action replaces the fields it changes
// with new values, so a subscriber to one field sees exactly the changes of that field, and writes the
// changed fields of the tab to the chart-tab file without waiting.

import { create } from 'zustand';
import {
  algoLabelFromPath,
  newAlgoId,
  normalizeForwardParams,
  type AttachedAlgo,
  type ChartTab,
  type IndicatorInstance,
} from './chartTabModel';

export interface IndicatorInput {
  indicatorId: string;
  params?: Record<string, unknown>;
}

export interface AlgoInput {
  id?: unknown;
  bundlePath?: unknown;
  forwardParams?: unknown;
  fundamentalsPaths?: unknown;
  includeFactors?: unknown;
  timerIntervalMs?: unknown;
}

export interface AlgoPatch {
  forwardParams?: unknown;
  fundamentalsPaths?: unknown;
  includeFactors?: unknown;
  timerIntervalMs?: unknown;
  forwardRunError?: unknown;
}

export interface ChartTabStoreState {
  chartTabs: ChartTab[];
  activeChartTabId: string | null;

  setChartTabs(tabs: ChartTab[] | null | undefined): void;
  setActiveChartTabId(tabId: string | null): void;
  setChartTabAsset(tabId: string, asset: string, timeframe?: string): void;
  setChartTabTimeframe(tabId: string, timeframe: string): void;
  setChartTabFundamentalsSymbol(tabId: string, symbol: unknown): void;
  appendChartTabIndicator(tabId: string, indicator: IndicatorInput): void;
  removeChartTabIndicatorAt(tabId: string, index: number): void;
  replaceChartTabIndicatorAt(tabId: string, index: number, indicator: IndicatorInput): void;
  appendChartTabOrvantelixAlgo(tabId: string, algo: AlgoInput): void;
  removeChartTabOrvantelixAlgoAt(tabId: string, index: number): void;
  patchChartTabOrvantelixAlgoById(tabId: string, algoId: unknown, patch: AlgoPatch): void;
  setOrvantelixAlgoForwardRunActive(tabId: string, algoId: unknown, active: unknown): void;
}

export interface ChartTabStoreDeps {
  /** Writes changed fields of one tab to the chart-tab file. */
  updateChartTab(tabId: string, fields: Partial<ChartTab>): Promise<void>;
  now(): number;
}

function positiveWhole(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.trunc(value) : null;
}

function cleanPaths(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.map((entry) => (entry === undefined || entry === null ? '' : String(entry)).trim()).filter(Boolean);
}

function indicatorEntry(indicator: IndicatorInput): IndicatorInstance {
  return { indicatorId: indicator.indicatorId, params: indicator.params ?? {} };
}

function indicatorsOf(tab: ChartTab): IndicatorInstance[] {
  return Array.isArray(tab.indicators) ? tab.indicators : [];
}

function algosOf(tab: ChartTab): AttachedAlgo[] {
  return Array.isArray(tab.orvantelixAlgos) ? tab.orvantelixAlgos : [];
}

function inRange(list: readonly unknown[], index: number): boolean {
  return Number.isInteger(index) && index >= 0 && index < list.length;
}

/** The list without the entry at that index; the list itself when the index is outside it. */
function withoutIndex<T>(list: T[], index: number): T[] {
  return inRange(list, index) ? list.filter((_, i) => i !== index) : list;
}

/** The list with the entry at that index replaced; the list itself when the index is outside it. */
function replacedAt<T>(list: T[], index: number, entry: T): T[] {
  return inRange(list, index) ? list.map((old, i) => (i === index ? entry : old)) : list;
}

export function createChartTabStore(deps: ChartTabStoreDeps) {
  return create<ChartTabStoreState>()((set, get) => {
    /**
     * Changes the one tab with that id in memory, then writes the named fields of the changed tab to
     * the file without waiting. An unknown tab id changes and writes nothing.
     */
    function changeTab(tabId: string, change: (tab: ChartTab) => ChartTab, written: (keyof ChartTab)[]): void {
      const tabs = get().chartTabs;
      const index = tabs.findIndex((tab) => tab.tabId === tabId);
      if (index < 0) return;
      const changed = change(tabs[index] as ChartTab);
      const next = tabs.slice();
      next[index] = changed;
      set({ chartTabs: next });
      const fields: Partial<ChartTab> = {};
      for (const key of written) fields[key] = changed[key];
      deps.updateChartTab(tabId, fields).catch(() => undefined);
    }

    function changeAlgo(tabId: string, algoId: unknown, change: (algo: AttachedAlgo) => AttachedAlgo): void {
      const id = typeof algoId === 'string' ? algoId.trim() : '';
      if (id === '') return;
      changeTab(
        tabId,
        (tab) => ({ ...tab, orvantelixAlgos: algosOf(tab).map((algo) => (algo.id === id ? change(algo) : algo)) }),
        ['orvantelixAlgos'],
      );
    }

    return {
      chartTabs: [],
      activeChartTabId: null,

      setChartTabs: (tabs) => set({ chartTabs: Array.isArray(tabs) ? [...tabs] : [] }),
      setActiveChartTabId: (tabId) => set({ activeChartTabId: tabId }),

      setChartTabAsset: (tabId, asset, timeframe = 'D1') =>
        changeTab(tabId, (tab) => ({ ...tab, asset, timeframe, fundamentalsSymbolOverride: null }), [
          'asset',
          'timeframe',
          'fundamentalsSymbolOverride',
        ]),

      setChartTabTimeframe: (tabId, timeframe) => changeTab(tabId, (tab) => ({ ...tab, timeframe }), ['timeframe']),

      setChartTabFundamentalsSymbol: (tabId, symbol) => {
        const trimmed = typeof symbol === 'string' ? symbol.trim() : '';
        changeTab(tabId, (tab) => ({ ...tab, fundamentalsSymbolOverride: trimmed === '' ? null : trimmed }), [
          'fundamentalsSymbolOverride',
        ]);
      },

      appendChartTabIndicator: (tabId, indicator) =>
        changeTab(tabId, (tab) => ({ ...tab, indicators: [...indicatorsOf(tab), indicatorEntry(indicator)] }), [
          'indicators',
        ]),

      removeChartTabIndicatorAt: (tabId, index) =>
        changeTab(tabId, (tab) => ({ ...tab, indicators: withoutIndex(indicatorsOf(tab), index) }), ['indicators']),

      replaceChartTabIndicatorAt: (tabId, index, indicator) =>
        changeTab(
          tabId,
          (tab) => ({ ...tab, indicators: replacedAt(indicatorsOf(tab), index, indicatorEntry(indicator)) }),
          ['indicators'],
        ),

      appendChartTabOrvantelixAlgo: (tabId, algo) => {
        const bundlePath = typeof algo.bundlePath === 'string' ? algo.bundlePath.trim() : '';
        if (bundlePath === '') return;
        const givenId = typeof algo.id === 'string' ? algo.id.trim() : '';
        const now = deps.now();
        const attached: AttachedAlgo = {
          id: givenId || newAlgoId(now),
          bundlePath,
          label: algoLabelFromPath(bundlePath),
          forwardParams: normalizeForwardParams(algo.forwardParams),
          fundamentalsPaths: cleanPaths(algo.fundamentalsPaths),
          includeFactors: algo.includeFactors === true,
          timerIntervalMs: positiveWhole(algo.timerIntervalMs),
          forwardRunActive: false,
          forwardRunError: null,
          attachedAtMs: now,
          forwardRunStartedAtMs: null,
        };
        changeTab(tabId, (tab) => ({ ...tab, orvantelixAlgos: [...algosOf(tab), attached] }), ['orvantelixAlgos']);
      },

      removeChartTabOrvantelixAlgoAt: (tabId, index) =>
        changeTab(tabId, (tab) => ({ ...tab, orvantelixAlgos: withoutIndex(algosOf(tab), index) }), ['orvantelixAlgos']),

      patchChartTabOrvantelixAlgoById: (tabId, algoId, patch) =>
        changeAlgo(tabId, algoId, (algo) => {
          const has = (key: keyof AlgoPatch) => Object.prototype.hasOwnProperty.call(patch, key);
          const next = { ...algo };
          if (has('forwardParams')) next.forwardParams = normalizeForwardParams(patch.forwardParams);
          if (has('fundamentalsPaths')) next.fundamentalsPaths = cleanPaths(patch.fundamentalsPaths);
          if (has('includeFactors')) next.includeFactors = patch.includeFactors === true;
          if (has('timerIntervalMs')) next.timerIntervalMs = positiveWhole(patch.timerIntervalMs);
          if (has('forwardRunError')) {
            const text = typeof patch.forwardRunError === 'string' ? patch.forwardRunError.trim() : '';
            next.forwardRunError = text === '' ? null : text;
          }
          return next;
        }),

      setOrvantelixAlgoForwardRunActive: (tabId, algoId, active) =>
        changeAlgo(tabId, algoId, (algo) => {
          if (!active) return { ...algo, forwardRunActive: false };
          return {
            ...algo,
            forwardRunActive: true,
            forwardRunError: null,
            forwardRunStartedAtMs: positiveWhole(algo.forwardRunStartedAtMs) ?? deps.now(),
          };
        }),
    };
  });
}

let chartTabWriter: ChartTabStoreDeps['updateChartTab'] = async () => undefined;

/** Where the chart-tab store writes the changed fields of a tab: the chart-tab file, on its one queue. */
export function provideChartTabWriter(write: ChartTabStoreDeps['updateChartTab']): void {
  chartTabWriter = write;
}

/** The chart tabs of the trading view. */
export const useChartTabStore = createChartTabStore({
  updateChartTab: (tabId, fields) => chartTabWriter(tabId, fields),
  now: () => Date.now(),
});

/** The same store under its own name. */
export const ChartTabStore = useChartTabStore;
export type ChartTabStore = typeof useChartTabStore;
