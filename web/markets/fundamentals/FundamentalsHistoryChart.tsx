// A chart of a statement's numeric fields over its dates: one area series per field, each the running
// total of the field from the oldest date, with a legend that hides and shows series.

import {
  AreaSeries,
  createChart,
  CrosshairMode,
  type IChartApi,
  type MouseEventParams,
  type UTCTimestamp,
} from 'lightweight-charts';
import { useEffect, useMemo, useRef, useState } from 'react';
import { Button, useTheme } from '../../frame';
import type { FundamentalsDialogStyles } from './fundamentalsStyles';
import { formatFundamentalCell, fundamentalKeyLabel, numericMetricKeys, parseNumeric } from './fundamentalValues';
import type { FundamentalsRow } from './parseFundamentals';

export const NO_CHART_DATA = 'No numeric historical data available for chart mode.';
const MAX_TOOLTIP_ENTRIES = 12;
const TOOLTIP_WIDTH = 320;
const EDGE = 8;
const OFFSET = 12;

export interface SeriesColors {
  line: string;
  top: string;
  bottom: string;
}

export function fundamentalsSeriesColors(index: number): SeriesColors {
  const hue = (index * 47) % 360;
  return {
    line: `hsl(${hue}, 70%, 55%)`,
    top: `hsla(${hue}, 80%, 60%, 0.35)`,
    bottom: `hsla(${hue}, 80%, 45%, 0.06)`,
  };
}

/** The price axis label: decimals by magnitude. */
export function formatChartAxisValue(value: number): string {
  if (!Number.isFinite(value)) return '—';
  const magnitude = Math.abs(value);
  const digits = magnitude >= 100 ? 0 : magnitude >= 1 ? 2 : magnitude >= 0.01 ? 4 : 6;
  return value.toLocaleString('en-US', { minimumFractionDigits: digits, maximumFractionDigits: digits });
}

export const dateKeySeconds = (dateKey: string): number => Math.floor(Date.parse(`${dateKey}T00:00:00Z`) / 1000);

export interface ChartModel {
  rows: FundamentalsRow[];
  keys: string[];
  series: Record<string, { time: number; value: number }[]>;
}

/** Dated rows oldest first, their numeric fields and each field's running total. */
export function historyChartModel(rows: readonly FundamentalsRow[], excludedKeys: readonly string[] = []): ChartModel {
  const dated = rows
    .filter((row) => typeof row?.dateKey === 'string' && row.dateKey.trim() !== '')
    .sort((a, b) => (a.dateKey < b.dateKey ? -1 : a.dateKey > b.dateKey ? 1 : 0));
  const keys = numericMetricKeys(dated, { extraExcludedKeys: excludedKeys });
  const series: ChartModel['series'] = {};
  for (const key of keys) {
    let total = 0;
    series[key] = dated.map((row) => {
      total += parseNumeric(row[key]) ?? 0;
      return { time: dateKeySeconds(row.dateKey.trim()), value: total };
    });
  }
  return { rows: dated, keys, series };
}

/** Up to 12 numeric fields of a row, largest magnitude first. */
export function tooltipEntries(row: FundamentalsRow, keys: readonly string[]): { key: string; value: number }[] {
  return keys
    .map((key) => ({ key, value: parseNumeric(row[key]) }))
    .filter((entry): entry is { key: string; value: number } => entry.value !== null)
    .sort((a, b) => Math.abs(b.value) - Math.abs(a.value))
    .slice(0, MAX_TOOLTIP_ENTRIES);
}

/** The tooltip's corner: right of and below the pointer, flipped near the edges, kept inside the host. */
export function tooltipPosition(
  point: { x: number; y: number },
  host: { width: number; height: number },
  entries: number,
): { left: number; top: number } {
  const height = Math.min(320, 44 + 22 * entries);
  let left = point.x + OFFSET;
  let top = point.y + OFFSET;
  if (left + TOOLTIP_WIDTH > host.width - EDGE) left = point.x - OFFSET - TOOLTIP_WIDTH;
  if (top + height > host.height - EDGE) top = point.y - OFFSET - height;
  left = Math.max(EDGE, Math.min(left, host.width - EDGE - TOOLTIP_WIDTH));
  top = Math.max(EDGE, Math.min(top, host.height - EDGE - height));
  return { left, top };
}

interface TooltipState {
  left: number;
  top: number;
  date: string;
  entries: { key: string; value: number; raw: unknown }[];
}

function cssVar(name: string, fallback: string): string {
  const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  return value === '' ? fallback : value;
}

/** A list of keys as a text hooks can compare, and back. */
const keysIdentity = (keys: readonly string[]) => JSON.stringify(keys);
const keysOfIdentity = (identity: string) => JSON.parse(identity) as string[];

export interface FundamentalsHistoryChartProps {
  rows: FundamentalsRow[];
  excludedKeys?: readonly string[];
  styles: FundamentalsDialogStyles;
}

