// The sections under a result's chart: Performance (account balances, equity and balance, metrics), Closed
// trades (with the CSV export) and Open positions at the end of the run.
import { useState, type ReactNode, type Ref, type UIEvent } from 'react';
import {
  Badge,
  Button,
  type BadgeVariant,
  isObject,
  formatQuantity,
  formatSignedUsd,
  formatUsd,
  profitLossClass,
  sideTone,
  TradeTableStyles,
} from '../../frame';
import { LineBarChart } from './LineBarChart';
import { exportClosedTradesCsv, formatTradeTime } from './resultExport';
import {
  accountMetrics,
  accountSnapshot,
  buildEquitySeries,
  formatMetricCell,
  RESULT_METRICS,
  signTone,
  totalReturnOf,
  type MetricTone,
} from './resultMetrics';
import {
  asList,
  entryEventNumber,
  exitEventNumber,
  openPositionEventNumber,
  readNumber,
  TRADE_MARKER_COLORS,
  type ResultPayload,
} from './resultPayload';

export interface CollapsibleResultCardProps {
  id: string;
  title: string;
  open: boolean;
  onToggle: () => void;
  meta?: ReactNode;
  trailing?: ReactNode;
  children?: ReactNode;
  className?: string;
  bodyClassName?: string;
}

export function CollapsibleResultCard({
  id,
  title,
  open,
  onToggle,
  meta,
  trailing,
  children,
  className,
  bodyClassName,
}: CollapsibleResultCardProps) {
  const hasBody = open && children !== undefined && children !== null && children !== false;
  return (
    // A closed card keeps its header's height; an open one shares the height that is left, but never less than
    // its header and a few lines: in a short window the view scrolls rather than draw the cards over each other.
    <div
      className={`flex flex-col rounded border border-border-standard bg-bg-card ${open ? 'min-h-[10rem] flex-1' : 'shrink-0'} ${className ?? ''}`}
    >
      <div className="flex shrink-0 items-center gap-2 px-2 py-1">
        <button
          type="button"
          id={`${id}-heading`}
          aria-expanded={open}
          aria-controls={`${id}-panel`}
          onClick={onToggle}
          className="flex min-w-0 flex-1 items-center gap-2 border-0 bg-transparent p-0 text-left text-sm font-semibold text-text-primary"
        >
          <svg
            viewBox="0 0 16 16"
            width={16}
            height={16}
            aria-hidden="true"
            style={{ transform: `rotate(${open ? 0 : -90}deg)`, transition: 'transform 0.15s ease-in-out' }}
          >
            <path d="M4 6l4 4 4-4" fill="none" stroke="currentColor" strokeWidth={1.5} />
          </svg>
          <span>{title}</span>
          {meta}
        </button>
        {trailing}
      </div>
      {hasBody ? (
        <div
          id={`${id}-panel`}
          role="region"
          aria-labelledby={`${id}-heading`}
          className={`min-h-0 flex-1 overflow-auto px-2 pb-2 ${bodyClassName ?? ''}`}
        >
          {children}
        </div>
      ) : null}
    </div>
  );
}

function ToneBadge({ tone, children }: { tone: MetricTone | BadgeVariant; children: ReactNode }) {
  return (
    <Badge variant={tone} size="sm" className="tabular-nums normal-case">
      {children}
    </Badge>
  );
}

function StatCard({ label, children, highlighted = false }: { label: string; children: ReactNode; highlighted?: boolean }) {
  return (
    <div
      className={`flex flex-col gap-1 rounded border px-2 py-1 ${highlighted ? 'border-border-lime-medium' : 'border-border-subtle'}`}
    >
      <span className="text-[11px] tracking-wide text-text-tertiary uppercase">{label}</span>
      <span className="text-[13px] font-medium text-text-primary tabular-nums">{children}</span>
    </div>
  );
}

/** A metric value as the grid shows it: a badge with its tone, or plain text. */
function MetricValue({ value, kind, badge }: Pick<(typeof RESULT_METRICS)[number], 'kind' | 'badge'> & { value: unknown }) {
  const cell = formatMetricCell(value, kind, badge);
  return cell.tone === null ? <>{cell.text}</> : <ToneBadge tone={cell.tone}>{cell.text}</ToneBadge>;
}

const percentDigits = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

export interface PerformanceSectionProps {
  payload: ResultPayload;
  performanceOpen: boolean;
  onPerformanceOpenChange: (open: boolean) => void;
  equityChartCaptureRef?: Ref<HTMLDivElement>;
}

