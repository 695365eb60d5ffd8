import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';

export interface FilesSidebarState {
  isExpanded: boolean;
  toggle(): void;
}

const FilesSidebarContext = createContext<FilesSidebarState | null>(null);

/** The expanded state of the IDE's files panel. */
export function OrvantelixFilesSidebarProvider({ children }: { children?: ReactNode }) {
  const [isExpanded, setExpanded] = useState(true);
  const value = useMemo(() => ({ isExpanded, toggle: () => setExpanded((open) => !open) }), [isExpanded]);
  return <FilesSidebarContext.Provider value={value}>{children}</FilesSidebarContext.Provider>;
}

export function useOrvantelixFilesSidebar(): FilesSidebarState {
  const state = useContext(FilesSidebarContext);
  if (state === null) throw new Error('useOrvantelixFilesSidebar must be used within OrvantelixFilesSidebarProvider');
  return state;
}

/** The IDE's files panel (its file tree comes with the IDE). */
export function FilesSidebar() {
  const { isExpanded } = useOrvantelixFilesSidebar();
  return (
    <aside
      aria-label="Files"
      className="z-20 flex shrink-0 flex-col rounded-r-xl border border-l-0 border-[var(--color-border-standard)] bg-[var(--color-bg-card)] p-3 text-sm text-[var(--color-text-secondary)]"
      style={{ width: isExpanded ? 260 : 48 }}
    >
      {isExpanded ? 'Files' : null}
    </aside>
  );
}
