// The drawing layer of the main price chart: lines (as series of the chart), boxes and free-hand strokes (as
// overlays placed from their times and prices), the delete mode, clear-all and Escape. Drawings live as long
// as the chart component and are stored nowhere.
import {
  LineSeries,
  type IChartApi,
  type ISeriesApi,
  type MouseEventParams,
  type Time,
  type UTCTimestamp,
} from 'lightweight-charts';
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from 'react';
import { CHART_KEYS, LINE_DRAWING, PEN_DRAWING } from '../chart/chartConstants';
import {
  boxPixelRect,
  chartPointToPixel,
  findDrawingAt,
  normalizeBox,
  penStrokePath,
  type BoxDrawing,
  type ChartPoint,
  type DrawMode,
  type PenStroke,
} from './drawingGeometry';

export interface LineDrawing {
  kind: 'line';
  series: ISeriesApi<'Line'>;
  start: ChartPoint;
  end: ChartPoint;
}

/** The parts of the chart's handle the layer uses. */
export interface DrawingHost {
  chart: IChartApi;
  candlestickSeries: ISeriesApi<'Candlestick'>;
  drawnLines: LineDrawing[];
}

export interface BoxRect {
  id: string;
  left: number;
  top: number;
  width: number;
  height: number;
}

export const drawnLineColor = (theme: unknown): string =>
  theme === 'light' ? 'rgba(18, 18, 18, 0.95)' : 'rgba(248, 248, 248, 0.95)';

export const lineDrawingSeriesOptions = (color: string) => ({
  color,
  lineWidth: LINE_DRAWING.seriesLineWidth,
  lastPriceAnimation: LINE_DRAWING.lastPriceAnimation,
  priceLineVisible: LINE_DRAWING.priceLineVisible,
});

export function clickToChartPoint(
  param: Pick<MouseEventParams<Time>, 'point' | 'time'>,
  chart: IChartApi,
  series: ISeriesApi<'Candlestick'>,
): ChartPoint | null {
  if (!param.point) return null;
  const price = series.coordinateToPrice(param.point.y);
  const time = param.time ?? chart.timeScale().coordinateToTime(param.point.x);
  if (price === null || time === null || time === undefined) return null;
  return { time: Number(time), price };
}

export function clientToChartPoint(
  chart: IChartApi,
  series: ISeriesApi<'Candlestick'>,
  element: HTMLElement,
  clientX: number,
  clientY: number,
): ChartPoint | null {
  const rect = element.getBoundingClientRect();
  const time = chart.timeScale().coordinateToTime(clientX - rect.left);
  const price = series.coordinateToPrice(clientY - rect.top);
  if (time === null || price === null) return null;
  return { time: Number(time), price };
}

export function removeLineDrawing(chart: IChartApi, lines: LineDrawing[], drawing: LineDrawing): void {
  let index = lines.indexOf(drawing);
  if (index < 0) index = lines.findIndex((line) => line.series === drawing.series);
  if (index < 0) return;
  try {
    chart.removeSeries(lines[index]!.series);
  } catch {
    // already gone with the chart
  }
  lines.splice(index, 1);
}

export function removeAllLineDrawings(chart: IChartApi, lines: LineDrawing[]): void {
  for (const line of lines) {
    try {
      chart.removeSeries(line.series);
    } catch {
      // already gone with the chart
    }
  }
  lines.length = 0;
}

type Drawing = LineDrawing | BoxDrawing | PenStroke;

export function deleteDrawing(
  chart: IChartApi,
  lines: LineDrawing[],
  drawing: Drawing,
  setBoxes: (update: (boxes: BoxDrawing[]) => BoxDrawing[]) => void,
  setStrokes: (update: (strokes: PenStroke[]) => PenStroke[]) => void,
): void {
  if ('series' in drawing) removeLineDrawing(chart, lines, drawing);
  else if ('kind' in drawing && drawing.kind === 'pen') setStrokes((all) => all.filter((s) => s.id !== drawing.id));
  else if ('tMin' in drawing) setBoxes((all) => all.filter((b) => b.id !== drawing.id));
}

const newId = () =>
  typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function'
    ? crypto.randomUUID()
    : `${Date.now()}-${Math.random().toString(16).slice(2)}`;

interface BoxInProgress {
  t1: number;
  p1: number;
  t2: number;
  p2: number;
}

const MIN_BOX_PX = 4;

