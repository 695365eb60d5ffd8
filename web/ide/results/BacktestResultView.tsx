// One backtest result: its price chart or charts (a tab per symbol) on top, the result sections under them.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Tabs } from '../../frame';
import { BacktestResultChart, type BacktestResultChartHandle } from './BacktestResultChart';
import { buildResultCharts } from './resultCharts';
import {
  CLOSED_SECTIONS,
  loadSectionState,
  payloadBars,
  saveSectionState,
  toggleSection,
  type ResultPayload,
  type ResultSectionKey,
  type ResultSectionState,
} from './resultPayload';

export interface BacktestResultViewProps {
  success: ResultPayload;
  persistCollapsibleState?: boolean;
  resultsPaneVisible: boolean;
  chartToolbarTrailing?: string | null;
  reportTitle?: string;
}

/** The open section, stored for the single-result view; all closed again when the view is shown anew. */
export function useResultSectionState(persist: boolean, visible: boolean) {
  const [state, setState] = useState<ResultSectionState>(() => (persist ? loadSectionState() : { ...CLOSED_SECTIONS }));
  // Hidden while the view exists (the Code view in front): the next showing starts with every section closed.
  const wasHidden = useRef(false);
  useEffect(() => {
    if (!visible) {
      wasHidden.current = true;
      return;
    }
    if (wasHidden.current) {
      wasHidden.current = false;
      setState({ ...CLOSED_SECTIONS });
    }
  }, [visible]);
  useEffect(() => {
    if (persist) saveSectionState(state);
  }, [persist, state]);
  const toggle = (key: ResultSectionKey) => setState((current) => toggleSection(current, key));
  return { state, toggle };
}

export function BacktestResultView({
  success,
  persistCollapsibleState = true,
  resultsPaneVisible,
  chartToolbarTrailing,
}: BacktestResultViewProps) {
  const hasBars = payloadBars(success).length > 0;
  const charts = useMemo(() => (hasBars ? buildResultCharts(success) : []), [hasBars, success]);
  const [selectedKey, setSelectedKey] = useState(() => charts[0]?.key ?? '');
  const shownKey = charts.some((chart) => chart.key === selectedKey) ? selectedKey : (charts[0]?.key ?? '');
  useEffect(() => {
    if (shownKey !== selectedKey) setSelectedKey(shownKey);
  }, [shownKey, selectedKey]);
  const chartRef = useRef<BacktestResultChartHandle>(null);
  const { state } = useResultSectionState(persistCollapsibleState, resultsPaneVisible);
  const anyOpen = state.performanceOpen || state.closedTradesOpen || state.openPositionsOpen;
  const shown = charts.find((chart) => chart.key === shownKey);

  let chartArea: ReactNode;
  if (!hasBars || shown === undefined) {
    chartArea = (
      <div
        role="toolbar"
        aria-label="Backtest export toolbar"
        className="flex items-center gap-2 py-2 text-sm text-text-secondary"
      >
        <span>
          No OHLCV bars in this result (chart needs <code>ohlcv.bars</code>).
        </span>
      </div>
    );
  } else {
    const chart = (
      <BacktestResultChart
        key={shown.key}
        ref={chartRef}
        payload={shown.payload}
        chartToolbarTrailing={chartToolbarTrailing ?? null}
      />
    );
    chartArea =
      charts.length > 1 ? (
        <div className="flex h-full min-h-0 flex-col">
          <Tabs
            items={charts.map((item) => ({ key: item.key, label: item.chartSymbol || item.key }))}
            variant="border"
            size="xs"
            activeKey={shownKey}
            onChange={setSelectedKey}
          />
          <div
            role="tabpanel"
            aria-label={shown.chartSymbol ? `Chart ${shown.chartSymbol}` : 'Backtest chart'}
            className="min-h-0 flex-1"
          >
            {chart}
          </div>
        </div>
      ) : (
        chart
      );
  }

  return (
    <div className="flex h-full min-h-0 flex-col gap-2" data-sections-open={anyOpen ? 'true' : 'false'}>
      <div className={hasBars ? 'min-h-[280px] flex-1' : 'shrink-0'}>{chartArea}</div>
    </div>
  );
}
