// The dashboard's cards: a common frame, the market treemap, the movers tables, the news list, the macro
// indicators and the account figures. The cards keep no state; everything comes from the page.

import type { ReactElement, ReactNode } from 'react';
import {
  Badge,
  Button,
  Chart,
  ChartSquare,
  Document,
  type Icon,
  joinClassNames,
  Link,
  MoneyRecive,
  openExternalUrl,
  ReceiptItem,
  ReceiptSearch,
  Refresh,
  Trade,
  formatAdaptiveDecimal,
  formatPercentPoints,
  numberOf,
} from '../../frame';
import type { AccountOverview, MacroRow } from './dashboardData';
import {
  formatMacroDate,
  formatMacroUpdatedAt,
  formatMoney,
  formatRelativeTime,
  formatSignedDollars,
  formatSignedMoney,
  formatSignedPercent,
} from './formatters';
import { changeToneColor, packMarketTreemap, type MarketRow } from './treemap';

export const cardGradient =
  'linear-gradient(145deg, color-mix(in srgb, var(--color-bg-card) 92%, #0a1f45 8%), var(--color-bg-card))';

// A mover's figures at the precision of its price; a text that is not a number is shown as it came.
const moverFigure = (value: unknown, price: unknown) =>
  numberOf(value) === null ? text(value) : formatAdaptiveDecimal(value, { reference: price });
const moverPercent = (value: unknown) => {
  const shown = formatPercentPoints(value, { signed: true });
  return shown === '—' ? text(value) : shown;
};
export function WidgetMessage({ message, className }: { message: ReactNode; className?: string }) {
  return (
    <div
      className={joinClassNames(
        'flex min-h-[120px] items-center justify-center text-center text-sm text-[var(--color-text-tertiary)]',
        className,
      )}
    >
      {message}
    </div>
  );
}

interface CardFrameProps {
  title: string;
  subtitle?: string;
  refreshTooltip: string;
  loading: boolean;
  onRefresh?(): void;
  badges?: ReactNode;
  icon?: Icon;
  bodyClassName?: string;
  children: ReactNode;
}

function CardFrame({
  title,
  subtitle,
  refreshTooltip,
  loading,
  onRefresh,
  badges,
  icon: CardIcon,
  bodyClassName,
  children,
}: CardFrameProps) {
  return (
    <section
      aria-label={title}
      className="flex min-h-0 min-w-0 flex-col overflow-hidden rounded-md border border-[var(--color-border-standard)] bg-[var(--color-bg-card)]"
    >
      <header className="flex items-center justify-between gap-2 border-b border-[var(--color-border-standard)] bg-[var(--color-bg-elevated)] px-4 py-3">
        <div className="min-w-0">
          <h2 className="truncate text-sm font-semibold text-[var(--color-text-primary)]">{title}</h2>
          {subtitle !== undefined ? <p className="truncate text-xs text-[var(--color-text-tertiary)]">{subtitle}</p> : null}
        </div>
        <div className="flex shrink-0 items-center gap-2">
          {badges}
          {CardIcon ? <CardIcon size={21} variant="Bold" color="var(--color-text-tertiary)" aria-hidden="true" /> : null}
          <Button
            variant="ghost"
            size="sm"
            iconOnly
            icon={<Refresh size={16} variant="Linear" />}
            label={refreshTooltip}
            title={refreshTooltip}
            aria-label={refreshTooltip}
            isLoading={loading}
            disabled={loading}
            onClick={() => onRefresh?.()}
          />
        </div>
      </header>
      <div className={joinClassNames('min-h-0 flex-1 overflow-auto', bodyClassName ?? 'px-3 py-2')}>{children}</div>
    </section>
  );
}

/** The card's loading text while it has nothing to show yet, else its content or empty text. */
function bodyOf(
  loading: boolean,
  hasLoadedOnce: boolean,
  loadingText: string,
  empty: boolean,
  emptyText: string,
  content: () => ReactNode,
) {
  if (loading && !hasLoadedOnce) return <WidgetMessage message={loadingText} className="h-full" />;
  if (empty) return <WidgetMessage message={emptyText} />;
  return content();
}

function SymbolButton({
  symbol,
  onSymbolClick,
  className,
}: {
  symbol: string;
  onSymbolClick?(symbol: string): void;
  className?: string;
}) {
  if (!onSymbolClick) return <span className={className}>{symbol}</span>;
  return (
    <button
      type="button"
      title={`Open ${symbol} in Trade`}
      className={joinClassNames('border-0 bg-transparent p-0 text-left hover:underline', className)}
      onClick={() => onSymbolClick(symbol)}
    >
      {symbol}
    </button>
  );
}