export function FundamentalsHistoryChart({ rows, excludedKeys = [], styles }: FundamentalsHistoryChartProps) {
  const { theme } = useTheme();
  // The excluded keys by content: a new list of the same keys keeps the model.
  const excludedIdentity = keysIdentity(excludedKeys);
  const model = useMemo(() => historyChartModel(rows, keysOfIdentity(excludedIdentity)), [rows, excludedIdentity]);
  const [hidden, setHidden] = useState<ReadonlySet<string>>(new Set());
  const [tooltip, setTooltip] = useState<TooltipState | null>(null);
  const hostRef = useRef<HTMLDivElement | null>(null);
  // The hidden set by content, so that an equal set does not rebuild the chart.
  const hiddenIdentity = keysIdentity([...hidden].sort());

  useEffect(() => {
    const host = hostRef.current;
    if (!host || model.keys.length === 0) return;
    const hiddenKeys = new Set(keysOfIdentity(hiddenIdentity));
    const chart: IChartApi = createChart(host, {
      autoSize: true,
      layout: {
        background: { color: 'transparent' },
        textColor: cssVar('--color-text-secondary', '#9ca3af'),
        attributionLogo: false,
      },
      grid: {
        vertLines: { color: cssVar('--color-border-subtle', 'rgba(148, 163, 184, 0.25)') },
        horzLines: { color: cssVar('--color-border-subtle', 'rgba(148, 163, 184, 0.25)') },
      },
      rightPriceScale: { borderVisible: false },
      timeScale: { borderVisible: false, secondsVisible: false },
      crosshair: { mode: CrosshairMode.Normal },
      localization: { priceFormatter: formatChartAxisValue },
    });
    model.keys.forEach((key, index) => {
      if (hiddenKeys.has(key)) return;
      const colors = fundamentalsSeriesColors(index);
      const series = chart.addSeries(AreaSeries, {
        lineColor: colors.line,
        topColor: colors.top,
        bottomColor: colors.bottom,
        lineWidth: 2,
        priceLineVisible: false,
        lastValueVisible: false,
      });
      series.setData(model.series[key]!.map((p) => ({ time: p.time as UTCTimestamp, value: p.value })));
    });
    chart.timeScale().fitContent();
    const byTime = new Map(model.rows.map((row) => [dateKeySeconds(row.dateKey.trim()), row]));
    const onMove = (param: MouseEventParams) => {
      const row = typeof param.time === 'number' ? byTime.get(param.time) : undefined;
      if (!param.point || row === undefined) {
        setTooltip(null);
        return;
      }
      const entries = tooltipEntries(row, model.keys).map((entry) => ({ ...entry, raw: row[entry.key] }));
      const size = { width: host.clientWidth, height: host.clientHeight };
      setTooltip({ ...tooltipPosition(param.point, size, entries.length), date: row.dateKey, entries });
    };
    chart.subscribeCrosshairMove(onMove);
    const observer = new ResizeObserver(() => chart.timeScale().fitContent());
    observer.observe(host);
    return () => {
      observer.disconnect();
      chart.unsubscribeCrosshairMove(onMove);
      chart.remove();
      setTooltip(null);
    };
  }, [model, theme, hiddenIdentity]);

  if (model.keys.length === 0) return <div className={styles.empty}>{NO_CHART_DATA}</div>;

  const anyHidden = hidden.size > 0;
  const toggle = (key: string) =>
    setHidden((old) => {
      const next = new Set(old);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  return (
    <div data-testid="fundamentals-history-chart">
      <div ref={hostRef} className={styles.chartHost}>
        {tooltip && (
          <div className={styles.chartTooltip} style={{ left: tooltip.left, top: tooltip.top }} data-testid="chart-tooltip">
            <div className="mb-1 font-semibold">{tooltip.date}</div>
            {tooltip.entries.map((entry) => (
              <div key={entry.key} className="flex items-center gap-2">
                <span
                  className="inline-block h-2 w-2 rounded-full"
                  style={{ background: fundamentalsSeriesColors(model.keys.indexOf(entry.key)).line }}
                />
                <span className="flex-1 truncate">{fundamentalKeyLabel(entry.key)}</span>
                <span className="tabular-nums">{formatFundamentalCell(entry.raw, entry.key)}</span>
              </div>
            ))}
          </div>
        )}
      </div>
      <div className={styles.legend}>
        <Button
          size="xs"
          variant="secondary"
          title={anyHidden ? 'Show all legend series' : 'Hide all legend series'}
          onClick={() => setHidden(anyHidden ? new Set() : new Set(model.keys))}
        >
          {anyHidden ? 'Select All' : 'Deselect All'}
        </Button>
        {model.keys.map((key, index) => {
          const label = fundamentalKeyLabel(key);
          const isHidden = hidden.has(key);
          return (
            <Button
              key={key}
              size="xs"
              variant="accent"
              className={isHidden ? 'opacity-50' : undefined}
              title={`${isHidden ? 'Show' : 'Hide'} ${label}`}
              aria-pressed={!isHidden}
              onClick={() => toggle(key)}
              icon={
                <span
                  className="inline-block h-2 w-2 rounded-full"
                  style={{ background: fundamentalsSeriesColors(index).line }}
                />
              }
            >
              {label}
            </Button>
          );
        })}
      </div>
    </div>
  );
}
