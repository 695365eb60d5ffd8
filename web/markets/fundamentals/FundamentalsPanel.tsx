// One statement (or the earnings) of the fundamentals dialog: the figures of a date compared with the date
// before it, or a chart of the numeric fields over a range of dates.

import { useEffect, useMemo, useRef, useState } from 'react';
import { Button, Select, type SelectItem } from '../../frame';
import { comparisonRow, indexRowsByDate, rangeOptions, rowsInRange, useDateChoice } from './fundamentalsDates';
import { FundamentalsHistoryChart } from './FundamentalsHistoryChart';
import {
  FundamentalsPeriod,
  loadFundamentalsPeriod,
  loadPinnedFundamentalKeys,
  saveFundamentalsPeriod,
  savePinnedFundamentalKeys,
} from './fundamentalsPreferences';
import type { FundamentalsDialogStyles } from './fundamentalsStyles';
import {
  EM_DASH,
  formatFundamentalCell,
  formatSignedNumber,
  fundamentalEntries,
  fundamentalKeyLabel,
  metricChange,
  sortFundamentalEntries,
  type FundamentalEntry,
  type MetricChange,
} from './fundamentalValues';
import type { FundamentalsRow, ParsedFundamentals } from './parseFundamentals';

export const MODE_OPTIONS: SelectItem[] = [
  { id: 'figures', label: 'Current Figures' },
  { id: 'chart', label: 'Chart' },
];
export const PERIOD_OPTIONS: SelectItem[] = [
  { id: 'quarterly', label: 'Quarterly' },
  { id: 'annual', label: 'Annual' },
];
export const EARNINGS_TYPE_OPTIONS: SelectItem[] = [
  { id: 'History', label: 'History' },
  { id: 'Trend', label: 'Trend' },
  { id: 'Annual', label: 'Annual' },
];

type Mode = 'figures' | 'chart';
type EarningsType = 'History' | 'Trend' | 'Annual';

const ARROWS = { up: '▲', down: '▼', flat: '•' } as const;
const TONES = {
  up: 'var(--color-success)',
  down: 'var(--color-error)',
  flat: 'var(--color-text-tertiary)',
} as const;

function PinIcon({ filled }: { filled: boolean }) {
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" style={{ transform: 'rotate(32deg)' }} aria-hidden="true">
      <path
        d="M9 3h6l-1 6 4 4v2h-5v6l-1 1-1-1v-6H6v-2l4-4z"
        fill={filled ? 'currentColor' : 'none'}
        stroke="currentColor"
        strokeWidth="1.6"
        strokeLinejoin="round"
      />
    </svg>
  );
}

export function ChangeBadge({
  change,
  comparedDate,
  styles,
}: {
  change: MetricChange;
  comparedDate: string;
  styles: FundamentalsDialogStyles;
}) {
  const color = TONES[change.direction];
  const pct = formatSignedNumber(change.pct, 2);
  return (
    <span
      data-testid="change-badge"
      data-direction={change.direction}
      className={styles.badge}
      style={{ color, background: `color-mix(in srgb, ${color} 14%, transparent)` }}
      title={`Compared to ${comparedDate}`}
    >
      {ARROWS[change.direction]} {formatSignedNumber(change.amount, 2)}
      {pct !== null && ` ${pct}%`}
    </span>
  );
}

interface CellProps {
  metricKey: string;
  value: unknown;
  previousRow: FundamentalsRow | undefined;
  styles: FundamentalsDialogStyles;
  pinned?: boolean;
  onTogglePin?: (key: string) => void;
}

