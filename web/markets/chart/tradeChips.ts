// The account's open positions and pending orders of a chart's symbol as chips on the price axis, built from
// the open-orders snapshot; the chart stacks the chips of one price below each other.

import { isEmptyChartAsset } from '../tabs/chartTabs';
import type { BrokerOrder, BrokerPosition } from '../trade/snapshots';
import { formatOrderSize } from '../trade/orderFormat';
import { formatQuantity, formatUsd } from '../../frame';

export interface TradeChip {
  id: string;
  price: number;
  kind: 'position' | 'order';
  direction?: 'LONG' | 'SHORT';
  chipText: string;
  stackIndex?: number;
}

export type StackedTradeChip = TradeChip & { stackIndex: number };

/** The chips regrouped by price (groups in the order of their first chips), each with its place in its group. */
export function stackTradeChips(chips: readonly TradeChip[]): StackedTradeChip[] {
  const groups = new Map<string, TradeChip[]>();
  for (const chip of chips) {
    const key = String(chip.price);
    const group = groups.get(key);
    if (group) group.push(chip);
    else groups.set(key, [chip]);
  }
  const out: StackedTradeChip[] = [];
  for (const group of groups.values()) group.forEach((chip, stackIndex) => out.push({ ...chip, stackIndex }));
  return out;
}

/** The change key of a chip list: what the chart redraws its lines and chips for. */
export function tradeChipsKey(chips: readonly TradeChip[]): string {
  return `${chips.length}:${chips
    .map((chip) => [chip.id, chip.price, chip.kind, chip.direction ?? 'LONG', chip.chipText].join(':'))
    .join('|')}`;
}

/** The long and short line colours of the theme in force. */
export function readTradeLineColors(): { long: string; short: string } {
  const style = getComputedStyle(document.documentElement);
  return {
    long: style.getPropertyValue('--color-success').trim() || '#28c840',
    short: style.getPropertyValue('--color-error').trim() || '#ef5350',
  };
}

/** A symbol compared for chips: trimmed, upper case, every "/" removed ("" for nothing). */
export function normalizeTradeSymbol(value: unknown): string {
  if (value === null || value === undefined) return '';
  return String(value).trim().toUpperCase().replace(/\//g, '');
}

export const positionDirection = (side: unknown): 'LONG' | 'SHORT' =>
  String(side ?? '').toLowerCase() === 'short' ? 'SHORT' : 'LONG';

export const orderDirection = (side: unknown): 'LONG' | 'SHORT' =>
  String(side ?? '').toLowerCase() === 'sell' ? 'SHORT' : 'LONG';

const finitePrice = (value: unknown): number | null => {
  if (value === null || value === undefined || value === '' || typeof value === 'boolean') return null;
  const number = Number(value);
  return Number.isFinite(number) ? number : null;
};

/** Where an order would trade, or null (a market order without prices has no place on the chart). */
export function orderChartPrice(order: BrokerOrder): number | null {
  const limit = finitePrice(order.limit_price);
  const stop = finitePrice(order.stop_price);
  const type = String(order.order_type ?? order.type ?? '').toLowerCase();
  if (type.includes('stop_limit')) return limit ?? stop;
  if (type === 'limit' || (type.includes('limit') && !type.includes('stop'))) return limit;
  if (type.includes('stop')) return stop ?? limit;
  return limit ?? stop;
}

const chipSeparator = ' · ';

/** The chips of the chart's symbol: positions at their average entry, then orders at their trading price. */
export function buildTradeChips(
  symbol: unknown,
  positions: readonly BrokerPosition[],
  orders: readonly BrokerOrder[],
): TradeChip[] {
  const text = typeof symbol === 'string' ? symbol.trim() : '';
  if (isEmptyChartAsset(text)) return [];
  const wanted = normalizeTradeSymbol(text);
  const chips: TradeChip[] = [];
  for (const position of positions) {
    if (normalizeTradeSymbol(position.symbol) !== wanted) continue;
    const qty = finitePrice(position.qty);
    const price = finitePrice(position.avg_entry_price);
    if (qty === null || Math.abs(qty) < 1e-12 || price === null) continue;
    const direction = positionDirection(position.side);
    chips.push({
      id: `pos-${String(position.asset_id ?? position.symbol ?? price)}`,
      price,
      kind: 'position',
      direction,
      chipText: [direction, formatUsd(price), formatQuantity(position.qty)].join(chipSeparator),
    });
  }
  for (const order of orders) {
    if (normalizeTradeSymbol(order.symbol) !== wanted) continue;
    const price = orderChartPrice(order);
    if (price === null) continue;
    const direction = orderDirection(order.side);
    const size = formatOrderSize(order);
    chips.push({
      id: `ord-${String(order.id ?? order.client_order_id ?? `${price}-${size}`)}`,
      price,
      kind: 'order',
      direction,
      chipText: [direction, formatUsd(price), ...(size === '—' ? [] : [size])].join(chipSeparator),
    });
  }
  return chips;
}