const text = (value: unknown) => (value === undefined || value === null ? '' : String(value));

export interface MarketOverviewCardProps {
  rows?: MarketRow[];
  loading?: boolean;
  hasLoadedOnce?: boolean;
  onRefresh?(): void;
  onSymbolClick?(symbol: string): void;
}

export function MarketOverviewCard({
  rows = [],
  loading = false,
  hasLoadedOnce = false,
  onRefresh,
  onSymbolClick,
}: MarketOverviewCardProps) {
  const list = Array.isArray(rows) ? rows : [];
  return (
    <CardFrame
      title="Market Overview"
      refreshTooltip="Refresh market overview"
      loading={loading}
      onRefresh={onRefresh}
      icon={Trade}
    >
      {bodyOf(
        loading,
        hasLoadedOnce,
        'Loading market overview…',
        list.length === 0,
        'No market summary data available.',
        () => (
          <div
            className="grid h-full min-h-[180px] gap-px overflow-hidden rounded bg-[var(--color-bg-card)]"
            style={{ gridTemplateColumns: 'repeat(3, 1fr)', gridTemplateRows: 'repeat(3, 1fr)' }}
          >
            {packMarketTreemap(list).map((tile, index) => {
              const symbol = text(tile.symbol);
              const changeLabel =
                tile.change_pct === 'N/A' ? 'N/A' : `${text(tile.change_pct)} (${formatSignedDollars(tile.changeValue)})`;
              return (
                <div
                  key={`${symbol}-${index}`}
                  data-testid="treemap-tile"
                  title={`${symbol} ${changeLabel} | Vol ${text(tile.volume)}`}
                  className="flex min-w-0 flex-col overflow-hidden p-1.5 text-white"
                  style={{
                    gridColumn: `${tile.x + 1} / span ${tile.width}`,
                    gridRow: `${tile.y + 1} / span ${tile.height}`,
                    background: changeToneColor(tile.changePctValue),
                  }}
                >
                  <SymbolButton
                    symbol={symbol}
                    onSymbolClick={onSymbolClick}
                    className="truncate text-[11px] font-semibold text-white"
                  />
                  <span className="truncate text-[10px] font-medium">{changeLabel}</span>
                  <span className="truncate text-[10px] text-white/80">{text(tile.market)}</span>
                </div>
              );
            })}
          </div>
        ),
      )}
    </CardFrame>
  );
}

export interface TopMoversCardProps {
  title: string;
  rows?: Record<string, unknown>[];
  positive?: boolean;
  icon?: Icon;
  loading?: boolean;
  hasLoadedOnce?: boolean;
  onRefresh?(): void;
  onSymbolClick?(symbol: string): void;
}

