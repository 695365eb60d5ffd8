// The texts and tones of the trade tables: money, quantities, percentages, dates, order types, sides and
// statuses. Plain functions without state, shared with the strategy IDE's result tables and the chart chips.
// Values that are not numbers show as their own text and missing ones as "—"; nothing here throws.

import { shortMonthDateTimeText, signedUsdText, twoDecimalText, usdText, type BadgeVariant } from '../../frame';
import type { BrokerOrder, BrokerPosition } from './snapshots';

export const DASH = '—';

export type PlTone = 'profit' | 'loss' | 'neutral';

const isEmpty = (value: unknown) => value === null || value === undefined || value === '';

function finite(value: unknown): number | null {
  if (isEmpty(value) || typeof value === 'boolean') return null;
  const number = Number(value);
  return Number.isFinite(number) ? number : null;
}

// One formatter per kind: building an Intl formatter per call (as toLocaleString with options does) costs
// more than the formatting itself, and a table of 1,000 rows formats several thousand values.
const quantityDigits = new Intl.NumberFormat('en-US', { maximumFractionDigits: 8 });

const fixed = twoDecimalText;

export function toFiniteNumber(value: unknown): number | null {
  return finite(value);
}

/** The broker's P/L fractions (`unrealized_plpc` 1.5 is +150 %) in percent points, whatever their size. */
export function toPercentPoints(value: unknown): number | null {
  const number = finite(value);
  return number === null ? null : number * 100;
}

export function formatUsd(value: unknown): string {
  if (isEmpty(value)) return DASH;
  const number = finite(value);
  if (number === null) return String(value);
  return usdText(number);
}

export function formatQuantity(value: unknown): string {
  if (isEmpty(value)) return DASH;
  const number = finite(value);
  if (number === null) return String(value);
  return quantityDigits.format(number);
}

export function formatFractionPercent(value: unknown): string {
  if (isEmpty(value)) return DASH;
  const number = finite(value);
  return number === null ? String(value) : `${fixed(number * 100)}%`;
}

export function formatPlPercent(value: unknown): string {
  if (isEmpty(value)) return DASH;
  const points = toPercentPoints(value);
  if (points === null) return String(value);
  return `${points > 0 ? '+' : ''}${fixed(points)}%`;
}

export function formatSignedUsd(value: unknown): string {
  if (isEmpty(value)) return DASH;
  const number = finite(value);
  return number === null ? String(value) : signedUsdText(number);
}

export function formatOrderSize(order: BrokerOrder): string {
  if (!isEmpty(order.notional)) {
    const number = finite(order.notional);
    return number === null ? String(order.notional) : `$${fixed(number)}`;
  }
  if (!isEmpty(order.qty)) return String(order.qty);
  return DASH;
}

export function formatShortDateTime(value: unknown): string {
  if (isEmpty(value) || value === 0) return DASH;
  const date = new Date(value as string | number);
  if (Number.isNaN(date.getTime())) return String(value);
  return shortMonthDateTimeText(date);
}

function titleWords(text: string): string {
  return text.replace(/_/g, ' ').replace(/(^|\s)(\S)/g, (_m, space: string, letter: string) => space + letter.toUpperCase());
}

export function orderTypeLabel(order: BrokerOrder): string {
  const type = order.order_type ?? order.type;
  return isEmpty(type) ? DASH : titleWords(String(type));
}

export function orderStatusLabel(status: unknown): string {
  return isEmpty(status) ? DASH : titleWords(String(status));
}

export function sumUnrealizedPl(positions: unknown): number {
  if (!Array.isArray(positions)) return 0;
  return (positions as BrokerPosition[]).reduce((sum, p) => sum + (finite(p?.unrealized_pl) ?? 0), 0);
}

function moneyTone(value: unknown): PlTone {
  const number = finite(value);
  if (number === null || Math.abs(number) < 1e-8) return 'neutral';
  return number > 0 ? 'profit' : 'loss';
}

export const historyPlTone = (order: BrokerOrder): PlTone => moneyTone(order.trade_exit_pl);
export const unrealizedPlTone = (position: BrokerPosition): PlTone => moneyTone(position.unrealized_pl);

export function unrealizedPlPercentTone(position: BrokerPosition): PlTone {
  const points = toPercentPoints(position.unrealized_plpc);
  if (points === null || Math.abs(points) < 1e-6) return 'neutral';
  return points > 0 ? 'profit' : 'loss';
}

