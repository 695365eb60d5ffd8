// The chart series of an indicator: created on the price pane or in a pane of the indicator's own, their data
// replaced when bars change, and all of them removed (with every pane after the price pane) when the list does.
import { HistogramSeries, LineSeries, type IChartApi, type ISeriesApi, type SeriesType } from 'lightweight-charts';
import type { IndicatorDefinition } from './indicatorCatalog';
import type { IndicatorPoint, IndicatorResult } from './indicatorCompute';
import { hexColorOf } from './indicatorInput';

export const INDICATOR_SERIES_PALETTE = Object.freeze([
  'rgba(37, 99, 235, 0.95)',
  'rgba(124, 58, 237, 0.95)',
  'rgba(219, 39, 119, 0.95)',
  'rgba(14, 165, 233, 0.95)',
  'rgba(234, 179, 8, 0.95)',
]);

const HISTOGRAM_FALLBACK_COLOR = 'rgba(128,128,128,0.5)';
const MAX_PANES_REMOVED = 16;

export type IndicatorSeriesMap = Record<string, ISeriesApi<SeriesType>>;

/** One indicator drawn on the chart. */
export interface AppliedIndicator {
  indicatorId: string;
  params: Record<string, unknown>;
  seriesByKey: IndicatorSeriesMap;
}

/** The stored colour when it is one, else the next palette colour. */
export function resolveSeriesColor(params: Readonly<Record<string, unknown>>, key: string | undefined, next: () => string) {
  const value = key ? params[key] : undefined;
  if (typeof value !== 'string') return next();
  const text = value.trim();
  if (text.startsWith('rgb(') || text.startsWith('rgba(')) return text;
  return hexColorOf(text) ?? next();
}

type SeriesData = Parameters<ISeriesApi<SeriesType>['setData']>[0];
type SeriesPoint = Parameters<ISeriesApi<SeriesType>['update']>[0];
const asData = (points: unknown) => points as SeriesData;

// The points each series shows, so that a result differing only at its end goes in by update(). A list given
// by the caller is copied before it is first changed in place.
interface ShownPoints {
  points: IndicatorPoint[];
  owned: boolean;
}
const shownPoints = new WeakMap<ISeriesApi<SeriesType>, ShownPoints>();

function setPoints(series: ISeriesApi<SeriesType>, points: readonly IndicatorPoint[]): void {
  series.setData(asData(points));
  shownPoints.set(series, { points: points as IndicatorPoint[], owned: false });
}

const samePoint = (a: IndicatorPoint, b: IndicatorPoint) => a.time === b.time && a.value === b.value && a.color === b.color;

/**
 * Where `next` starts to differ from `shown` when it differs only at the end (the last shown point
 * replaced at the same time, points added after it): that index, `next.length` when nothing changed, and
 * -1 when an earlier point changed or went, so the whole list has to be set.
 */
export function changedTailStart(shown: readonly IndicatorPoint[], next: readonly IndicatorPoint[]): number {
  if (shown.length === 0 || next.length < shown.length) return -1;
  const last = shown.length - 1;
  for (let i = 0; i < last; i++) if (!samePoint(shown[i]!, next[i]!)) return -1;
  if (next[last]!.time !== shown[last]!.time) return -1;
  return samePoint(shown[last]!, next[last]!) ? shown.length : last;
}

export function addIndicatorSeries(
  chart: IChartApi,
  definition: IndicatorDefinition,
  result: IndicatorResult,
  params: Readonly<Record<string, unknown>> = {},
): { seriesByKey: IndicatorSeriesMap } {
  let paneIndex = 0;
  if (definition.outputs.some((output) => output.separatePane)) {
    chart.addPane(true);
    paneIndex = chart.panes().length - 1;
  }
  let palette = 0;
  const nextColor = () => INDICATOR_SERIES_PALETTE[palette++ % INDICATOR_SERIES_PALETTE.length]!;
  const seriesByKey: IndicatorSeriesMap = {};
  for (const output of definition.outputs) {
    const points = result[output.key];
    if (!points || points.length === 0) continue;
    const pane = output.separatePane ? paneIndex : 0;
    if (output.seriesType === 'HistogramSeries') {
      const series = chart.addSeries(
        HistogramSeries,
        { priceFormat: { type: 'volume' }, priceScaleId: '', color: HISTOGRAM_FALLBACK_COLOR },
        pane,
      );
      setPoints(series as ISeriesApi<SeriesType>, points);
      seriesByKey[output.key] = series as ISeriesApi<SeriesType>;
    } else {
      const series = chart.addSeries(
        LineSeries,
        {
          color: resolveSeriesColor(params, output.colorParamKey, nextColor),
          lineWidth: 2,
          priceLineVisible: false,
          lastPriceAnimation: 0,
        },
        pane,
      );
      setPoints(series as ISeriesApi<SeriesType>, points);
      seriesByKey[output.key] = series as ISeriesApi<SeriesType>;
    }
  }
  if (definition.valueRangeHint && paneIndex > 0) {
    const { min, max } = definition.valueRangeHint;
    const pane = chart.panes()[paneIndex];
    pane?.priceScale('right').setVisibleRange({ from: min, to: max });
  }
  return { seriesByKey };
}

