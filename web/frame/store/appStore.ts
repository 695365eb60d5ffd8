// The one global store of the interface: the signed-in user, trading accounts, account overview,
// caches of fundamentals and factor data, and the open chart tabs. Every action replaces the fields it
// changes with new values, so a subscriber to one field sees exactly the changes of that field.

import { create } from 'zustand';
import {
  algoLabelFromPath,
  newAlgoId,
  normalizeForwardParams,
  type AttachedAlgo,
  type ChartTab,
  type IndicatorInstance,
} from './chartTabModel';
import { registerSecretSource } from '../failures/redaction';
import type { TradingAccount } from './tradingAccountTypes';

export type { TradingAccount } from './tradingAccountTypes';

/** The signed-in user as the remote service returned it; `token` is held in memory only. */
export interface UserData {
  first_name?: string;
  last_name?: string;
  username?: string;
  email?: string;
  avatar?: string | null;
  token?: string;
  [field: string]: unknown;
}

export interface FactorsGlobal {
  payload: unknown;
  fetchedAt: string;
}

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

export interface AppStoreState {
  user: UserData | undefined;
  isAuthenticated: boolean | undefined;
  accounts: TradingAccount[];
  accountOverview: unknown;
  fundamentalsByAsset: Record<string, unknown>;
  famaFrenchFactorsGlobal: FactorsGlobal | undefined;
  famaFrenchByAsset: Record<string, unknown>;
  chartTabs: ChartTab[];
  activeChartTabId: string | null;

  setAccounts(accounts: TradingAccount[]): void;
  clearAccounts(): void;
  setAccountOverview(overview: unknown): void;
  clearAccountOverview(): void;
  setUser(user: UserData): void;
  clearUser(): void;
  setIsAuthenticated(value: boolean): void;
  clearUserAndIsAuthenticated(): void;

  setFundamentalsForAsset(symbol: unknown, data: unknown): void;
  getFundamentalsForAsset(symbol: unknown): unknown;
  clearFundamentalsForAsset(symbol: unknown): void;
  setFamaFrenchFactorsGlobal(payload: unknown): void;
  setFamaFrenchForAsset(symbol: unknown, data: unknown): void;
  getFamaFrenchForAsset(symbol: unknown): unknown;
  clearFamaFrenchForAsset(symbol: unknown): void;
  clearAllFamaFrench(): void;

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

export interface AppStoreDeps {
  /** Writes changed fields of one tab to the chart-tab file. */
  updateChartTab(tabId: string, fields: Partial<ChartTab>): Promise<void>;
  now(): number;
}

/** The key of the symbol-keyed caches: the symbol trimmed and in capitals; undefined when unusable. */
export function symbolKey(symbol: unknown): string | undefined {
  if (typeof symbol !== 'string') return undefined;
  const key = symbol.trim().toUpperCase();
  return key === '' ? undefined : key;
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

function withoutKey(map: Record<string, unknown>, key: string): Record<string, unknown> {
  const next = { ...map };
  delete next[key];
  return next;
}

export function createAppStore(deps: AppStoreDeps) {
  return create<AppStoreState>()((set, get) => {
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

    function setCacheEntry(field: 'fundamentalsByAsset' | 'famaFrenchByAsset', symbol: unknown, data: unknown) {
      const key = symbolKey(symbol);
      if (key === undefined) return;
      set({ [field]: { ...get()[field], [key]: data === undefined ? null : data } });
    }

    function clearCacheEntry(field: 'fundamentalsByAsset' | 'famaFrenchByAsset', symbol: unknown) {
      const key = symbolKey(symbol);
      if (key === undefined || !(key in get()[field])) return;
      set({ [field]: withoutKey(get()[field], key) });
    }

    function cacheEntry(field: 'fundamentalsByAsset' | 'famaFrenchByAsset', symbol: unknown): unknown {
      const key = symbolKey(symbol);
      return key === undefined ? undefined : get()[field][key];
    }

    return {
      user: undefined,
      isAuthenticated: undefined,
      accounts: [],
      accountOverview: undefined,
      fundamentalsByAsset: {},
      famaFrenchFactorsGlobal: undefined,
      famaFrenchByAsset: {},
      chartTabs: [],
      activeChartTabId: null,

      setAccounts: (accounts) => set({ accounts: [...accounts] }),
      clearAccounts: () => set({ accounts: [] }),
      setAccountOverview: (overview) => set({ accountOverview: overview }),
      clearAccountOverview: () => set({ accountOverview: undefined }),
      setUser: (user) => set({ user }),
      clearUser: () => set({ user: undefined }),
      setIsAuthenticated: (value) => set({ isAuthenticated: value }),
      clearUserAndIsAuthenticated: () => set({ user: undefined, isAuthenticated: false }),

      setFundamentalsForAsset: (symbol, data) => setCacheEntry('fundamentalsByAsset', symbol, data),
      getFundamentalsForAsset: (symbol) => cacheEntry('fundamentalsByAsset', symbol),
      clearFundamentalsForAsset: (symbol) => clearCacheEntry('fundamentalsByAsset', symbol),
      setFamaFrenchFactorsGlobal: (payload) =>
        set({
          famaFrenchFactorsGlobal:
            payload === undefined || payload === null
              ? undefined
              : { payload, fetchedAt: new Date(deps.now()).toISOString() },
        }),
      setFamaFrenchForAsset: (symbol, data) => setCacheEntry('famaFrenchByAsset', symbol, data),
      getFamaFrenchForAsset: (symbol) => cacheEntry('famaFrenchByAsset', symbol),
      clearFamaFrenchForAsset: (symbol) => clearCacheEntry('famaFrenchByAsset', symbol),
      clearAllFamaFrench: () => set({ famaFrenchFactorsGlobal: undefined, famaFrenchByAsset: {} }),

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

let chartTabWriter: AppStoreDeps['updateChartTab'] = async () => undefined;

/** Where the global store writes the changed fields of a chart tab; the markets feature keeps that file. */
export function provideChartTabWriter(write: AppStoreDeps['updateChartTab']): void {
  chartTabWriter = write;
}

/** The interface's global store. */
export const useAppStore = createAppStore({
  updateChartTab: (tabId, fields) => chartTabWriter(tabId, fields),
  now: () => Date.now(),
});

/** The same store under its own name. */
export const AppStore = useAppStore;
export type AppStore = typeof useAppStore;

/** Secrets the interface holds right now; failure reports scrub them from every text. */
export function heldSecrets(state: Pick<AppStoreState, 'user' | 'accounts'>): string[] {
  const values = [state.user?.token, ...state.accounts.flatMap((account) => [account.apiKey, account.secret])];
  return values.filter((value): value is string => typeof value === 'string' && value !== '');
}

registerSecretSource(() => heldSecrets(useAppStore.getState()));
