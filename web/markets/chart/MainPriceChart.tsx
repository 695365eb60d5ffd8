// The candle chart of the active chart tab: candles and volume drawn in place as bars arrive, older bars
// asked for at the left edge, the bar under the crosshair, and the account's positions and orders as
// dotted lines with chips. It hosts the toolbar, the tab's indicators with their chips and dialog, the
// drawing layer, the tab's forward-run part and the chips of its attached strategies.

import {
  CandlestickSeries,
  createChart,
  HistogramSeries,
  LineStyle,
  type BarData,
  type IChartApi,
  type IPriceLine,
  type ISeriesApi,
  type LogicalRange,
  type MouseEventParams,
  type Time,
} from 'lightweight-charts';
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { useTheme } from '../../frame';
import type { OhlcBar } from '../data/ohlcCache';
import { useChartDrawings, type LineDrawing } from '../drawings/useChartDrawings';
import { ActiveIndicators } from '../indicators/ActiveIndicators';
import { computeIndicator, computeIndicatorSet } from '../indicators/indicatorClient';
import { barsToIndicatorInput } from '../indicators/indicatorInput';
import { IndicatorModal } from '../indicators/IndicatorModal';
import { indicatorKey, IndicatorRunner } from '../indicators/indicatorRunner';
import {
  addIndicatorSeries,
  removeIndicatorSeries,
  updateIndicatorSeries,
  type AppliedIndicator,
} from '../indicators/indicatorSeries';
import { AttachedAlgosListSlot, ChartForwardRunSlot } from '../forward/ForwardRunParts';
import type { ChartForwardRunHandlers, ChartTaskQueue } from '../forward/forwardRunSlot';
import { LOAD_MORE_THRESHOLD } from './chartConstants';
import {
  barsToSeriesData,
  barToCandle,
  barToVolume,
  barUpdateKind,
  lastBarSignature,
  type ChartThemeColors,
} from './chartData';
import {
  applyVolumeScaleMargins,
  candleSeriesColors,
  chartOptions,
  chartTextColor,
  readChartThemeColors,
  volumeSeriesOptions,
} from './chartTheme';
import { ChartToolbar, type FundamentalsDialogRequest } from './ChartToolbar';
import { OhlcLegend, type LegendBar } from './OhlcLegend';
import { readTradeLineColors, stackTradeChips, tradeChipsKey, type StackedTradeChip, type TradeChip } from './tradeChips';
import type { AttachedAlgo, IndicatorInstance } from '../tabs/chartTabModel';
import { useChartTabStore } from '../tabs/chartTabStore';

export interface MainPriceChartProps {
  bars?: readonly OhlcBar[];
  className?: string;
  onLoadMore?: () => Promise<unknown>;
  onRefreshChart?: () => void;
  chartRefreshing?: boolean;
  chartTabId?: string | null;
  chartAsset?: string | null;
  chartTimeframe?: string;
  savedIndicators?: IndicatorInstance[];
  attachedOrvantelixAlgos?: AttachedAlgo[];
  tradeMarkers?: TradeChip[];
  /** The toolbar's fundamentals button (the fundamentals dialog is opened by whoever hosts it). */
  onOpenFundamentals?: (request: FundamentalsDialogRequest) => void;
}

/** The one object the chart keeps for its live chart. */
export interface ChartHandle {
  chart: IChartApi;
  candlestickSeries: ISeriesApi<'Candlestick'>;
  volumeSeries: ISeriesApi<'Histogram'>;
  colors: ChartThemeColors;
  drawnLines: LineDrawing[];
  /** The indicators drawn on the chart, in the order of the tab's list. */
  indicatorInstances: AppliedIndicator[];
  appliedIndicatorsKey: string | null;
  tradePriceLines: IPriceLine[];
}

interface ChipPlacement extends StackedTradeChip {
  visible: boolean;
  topPx: number;
}

const CHIP_STACK_PX = 22;
const noBars: readonly OhlcBar[] = Object.freeze([]);
const noAlgos: AttachedAlgo[] = [];
const noChips: TradeChip[] = [];
const noIndicators: IndicatorInstance[] = [];

/** Which indicator the dialog is open for, and the index being edited (none when adding). */
interface IndicatorDialogState {
  indicatorId: string;
  index: number | null;
}

