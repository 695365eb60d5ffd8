// The trading view: the chart row above, the trade manager below, and between them a separator whose
// position (the trade manager's share of the height) survives restarts.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { NoTradingAccountsEmptyState, useAppStore, useTradesTab } from '../../frame';
import { ChartRightSidebar, ChartRightSidebarProvider } from './ChartRightSidebar';
import { ChartTabsArea } from './ChartTabsArea';
import { OpenOrdersProvider } from '../trade/openOrders';
import { TradeEventsPanel } from '../trade/TradeEventsPanel';

export const TRADE_PANEL_FRACTION_KEY = 'vaskel-dor-trade-panel-fraction';
const DEFAULT_FRACTION = 0.35;
const TRADE_MANAGER_MIN_PX = 120;
const CHART_ROW_MIN_PX = 180;
const KEY_STEP = 0.02;

/** The stored fraction, or 0.35 when absent, unreadable or not a finite number. */
export function readTradePanelFraction(): number {
  try {
    const text = window.localStorage.getItem(TRADE_PANEL_FRACTION_KEY);
    if (text === null) return DEFAULT_FRACTION;
    const value = Number.parseFloat(text);
    return Number.isFinite(value) ? value : DEFAULT_FRACTION;
  } catch {
    return DEFAULT_FRACTION;
  }
}

function writeTradePanelFraction(fraction: number): void {
  try {
    window.localStorage.setItem(TRADE_PANEL_FRACTION_KEY, String(fraction));
  } catch {
    // not persisted; the page goes on with the fraction in memory
  }
}

/**
 * The fraction limited so that the trade manager keeps 120 px and the chart row 180 px of a container h px
 * high; when both cannot hold, the trade manager's minimum wins. Unchanged without a usable height.
 */
export function clampTradePanelFraction(fraction: number, height: number): number {
  if (!Number.isFinite(height) || height <= 0) return fraction;
  const lower = TRADE_MANAGER_MIN_PX / height;
  const upper = Math.max(lower, (height - CHART_ROW_MIN_PX) / height);
  return Math.max(lower, Math.min(fraction, upper));
}

function TradeSplit() {
  const { isCollapsed } = useTradesTab();
  const containerRef = useRef<HTMLDivElement>(null);
  const [fraction, setFraction] = useState(readTradePanelFraction);
  const height = () => containerRef.current?.getBoundingClientRect().height ?? 0;

  useEffect(() => writeTradePanelFraction(fraction), [fraction]);

  // Re-clamp to the container's height: on the frame after each expansion, and 100 ms after resizing stops.
  useLayoutEffect(() => {
    if (isCollapsed) return;
    const frame = requestAnimationFrame(() => setFraction((f) => clampTradePanelFraction(f, height())));
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onResize = () => {
      clearTimeout(timer);
      timer = setTimeout(() => setFraction((f) => clampTradePanelFraction(f, height())), 100);
    };
    window.addEventListener('resize', onResize);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      window.removeEventListener('resize', onResize);
    };
  }, [isCollapsed]);

  const onPointerDown = useCallback(
    (event: PointerEvent<HTMLDivElement>) => {
      if (isCollapsed) return;
      event.preventDefault();
      const body = document.body.style;
      body.cursor = 'row-resize';
      body.userSelect = 'none';
      const follow = (clientY: number) => {
        const box = containerRef.current?.getBoundingClientRect();
        if (!box || box.height <= 0) return;
        setFraction(clampTradePanelFraction(1 - (clientY - box.top) / box.height, box.height));
      };
      const onMove = (moved: globalThis.PointerEvent) => follow(moved.clientY);
      const onEnd = () => {
        window.removeEventListener('pointermove', onMove);
        window.removeEventListener('pointerup', onEnd);
        window.removeEventListener('pointercancel', onEnd);
        body.cursor = '';
        body.userSelect = '';
      };
      window.addEventListener('pointermove', onMove);
      window.addEventListener('pointerup', onEnd);
      window.addEventListener('pointercancel', onEnd);
      follow(event.clientY);
    },
    [isCollapsed],
  );

  const onKeyDown = useCallback((event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.key === 'ArrowUp' ? -KEY_STEP : event.key === 'ArrowDown' ? KEY_STEP : 0;
    if (step === 0) return;
    event.preventDefault();
    setFraction((f) => clampTradePanelFraction(f + step, height()));
  }, []);

  return (
    <div ref={containerRef} data-testid="trade-split" className="flex min-h-0 flex-1 flex-col">
      <div
        data-testid="trade-chart-row"
        className="flex min-h-0 min-w-0"
        style={{ flexGrow: isCollapsed ? 1 : 1 - fraction, flexShrink: 1, flexBasis: 0 }}
      >
        <ChartTabsArea />
        <ChartRightSidebar />
      </div>
      {!isCollapsed && (
        <div
          role="separator"
          aria-orientation="horizontal"
          aria-label="Resize chart and trade manager"
          aria-valuenow={Math.round(fraction * 100)}
          tabIndex={0}
          onPointerDown={onPointerDown}
          onKeyDown={onKeyDown}
          className="group flex h-2 shrink-0 cursor-row-resize items-center justify-center bg-[var(--color-bg-elevated)]"
        >
          <div className="h-0.5 w-10 rounded bg-[var(--color-border-medium)] group-hover:bg-[var(--color-border-strong)]" />
        </div>
      )}
      <div
        className="flex min-h-0 flex-col"
        style={isCollapsed ? undefined : { flexGrow: fraction, flexShrink: 1, flexBasis: 0 }}
      >
        <TradeEventsPanel />
      </div>
    </div>
  );
}

export function TradePage() {
  const accounts = useAppStore((state) => state.accounts);
  if (accounts.length === 0) return <NoTradingAccountsEmptyState />;
  return (
    <ChartRightSidebarProvider>
      <OpenOrdersProvider>
        <section aria-label="Trade" data-testid="trade-page" className="flex min-h-0 flex-1 flex-col">
          <TradeSplit />
        </section>
      </OpenOrdersProvider>
    </ChartRightSidebarProvider>
  );
}