/** The index of the first point at or after `time` (the points are in time order). */
function firstAtOrAfter(points: readonly IndicatorPoint[], time: number): number {
  let low = 0;
  let high = points.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (points[middle]!.time < time) low = middle + 1;
    else high = middle;
  }
  return low;
}

/**
 * Lays `tail`, the points from `fromTime` on, over what the series shows, looking only at the shown points
 * from that time on. When those are the tail's first points but for the last, which the tail may give a new
 * value at the same time, the chart takes the rest by update(); otherwise the whole list is set again.
 */
function layTail(series: ISeriesApi<SeriesType>, shown: ShownPoints, tail: readonly IndicatorPoint[], fromTime: number) {
  const low = firstAtOrAfter(shown.points, fromTime);
  const covered = shown.points.length - low;
  let start = 0;
  while (start < covered - 1 && start < tail.length && samePoint(shown.points[low + start]!, tail[start]!)) start++;
  const lastShown = shown.points[shown.points.length - 1];
  const fits = covered === 0 || (start === covered - 1 && tail.length >= covered && tail[start]!.time === lastShown!.time);
  if (fits && covered > 0 && samePoint(lastShown!, tail[start]!)) start = covered;
  const whole = () => shown.points.slice(0, low).concat(tail);
  if (!fits) {
    setPoints(series, whole());
    return;
  }
  try {
    for (let i = start; i < tail.length; i++) series.update(tail[i] as SeriesPoint);
  } catch {
    setPoints(series, whole());
    return;
  }
  if (shown.owned) shown.points.length = low;
  else shown.points = shown.points.slice(0, low);
  shown.owned = true;
  for (const point of tail) shown.points.push(point);
}

/**
 * Brings the series to `result`. With `fromTime`, the result holds only the points from that time on (a
 * streamed bar's tail) and the points before it stay as shown.
 */
export function updateIndicatorSeries(
  seriesByKey: IndicatorSeriesMap,
  definition: IndicatorDefinition,
  result: IndicatorResult,
  fromTime?: number,
): void {
  for (const output of definition.outputs) {
    const series = seriesByKey[output.key];
    const points = result[output.key];
    if (!series || !points) continue;
    const shown = shownPoints.get(series);
    if (fromTime !== undefined) {
      if (shown) layTail(series, shown, points, fromTime);
      continue;
    }
    if (points.length === 0) continue;
    const start = shown ? changedTailStart(shown.points, points) : -1;
    if (start < 0) {
      setPoints(series, points);
      continue;
    }
    // Only the end moved (a streamed bar): the chart takes the new points one by one instead of every point.
    try {
      for (let i = start; i < points.length; i++) series.update(points[i] as SeriesPoint);
      shownPoints.set(series, { points: points as IndicatorPoint[], owned: false });
    } catch {
      setPoints(series, points);
    }
  }
}

const quietly = (step: () => void) => {
  try {
    step();
  } catch {
    // a chart part that is already gone
  }
};

export function removeIndicatorSeries(chart: IChartApi, applied: readonly AppliedIndicator[]): void {
  if (applied.length === 0) return;
  const all = applied.flatMap((indicator) => Object.values(indicator.seriesByKey));
  const paneIndexes = new Set<number>();
  for (const series of all) {
    quietly(() => {
      const index = series.getPane().paneIndex();
      if (index > 0) paneIndexes.add(index);
    });
  }
  for (const index of [...paneIndexes].sort((a, b) => b - a)) {
    quietly(() => chart.panes()[index]?.priceScale('right').setAutoScale(true));
  }
  for (const series of all) quietly(() => chart.removeSeries(series));
  for (let i = 0; i < MAX_PANES_REMOVED; i += 1) {
    let panes = 1;
    quietly(() => {
      panes = chart.panes().length;
    });
    if (panes <= 1) break;
    quietly(() => chart.removePane(panes - 1));
  }
}