export function PerformanceSection({
  payload,
  performanceOpen,
  onPerformanceOpenChange,
  equityChartCaptureRef,
}: PerformanceSectionProps) {
  const snapshot = accountSnapshot(payload);
  const totalReturn = totalReturnOf(snapshot);
  const metrics = accountMetrics(snapshot);
  const equity = snapshot === null ? null : buildEquitySeries(payload);
  const meta =
    totalReturn === null ? null : (
      <ToneBadge
        tone={signTone(totalReturn)}
      >{`${totalReturn > 0 ? '+' : ''}${percentDigits.format(totalReturn * 100)}%`}</ToneBadge>
    );
  return (
    <CollapsibleResultCard
      id="backtest-performance"
      title="Performance"
      open={performanceOpen}
      onToggle={() => onPerformanceOpenChange(!performanceOpen)}
      meta={meta}
    >
      {snapshot === null ? (
        <p className="text-sm text-text-secondary">No account snapshot in this result.</p>
      ) : (
        <div className="flex flex-col gap-3">
          <section aria-label="Account balances" className="grid grid-cols-[repeat(auto-fill,minmax(150px,1fr))] gap-2">
            <StatCard label="Starting balance">{formatUsd(snapshot.starting_balance)}</StatCard>
            <StatCard label="Cash">{formatUsd(snapshot.cash)}</StatCard>
            <StatCard label="Realized P/L" highlighted>
              <MetricValue value={snapshot.realized_pnl} kind="money" badge="signed_money" />
            </StatCard>
          </section>
          {equity !== null ? (
            <section aria-label="Equity and balance over time">
              <div ref={equityChartCaptureRef} className="flex flex-col gap-1">
                <div className="flex gap-3 text-[11px] text-text-secondary">
                  <span style={{ color: 'var(--color-lime)' }}>Equity</span>
                  {equity.showSecondary ? <span className="text-text-tertiary">Balance</span> : null}
                </div>
                <LineBarChart
                  data={equity.points}
                  type="line"
                  height={96}
                  showGrid
                  showLabels={equity.points.length <= 32}
                  showSecondary={equity.showSecondary}
                  color="var(--color-lime)"
                  secondaryColor="var(--color-text-tertiary)"
                />
              </div>
            </section>
          ) : null}
          {metrics === null ? (
            <p className="text-sm text-text-secondary">No metrics object on this account snapshot.</p>
          ) : (
            <section aria-label="Performance metrics" className="grid grid-cols-[repeat(auto-fill,minmax(140px,1fr))] gap-2">
              {RESULT_METRICS.map((m) => (
                <StatCard key={m.key} label={m.label}>
                  <MetricValue value={metrics[m.key]} kind={m.kind} badge={m.badge} />
                </StatCard>
              ))}
            </section>
          )}
        </div>
      )}
    </CollapsibleResultCard>
  );
}

const DASH = '—';
const textOr = (value: unknown) => (value === undefined || value === null || value === '' ? DASH : String(value));

function SideCell({ side }: { side: unknown }) {
  if (side === undefined || side === null || side === '') return <>{DASH}</>;
  return (
    <Badge variant={sideTone(side)} size="sm" className="text-[10px]">
      {String(side).toUpperCase()}
    </Badge>
  );
}

const plClass = (value: unknown) => {
  const number = readNumber(value);
  return profitLossClass(number > 1e-8 ? 'profit' : number < -1e-8 ? 'loss' : 'neutral');
};

/** Rows of a closed-trades table beyond which only the rows in view are rendered. */
export const VIRTUAL_ROWS_FROM = 2000;
const ROW_HEIGHT = 30;
const OVERSCAN = 20;

function ClosedTradeRow({ trades, row }: { trades: readonly unknown[]; row: number }) {
  const i = row >> 1;
  const trade = isObject(trades[i]) ? trades[i] : {};
  const opening = row % 2 === 0;
  return (
    <tr
      style={{ height: ROW_HEIGHT }}
      className={row % 4 < 2 ? '' : 'bg-[color-mix(in_srgb,var(--color-bg-hover)_40%,transparent)]'}
    >
      <td style={{ color: opening ? TRADE_MARKER_COLORS.entry : TRADE_MARKER_COLORS.exit }}>
        {opening ? entryEventNumber(i) : exitEventNumber(i)}
      </td>
      <td>{opening ? 'Open' : 'Close'}</td>
      <td className={TradeTableStyles.symbolCell}>{textOr(trade.symbol)}</td>
      <td>
        <SideCell side={trade.side} />
      </td>
      <td className={TradeTableStyles.mktCell}>{formatQuantity(trade.qty)}</td>
      <td className={TradeTableStyles.mktCell}>{formatUsd(opening ? trade.entry_price : trade.exit_price)}</td>
      <td className="whitespace-nowrap">{formatTradeTime(opening ? trade.entry_time : trade.exit_time)}</td>
      <td className={opening ? undefined : plClass(trade.realized_pnl)}>
        {opening ? DASH : formatSignedUsd(trade.realized_pnl)}
      </td>
    </tr>
  );
}

