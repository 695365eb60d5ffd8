// The price chart of a backtest result: candles, volume, numbered trade markers, the strategy's own indicator
// series (on the price pane or in panes of their own), a crosshair legend, Ctrl/Cmd zoom and a PNG capture.
import {
  CandlestickSeries,
  createChart,
  type CandlestickData,
  type HistogramData,
  type LineData,
  createSeriesMarkers,
  HistogramSeries,
  LineSeries,
  LineStyle,
  type IChartApi,
  type IPaneApi,
  type ISeriesApi,
  type ISeriesMarkersPluginApi,
  type MouseEventParams,
  type SeriesMarker,
  type SeriesType,
  type Time,
} from 'lightweight-charts';
import { useEffect, useImperativeHandle, useLayoutEffect, useRef, useState, type Ref } from 'react';
import { Button, ButtonUtility, useTheme, isObject, ZoomInIcon, ZoomOutIcon, formatDecimal } from '../../frame';
import {
  applyVolumeScaleMargins,
  candleSeriesColors,
  chartOptions,
  chartTextColor,
  OhlcLegend,
  readChartThemeColors,
  volumeSeriesOptions,
  zoomChart,
  type ChartThemeColors,
  type LegendBar,
} from '../../markets';
import { barsToChartData, buildTradeMarkers, planIndicatorSeries } from './resultCharts';
import { payloadBars, type ResultPayload } from './resultPayload';

export interface BacktestResultChartHandle {
  /** The chart's own screenshot as a PNG data URL; null without a chart or when the capture fails. */
  takePngDataUrl(): string | null;
}

export interface BacktestResultChartProps {
  payload: ResultPayload;
  chartToolbarTrailing?: string | null;
  onExportHtml?: () => void;
  exportHtmlBusy?: boolean;
  ref?: Ref<BacktestResultChartHandle>;
}

interface LegendLine {
  name: string;
  value: number;
  color: string;
}

interface Legend {
  ohlcv: LegendBar;
  lines: LegendLine[];
}

interface ChartParts {
  chart: IChartApi;
  candles: ISeriesApi<'Candlestick'>;
  volume: ISeriesApi<'Histogram'>;
  markers: ISeriesMarkersPluginApi<Time>;
  colors: ChartThemeColors;
  indicators: ISeriesApi<SeriesType>[];
  legendList: { series: ISeriesApi<SeriesType>; name: string; color: string }[];
}

const MAX_PANES_REMOVED = 32;

const ignoring = (action: () => void) => {
  try {
    action();
  } catch {
    // Removing, detaching and capturing are best effort: the chart may already be gone.
  }
};

const ZOOM_IN_CODES = new Set(['Equal', 'NumpadAdd']);
const ZOOM_OUT_CODES = new Set(['Minus', 'NumpadSubtract']);

/** Whether a key-down zooms the chart, and which way. */
export function zoomKeyDirection(
  event: Pick<KeyboardEvent, 'ctrlKey' | 'metaKey' | 'altKey' | 'code'>,
): 'in' | 'out' | null {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
  if (ZOOM_IN_CODES.has(event.code)) return 'in';
  if (ZOOM_OUT_CODES.has(event.code)) return 'out';
  return null;
}

