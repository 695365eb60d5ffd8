// The catalogue of the built-in data service, loaded at most once per load of the interface; callers
// that come while it loads share the one request, and a failure is not retried.

import { create } from 'zustand';
import { errorToMessage, toastError } from '../errors';
import { getAllSymbols, stripFundamentalsPrefix } from './dataService';

export interface SymbolCatalogState {
  symbols: string[];
  loaded: boolean;
  loading: boolean;
  error: string | null;
}

export const useSymbolCatalogStore = create<SymbolCatalogState>()(() => ({
  symbols: [],
  loaded: false,
  loading: false,
  error: null,
}));

/** The same store under its own name. */
export const SymbolCatalogStore = useSymbolCatalogStore;

export const CATALOG_FALLBACK_MESSAGE = 'Could not load symbols.';
export const CATALOG_NOT_A_LIST = 'getAllSymbols: expected a JSON array';

/** The catalogue's entries from the service's answer: a list, or an object with a list `symbols`. */
export function catalogEntries(answer: unknown): string[] {
  const list = Array.isArray(answer)
    ? answer
    : typeof answer === 'object' && answer !== null
      ? (answer as Record<string, unknown>).symbols
      : undefined;
  if (!Array.isArray(list)) throw new Error(CATALOG_NOT_A_LIST);
  return list
    .filter((entry): entry is string => typeof entry === 'string')
    .map(stripFundamentalsPrefix)
    .filter((entry) => entry !== '');
}

let inFlight: Promise<void> | null = null;

export function loadSymbolCatalog(): Promise<void> {
  if (useSymbolCatalogStore.getState().loaded) return Promise.resolve();
  if (inFlight) return inFlight;
  useSymbolCatalogStore.setState({ loading: true, error: null });
  inFlight = (async () => {
    try {
      const symbols = catalogEntries(await getAllSymbols());
      useSymbolCatalogStore.setState({ symbols, loaded: true, loading: false, error: null });
    } catch (err) {
      const text = errorToMessage(err, CATALOG_FALLBACK_MESSAGE);
      try {
        toastError(text);
      } catch {
        // Showing the failure must not keep the catalogue from settling.
      }
      useSymbolCatalogStore.setState({ symbols: [], loaded: true, loading: false, error: text });
    } finally {
      inFlight = null;
    }
  })();
  return inFlight;
}