/** The closed trades, two rows each; long lists render only the rows in view (every row stays reachable). */
function ClosedTradesTable({ trades }: { trades: readonly unknown[] }) {
  const rows = trades.length * 2;
  const virtual = rows > VIRTUAL_ROWS_FROM;
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(600);
  const first = virtual ? Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - OVERSCAN) : 0;
  const last = virtual ? Math.min(rows, Math.ceil((scrollTop + height) / ROW_HEIGHT) + OVERSCAN) : rows;
  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    setScrollTop(event.currentTarget.scrollTop);
    setHeight(event.currentTarget.clientHeight || 600);
  };
  const shown: ReactNode[] = [];
  for (let row = first; row < last; row++) shown.push(<ClosedTradeRow key={row} trades={trades} row={row} />);
  return (
    <div
      className="h-full max-h-full overflow-auto"
      onScroll={virtual ? onScroll : undefined}
      data-testid="closed-trades-scroll"
    >
      <table aria-label="Closed backtest trades" className={`w-full ${TradeTableStyles.compactTable}`}>
        <thead className="sticky top-0 bg-bg-card">
          <tr>
            {['#', 'Event', 'Symbol', 'Side', 'Qty', 'Price', 'Time', 'Realized P/L'].map((name) => (
              <th key={name} className="text-left">
                {name}
              </th>
            ))}
          </tr>
        </thead>
        <tbody aria-rowcount={virtual ? rows : undefined}>
          {first > 0 ? <tr aria-hidden="true" style={{ height: first * ROW_HEIGHT }} /> : null}
          {shown}
          {last < rows ? <tr aria-hidden="true" style={{ height: (rows - last) * ROW_HEIGHT }} /> : null}
        </tbody>
      </table>
    </div>
  );
}

function OpenPositionsTable({ positions, closedCount }: { positions: readonly unknown[]; closedCount: number }) {
  return (
    <table aria-label="Open backtest positions" className={`w-full ${TradeTableStyles.compactTable}`}>
      <thead>
        <tr>
          {['#', 'Symbol', 'Side', 'Qty', 'Entry', 'Time', 'Stop', 'Take profit'].map((name) => (
            <th key={name} className="text-left">
              {name}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {positions.map((item, j) => {
          const position = isObject(item) ? item : {};
          return (
            <tr key={j} className={j % 2 === 1 ? 'bg-[color-mix(in_srgb,var(--color-bg-hover)_40%,transparent)]' : ''}>
              <td style={{ color: TRADE_MARKER_COLORS.entry }}>{openPositionEventNumber(closedCount, j)}</td>
              <td className={TradeTableStyles.symbolCell}>{textOr(position.symbol)}</td>
              <td>
                <SideCell side={position.side} />
              </td>
              <td className={TradeTableStyles.mktCell}>{formatQuantity(position.qty)}</td>
              <td className={TradeTableStyles.mktCell}>{formatUsd(position.entry_price)}</td>
              <td className="whitespace-nowrap">{formatTradeTime(position.entry_time)}</td>
              <td className={TradeTableStyles.mktCell}>{formatUsd(position.sl_price)}</td>
              <td className={TradeTableStyles.mktCell}>{formatUsd(position.tp_price)}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

export interface BacktestTradesSectionProps {
  payload: ResultPayload;
  closedTradesOpen: boolean;
  onClosedTradesOpenChange: (open: boolean) => void;
  openPositionsOpen: boolean;
  onOpenPositionsOpenChange: (open: boolean) => void;
  className?: string;
}

export function BacktestTradesSection({
  payload,
  closedTradesOpen,
  onClosedTradesOpenChange,
  openPositionsOpen,
  onOpenPositionsOpenChange,
  className,
}: BacktestTradesSectionProps) {
  const trades = asList(payload.trades);
  const positions = asList(payload.open_positions);
  return (
    <div role="group" aria-label="Backtest trades" className={`flex flex-col gap-2 ${className ?? 'shrink-0'}`}>
      <CollapsibleResultCard
        id="backtest-closed-trades"
        title="Closed trades"
        open={closedTradesOpen}
        onToggle={() => onClosedTradesOpenChange(!closedTradesOpen)}
        meta={trades.length > 0 ? <ToneBadge tone="accent">{trades.length}</ToneBadge> : null}
        trailing={
          <Button
            size="xs"
            variant="secondary"
            title="Save closed trades as CSV (choose folder and file name)"
            aria-label="Export closed trades to CSV"
            disabled={trades.length === 0}
            onClick={() => void exportClosedTradesCsv(trades).catch(() => undefined)}
          >
            Export CSV
          </Button>
        }
        bodyClassName="overflow-hidden"
      >
        {trades.length === 0 ? (
          <p className="text-sm text-text-secondary">No closed trades in this run.</p>
        ) : (
          <ClosedTradesTable trades={trades} />
        )}
      </CollapsibleResultCard>
      {positions.length > 0 ? (
        <CollapsibleResultCard
          id="backtest-open-positions"
          title="Open positions (end of run)"
          open={openPositionsOpen}
          onToggle={() => onOpenPositionsOpenChange(!openPositionsOpen)}
          meta={<ToneBadge tone="accent">{positions.length}</ToneBadge>}
        >
          <OpenPositionsTable positions={positions} closedCount={trades.length} />
        </CollapsibleResultCard>
      ) : null}
    </div>
  );
}
