import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';

export interface TradesTabContextValue {
  /** Whether the trades tab of the trading view is collapsed. */
  isCollapsed: boolean;
  toggle(): void;
}

export const TradesTabContext = createContext<TradesTabContextValue | null>(null);

export function TradesTabProvider({ children }: { children?: ReactNode }) {
  const [isCollapsed, setCollapsed] = useState(true);
  const toggle = useCallback(() => setCollapsed((value) => !value), []);
  const value = useMemo(() => ({ isCollapsed, toggle }), [isCollapsed, toggle]);
  return <TradesTabContext.Provider value={value}>{children}</TradesTabContext.Provider>;
}

export function useTradesTab(): TradesTabContextValue {
  const value = useContext(TradesTabContext);
  if (value === null) throw new Error('useTradesTab must be used within TradesTabProvider');
  return value;
}