export function TopMoversCard({
  title,
  rows = [],
  positive = true,
  icon,
  loading = false,
  hasLoadedOnce = false,
  onRefresh,
  onSymbolClick,
}: TopMoversCardProps) {
  const list = Array.isArray(rows) ? rows : [];
  const tone = positive ? 'text-[var(--color-success)]' : 'text-[var(--color-error)]';
  return (
    <CardFrame title={title} refreshTooltip={`Refresh ${title}`} loading={loading} onRefresh={onRefresh} icon={icon}>
      {bodyOf(loading, hasLoadedOnce, 'Loading…', list.length === 0, `No ${title.toLowerCase()} data available.`, () => (
        <table className="w-full text-xs">
          <thead>
            <tr className="border-b border-[var(--color-border-standard)] font-medium text-[var(--color-text-tertiary)]">
              <th className="py-1 text-left font-medium">Symbol</th>
              <th className="py-1 text-right font-medium">Change</th>
              <th className="py-1 text-right font-medium">Price</th>
              <th className="py-1 text-right font-medium">% Change</th>
            </tr>
          </thead>
          <tbody>
            {list.slice(0, 10).map((row, index) => (
              <tr key={`${text(row.symbol)}-${index}`} className="border-b border-[var(--color-border-subtle)]">
                <td className="py-1 text-[var(--color-text-primary)]">
                  <SymbolButton symbol={text(row.symbol)} onSymbolClick={onSymbolClick} />
                </td>
                <td className={joinClassNames('py-1 text-right', tone)}>{moverFigure(row.change, row.price)}</td>
                <td className={joinClassNames('py-1 text-right', tone)}>{moverFigure(row.price, row.price)}</td>
                <td className={joinClassNames('py-1 text-right', tone)}>{moverPercent(row.change_pct)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ))}
    </CardFrame>
  );
}

export interface TopNewsCardProps {
  news?: unknown;
  loading?: boolean;
  hasLoadedOnce?: boolean;
  onRefresh?(): void;
}

export function TopNewsCard({ news, loading = false, hasLoadedOnce = false, onRefresh }: TopNewsCardProps) {
  const items = Array.isArray(news) ? (news as Record<string, unknown>[]) : [];
  return (
    <CardFrame title="Top News" refreshTooltip="Refresh top news" loading={loading} onRefresh={onRefresh} icon={Document}>
      {bodyOf(loading, hasLoadedOnce, 'Loading news…', items.length === 0, 'No news available.', () => (
        <ul>
          {items.slice(0, 10).map((item, index) => (
            <li
              key={`${text(item.id)}-${index}`}
              className="flex items-center gap-2 border-b border-[var(--color-border-subtle)] py-3 last:border-b-0"
            >
              <Link size={14} variant="Bold" aria-hidden="true" />
              <button
                type="button"
                title={text(item.headline)}
                className="min-w-0 flex-1 truncate border-0 bg-transparent p-0 text-left text-sm text-[var(--color-text-primary)] hover:underline"
                onClick={() => void openExternalUrl(text(item.url))}
              >
                {text(item.headline)}
              </button>
              <span className="shrink-0 text-xs text-[var(--color-text-tertiary)]">
                {formatRelativeTime(item.created_at)}
              </span>
            </li>
          ))}
        </ul>
      ))}
    </CardFrame>
  );
}

export function MacroIndicatorRow({ item }: { item: MacroRow }) {
  const date = formatMacroDate(item.date ?? '');
  return (
    <div className="rounded px-3 py-2.5" style={{ background: cardGradient }}>
      <div className="flex items-center justify-between gap-2">
        <span title={item.label} className="truncate text-sm font-medium text-[var(--color-text-primary)]">
          {item.label}
        </span>
        <span className="text-base font-semibold tabular-nums text-[var(--color-text-primary)]">{item.displayValue}</span>
      </div>
      <div className="mt-1.5 flex items-center justify-between">
        <Badge size="xs">{item.id}</Badge>
        <span className="text-[11px] tabular-nums text-[var(--color-text-tertiary)]">{date === '' ? '—' : date}</span>
      </div>
    </div>
  );
}

export interface MacroIndicatorsCardProps {
  rows?: unknown;
  updatedAt?: string | null;
  loading?: boolean;
  hasLoadedOnce?: boolean;
  onRefresh?(): void;
}

export function MacroIndicatorsCard({
  rows,
  updatedAt,
  loading = false,
  hasLoadedOnce = false,
  onRefresh,
}: MacroIndicatorsCardProps) {
  const list = Array.isArray(rows) ? (rows as MacroRow[]) : [];
  const subtitle =
    typeof updatedAt === 'string' && updatedAt !== '' ? `Updated ${formatMacroUpdatedAt(updatedAt)}` : 'FRED macro';
  return (
    <CardFrame
      title="Macro Indicators"
      subtitle={subtitle}
      refreshTooltip="Refresh macro indicators"
      loading={loading}
      onRefresh={onRefresh}
      badges={<Badge size="sm">FRED</Badge>}
      icon={Chart}
      bodyClassName="p-2"
    >
      {bodyOf(loading, hasLoadedOnce, 'Loading macro data…', list.length === 0, 'No macro data available.', () => (
        <div className="flex flex-col gap-1">
          {list.map((row) => (
            <MacroIndicatorRow key={row.id} item={row} />
          ))}
        </div>
      ))}
    </CardFrame>
  );
}

export interface DashboardStatCardProps {
  title: string;
  value: ReactNode;
  subtitle?: ReactNode;
  icon: ReactElement;
  valueClassName?: string;
}

export function DashboardStatCard({ title, value, subtitle, icon, valueClassName }: DashboardStatCardProps) {
  const shown = value === undefined || value === null || value === '' ? '--' : value;
  return (
    <div
      className="flex min-h-0 items-start justify-between gap-2 px-4 py-3"
      // The value's size follows the card's width, so a narrow card shrinks a balance instead of cutting it.
      style={{ background: cardGradient, containerType: 'inline-size' }}
    >
      <div className="min-w-0">
        <p className="text-sm text-[var(--color-text-secondary)]">{title}</p>
        <p
          title={typeof shown === 'string' || typeof shown === 'number' ? String(shown) : undefined}
          className={joinClassNames(
            'truncate font-semibold tabular-nums',
            valueClassName ?? 'text-[var(--color-text-primary)]',
          )}
          style={{ fontSize: 'clamp(0.875rem, 7cqi, 1.625rem)' }}
        >
          {shown}
        </p>
        <div className="mt-2">
          {typeof subtitle === 'string' ? (
            <span className="text-xs text-[var(--color-text-secondary)]">{subtitle}</span>
          ) : (
            subtitle
          )}
        </div>
      </div>
      <div
        className="flex h-10 w-10 shrink-0 items-center justify-center rounded-lg"
        style={{
          background: 'color-mix(in srgb, var(--color-success, #10b981) 16%, transparent)',
          color: 'var(--color-success, #10b981)',
        }}
      >
        {icon}
      </div>
    </div>
  );
}

function toneOf(value: number | null | undefined): string | undefined {
  const n = value ?? 0;
  if (n > 0) return 'text-[var(--color-success)]';
  if (n < 0) return 'text-[var(--color-error)]';
  return undefined;
}

export interface AccountOverviewCardProps {
  overview: AccountOverview | null;
  loading?: boolean;
  onRefresh?(): void;
}

export function AccountOverviewCard({ overview, loading = false, onRefresh }: AccountOverviewCardProps) {
  const currency = overview?.currency ?? 'USD';
  const icon = (I: Icon, variant: 'Bold' | 'Linear') => (
    <I size={20} variant={variant} color="currentColor" aria-hidden="true" />
  );
  return (
    <CardFrame
      title="Account Overview"
      subtitle={overview?.accountName ?? 'Connected Alpaca account'}
      refreshTooltip="Refresh account overview"
      loading={loading}
      onRefresh={onRefresh}
      badges={<Badge size="sm">Alpaca</Badge>}
      bodyClassName="p-0"
    >
      {loading && !overview ? (
        <WidgetMessage message="Loading account metrics…" className="h-full" />
      ) : !overview ? (
        <WidgetMessage message="No account metrics available." />
      ) : (
        <div className="grid h-full grid-cols-1 gap-1 md:grid-cols-2 md:grid-rows-3">
          <DashboardStatCard
            title="Account Balance"
            value={formatMoney(overview.balance, currency)}
            subtitle={
              overview.accountMode === 'LIVE' ? (
                <Badge size="xs" variant="error">
                  LIVE TRADING
                </Badge>
              ) : (
                <Badge size="xs" variant="warning">
                  PAPER TRADING
                </Badge>
              )
            }
            icon={icon(MoneyRecive, 'Bold')}
          />
          <DashboardStatCard
            title="Open Trades"
            value={String(overview.openTradesCount ?? 0)}
            subtitle={`${overview.longCount ?? 0} long · ${overview.shortCount ?? 0} short · ${overview.openOrdersCount ?? 0} open orders`}
            icon={icon(ChartSquare, 'Bold')}
          />
          <DashboardStatCard
            title="Net P/L (Open)"
            value={formatSignedMoney(overview.netUnrealizedPl, currency)}
            valueClassName={toneOf(overview.netUnrealizedPl)}
            subtitle="Unrealized across open positions"
            icon={icon(ReceiptItem, 'Bold')}
          />
          <DashboardStatCard
            title="Daily P/L"
            value={formatSignedMoney(overview.dayPl, currency)}
            valueClassName={toneOf(overview.dayPl)}
            subtitle={
              overview.dayPlPct === null || overview.dayPlPct === undefined
                ? 'Based on equity vs last equity'
                : `${formatSignedPercent(overview.dayPlPct)} vs last equity`
            }
            icon={icon(ReceiptSearch, 'Bold')}
          />
          <DashboardStatCard
            title="Buying Power"
            value={formatMoney(overview.buyingPower, currency)}
            subtitle="Available purchasing capacity"
            icon={icon(MoneyRecive, 'Linear')}
          />
          <DashboardStatCard
            title="Cash"
            value={formatMoney(overview.cash, currency)}
            subtitle="Settled cash balance"
            icon={icon(ChartSquare, 'Linear')}
          />
        </div>
      )}
    </CardFrame>
  );
}
