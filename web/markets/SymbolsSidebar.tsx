import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';

export interface SymbolsSidebarState {
  isExpanded: boolean;
  toggle(): void;
}

const SymbolsSidebarContext = createContext<SymbolsSidebarState | null>(null);

/** The expanded state of the trade page's symbol panel. */
export function SymbolsSidebarProvider({ children }: { children?: ReactNode }) {
  const [isExpanded, setExpanded] = useState(true);
  const value = useMemo(() => ({ isExpanded, toggle: () => setExpanded((open) => !open) }), [isExpanded]);
  return <SymbolsSidebarContext.Provider value={value}>{children}</SymbolsSidebarContext.Provider>;
}

export function useSymbolsSidebar(): SymbolsSidebarState {
  const state = useContext(SymbolsSidebarContext);
  if (state === null) throw new Error('useSymbolsSidebar must be used within SymbolsSidebarProvider');
  return state;
}

/** The trade page's left panel (its symbol lists come with the trading view). */
export function SymbolsSidebar() {
  const { isExpanded } = useSymbolsSidebar();
  return (
    <aside
      aria-label="Symbols"
      className="z-20 flex shrink-0 flex-col rounded-r-xl border border-l-0 border-[var(--color-border-standard)] bg-[var(--color-bg-card)] p-3 text-sm text-[var(--color-text-secondary)]"
      style={{ width: isExpanded ? 320 : 48 }}
    >
      {isExpanded ? 'Symbols' : null}
    </aside>
  );
}
