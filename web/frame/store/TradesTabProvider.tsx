import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';

export interface TradesTabContextValue {
  /** Whether the trades tab of the trading view is collapsed. */
  isCollapsed: boolean;
  toggle(): void;
}

export const TradesTabContext = createContext<TradesTabContextValue>({ isCollapsed: true, toggle: () => undefined });

export function TradesTabProvider({ children }: { children?: ReactNode }) {
  const [isCollapsed, setCollapsed] = useState(true);
  const toggle = useCallback(() => setCollapsed((value) => !value), []);
  const value = useMemo(() => ({ isCollapsed, toggle }), [isCollapsed, toggle]);
  return <TradesTabContext.Provider value={value}>{children}</TradesTabContext.Provider>;
}

export function useTradesTab(): TradesTabContextValue {
  return useContext(TradesTabContext);
}