export function totalPlTone(value: number): BadgeVariant {
  if (!(Math.abs(value) >= 1e-8)) return 'neutral';
  return value > 0 ? 'success' : 'error';
}

export function orderSideTone(side: unknown): BadgeVariant {
  const lower = String(side ?? '').toLowerCase();
  return lower === 'buy' ? 'success' : lower === 'sell' ? 'error' : 'section';
}

export function sideTone(side: unknown): BadgeVariant {
  const lower = String(side ?? '').toLowerCase();
  return lower === 'long' ? 'success' : lower === 'short' ? 'error' : 'section';
}

const statusKey = (status: unknown) =>
  String(status ?? '')
    .toLowerCase()
    .trim()
    .replace(/\s+/g, '_');

const statusTones: Record<string, BadgeVariant> = {};
for (const [tone, statuses] of Object.entries({
  success: 'filled partially_filled done_for_day',
  error: 'canceled cancelled rejected expired failed',
  warning: 'new pending_new accepted pending_cancel pending_replace pending_update held',
  info: 'replaced stopped suspended calculated',
})) {
  for (const status of statuses.split(' ')) statusTones[status] = tone as BadgeVariant;
}

export function orderStatusTone(status: unknown): BadgeVariant {
  return statusTones[statusKey(status)] ?? 'section';
}

const notReplaceable = new Set(
  (
    'accepted pending_new pending_cancel pending_replace pending_update filled canceled cancelled expired ' +
    'replaced rejected failed done_for_day stopped suspended calculated'
  ).split(' '),
);

/** Whether the broker lets an order in this status be replaced; unknown statuses are tried. */
export function isReplaceableOrderStatus(status: unknown): boolean {
  const key = statusKey(status);
  return key !== '' && !notReplaceable.has(key);
}

/** A key pair, or an OAuth account with a link id. */
export { hasBrokerCredentials } from '../data/hooks';

/** The compact order and position tables (the strategy IDE's result tables use them as well). */
export const TradeTableStyles = {
  compactTable: [
    'tabular-nums leading-[1.2]',
    '[&_th]:px-[10px] [&_th]:py-[7px] [&_th]:text-[12px]',
    '[&_td]:px-[10px] [&_td]:py-[5px] [&_td]:text-[13px] [&_td]:align-middle',
    '[&_tr>*:first-child]:pl-[12px] [&_tr>*:last-child]:pr-[12px]',
    '[&_tbody_tr>td:first-child]:relative',
    '[&_tbody_tr:hover>td:first-child]:before:absolute [&_tbody_tr:hover>td:first-child]:before:inset-y-0',
    '[&_tbody_tr:hover>td:first-child]:before:left-0 [&_tbody_tr:hover>td:first-child]:before:w-[2px]',
    "[&_tbody_tr:hover>td:first-child]:before:bg-[var(--color-lime)] [&_tbody_tr:hover>td:first-child]:before:content-['']",
  ].join(' '),
  symbolCell: 'font-semibold text-[var(--color-text-primary)]',
  qtyCell: 'flex flex-col items-start gap-px tabular-nums',
  qtyMain: 'tabular-nums',
  qtySub: 'text-[11px] text-[var(--color-text-tertiary)] tabular-nums',
  mktCell: 'tabular-nums',
  plProfit: 'font-semibold text-[var(--color-success)] tabular-nums',
  plLoss: 'font-semibold text-[var(--color-error)] tabular-nums',
  plNeutral: 'font-medium text-[var(--color-text-primary)] tabular-nums',
  updatedCell: 'whitespace-nowrap text-[11px] text-[var(--color-text-tertiary)] tabular-nums',
  orderBadge: 'max-w-full self-center truncate align-middle',
  orderTypeBadge: 'max-w-[9rem]',
} as const;

/** Every side, type, time-in-force and status badge of the trade tables (with size "sm"). */
export const compactBadgeClass = `${TradeTableStyles.orderBadge} text-[10px] py-0 px-[6px]`;

export function profitLossClass(tone: PlTone | string): string {
  if (tone === 'profit') return TradeTableStyles.plProfit;
  if (tone === 'loss') return TradeTableStyles.plLoss;
  return TradeTableStyles.plNeutral;
}
