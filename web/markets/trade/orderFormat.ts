// The texts and tones of the broker's orders and positions: order sizes, types, statuses and sides, the P/L
// tones of a row. Built on the trade-table texts of the interface kit; nothing here throws.

import { DASH, toFiniteNumber as finite, toPercentPoints, type BadgeVariant, type PlTone } from '../../frame';
import type { BrokerOrder, BrokerPosition } from './snapshots';

const isEmpty = (value: unknown) => value === null || value === undefined || value === '';
const twoDecimals = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

export function formatOrderSize(order: BrokerOrder): string {
  if (!isEmpty(order.notional)) {
    const number = finite(order.notional);
    return number === null ? String(order.notional) : `$${twoDecimals.format(number)}`;
  }
  if (!isEmpty(order.qty)) return String(order.qty);
  return DASH;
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