export function FundamentalCell({ metricKey, value, previousRow, styles, pinned = false, onTogglePin }: CellProps) {
  const label = fundamentalKeyLabel(metricKey);
  const change = previousRow ? metricChange(value, previousRow[metricKey]) : null;
  const tint =
    change?.direction === 'up' || change?.direction === 'down'
      ? `color-mix(in srgb, ${TONES[change.direction]} 12%, var(--color-bg-card))`
      : undefined;
  return (
    <div data-testid="fundamental-cell" data-key={metricKey} className={styles.cell} style={{ background: tint }}>
      <div className={styles.cellLabel}>{label}</div>
      <div className={styles.cellValue}>{formatFundamentalCell(value, metricKey)}</div>
      {change && previousRow && <ChangeBadge change={change} comparedDate={previousRow.dateKey} styles={styles} />}
      {onTogglePin && (
        <Button
          size="xs"
          iconOnly
          variant={pinned ? 'solid' : 'secondary'}
          icon={<PinIcon filled={pinned} />}
          className={styles.pinButton}
          title={pinned ? 'Unpin metric' : 'Pin metric'}
          aria-label={`${pinned ? 'Unpin' : 'Pin'} ${label}`}
          aria-pressed={pinned}
          onClick={() => onTogglePin(metricKey)}
        />
      )}
    </div>
  );
}

const dateItems = (dates: readonly string[]): SelectItem[] => dates.map((date) => ({ id: date, label: date }));

interface DateViewProps {
  rows: FundamentalsRow[];
  mode: Mode;
  resetKey: string;
  keepSelectedOnReset: boolean;
  entriesOf: (row: FundamentalsRow) => FundamentalEntry[];
  chartExcludedKeys: readonly string[];
  emptyMessage: string;
  metaLabel: string;
  metaField: string;
  leadingControls: React.ReactNode;
  styles: FundamentalsDialogStyles;
  pinned?: ReadonlySet<string>;
  onTogglePin?: (key: string) => void;
}

/** The date controls, the meta and the figures or chart shared by the statements and the earnings. */
function DatedView(props: DateViewProps) {
  const { rows, mode, styles } = props;
  const indexed = useMemo(() => indexRowsByDate(rows), [rows]);
  const { choice, select, setStart, setEnd } = useDateChoice(indexed.dates, props.resetKey, props.keepSelectedOnReset);
  const selectedRow = choice.selected === null ? undefined : indexed.byDate.get(choice.selected);
  const previousRow = comparisonRow(indexed, choice.selected);
  const { starts, ends } = rangeOptions(indexed.dates, choice);
  const chartRows = useMemo(() => rowsInRange(rows, choice.start, choice.end), [rows, choice.start, choice.end]);
  const noDates = 'No dates available';

  const metaValue =
    mode === 'figures'
      ? (() => {
          const value = selectedRow?.[props.metaField];
          return value === undefined || value === null || value === '' ? EM_DASH : String(value);
        })()
      : String(indexed.dates.length);

  return (
    <div className={styles.view}>
      <div className={styles.controls}>
        <div className={styles.controlGroup}>
          {props.leadingControls}
          {mode === 'figures' ? (
            <div className={styles.dateControl}>
              <Select
                label="Date"
                size="sm"
                items={dateItems(indexed.dates)}
                value={choice.selected ?? ''}
                onValueChange={select}
                placeholder={indexed.dates.length === 0 ? noDates : 'Select a date'}
                disabled={indexed.dates.length === 0}
                menuPortal
              />
            </div>
          ) : (
            <>
              <div className={styles.dateControl}>
                <Select
                  label="Start Date"
                  size="sm"
                  items={dateItems(starts)}
                  value={choice.start ?? ''}
                  onValueChange={setStart}
                  placeholder={starts.length === 0 ? noDates : 'Select start date'}
                  disabled={starts.length === 0}
                  menuPortal
                />
              </div>
              <div className={styles.dateControl}>
                <Select
                  label="End Date"
                  size="sm"
                  items={dateItems(ends)}
                  value={choice.end ?? ''}
                  onValueChange={setEnd}
                  placeholder={ends.length === 0 ? noDates : 'Select end date'}
                  disabled={ends.length === 0}
                  menuPortal
                />
              </div>
            </>
          )}
        </div>
        <div className={styles.meta} data-testid="fundamentals-meta">
          <span className={styles.metaLabel}>{mode === 'figures' ? props.metaLabel : 'Points'}</span>
          <span className={styles.metaValue}>{metaValue}</span>
        </div>
      </div>
      {mode === 'chart' ? (
        <FundamentalsHistoryChart rows={chartRows} excludedKeys={props.chartExcludedKeys} styles={styles} />
      ) : selectedRow ? (
        <div className={styles.grid}>
          {sortFundamentalEntries(props.entriesOf(selectedRow)).map(([key, value]) => (
            <FundamentalCell
              key={key}
              metricKey={key}
              value={value}
              previousRow={previousRow}
              styles={styles}
              pinned={props.pinned?.has(key)}
              onTogglePin={props.onTogglePin}
            />
          ))}
        </div>
      ) : (
        <div className={styles.empty}>{props.emptyMessage}</div>
      )}
    </div>
  );
}