/** Draws the payload's data onto a built chart, replacing the previous indicator series and panes; gives the marker count. */
function applyData(parts: ChartParts, payload: ResultPayload, theme: unknown): number {
  const { chart, candles, volume, colors } = parts;
  chart.applyOptions({ layout: { textColor: chartTextColor(theme) } });
  const data = barsToChartData(payloadBars(payload), colors);
  // Times are Unix seconds, which the library takes as they are: no copy of 100,000 points.
  candles.setData(data.candles as unknown as CandlestickData<Time>[]);
  volume.setData(data.volume as unknown as HistogramData<Time>[]);
  const markers = buildTradeMarkers(payload);
  ignoring(() => parts.markers.setMarkers(markers as unknown as SeriesMarker<Time>[]));

  for (const series of parts.indicators) ignoring(() => chart.removeSeries(series));
  parts.indicators = [];
  parts.legendList = [];
  for (let i = 0; i < MAX_PANES_REMOVED && chart.panes().length > 1; i++) {
    try {
      chart.removePane(chart.panes().length - 1);
    } catch {
      break;
    }
  }

  const panes = new Map<string, IPaneApi<Time>>();
  for (const plan of planIndicatorSeries(payload)) {
    const points = plan.points as unknown as LineData<Time>[];
    const lineOptions = {
      color: plan.color,
      lineWidth: 2 as const,
      lineStyle: plan.dotted ? LineStyle.Dotted : LineStyle.Solid,
      priceLineVisible: false,
      lastPriceAnimation: 0 as const,
    };
    if (plan.paneKey === null) {
      const series = chart.addSeries(LineSeries, lineOptions, 0);
      series.setData(points);
      parts.indicators.push(series);
      parts.legendList.push({ series, name: plan.name, color: plan.color });
      continue;
    }
    let pane = panes.get(plan.paneKey);
    if (pane === undefined) {
      pane = chart.addPane(true);
      panes.set(plan.paneKey, pane);
    }
    const series =
      plan.kind === 'histogram'
        ? pane.addSeries(HistogramSeries, {
            color: plan.color,
            priceFormat: { type: 'price', precision: 4, minMove: 0.0001 },
            priceLineVisible: false,
          })
        : pane.addSeries(LineSeries, lineOptions);
    series.setData(points);
    parts.indicators.push(series);
  }
  chart.timeScale().scrollToRealTime();
  return markers.length;
}

const finiteValue = (data: unknown): number | null =>
  isObject(data) && typeof data.value === 'number' && Number.isFinite(data.value) ? data.value : null;