/** Panes, series per indicator and each extra pane's right-scale range, for whoever inspects the page. */
function describeIndicators(handle: ChartHandle): string {
  const panes = handle.chart.panes();
  return JSON.stringify({
    key: handle.appliedIndicatorsKey,
    panes: panes.length,
    ranges: panes.slice(1).map((pane) => pane.priceScale('right').getVisibleRange()),
    applied: handle.indicatorInstances.map((applied) => ({
      id: applied.indicatorId,
      series: Object.keys(applied.seriesByKey),
    })),
  });
}

/** "0" for no bars, else the count and the first and last bar's times. */
function barsKeyOf(bars: readonly OhlcBar[]): string {
  if (bars.length === 0) return '0';
  const text = (t: unknown) => (t === undefined || t === null ? '' : String(t));
  return `${bars.length}:${text(bars[0]!.t)}:${text(bars[bars.length - 1]!.t)}`;
}

function removeTradeLines(handle: ChartHandle): void {
  const series = handle.candlestickSeries;
  for (const line of handle.tradePriceLines) {
    try {
      series.removePriceLine(line);
    } catch {
      // already gone with its series
    }
  }
  try {
    for (const line of series.priceLines()) series.removePriceLine(line);
  } catch {
    // the series is gone
  }
  handle.tradePriceLines = [];
}

const rootStyle: CSSProperties = {
  position: 'relative',
  display: 'flex',
  flexDirection: 'column',
  flex: '1 1 0',
  minHeight: 0,
};
const areaStyle: CSSProperties = { position: 'relative', flex: '1 1 0', minHeight: 0 };
const overlayRowsStyle: CSSProperties = {
  position: 'absolute',
  top: 0,
  left: 0,
  right: 0,
  zIndex: 30,
  display: 'flex',
  flexDirection: 'column',
  gap: 4,
  paddingTop: 4,
  pointerEvents: 'none',
};

