// Lets a forward-run restore that was skipped for lack of a trading account go ahead once accounts exist,
// and again after the list has been empty in between.

import { useEffect, useRef } from 'react';
import { useAppStore } from '../../frame';
import { forwardRunServices } from '../forward/forwardRunSlot';

export function useRestoreWhenAccountsLoad(): void {
  const count = useAppStore((state) => state.accounts.length);
  const firedRef = useRef(false);
  useEffect(() => {
    if (count === 0) {
      firedRef.current = false;
      return;
    }
    if (firedRef.current) return;
    firedRef.current = true;
    forwardRunServices().retryRestoreAfterAccounts?.();
  }, [count]);
}
