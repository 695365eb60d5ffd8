// In the browser tests' build only: opens the fundamentals dialog of the active tab through
// `__orvTestHooks.openFundamentals`, until the chart toolbar's button is there to do it, and reports the
// fundamentals and regression entries of the store through `__orvTestHooks.fundamentalsState`.

import { useEffect, useState } from 'react';
import { AppStore } from '../../frame';
import { FundamentalsDialog } from './FundamentalsDialog';
import { useFundamentalsDialogProps } from './useFundamentalsDialogProps';

function OpenableFundamentalsDialog() {
  const [open, setOpen] = useState(false);
  const props = useFundamentalsDialogProps();
  useEffect(() => {
    const hooks = ((window as unknown as { __orvTestHooks?: Record<string, unknown> }).__orvTestHooks ??= {});
    hooks.openFundamentals = () => setOpen(true);
    // What the store holds per symbol: whether a record is there, and each regression record's state.
    hooks.fundamentalsState = () => {
      const { fundamentalsByAsset, famaFrenchByAsset } = AppStore.getState();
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
      delete hooks.openFundamentals;
      delete hooks.fundamentalsState;
    };
  }, []);
  return <FundamentalsDialog open={open} onClose={() => setOpen(false)} {...props} />;
}

export function FundamentalsDialogTestHook() {
  return import.meta.env.MODE === 'e2e' ? <OpenableFundamentalsDialog /> : null;
}
