// One backtest result: its price chart or charts (a tab per symbol) on top, the result sections under them.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { Tabs, useTheme } from '../../frame';
import { BacktestResultChart, ExportHtmlButton, type BacktestResultChartHandle } from './BacktestResultChart';
import { buildResultCharts } from './resultCharts';
import {
  buildBacktestReportHtml,
  captureEquityChartPng,
  exportTimestamp,
  saveBacktestReportHtml,
  type ChartImage,
} from './resultExport';
import { BacktestTradesSection, PerformanceSection } from './ResultSections';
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
  return { state, toggle, setState };
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function BacktestResultView({
  success,
  persistCollapsibleState = true,
  resultsPaneVisible,
  chartToolbarTrailing,
  reportTitle = '',
}: BacktestResultViewProps) {
  const { theme } = useTheme();
  const hasBars = payloadBars(success).length > 0;
  const charts = useMemo(() => (hasBars ? buildResultCharts(success) : []), [hasBars, success]);
  const [selectedKey, setSelectedKey] = useState(() => charts[0]?.key ?? '');
  const shownKey = charts.some((chart) => chart.key === selectedKey) ? selectedKey : (charts[0]?.key ?? '');
  useEffect(() => {
    if (shownKey !== selectedKey) setSelectedKey(shownKey);
  }, [shownKey, selectedKey]);
  const chartRef = useRef<BacktestResultChartHandle>(null);
  const { state, toggle, setState } = useResultSectionState(persistCollapsibleState, resultsPaneVisible);
  const hasOpenPositions = Array.isArray(success.open_positions) && success.open_positions.length > 0;
  const anyOpen = state.performanceOpen || state.closedTradesOpen || (state.openPositionsOpen && hasOpenPositions);
  const shown = charts.find((chart) => chart.key === shownKey);
  const equityRef = useRef<HTMLDivElement>(null);
  const [exporting, setExporting] = useState(false);

  /** The report: Performance opened for the equity capture, each chart shown in turn for its image. */
  const exportBacktestReport = async () => {
    if (exporting || typeof success !== 'object' || success === null) return;
    setExporting(true);
    try {
      const title = reportTitle.trim();
      flushSync(() => setState({ performanceOpen: true, closedTradesOpen: false, openPositionsOpen: false }));
      await pause(120);
      const remembered = shownKey;
      const images: ChartImage[] = [];
      for (const chart of charts) {
        flushSync(() => setSelectedKey(chart.key));
        await pause(280);
        const dataUrl = chartRef.current?.takePngDataUrl() ?? null;
        if (dataUrl !== null) images.push({ label: chart.chartSymbol || chart.key || 'Chart', dataUrl });
      }
      const back = charts.some((chart) => chart.key === remembered) ? remembered : (charts[0]?.key ?? '');
      setSelectedKey(back);
      const equityDataUrl = await captureEquityChartPng(equityRef.current, theme);
      const now = new Date();
      const html = buildBacktestReportHtml({
        reportTitle: title === '' ? 'Backtest report' : title,
        payload: success,
        ohlcvCharts: images,
        equityDataUrl,
        generatedAt: now,
      });
      await saveBacktestReportHtml(html, `backtest-report-${exportTimestamp(now)}.html`);
    } catch {
      // The export reports nothing: a failed step leaves the file unsaved.
    } finally {
      setExporting(false);
    }
  };
  const onExportHtml = () => void exportBacktestReport();

  let chartArea: ReactNode;
  if (!hasBars || shown === undefined) {
    chartArea = (
      <div
        role="toolbar"
        aria-label="Backtest export toolbar"
        className="flex items-center gap-2 py-2 text-sm text-text-secondary"
      >
        <span className="flex-1">
          No OHLCV bars in this result (chart needs <code>ohlcv.bars</code>).
        </span>
        <ExportHtmlButton busy={exporting} onClick={onExportHtml} />
      </div>
    );
  } else {
    const chart = (
      <BacktestResultChart
        key={shown.key}
        ref={chartRef}
        payload={shown.payload}
        chartToolbarTrailing={chartToolbarTrailing ?? null}
        onExportHtml={onExportHtml}
        exportHtmlBusy={exporting}
      />
    );
    chartArea =
      charts.length > 1 ? (
        <div className="flex min-h-0 flex-1 flex-col">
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
            className="flex min-h-[280px] flex-1 flex-col"
          >
            {chart}
          </div>
        </div>
      ) : (
        chart
      );
  }

  return (
    <div className="flex h-full min-h-0 flex-col gap-2">
      <div className={hasBars ? 'flex min-h-[280px] flex-1 flex-col' : 'shrink-0'}>{chartArea}</div>
      <div className={`flex min-h-0 flex-col gap-2 ${anyOpen ? 'flex-1' : 'shrink-0'}`}>
        <PerformanceSection
          payload={success}
          performanceOpen={state.performanceOpen}
          onPerformanceOpenChange={() => toggle('performanceOpen')}
          equityChartCaptureRef={equityRef}
        />
        <BacktestTradesSection
          payload={success}
          className={state.closedTradesOpen || (state.openPositionsOpen && hasOpenPositions) ? 'min-h-0 flex-1' : 'shrink-0'}
          closedTradesOpen={state.closedTradesOpen}
          onClosedTradesOpenChange={() => toggle('closedTradesOpen')}
          openPositionsOpen={state.openPositionsOpen}
          onOpenPositionsOpenChange={() => toggle('openPositionsOpen')}
        />
      </div>
    </div>
  );
}
