// In the browser tests' build only: reports the fundamentals and regression entries of the store through
// `__orvTestHooks.fundamentalsState`.

import { useEffect } from 'react';
import { AssetDataStore } from '../data/assetDataStore';

function FundamentalsStateProbe() {
  useEffect(() => {
    const hooks = ((window as unknown as { __orvTestHooks?: Record<string, unknown> }).__orvTestHooks ??= {});
    // What the store holds per symbol: whether a record is there, and each regression record's state.
    hooks.fundamentalsState = () => {
      const { fundamentalsByAsset, famaFrenchByAsset } = AssetDataStore.getState();
      const regression = Object.fromEntries(
        Object.entries(famaFrenchByAsset).map(([symbol, value]) => {
          const record = value as { loading?: boolean; error?: string | null; ff3?: unknown; ff5?: unknown };
          return [symbol, { loading: record.loading, error: record.error, ff3: !!record.ff3, ff5: !!record.ff5 }];
        }),
      );
      const records = Object.fromEntries(Object.entries(fundamentalsByAsset).map(([k, v]) => [k, v !== null]));
      return { records, regression };
    };
    return () => {
      delete hooks.fundamentalsState;
    };
  }, []);
  return null;
}

export function FundamentalsDialogTestHook() {
  return import.meta.env.MODE === 'e2e' ? <FundamentalsStateProbe /> : null;
}
