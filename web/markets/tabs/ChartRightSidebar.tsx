// The collapsible "Trade" column at the right of the charts, holding the order ticket while expanded.

import { AnimatePresence, motion } from 'framer-motion';
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import { Button, SidebarLeft, SidebarRight } from '../../frame';
import { OrderTicket } from '../trade/OrderTicket';

export interface ChartRightSidebarState {
  isExpanded: boolean;
  toggle(): void;
}

const ChartRightSidebarContext = createContext<ChartRightSidebarState | null>(null);

export function ChartRightSidebarProvider({ children }: { children?: ReactNode }) {
  const [isExpanded, setExpanded] = useState(false);
  const toggle = useCallback(() => setExpanded((value) => !value), []);
  const value = useMemo(() => ({ isExpanded, toggle }), [isExpanded, toggle]);
  return <ChartRightSidebarContext.Provider value={value}>{children}</ChartRightSidebarContext.Provider>;
}

export function useChartRightSidebar(): ChartRightSidebarState {
  const value = useContext(ChartRightSidebarContext);
  if (value === null) throw new Error('useChartRightSidebar must be used within ChartRightSidebarProvider');
  return value;
}

export function ChartRightSidebar() {
  const { isExpanded, toggle } = useChartRightSidebar();
  const toggleButton = (
    <Button
      size="sm"
      variant="accent"
      iconOnly
      icon={isExpanded ? <SidebarRight size={22} /> : <SidebarLeft size={22} />}
      label={isExpanded ? 'Collapse sidebar' : 'Expand sidebar'}
      aria-label={isExpanded ? 'Collapse sidebar' : 'Expand sidebar'}
      onClick={toggle}
    />
  );
  return (
    <motion.aside
      aria-label="Trade"
      data-testid="chart-right-sidebar"
      initial={false}
      animate={{ width: isExpanded ? 280 : 48 }}
      transition={{ duration: 0.25, ease: 'easeInOut' }}
      className="flex shrink-0 flex-col overflow-hidden border border-[var(--color-border-standard)] bg-[var(--color-bg-card)]"
    >
      <div
        className={[
          'flex h-[52px] shrink-0 items-center bg-[var(--color-bg-elevated)] px-2',
          isExpanded ? 'justify-between border-b border-[var(--color-border-standard)]' : 'justify-center',
        ].join(' ')}
      >
        {isExpanded && <span className="font-semibold text-[var(--color-text-primary)]">Trade</span>}
        {toggleButton}
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">
        <AnimatePresence initial={false}>
          {isExpanded ? (
            <motion.div
              key="ticket"
              initial={{ opacity: 0 }}
              animate={{ opacity: 1 }}
              exit={{ opacity: 0 }}
              transition={{ duration: 0.2 }}
            >
              <OrderTicket />
            </motion.div>
          ) : (
            <div
              key="collapsed"
              className="flex justify-center pt-4 text-[var(--color-text-tertiary)]"
              style={{ writingMode: 'vertical-rl' }}
            >
              Trade
            </div>
          )}
        </AnimatePresence>
      </div>
    </motion.aside>
  );
}
