// The fundamentals and factor data fetched for symbols, kept while the program runs. Every action replaces
// the fields it changes with new values, so a subscriber to one field sees exactly the changes of that field.

import { create } from 'zustand';

export interface FactorsGlobal {
  payload: unknown;
  fetchedAt: string;
}

export interface AssetDataState {
  fundamentalsByAsset: Record<string, unknown>;
  famaFrenchFactorsGlobal: FactorsGlobal | undefined;
  famaFrenchByAsset: Record<string, unknown>;

  setFundamentalsForAsset(symbol: unknown, data: unknown): void;
  getFundamentalsForAsset(symbol: unknown): unknown;
  clearFundamentalsForAsset(symbol: unknown): void;
  setFamaFrenchFactorsGlobal(payload: unknown): void;
  setFamaFrenchForAsset(symbol: unknown, data: unknown): void;
  getFamaFrenchForAsset(symbol: unknown): unknown;
  clearFamaFrenchForAsset(symbol: unknown): void;
  clearAllFamaFrench(): void;
}

/** The key of the symbol-keyed caches: the symbol trimmed and in capitals; undefined when unusable. */
export function symbolKey(symbol: unknown): string | undefined {
  if (typeof symbol !== 'string') return undefined;
  const key = symbol.trim().toUpperCase();
  return key === '' ? undefined : key;
}

function withoutKey(map: Record<string, unknown>, key: string): Record<string, unknown> {
  const next = { ...map };
  delete next[key];
  return next;
}

type CacheField = 'fundamentalsByAsset' | 'famaFrenchByAsset';

export function createAssetDataStore(deps: { now(): number }) {
  return create<AssetDataState>()((set, get) => {
    function setCacheEntry(field: CacheField, symbol: unknown, data: unknown) {
      const key = symbolKey(symbol);
      if (key === undefined) return;
      set({ [field]: { ...get()[field], [key]: data === undefined ? null : data } });
    }

    function clearCacheEntry(field: CacheField, symbol: unknown) {
      const key = symbolKey(symbol);
      if (key === undefined || !(key in get()[field])) return;
      set({ [field]: withoutKey(get()[field], key) });
    }

    function cacheEntry(field: CacheField, symbol: unknown): unknown {
      const key = symbolKey(symbol);
      return key === undefined ? undefined : get()[field][key];
    }

    return {
      fundamentalsByAsset: {},
      famaFrenchFactorsGlobal: undefined,
      famaFrenchByAsset: {},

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
    };
  });
}

/** The symbols' fundamentals and factor data of this run of the program. */
export const useAssetDataStore = createAssetDataStore({ now: () => Date.now() });

/** The same store under its own name. */
export const AssetDataStore = useAssetDataStore;
export type AssetDataStore = typeof useAssetDataStore;