export function MainPriceChart({
  bars = noBars,
  className = '',
  onLoadMore,
  onRefreshChart,
  chartRefreshing = false,
  chartTabId = null,
  chartAsset = null,
  chartTimeframe = 'D1',
  savedIndicators = noIndicators,
  attachedOrvantelixAlgos = noAlgos,
  tradeMarkers = noChips,
  onOpenFundamentals,
}: MainPriceChartProps) {
  const { theme } = useTheme();
  const rootRef = useRef<HTMLDivElement>(null);
  const chartAreaRef = useRef<HTMLDivElement>(null);
  const chartElementRef = useRef<HTMLDivElement>(null);
  const runnerRef = useRef<IndicatorRunner | null>(null);
  const handleRef = useRef<ChartHandle | null>(null);
  const appliedBarsRef = useRef<readonly OhlcBar[] | null>(null);
  const seriesKeyRef = useRef<string | null>(null);
  const loadMoreInFlightRef = useRef(false);
  const onLoadMoreRef = useRef(onLoadMore);
  const tradeMarkersRef = useRef(tradeMarkers);
  const themeRef = useRef(theme);
  const [legendBar, setLegendBar] = useState<LegendBar | null>(null);
  const [chips, setChips] = useState<ChipPlacement[]>([]);

  useLayoutEffect(() => {
    onLoadMoreRef.current = onLoadMore;
    tradeMarkersRef.current = tradeMarkers;
    themeRef.current = theme;
  });

  // Creation, once per mount. Load-more is wired only when the chart is created with a handler.
  useLayoutEffect(() => {
    const element = chartElementRef.current;
    if (!element) return;
    const colors = readChartThemeColors();
    const chart = createChart(element, chartOptions(colors, themeRef.current));
    const candlestickSeries = chart.addSeries(CandlestickSeries, candleSeriesColors(colors));
    const volumeSeries = chart.addSeries(HistogramSeries, volumeSeriesOptions(colors));
    applyVolumeScaleMargins(volumeSeries);

    const onRange =
      typeof onLoadMoreRef.current === 'function'
        ? (range: LogicalRange | null) => {
            const load = onLoadMoreRef.current;
            if (!range || loadMoreInFlightRef.current || typeof load !== 'function') return;
            if (range.from > LOAD_MORE_THRESHOLD) return;
            loadMoreInFlightRef.current = true;
            const settle = () => {
              loadMoreInFlightRef.current = false;
            };
            let pending: Promise<unknown>;
            try {
              pending = Promise.resolve(load());
            } catch (error) {
              pending = Promise.reject(error);
            }
            pending.then(settle, settle);
          }
        : null;
    if (onRange) chart.timeScale().subscribeVisibleLogicalRangeChange(onRange);

    const onCrosshair = (param: MouseEventParams<Time>) => {
      const candle = (param.point ? param.seriesData.get(candlestickSeries) : undefined) as BarData<Time> | undefined;
      if (!candle || typeof candle.open !== 'number') {
        setLegendBar(null);
        return;
      }
      const volume = param.seriesData.get(volumeSeries);
      setLegendBar({
        o: candle.open,
        h: candle.high,
        l: candle.low,
        c: candle.close,
        v: volume && 'value' in volume ? volume.value : null,
      });
    };
    chart.subscribeCrosshairMove(onCrosshair);

    handleRef.current = {
      chart,
      candlestickSeries,
      volumeSeries,
      colors,
      drawnLines: [],
      indicatorInstances: [],
      appliedIndicatorsKey: null,
      tradePriceLines: [],
    };
    const runner = new IndicatorRunner(() => handleRef.current, {
      compute: computeIndicator,
      computeSet: computeIndicatorSet,
      add: addIndicatorSeries,
      update: updateIndicatorSeries,
      remove: removeIndicatorSeries,
      settled: () => {
        if (handleRef.current) element.setAttribute('data-indicators', describeIndicators(handleRef.current));
      },
    });
    runnerRef.current = runner;
    return () => {
      runner.stop();
      runnerRef.current = null;
      if (onRange) chart.timeScale().unsubscribeVisibleLogicalRangeChange(onRange);
      chart.unsubscribeCrosshairMove(onCrosshair);
      chart.remove();
      handleRef.current = null;
      appliedBarsRef.current = null;
    };
  }, []);

  // Another symbol or timeframe: the series are emptied at once, so that the previous symbol's candles never
  // stand under the new tab while its bars load (or when the load fails), and the next bars are set in full.
  const seriesKey = `${chartAsset ?? ''}|${chartTimeframe || 'D1'}`;
  useLayoutEffect(() => {
    const handle = handleRef.current;
    if (seriesKeyRef.current !== null && seriesKeyRef.current !== seriesKey) {
      appliedBarsRef.current = null;
      if (handle) {
        handle.candlestickSeries.setData([]);
        handle.volumeSeries.setData([]);
      }
      chartElementRef.current?.setAttribute('data-series', '');
      setLegendBar(null);
    }
    seriesKeyRef.current = seriesKey;
  }, [seriesKey]);

  const barsKey = barsKeyOf(bars);
  const signature = lastBarSignature(bars);
  useLayoutEffect(() => {
    const handle = handleRef.current;
    if (!handle || bars.length === 0) return;
    const kind = barUpdateKind(appliedBarsRef.current, bars);
    if (kind === 'none') {
      appliedBarsRef.current = bars;
      return;
    }
    let applied = false;
    if (kind === 'lastBar' || kind === 'append') {
      const last = bars[bars.length - 1];
      const candle = barToCandle(last);
      const volume = barToVolume(last, handle.colors);
      if (candle && volume) {
        try {
          handle.candlestickSeries.update(candle);
          handle.volumeSeries.update(volume);
          applied = true;
        } catch {
          // a point the series refuses (older than its last): set the whole list instead
        }
      }
    }
    if (!applied) {
      const { candles, volume } = barsToSeriesData(bars, handle.colors);
      handle.candlestickSeries.setData(candles);
      handle.volumeSeries.setData(volume);
    }
    appliedBarsRef.current = bars;
    // What the series now shows, for whoever inspects the page (tests, the chart bench). The key is the one the
    // effect above just applied: a new key alone sets no bars, so it does not run this again.
    chartElementRef.current?.setAttribute('data-series', `${seriesKeyRef.current}|${signature}`);
  }, [bars, barsKey, signature]);

  useEffect(() => {
    handleRef.current?.chart.applyOptions({ layout: { textColor: chartTextColor(theme) } });
  }, [theme]);

  // Indicators: the whole list drawn again when it changes, only their data when the bars do.
  const indicatorsKey = indicatorKey(chartTabId, savedIndicators);
  const savedIndicatorsRef = useRef(savedIndicators);
  savedIndicatorsRef.current = savedIndicators;
  useEffect(() => {
    runnerRef.current?.request({
      tabId: chartTabId,
      key: indicatorsKey,
      indicators: savedIndicatorsRef.current,
      input: () => barsToIndicatorInput(bars),
      barCount: bars.length,
    });
  }, [chartTabId, indicatorsKey, bars]);

  const [indicatorDialog, setIndicatorDialog] = useState<IndicatorDialogState | null>(null);
  const appendChartTabIndicator = useChartTabStore((s) => s.appendChartTabIndicator);
  const replaceChartTabIndicatorAt = useChartTabStore((s) => s.replaceChartTabIndicatorAt);
  const dialogSeed = (() => {
    if (!indicatorDialog || indicatorDialog.index === null) return null;
    const stored = savedIndicators[indicatorDialog.index];
    return stored && stored.indicatorId === indicatorDialog.indicatorId ? stored.params : null;
  })();
  const applyIndicator = (params: Record<string, unknown>) => {
    if (!indicatorDialog || !chartTabId) return;
    const instance = { indicatorId: indicatorDialog.indicatorId, params };
    if (indicatorDialog.index !== null) replaceChartTabIndicatorAt(chartTabId, indicatorDialog.index, instance);
    else appendChartTabIndicator(chartTabId, instance);
  };

  const drawings = useChartDrawings(handleRef, chartElementRef, theme);

  // Trade lines and chips, laid out again on every change of the view and of the chart's size.
  const chipsKey = tradeChipsKey(tradeMarkers);
  useEffect(() => {
    const handle = handleRef.current;
    if (!handle) return;
    const series = handle.candlestickSeries;
    const layout = () => {
      removeTradeLines(handle);
      const stacked = stackTradeChips(tradeMarkersRef.current);
      if (stacked.length === 0) {
        // Nothing to place: the theme's line colours (a style read) are not needed.
        setChips((current) => (current.length === 0 ? current : []));
        return;
      }
      const colors = readTradeLineColors();
      const placements: ChipPlacement[] = [];
      for (const chip of stacked) {
        const y = series.priceToCoordinate(chip.price);
        if (y === null) {
          placements.push({ ...chip, visible: false, topPx: 0 });
          continue;
        }
        try {
          handle.tradePriceLines.push(
            series.createPriceLine({
              price: chip.price,
              color: chip.direction === 'SHORT' ? colors.short : colors.long,
              lineWidth: 1,
              lineStyle: LineStyle.Dotted,
              axisLabelVisible: false,
            }),
          );
        } catch {
          // the chip keeps its label without its line
        }
        placements.push({ ...chip, visible: true, topPx: y + chip.stackIndex * CHIP_STACK_PX });
      }
      setChips(placements);
    };
    layout();
    const timeScale = handle.chart.timeScale();
    timeScale.subscribeVisibleLogicalRangeChange(layout);
    const element = chartElementRef.current;
    const observer = typeof ResizeObserver === 'function' && element ? new ResizeObserver(layout) : null;
    if (observer && element) observer.observe(element);
    return () => {
      timeScale.unsubscribeVisibleLogicalRangeChange(layout);
      observer?.disconnect();
      if (handleRef.current === handle) removeTradeLines(handle);
    };
  }, [chipsKey, barsKey, theme]);

  // The forward-run part: its serial task queue, the last timeframe and symbol it saw, and its handlers.
  const queueRef = useRef<Promise<void>>(Promise.resolve());
  const enqueue = useCallback<ChartTaskQueue>((task) => {
    const next = queueRef.current
      .then(() => task())
      .then(
        () => undefined,
        () => undefined,
      );
    queueRef.current = next;
    return next;
  }, []);
  const lastSeenRef = useRef<{ timeframe: string; symbol: string | null }>({
    timeframe: chartTimeframe || 'D1',
    symbol: null,
  });
  const [forwardHandlers, setForwardHandlers] = useState<ChartForwardRunHandlers>({});
  const appendChartTabOrvantelixAlgo = useChartTabStore((s) => s.appendChartTabOrvantelixAlgo);
  const patchChartTabOrvantelixAlgoById = useChartTabStore((s) => s.patchChartTabOrvantelixAlgoById);
  const setOrvantelixAlgoForwardRunActive = useChartTabStore((s) => s.setOrvantelixAlgoForwardRunActive);

  const visibleChips = chips.filter((chip) => chip.visible);
  return (
    <div ref={rootRef} data-testid="main-price-chart" style={rootStyle}>
      <div
        ref={chartAreaRef}
        data-drawings={drawings.counts}
        style={drawings.drawMode ? { ...areaStyle, cursor: 'crosshair' } : areaStyle}
      >
        <div
          ref={chartElementRef}
          data-testid="main-price-chart-canvas"
          className={className}
          style={{ width: '100%', height: '100%', minHeight: 200 }}
        />
        {visibleChips.length > 0 && (
          <div aria-hidden="true" style={{ position: 'absolute', inset: 0, zIndex: 20, pointerEvents: 'none' }}>
            {visibleChips.map((chip) => (
              <div
                key={`${chip.id}:${chip.stackIndex}`}
                data-testid="trade-chip"
                style={{
                  position: 'absolute',
                  left: 8,
                  top: chip.topPx,
                  transform: 'translateY(-50%)',
                  padding: '2px 8px',
                  borderRadius: 4,
                  fontSize: 10,
                  fontWeight: 600,
                  lineHeight: 1.2,
                  whiteSpace: 'nowrap',
                  overflow: 'hidden',
                  textOverflow: 'ellipsis',
                  maxWidth: 'min(240px, calc(100% - 16px))',
                  border: '1px solid',
                  color: '#fff',
                  borderColor: chip.direction === 'SHORT' ? 'var(--color-error)' : 'var(--color-border-lime-strong)',
                  background: chip.direction === 'SHORT' ? 'var(--color-error)' : 'var(--color-trade-chip-border-long)',
                }}
              >
                {chip.chipText}
              </div>
            ))}
          </div>
        )}
        {drawings.overlays}
      </div>
      <div style={overlayRowsStyle}>
        <div style={{ display: 'flex', flexWrap: 'wrap', columnGap: 8, rowGap: 4, pointerEvents: 'auto' }}>
          <ChartToolbar
            chartRef={handleRef}
            screenshotRootRef={rootRef}
            screenshotChartAreaRef={chartAreaRef}
            screenshotBoxRects={drawings.boxRects}
            drawMode={drawings.drawMode}
            setDrawMode={drawings.setDrawMode}
            deleteMode={drawings.deleteMode}
            setDeleteMode={drawings.setDeleteMode}
            onClearLines={drawings.clearAll}
            lineStartPoint={drawings.lineStartPoint}
            onSelectIndicator={(indicatorId) => setIndicatorDialog({ indicatorId, index: null })}
            onSelectAlgo={(entry) => forwardHandlers.onPickAlgo?.(entry)}
            onOpenFundamentals={onOpenFundamentals}
            onRefreshChart={onRefreshChart}
            chartRefreshing={chartRefreshing}
          />
          <ActiveIndicators
            chartTabId={chartTabId}
            indicators={savedIndicators}
            onRequestEdit={(index, instance) => setIndicatorDialog({ indicatorId: instance.indicatorId, index })}
          />
          <AttachedAlgosListSlot
            chartTabId={chartTabId ?? ''}
            algos={attachedOrvantelixAlgos}
            onClickAlgo={forwardHandlers.onClickAlgo}
            onRefreshAlgo={forwardHandlers.onRefreshAlgo}
            refreshingAlgoId={forwardHandlers.refreshingAlgoId ?? null}
          />
        </div>
        <OhlcLegend displayBar={legendBar} />
      </div>
      <IndicatorModal
        open={indicatorDialog !== null}
        indicatorId={indicatorDialog?.indicatorId ?? null}
        paramSeed={dialogSeed}
        applyLabel={indicatorDialog?.index !== null && indicatorDialog !== null ? 'Apply' : 'Add to chart'}
        onClose={() => setIndicatorDialog(null)}
        onApply={applyIndicator}
      />
      <ChartForwardRunSlot
        tabId={chartTabId}
        symbol={chartAsset ?? ''}
        timeframe={chartTimeframe || 'D1'}
        algos={attachedOrvantelixAlgos}
        appendChartTabOrvantelixAlgo={appendChartTabOrvantelixAlgo}
        patchChartTabOrvantelixAlgoById={patchChartTabOrvantelixAlgoById}
        setOrvantelixAlgoForwardRunActive={setOrvantelixAlgoForwardRunActive}
        enqueue={enqueue}
        lastSeen={lastSeenRef.current}
        onHandlers={setForwardHandlers}
      />
    </div>
  );
}