export function BacktestResultChart({
  payload,
  chartToolbarTrailing,
  onExportHtml,
  exportHtmlBusy = false,
  ref,
}: BacktestResultChartProps) {
  const { theme } = useTheme();
  const rootRef = useRef<HTMLDivElement>(null);
  const areaRef = useRef<HTMLDivElement>(null);
  const partsRef = useRef<ChartParts | null>(null);
  const hoveredRef = useRef(false);
  const [legend, setLegend] = useState<Legend | null>(null);

  // Built once per theme; the data effect below fills it.
  useLayoutEffect(() => {
    const element = areaRef.current;
    if (element === null) return;
    const colors = readChartThemeColors();
    const chart = createChart(element, {
      ...chartOptions(colors, theme),
      handleScroll: { mouseWheel: true, pressedMouseMove: true, horzTouchDrag: true, vertTouchDrag: false },
      handleScale: { mouseWheel: true, pinch: true, axisPressedMouseMove: true, axisDoubleClickReset: true },
    });
    const candles = chart.addSeries(CandlestickSeries, candleSeriesColors(colors));
    const volume = chart.addSeries(HistogramSeries, volumeSeriesOptions(colors));
    applyVolumeScaleMargins(volume);
    const markers = createSeriesMarkers(candles, []);
    const parts: ChartParts = { chart, candles, volume, markers, colors, indicators: [], legendList: [] };
    partsRef.current = parts;

    const onCrosshair = (param: MouseEventParams<Time>) => {
      const candle = param.point ? param.seriesData.get(candles) : undefined;
      if (!isObject(candle) || typeof candle.open !== 'number') {
        setLegend(null);
        return;
      }
      const lines: LegendLine[] = [];
      for (const item of parts.legendList) {
        const value = finiteValue(param.seriesData.get(item.series));
        if (value !== null) lines.push({ name: item.name, value, color: item.color });
      }
      setLegend({
        ohlcv: {
          o: candle.open,
          h: candle.high as number,
          l: candle.low as number,
          c: candle.close as number,
          v: finiteValue(param.seriesData.get(volume)),
        },
        lines,
      });
    };
    chart.subscribeCrosshairMove(onCrosshair);
    return () => {
      partsRef.current = null;
      ignoring(() => chart.unsubscribeCrosshairMove(onCrosshair));
      ignoring(() => markers.detach());
      ignoring(() => chart.remove());
    };
  }, [theme]);

  useLayoutEffect(() => {
    const parts = partsRef.current;
    setLegend(null);
    if (parts === null || !isObject(payload)) return;
    const count = applyData(parts, payload, theme);
    // The markers are painted on the canvas; their count on the element lets a reader (and a test) see them.
    areaRef.current?.setAttribute('data-marker-count', String(count));
  }, [payload, theme]);

  // Ctrl/Cmd with = or - over the chart zooms the chart; the web view's own page zoom is held back.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const direction = zoomKeyDirection(event);
      if (direction === null) return;
      const root = rootRef.current;
      const focused = document.activeElement;
      const inside = hoveredRef.current || (root !== null && focused !== null && root.contains(focused));
      const parts = partsRef.current;
      if (!inside || parts === null) return;
      event.preventDefault();
      zoomChart(parts.chart, direction);
    };
    window.addEventListener('keydown', onKeyDown, { capture: true });
    return () => window.removeEventListener('keydown', onKeyDown, { capture: true });
  }, []);

  useImperativeHandle(
    ref,
    () => ({
      takePngDataUrl: () => {
        const parts = partsRef.current;
        if (parts === null) return null;
        try {
          return parts.chart.takeScreenshot(true, true).toDataURL('image/png');
        } catch {
          return null;
        }
      },
    }),
    [],
  );

  const zoom = (direction: 'in' | 'out') => {
    if (partsRef.current !== null) zoomChart(partsRef.current.chart, direction);
  };
  const trailing = typeof chartToolbarTrailing === 'string' ? chartToolbarTrailing.trim() : '';

  return (
    <div
      ref={rootRef}
      className="flex min-h-[280px] flex-1 flex-col"
      onPointerEnter={() => {
        hoveredRef.current = true;
      }}
      onPointerLeave={() => {
        hoveredRef.current = false;
        setLegend(null);
      }}
    >
      <div role="toolbar" aria-label="Backtest chart toolbar" className="flex shrink-0 items-center gap-1 py-1">
        <ButtonUtility
          size="xs"
          color="secondary"
          icon={<ZoomInIcon />}
          tooltip="Zoom in"
          aria-label="Zoom in"
          onClick={() => zoom('in')}
        />
        <ButtonUtility
          size="xs"
          color="secondary"
          icon={<ZoomOutIcon />}
          tooltip="Zoom out"
          aria-label="Zoom out"
          onClick={() => zoom('out')}
        />
        {trailing !== '' ? (
          <div
            title={trailing}
            className="ml-auto max-h-[3.5rem] min-w-0 flex-1 overflow-auto text-right font-mono text-[14px] break-words whitespace-pre-wrap text-text-secondary"
          >
            {trailing}
          </div>
        ) : (
          <div className="flex-1" />
        )}
        {onExportHtml !== undefined ? <ExportHtmlButton busy={exportHtmlBusy} onClick={onExportHtml} /> : null}
      </div>
      <div className="relative min-h-0 flex-1">
        <div
          ref={areaRef}
          role="img"
          aria-label="Backtest OHLCV chart"
          data-testid="backtest-chart"
          className="absolute inset-0 cursor-crosshair"
        />
        <div className="pointer-events-none absolute top-0 right-0 left-0 z-10 px-2">
          <OhlcLegend displayBar={legend?.ohlcv ?? null} />
          {legend !== null && legend.lines.length > 0 ? (
            <div className="flex flex-wrap gap-x-4 text-[12px]">
              {legend.lines.map((line) => (
                <span key={line.name}>
                  <span className="text-text-secondary">{line.name} </span>
                  <span style={{ color: line.color }}>{formatDecimal(line.value)}</span>
                </span>
              ))}
            </div>
          ) : null}
        </div>
      </div>
    </div>
  );
}

/** The report export's button, in the chart toolbar and in the toolbar standing in for a missing chart. */
export function ExportHtmlButton({ busy, onClick }: { busy: boolean; onClick: () => void }) {
  return (
    <Button
      size="xs"
      variant="secondary"
      disabled={busy}
      title="Save charts, performance, and closed trades as one HTML file"
      aria-label="Export test results as HTML"
      onClick={onClick}
    >
      {busy ? 'Exporting…' : 'Export HTML'}
    </Button>
  );
}