export function useChartDrawings(
  handleRef: RefObject<DrawingHost | null>,
  elementRef: RefObject<HTMLElement | null>,
  theme: string,
) {
  const [drawMode, setDrawModeState] = useState<DrawMode>(null);
  const [deleteMode, setDeleteMode] = useState(false);
  const [lineStart, setLineStart] = useState<ChartPoint | null>(null);
  const [marker, setMarker] = useState<{ x: number; y: number } | null>(null);
  const [boxes, setBoxes] = useState<BoxDrawing[]>([]);
  const [strokes, setStrokes] = useState<PenStroke[]>([]);
  const [boxDraft, setBoxDraft] = useState<BoxInProgress | null>(null);
  const [penDraft, setPenDraft] = useState<ChartPoint[]>([]);
  const [viewVersion, setViewVersion] = useState(0);
  const [lineCount, setLineCount] = useState(0);
  const themeRef = useRef(theme);
  themeRef.current = theme;
  const state = useRef({
    boxDragging: false,
    box: null as BoxInProgress | null,
    penDrawing: false,
    penLastClient: null as { x: number; y: number } | null,
    pen: [] as ChartPoint[],
  });

  const clearInProgress = useCallback((keep: DrawMode) => {
    if (keep !== 'line') {
      setLineStart(null);
      setMarker(null);
    }
    if (keep !== 'box') {
      state.current.boxDragging = false;
      state.current.box = null;
      setBoxDraft(null);
    }
    if (keep !== 'pen') {
      state.current.penDrawing = false;
      state.current.penLastClient = null;
      state.current.pen = [];
      setPenDraft([]);
    }
  }, []);

  const setDrawMode = useCallback(
    (mode: DrawMode) => {
      clearInProgress(mode);
      setDrawModeState(mode);
    },
    [clearInProgress],
  );

  // Pixel positions follow every change of the view.
  useEffect(() => {
    const handle = handleRef.current;
    if (!handle) return;
    const bump = () => setViewVersion((v) => v + 1);
    const timeScale = handle.chart.timeScale();
    timeScale.subscribeVisibleLogicalRangeChange(bump);
    return () => timeScale.unsubscribeVisibleLogicalRangeChange(bump);
  }, [handleRef]);

  // Box and pen drags must not pan the chart.
  useEffect(() => {
    const handle = handleRef.current;
    if (!handle) return;
    const dragging = (drawMode === 'box' || drawMode === 'pen') && !deleteMode;
    handle.chart.applyOptions({ handleScroll: !dragging, handleScale: !dragging });
  }, [handleRef, drawMode, deleteMode]);

  // Line and delete modes listen to the chart's clicks.
  useEffect(() => {
    const handle = handleRef.current;
    if (!handle || (drawMode !== 'line' && !deleteMode)) return;
    const { chart, candlestickSeries } = handle;
    const onClick = (param: MouseEventParams<Time>) => {
      if (deleteMode) {
        if (!param.point) return;
        const lines = handle.drawnLines;
        if (lines.length === 0 && boxesRef.current.length === 0 && strokesRef.current.length === 0) return;
        const hit = findDrawingAt(
          lines,
          boxesRef.current,
          strokesRef.current,
          param.point.x,
          param.point.y,
          chart.timeScale(),
          candlestickSeries,
          LINE_DRAWING.deleteHitThresholdPx,
        );
        if (hit) {
          deleteDrawing(chart, lines, hit, setBoxes, setStrokes);
          setLineCount(lines.length);
        }
        return;
      }
      const point = clickToChartPoint(param, chart, candlestickSeries);
      if (!point) return;
      const first = lineStartRef.current;
      if (!first) {
        setLineStart(point);
        setMarker({ x: param.point!.x, y: param.point!.y });
        return;
      }
      // The chart's series hold one value per time: a second click on the first point's bar waits for another.
      if (first.time === point.time) return;
      setLineStart(null);
      setMarker(null);
      const series = chart.addSeries(LineSeries, lineDrawingSeriesOptions(drawnLineColor(themeRef.current)));
      const ordered = first.time < point.time ? [first, point] : [point, first];
      series.setData(ordered.map((p) => ({ time: p.time as UTCTimestamp, value: p.price })));
      handle.drawnLines.push({ kind: 'line', series, start: first, end: point });
      setLineCount(handle.drawnLines.length);
    };
    chart.subscribeClick(onClick);
    return () => chart.unsubscribeClick(onClick);
  }, [handleRef, drawMode, deleteMode]);

  const boxesRef = useRef(boxes);
  const strokesRef = useRef(strokes);
  const lineStartRef = useRef(lineStart);
  useLayoutEffect(() => {
    boxesRef.current = boxes;
    strokesRef.current = strokes;
    lineStartRef.current = lineStart;
  });

  // The marker of a line's first point follows the view.
  useEffect(() => {
    const handle = handleRef.current;
    if (!handle || !lineStart) return;
    const pixel = chartPointToPixel(lineStart.time, lineStart.price, handle.chart.timeScale(), handle.candlestickSeries);
    if (pixel) setMarker(pixel);
  }, [handleRef, lineStart, viewVersion]);

  // Box and pen modes listen to pointer events of the chart element.
  useEffect(() => {
    const handle = handleRef.current;
    const element = elementRef.current;
    if (!handle || !element || deleteMode || (drawMode !== 'box' && drawMode !== 'pen')) return;
    const { chart, candlestickSeries } = handle;
    const toPoint = (event: PointerEvent) =>
      clientToChartPoint(chart, candlestickSeries, element, event.clientX, event.clientY);
    const release = (event: PointerEvent) => {
      try {
        element.releasePointerCapture(event.pointerId);
      } catch {
        // not captured
      }
    };
    const onDown = (event: PointerEvent) => {
      if (event.button !== 0) return;
      const point = toPoint(event);
      if (!point) return;
      event.preventDefault();
      if (drawMode === 'box') {
        state.current.boxDragging = true;
        state.current.box = { t1: point.time, p1: point.price, t2: point.time, p2: point.price };
        setBoxDraft(state.current.box);
      } else {
        state.current.penDrawing = true;
        state.current.penLastClient = { x: event.clientX, y: event.clientY };
        state.current.pen = [point];
        setPenDraft(state.current.pen);
      }
      try {
        element.setPointerCapture(event.pointerId);
      } catch {
        // capture is a convenience
      }
    };
    const onMove = (event: PointerEvent) => {
      if (drawMode === 'box' && state.current.boxDragging) {
        const point = toPoint(event);
        if (point && state.current.box) {
          state.current.box = { ...state.current.box, t2: point.time, p2: point.price };
          setBoxDraft(state.current.box);
        }
      } else if (drawMode === 'pen' && state.current.penDrawing) {
        const last = state.current.penLastClient;
        const dx = last ? event.clientX - last.x : Infinity;
        const dy = last ? event.clientY - last.y : Infinity;
        if (dx * dx + dy * dy < PEN_DRAWING.minSampleDistancePx ** 2) return;
        const point = toPoint(event);
        if (!point) return;
        state.current.penLastClient = { x: event.clientX, y: event.clientY };
        state.current.pen = [...state.current.pen, point];
        setPenDraft(state.current.pen);
      }
    };
    const onUp = (event: PointerEvent) => {
      if (drawMode === 'box' && state.current.boxDragging) {
        state.current.boxDragging = false;
        release(event);
        const draft = state.current.box;
        state.current.box = null;
        setBoxDraft(null);
        if (draft) {
          const rect = boxPixelRect(draft.t1, draft.p1, draft.t2, draft.p2, chart.timeScale(), candlestickSeries);
          if (rect && rect.width >= MIN_BOX_PX && rect.height >= MIN_BOX_PX) {
            const box = { id: newId(), ...normalizeBox(draft.t1, draft.p1, draft.t2, draft.p2) };
            setBoxes((all) => [...all, box]);
          }
        }
      } else if (drawMode === 'pen' && state.current.penDrawing) {
        state.current.penDrawing = false;
        state.current.penLastClient = null;
        release(event);
        const points = state.current.pen;
        state.current.pen = [];
        setPenDraft([]);
        if (points.length >= 2) {
          const stroke: PenStroke = { id: newId(), kind: 'pen', points };
          setStrokes((all) => [...all, stroke]);
        }
      }
    };
    const onCancel = (event: PointerEvent) => {
      state.current.boxDragging = false;
      state.current.penDrawing = false;
      state.current.penLastClient = null;
      state.current.box = null;
      state.current.pen = [];
      release(event);
      setBoxDraft(null);
      setPenDraft([]);
    };
    element.addEventListener('pointerdown', onDown);
    element.addEventListener('pointermove', onMove);
    element.addEventListener('pointerup', onUp);
    element.addEventListener('pointercancel', onCancel);
    return () => {
      element.removeEventListener('pointerdown', onDown);
      element.removeEventListener('pointermove', onMove);
      element.removeEventListener('pointerup', onUp);
      element.removeEventListener('pointercancel', onCancel);
    };
  }, [handleRef, elementRef, drawMode, deleteMode]);

  // Escape ends a drawing mode (and what is in progress) or the delete mode.
  useEffect(() => {
    if (!drawMode && !deleteMode) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== CHART_KEYS.escape) return;
      if (drawMode) {
        clearInProgress(null);
        setDrawModeState(null);
      }
      if (deleteMode) setDeleteMode(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [drawMode, deleteMode, clearInProgress]);

  // Drawn lines take the colour of the theme.
  useEffect(() => {
    const handle = handleRef.current;
    if (!handle) return;
    for (const line of handle.drawnLines) line.series.applyOptions({ color: drawnLineColor(theme) });
  }, [handleRef, theme]);

  const clearAll = useCallback(() => {
    const handle = handleRef.current;
    if (!handle) return;
    removeAllLineDrawings(handle.chart, handle.drawnLines);
    setLineCount(0);
    setBoxes([]);
    setStrokes([]);
  }, [handleRef]);

  // Pixel state, recomputed from times and prices.
  const handle = handleRef.current;
  const scales = handle ? { timeScale: handle.chart.timeScale(), series: handle.candlestickSeries } : null;
  void viewVersion;
  const boxRects: BoxRect[] = [];
  let preview: Omit<BoxRect, 'id'> | null = null;
  const strokePaths: { id: string; d: string }[] = [];
  let previewPath: string | null = null;
  if (scales) {
    for (const box of boxes) {
      const rect = boxPixelRect(box.tMin, box.pMin, box.tMax, box.pMax, scales.timeScale, scales.series);
      if (rect && rect.width > 0 && rect.height > 0) boxRects.push({ id: box.id, ...rect });
    }
    if (boxDraft) {
      const rect = boxPixelRect(boxDraft.t1, boxDraft.p1, boxDraft.t2, boxDraft.p2, scales.timeScale, scales.series);
      if (rect && rect.width > 0 && rect.height > 0) preview = rect;
    }
    for (const stroke of strokes) {
      const d = penStrokePath(stroke.points, scales.timeScale, scales.series);
      if (d) strokePaths.push({ id: stroke.id, d });
    }
    if (penDraft.length >= 2) previewPath = penStrokePath(penDraft, scales.timeScale, scales.series);
  }

  const overlays = (
    <DrawingOverlays
      marker={drawMode === 'line' && lineStart ? marker : null}
      preview={preview}
      boxRects={boxRects}
      strokePaths={strokePaths}
      previewPath={previewPath}
    />
  );

  return {
    drawMode,
    setDrawMode,
    deleteMode,
    setDeleteMode,
    lineStartPoint: lineStart,
    boxRects,
    clearAll,
    overlays,
    counts: `${lineCount}:${boxes.length}:${strokes.length}`,
  };
}

const layer: CSSProperties = { position: 'absolute', pointerEvents: 'none' };

function DrawingOverlays({
  marker,
  preview,
  boxRects,
  strokePaths,
  previewPath,
}: {
  marker: { x: number; y: number } | null;
  preview: Omit<BoxRect, 'id'> | null;
  boxRects: BoxRect[];
  strokePaths: { id: string; d: string }[];
  previewPath: string | null;
}) {
  return (
    <>
      {marker && (
        <div
          aria-hidden="true"
          data-testid="line-start-marker"
          style={{
            ...layer,
            left: marker.x - 6,
            top: marker.y - 6,
            width: 12,
            height: 12,
            borderRadius: '50%',
            border: '2px solid var(--color-text-primary)',
            background: 'color-mix(in srgb, var(--color-text-primary) 35%, transparent)',
            boxShadow: '0 0 0 2px var(--color-bg-card)',
            boxSizing: 'border-box',
            zIndex: 1,
          }}
        />
      )}
      {preview && (
        <div
          aria-hidden="true"
          data-testid="drawing-box-preview"
          style={{
            ...layer,
            ...preview,
            border: '1px dashed var(--color-text-primary)',
            background: 'color-mix(in srgb, var(--color-text-primary) 14%, transparent)',
            zIndex: 1,
          }}
        />
      )}
      {boxRects.map((rect) => (
        <div
          key={rect.id}
          aria-hidden="true"
          data-testid="drawing-box"
          style={{
            ...layer,
            left: rect.left,
            top: rect.top,
            width: rect.width,
            height: rect.height,
            border: '2px solid var(--color-text-secondary)',
            background: 'color-mix(in srgb, var(--color-text-secondary) 10%, transparent)',
            boxSizing: 'border-box',
            zIndex: 1,
          }}
        />
      ))}
      {(strokePaths.length > 0 || previewPath) && (
        <svg
          aria-hidden="true"
          style={{ ...layer, inset: 0, width: '100%', height: '100%', overflow: 'visible', zIndex: 2 }}
        >
          {strokePaths.map((path) => (
            <path
              key={path.id}
              data-testid="drawing-stroke"
              d={path.d}
              fill="none"
              stroke="var(--color-text-secondary)"
              strokeWidth={2}
              strokeLinecap="round"
              strokeLinejoin="round"
            />
          ))}
          {previewPath && (
            <path
              d={previewPath}
              fill="none"
              stroke="var(--color-text-primary)"
              strokeWidth={2}
              strokeDasharray="4 3"
              opacity={0.9}
            />
          )}
        </svg>
      )}
    </>
  );
}