function ModeSelect({
  mode,
  onChange,
  styles,
}: {
  mode: Mode;
  onChange: (m: Mode) => void;
  styles: FundamentalsDialogStyles;
}) {
  return (
    <div className={styles.wideControl}>
      <Select
        label="Mode"
        size="sm"
        items={MODE_OPTIONS}
        value={mode}
        onValueChange={(id) => onChange(id === 'chart' ? 'chart' : 'figures')}
        menuPortal
      />
    </div>
  );
}

function PeriodSelect({
  period,
  onChange,
  styles,
}: {
  period: FundamentalsPeriod;
  onChange: (p: FundamentalsPeriod) => void;
  styles: FundamentalsDialogStyles;
}) {
  return (
    <div className={styles.wideControl}>
      <Select
        label="Period"
        size="sm"
        items={PERIOD_OPTIONS}
        value={period}
        onValueChange={(id) => onChange(id === 'annual' ? 'annual' : 'quarterly')}
        menuPortal
      />
    </div>
  );
}

/** The pinned keys, toggled at once and saved; a failed save undoes the toggle. */
export function usePinnedKeys() {
  const [pinned, setPinned] = useState<ReadonlySet<string>>(new Set());
  const current = useRef<ReadonlySet<string>>(pinned);
  useEffect(() => {
    let alive = true;
    loadPinnedFundamentalKeys().then(
      (keys) => {
        if (!alive) return;
        current.current = new Set(keys);
        setPinned(current.current);
      },
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, []);
  const toggle = (key: string) => {
    const before = current.current;
    const next = new Set(before);
    if (next.has(key)) next.delete(key);
    else next.add(key);
    current.current = next;
    setPinned(next);
    savePinnedFundamentalKeys([...next]).catch(() => {
      if (current.current !== next) return;
      current.current = before;
      setPinned(before);
    });
  };
  return { pinned, toggle };
}

/** The period preference: read at mount, each later change saved (never before the read). */
function usePeriodPreference() {
  const [period, setPeriod] = useState<FundamentalsPeriod>(FundamentalsPeriod.QUARTERLY);
  const loaded = useRef(false);
  useEffect(() => {
    let alive = true;
    loadFundamentalsPeriod().then(
      (stored) => {
        if (!alive) return;
        loaded.current = true;
        setPeriod(stored);
      },
      () => {
        if (alive) loaded.current = true;
      },
    );
    return () => {
      alive = false;
    };
  }, []);
  const change = (next: FundamentalsPeriod) => {
    setPeriod(next);
    if (loaded.current) saveFundamentalsPeriod(next).catch(() => undefined);
  };
  return [period, change] as const;
}

export interface FundamentalsPanelProps {
  quarterlyRows?: FundamentalsRow[];
  annualRows?: FundamentalsRow[];
  emptyMessage: string;
  styles: FundamentalsDialogStyles;
}

export function FundamentalsPanel({ quarterlyRows = [], annualRows = [], emptyMessage, styles }: FundamentalsPanelProps) {
  const [mode, setMode] = useState<Mode>('figures');
  const [period, setPeriod] = usePeriodPreference();
  const { pinned, toggle } = usePinnedKeys();
  const rows = period === 'annual' ? annualRows : quarterlyRows;
  return (
    <DatedView
      rows={rows}
      mode={mode}
      resetKey={period}
      keepSelectedOnReset={false}
      entriesOf={fundamentalEntries}
      chartExcludedKeys={['periodType']}
      emptyMessage={emptyMessage}
      metaLabel="Filing Date"
      metaField="filing_date"
      styles={styles}
      pinned={pinned}
      onTogglePin={toggle}
      leadingControls={
        <>
          <ModeSelect mode={mode} onChange={setMode} styles={styles} />
          <PeriodSelect period={period} onChange={setPeriod} styles={styles} />
        </>
      }
    />
  );
}

export interface StatementViewProps {
  fundamentalsParsed: ParsedFundamentals | null;
  styles: FundamentalsDialogStyles;
}

const listOr = (value: unknown): FundamentalsRow[] => (Array.isArray(value) ? (value as FundamentalsRow[]) : []);

function statementView(field: 'balanceSheet' | 'cashFlow' | 'incomeStatement', emptyMessage: string) {
  return function StatementView({ fundamentalsParsed, styles }: StatementViewProps) {
    const statement = fundamentalsParsed?.[field];
    return (
      <FundamentalsPanel
        quarterlyRows={listOr(statement?.quarterly)}
        annualRows={listOr(statement?.yearly)}
        emptyMessage={emptyMessage}
        styles={styles}
      />
    );
  };
}

export const BalanceSheetView = statementView('balanceSheet', 'No balance sheet data found for this asset.');
export const CashFlowView = statementView('cashFlow', 'No cash flow data found for this asset.');
export const IncomeStatementView = statementView('incomeStatement', 'No income statement data found for this asset.');

/** The rows of an earnings type; the trend's period picks its quarterly or yearly list. */
export function earningsRows(
  record: ParsedFundamentals | null,
  type: EarningsType,
  period: FundamentalsPeriod,
): FundamentalsRow[] {
  const earnings = record?.earnings;
  if (type === 'History') return listOr(earnings?.History);
  if (type === 'Annual') return listOr(earnings?.Annual);
  const trend: unknown = earnings?.Trend;
  if (Array.isArray(trend)) return trend as FundamentalsRow[];
  const split = trend as { quarterly?: unknown; yearly?: unknown } | undefined;
  return listOr(period === 'annual' ? split?.yearly : split?.quarterly);
}

export function earningsExcludedKeys(type: EarningsType): string[] {
  return type === 'History' ? ['dateKey', 'date', 'reportDate', 'currency'] : ['dateKey', 'date', 'reportDate'];
}

/** The figures of an earnings row: every field but its dates (and the currency of the history). */
export function earningsEntries(row: FundamentalsRow, type: EarningsType): FundamentalEntry[] {
  const excluded = new Set(earningsExcludedKeys(type));
  return Object.entries(row).filter(([key]) => !excluded.has(key));
}

export function EarningsView({ fundamentalsParsed, styles }: StatementViewProps) {
  const [mode, setMode] = useState<Mode>('figures');
  const [type, setType] = useState<EarningsType>('History');
  const [period, setPeriod] = useState<FundamentalsPeriod>(FundamentalsPeriod.QUARTERLY);
  const rows = earningsRows(fundamentalsParsed, type, period);
  return (
    <DatedView
      rows={rows}
      mode={mode}
      resetKey={`${type}:${period}`}
      keepSelectedOnReset
      entriesOf={(row) => earningsEntries(row, type)}
      chartExcludedKeys={[]}
      emptyMessage="No earnings data found for this asset."
      metaLabel="Report Date"
      metaField="reportDate"
      styles={styles}
      leadingControls={
        <>
          <ModeSelect mode={mode} onChange={setMode} styles={styles} />
          <div className={styles.wideControl}>
            <Select
              label="Type"
              size="sm"
              items={EARNINGS_TYPE_OPTIONS}
              value={type}
              onValueChange={(id) => setType(id === 'Trend' || id === 'Annual' ? id : 'History')}
              menuPortal
            />
          </div>
          {type === 'Trend' && <PeriodSelect period={period} onChange={setPeriod} styles={styles} />}
        </>
      }
    />
  );
}
