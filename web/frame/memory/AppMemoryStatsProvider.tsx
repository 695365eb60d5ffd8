import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import { initialMemoryStats, startMemoryPolling, type AppMemoryStats, type MemoryPollSources } from './memoryStats';
import { defaultMemorySources } from './memorySources';

export const AppMemoryStatsContext = createContext<AppMemoryStats | null>(null);

export interface AppMemoryStatsProviderProps {
  children?: ReactNode;
  /** Where the readings come from (the shell, the engine, the heap); tests pass their own. */
  sources?: MemoryPollSources;
}

/** Polls the memory of the shell, the interface and the engine while mounted. */
export function AppMemoryStatsProvider({ children, sources = defaultMemorySources }: AppMemoryStatsProviderProps) {
  const [stats, setStats] = useState<AppMemoryStats>(() => initialMemoryStats(sources.readHeap));
  useEffect(() => startMemoryPolling(sources, setStats), [sources]);
  return <AppMemoryStatsContext.Provider value={stats}>{children}</AppMemoryStatsContext.Provider>;
}

export function useAppMemoryStats(): AppMemoryStats {
  const stats = useContext(AppMemoryStatsContext);
  if (stats === null) throw new Error('useAppMemoryStats must be used within AppMemoryStatsProvider');
  return stats;
}
