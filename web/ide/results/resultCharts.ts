// What the result charts draw, worked out without the chart library: one chart per symbol, the candles and
// volume of a chart's bars, its numbered trade markers and the plan of its indicator series.
import { toUnixSeconds } from '../../markets';
import {
  asList,
  entryEventNumber,
  exitEventNumber,
  normalizeSymbol,
  openPositionEventNumber,
  readNumber,
  TRADE_MARKER_COLORS,
  type ResultPayload,
} from './resultPayload';
import { isObject } from '../../frame';

/** One chart tab of a result. */
export interface ResultChartEntry {
  key: string;
  chartSymbol: string;
  payload: ResultPayload;
}

const FULL_TRADES = '_trade_markers_full_trades';
const FULL_POSITIONS = '_trade_markers_full_open_positions';

/** The payload's symbols: trimmed, upper-cased, empty texts and repeats dropped. */
export function resultSymbols(payload: ResultPayload): string[] {
  const listed = Array.isArray(payload.symbols) ? payload.symbols : [];
  const symbols: string[] = [];
  for (const entry of listed) {
    const symbol = normalizeSymbol(entry);
    if (symbol !== '' && !symbols.includes(symbol)) symbols.push(symbol);
  }
  if (symbols.length > 0) return symbols;
  const single = normalizeSymbol(payload.symbol);
  return single === '' ? [] : [single];
}

const indicatorSeriesOf = (payload: ResultPayload): readonly unknown[] =>
  asList(payload.chart_indicator_series !== undefined ? payload.chart_indicator_series : payload.chartIndicatorSeries);

/** One chart per symbol, the clock symbol's chart taking the series without a symbol. */
export function buildResultCharts(payload: unknown): ResultChartEntry[] {
  if (!isObject(payload)) return [{ key: 'chart', chartSymbol: '', payload: {} }];
  const symbols = resultSymbols(payload);
  const clock = normalizeSymbol(payload.clock_symbol) || symbols[0] || '';
  const trades = asList(payload.trades);
  const positions = asList(payload.open_positions);
  const full = { [FULL_TRADES]: trades, [FULL_POSITIONS]: positions };
  const bySymbol = isObject(payload.ohlcv) ? payload.ohlcv.bars_by_symbol : undefined;
  if (!isObject(bySymbol) || symbols.length <= 1) {
    const first = symbols[0] ?? '';
    return [{ key: first || 'chart', chartSymbol: first, payload: { ...payload, ...full } }];
  }
  const series = indicatorSeriesOf(payload);
  const ofSymbol = (symbol: string) => (item: unknown) => isObject(item) && normalizeSymbol(item.symbol) === symbol;
  return symbols.map((symbol) => {
    const bars = bySymbol[symbol];
    const chartSeries = series.filter((item) => {
      if (!isObject(item)) return false;
      const own = normalizeSymbol(item.symbol);
      return own === '' ? symbol === clock : own === symbol;
    });
    return {
      key: symbol,
      chartSymbol: symbol,
      payload: {
        ...payload,
        ohlcv: { ...(payload.ohlcv as Record<string, unknown>), bars: Array.isArray(bars) ? bars : [] },
        trades: trades.filter(ofSymbol(symbol)),
        open_positions: positions.filter(ofSymbol(symbol)),
        chart_indicator_series: chartSeries,
        chartIndicatorSeries: chartSeries,
        ...full,
      },
    };
  });
}

/** A point of a time series, in Unix seconds. */
export interface TimedPoint {
  time: number;
}

/** Sorted by time, ascending and stable; a list already in order is given back as it is. */
export function sortedByTime<T extends TimedPoint>(points: T[]): T[] {
  for (let i = 1; i < points.length; i++) {
    if (points[i]!.time < points[i - 1]!.time) return [...points].sort((a, b) => a.time - b.time);
  }
  return points;
}

/** Sorted by time (stable), one point per time: of equal times the later point stays. */
export function sortAndThin<T extends TimedPoint>(points: T[]): T[] {
  const list = sortedByTime(points);
  const out: T[] = [];
  for (const point of list) {
    if (out.length > 0 && out[out.length - 1]!.time === point.time) out[out.length - 1] = point;
    else out.push(point);
  }
  return out;
}

export interface CandlePoint extends TimedPoint {
  open: number;
  high: number;
  low: number;
  close: number;
}

export interface VolumePoint extends TimedPoint {
  value: number;
  color: string;
}

/** The candles and volume bars of a chart's bars; bars without a usable time are dropped. */
export function barsToChartData(
  bars: readonly unknown[],
  colors: { up: string; down: string },
): { candles: CandlePoint[]; volume: VolumePoint[] } {
  const candles: CandlePoint[] = [];
  const volume: VolumePoint[] = [];
  for (const bar of bars) {
    if (!isObject(bar)) continue;
    const time = toUnixSeconds(bar.t);
    if (time === null) continue;
    const open = readNumber(bar.open);
    const close = readNumber(bar.close);
    candles.push({ time, open, high: readNumber(bar.high), low: readNumber(bar.low), close });
    const value = bar.volume === undefined || bar.volume === null ? 0 : readNumber(bar.volume);
    volume.push({ time, value, color: close >= open ? colors.up : colors.down });
  }
  return { candles: sortAndThin(candles), volume: sortAndThin(volume) };
}

/** A numbered marker of a trade event. */
export interface TradeMarker {
  time: number;
  position: 'aboveBar' | 'belowBar';
  color: string;
  shape: 'circle';
  size: number;
  text: string;
  id: string;
}

