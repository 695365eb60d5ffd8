import { useEffect, useRef, useState } from 'react';
import { useAppStore, type TradingAccount } from '../frame';
import { createPublishCycle, publishPeriodMs } from './performancePublisher';

/**
 * Publishes the opted-in accounts while signed in: a cycle on becoming active, on each timer tick, each
 * time the window becomes visible, and on a restart whenever another part of the interface puts a list
 * of trading accounts into the store.
 */
export function useTradingPublishScheduler(): void {
  const isAuthenticated = useAppStore((state) => state.isAuthenticated);
  const [restarts, setRestarts] = useState(0);
  const puttingOwnList = useRef(false);
  const [runCycle] = useState(() =>
    createPublishCycle((accounts: TradingAccount[]) => {
      puttingOwnList.current = true;
      try {
        useAppStore.getState().setAccounts(accounts);
      } finally {
        puttingOwnList.current = false;
      }
    }),
  );

  useEffect(
    () =>
      useAppStore.subscribe((state, previous) => {
        if (state.accounts !== previous.accounts && !puttingOwnList.current) setRestarts((count) => count + 1);
      }),
    [],
  );

  useEffect(() => {
    if (isAuthenticated !== true) return undefined;
    const cycle = () => void runCycle();
    const onVisibility = () => {
      if (document.visibilityState === 'visible') cycle();
    };
    cycle();
    const timer = window.setInterval(cycle, publishPeriodMs);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.clearInterval(timer);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [isAuthenticated, restarts, runCycle]);
}

export function TradingPublishScheduler() {
  useTradingPublishScheduler();
  return null;
}
