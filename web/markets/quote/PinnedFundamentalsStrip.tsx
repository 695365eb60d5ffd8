// The metrics the user pinned in the fundamentals views, for the active tab's fundamentals symbol: newest
// value and its change against the period before, in columns of four.

import { useEffect, useMemo, useState } from 'react';
import {
  FUNDAMENTALS_PERIOD_CHANGED_EVENT,
  FundamentalsPeriod,
  PINNED_FUNDAMENTALS_CHANGED_EVENT,
  loadFundamentalsPeriod,
  loadPinnedFundamentalKeys,
  normalizeFundamentalsPeriod,
} from '../fundamentals/fundamentalsPreferences';
import { formatFundamentalValue, fundamentalKeyLabel, pinnedMetricChange } from '../fundamentals/fundamentalValues';
import type { ParsedFundamentals } from '../fundamentals/parseFundamentals';
import { metricCurrentAndPrevious } from './quoteValues';
import { useChartTabStore } from '../tabs/chartTabStore';
import { useAssetDataStore } from '../data/assetDataStore';

export interface PinnedStripRow {
  metricKey: string;
  label: string;
  valueText: string;
  pctChangeText: string | null;
  pctChangeValue: number | null;
}

const ROWS_PER_COLUMN = 4;

export function pinnedStripRows(
  record: ParsedFundamentals,
  keys: readonly string[],
  period: FundamentalsPeriod,
): PinnedStripRow[] {
  return keys.map((metricKey) => {
    const { current, previous } = metricCurrentAndPrevious(record, metricKey, period);
    const change = pinnedMetricChange(current, previous);
    return {
      metricKey,
      label: fundamentalKeyLabel(metricKey),
      valueText: formatFundamentalValue(current),
      pctChangeText: change.text,
      pctChangeValue: change.pct,
    };
  });
}

function changeTone(pct: number | null): string {
  if (pct === null || pct === 0) return 'var(--color-text-tertiary)';
  return pct > 0 ? 'var(--color-success)' : 'var(--color-error)';
}

const boxClass = 'border-l-2 border-[var(--color-border-standard)] pl-3';

export function PinnedFundamentalsStrip() {
  const chartTabs = useChartTabStore((s) => s.chartTabs);
  const activeChartTabId = useChartTabStore((s) => s.activeChartTabId);
  const fundamentalsByAsset = useAssetDataStore((s) => s.fundamentalsByAsset);
  const [keys, setKeys] = useState<string[]>([]);
  const [period, setPeriod] = useState<FundamentalsPeriod>(FundamentalsPeriod.QUARTERLY);

  useEffect(() => {
    let alive = true;
    const reload = () => {
      loadPinnedFundamentalKeys().then(
        (loaded) => alive && setKeys(loaded),
        () => alive && setKeys([]),
      );
    };
    const onPeriod = (event: Event) => {
      const detail = (event as CustomEvent<{ period?: unknown } | null>).detail;
      setPeriod(normalizeFundamentalsPeriod(detail?.period));
    };
    reload();
    loadFundamentalsPeriod().then(
      (loaded) => alive && setPeriod(loaded),
      () => undefined,
    );
    window.addEventListener(PINNED_FUNDAMENTALS_CHANGED_EVENT, reload);
    window.addEventListener(FUNDAMENTALS_PERIOD_CHANGED_EVENT, onPeriod);
    return () => {
      alive = false;
      window.removeEventListener(PINNED_FUNDAMENTALS_CHANGED_EVENT, reload);
      window.removeEventListener(FUNDAMENTALS_PERIOD_CHANGED_EVENT, onPeriod);
    };
  }, []);

  const tab = chartTabs.find((t) => t.tabId === activeChartTabId);
  const asset = typeof tab?.asset === 'string' ? tab.asset.trim() : '';
  const override = typeof tab?.fundamentalsSymbolOverride === 'string' ? tab.fundamentalsSymbolOverride.trim() : '';
  const symbol = (override !== '' ? override : asset).toUpperCase();
  const record = symbol === '' ? undefined : (fundamentalsByAsset[symbol] as ParsedFundamentals | null | undefined);

  const rows = useMemo(() => (record ? pinnedStripRows(record, keys, period) : []), [record, keys, period]);

  if (asset.includes('/') || !record) return null;
  if (keys.length === 0) {
    return (
      <div data-testid="pinned-fundamentals-strip" className={`${boxClass} text-xs text-[var(--color-text-tertiary)]`}>
        Pin fields from Fundamentals to show them here.
      </div>
    );
  }
  const columns: PinnedStripRow[][] = [];
  for (let i = 0; i < rows.length; i += ROWS_PER_COLUMN) columns.push(rows.slice(i, i + ROWS_PER_COLUMN));
  return (
    <div
      data-testid="pinned-fundamentals-strip"
      className={`${boxClass} flex min-w-0 gap-4 overflow-x-auto text-xs`}
      style={{ scrollbarWidth: 'thin', scrollbarColor: 'var(--color-border-medium) transparent' }}
    >
      {columns.map((column, index) => (
        <div key={index} className="flex w-[24rem] shrink-0 flex-col gap-0.5">
          {column.map((row) => {
            const title = `${row.label} - ${row.valueText}${row.pctChangeText ? ` ${row.pctChangeText}` : ''}`;
            return (
              <div
                key={row.metricKey}
                data-testid="pinned-fundamental-row"
                title={title}
                className="flex items-baseline gap-1"
              >
                <span className="shrink-0 text-[var(--color-text-secondary)]">{row.label}</span>
                <span className="min-w-2 flex-1 border-b border-dotted border-[var(--color-border-standard)]" />
                <span className="shrink-0 text-right text-[var(--color-text-primary)] tabular-nums">
                  {row.valueText}
                  {row.pctChangeText && (
                    <span style={{ color: changeTone(row.pctChangeValue) }}>{` ${row.pctChangeText}`}</span>
                  )}
                </span>
              </div>
            );
          })}
        </div>
      ))}
    </div>
  );
}