/** Index of each entry in a full list by a key field (first occurrence) and by identity. */
function indexOf(full: readonly unknown[], field: string) {
  const byKey = new Map<unknown, number>();
  const byObject = new Map<unknown, number>();
  full.forEach((item, index) => {
    if (!isObject(item)) return;
    byObject.set(item, index);
    const key = item[field];
    if (key !== undefined && !byKey.has(key)) byKey.set(key, index);
  });
  return (item: Record<string, unknown>, fallback: number): number => {
    const key = item[field];
    if (key !== undefined) {
      const found = byKey.get(key);
      if (found !== undefined) return found;
    }
    return byObject.get(item) ?? fallback;
  };
}

const hasValue = (value: unknown) => value !== undefined && value !== null;

/** The sorted markers of one chart; numbers are those of the whole run. */
export function buildTradeMarkers(payload: unknown): TradeMarker[] {
  if (!isObject(payload)) return [];
  const trades = asList(payload.trades);
  const positions = asList(payload.open_positions);
  const fullTrades = Array.isArray(payload[FULL_TRADES]) ? (payload[FULL_TRADES] as unknown[]) : trades;
  const fullPositions = Array.isArray(payload[FULL_POSITIONS]) ? (payload[FULL_POSITIONS] as unknown[]) : positions;
  const markers: TradeMarker[] = [];

  const tradeIndex = indexOf(fullTrades, 'position_id');
  trades.forEach((trade, w) => {
    if (!isObject(trade)) return;
    const index = tradeIndex(trade, w);
    const ref = hasValue(trade.position_id) ? String(trade.position_id) : null;
    const entryTime = hasValue(trade.entry_time) ? toUnixSeconds(trade.entry_time) : null;
    if (entryTime !== null) {
      const text = String(entryEventNumber(index));
      markers.push(marker(entryTime, 'aboveBar', TRADE_MARKER_COLORS.entry, text, `entry-${ref ?? text}`));
    }
    const exitTime = toUnixSeconds(trade.exit_time);
    if (exitTime !== null) {
      const text = String(exitEventNumber(index));
      markers.push(marker(exitTime, 'belowBar', TRADE_MARKER_COLORS.exit, text, `exit-${ref ?? text}`));
    }
  });

  const bars = payload.ohlcv !== undefined && isObject(payload.ohlcv) ? asList(payload.ohlcv.bars) : [];
  const lastBar = bars[bars.length - 1];
  const lastBarTime = isObject(lastBar) ? toUnixSeconds(lastBar.t) : null;
  const positionIndex = indexOf(fullPositions, 'id');
  let counter = 0;
  positions.forEach((position, w) => {
    if (!isObject(position)) return;
    let time = hasValue(position.entry_time) ? toUnixSeconds(position.entry_time) : null;
    if (time === null && lastBarTime !== null) time = lastBarTime + counter++;
    if (time === null) return;
    const text = String(openPositionEventNumber(fullTrades.length, positionIndex(position, w)));
    const ref = hasValue(position.id) ? String(position.id) : text;
    markers.push(marker(time, 'aboveBar', TRADE_MARKER_COLORS.entry, text, `open-${ref}`));
  });
  return sortedByTime(markers);
}

const marker = (time: number, position: TradeMarker['position'], color: string, text: string, id: string): TradeMarker => ({
  time,
  position,
  color,
  shape: 'circle',
  size: 0,
  text,
  id,
});

/** The palette of indicator series without a usable colour of their own. */
export const INDICATOR_SERIES_PALETTE = Object.freeze([
  'rgba(37, 99, 235, 0.95)',
  'rgba(234, 179, 8, 0.95)',
  'rgba(219, 39, 119, 0.95)',
  'rgba(14, 165, 233, 0.95)',
  'rgba(124, 58, 237, 0.95)',
]);

const HEX_COLOR = /^#[0-9a-fA-F]{3,8}$/;

/** One indicator series as the chart draws it: on the price pane (`paneKey` null) or in a pane of its key. */
export interface IndicatorSeriesPlan {
  kind: 'line' | 'histogram';
  paneKey: string | null;
  color: string;
  dotted: boolean;
  name: string;
  points: { time: number; value: number }[];
}

const trimmedText = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

/** The indicator series of a chart's payload, in list order; series that cannot be drawn are left out. */
export function planIndicatorSeries(payload: ResultPayload): IndicatorSeriesPlan[] {
  const plans: IndicatorSeriesPlan[] = [];
  let counter = 0;
  for (const series of indicatorSeriesOf(payload)) {
    if (!isObject(series)) continue;
    const separate = series.pane === 'separate';
    const kind = series.render === 'histogram' ? 'histogram' : 'line';
    const points: { time: number; value: number }[] = [];
    for (const point of asList(series.points)) {
      if (!isObject(point)) continue;
      const { time, value } = point;
      if (typeof time === 'number' && Number.isFinite(time) && typeof value === 'number' && Number.isFinite(value))
        points.push({ time, value });
    }
    if (points.length === 0) continue;
    const fallback = INDICATOR_SERIES_PALETTE[counter % INDICATOR_SERIES_PALETTE.length]!;
    counter += 1;
    const own = trimmedText(series.color);
    const color = HEX_COLOR.test(own) ? own : fallback;
    const dotted = typeof series.line_style === 'string' && series.line_style.toLowerCase() === 'dotted';
    let paneKey: string | null = null;
    if (separate) {
      paneKey = trimmedText(series.pane_id !== undefined ? series.pane_id : series.paneId) || trimmedText(series.id);
      if (paneKey === '') continue;
    } else if (kind === 'histogram') {
      continue;
    }
    const name = trimmedText(series.name) || trimmedText(series.id) || 'Indicator';
    plans.push({ kind, paneKey, color, dotted, name, points: sortAndThin(points) });
  }
  return plans;
}
