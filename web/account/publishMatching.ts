// Turns the broker's order history into closed trades by first-in-first-out lot matching, and open
// positions into open trades, for the daily performance publish.

import { isObject } from '../frame';

export interface PublishClosedTrade {
  external_id: string;
  symbol: string;
  symbol_name: string;
  side: 'BUY' | 'SELL';
  lots: number;
  open_price: number;
  close_price: number;
  open_time: string;
  close_time: string;
  pnl: number;
}

export interface PublishOpenTrade {
  external_id: string;
  symbol: string;
  symbol_name: string;
  side: 'BUY' | 'SELL';
  lots: number;
  open_price: number;
  open_time: string;
}

/** A quantity at or below this counts as nothing. */
export const quantityThreshold = 1e-12;

type OrderRecord = Record<string, unknown>;

interface Fill {
  time: string;
  id: string;
  symbol: string;
  side: 'buy' | 'sell';
  quantity: number;
  price: number;
}

interface Lot {
  quantity: number;
  price: number;
  time: string;
}

/** A broker number from text or number; missing or non-numeric reads as 0. */
export function brokerNumber(value: unknown): number {
  const number = typeof value === 'number' ? value : typeof value === 'string' ? Number.parseFloat(value) : NaN;
  return Number.isFinite(number) ? number : 0;
}

const idText = (value: unknown): string => (value === undefined || value === null ? '' : String(value));
const symbolOf = (value: unknown): string => (typeof value === 'string' ? value.trim().toUpperCase() : '');

export function flattenOrderFills(order: OrderRecord): OrderRecord[] {
  const legs = order.legs;
  if (Array.isArray(legs) && legs.length > 0) return legs.filter(isObject).flatMap(flattenOrderFills);
  const quantity = Number.parseFloat(String(order.filled_qty));
  return Number.isFinite(quantity) && quantity > quantityThreshold ? [order] : [];
}

/** The fill's time (the first of its time fields that is given), or undefined when that does not parse. */
function fillTime(record: OrderRecord): string | undefined {
  const first = ['filled_at', 'updated_at', 'created_at', 'submitted_at']
    .map((key) => record[key])
    .find((value) => value !== undefined && value !== null);
  if (typeof first !== 'string' || first.trim() === '') return undefined;
  const time = Date.parse(first.trim());
  return Number.isNaN(time) ? undefined : new Date(time).toISOString();
}

/** A price given as a number or a numeric text; undefined for anything else (never read as 0). */
function fillPrice(value: unknown): number | undefined {
  const number = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(number) ? number : undefined;
}

export const unusableFillsText = '[tradingPublish] fills without a usable time or price left out:';

function sideOf(value: unknown): 'buy' | 'sell' {
  const text = isObject(value) ? value.value : value;
  return typeof text === 'string' && text.trim().toLowerCase() === 'sell' ? 'sell' : 'buy';
}

/**
 * The fills of the orders in time order. A fill without a usable time or price is left out (stamped "now" it
 * would be published again every day, and a price read as 0 would publish a false close), and said once.
 */
function collectFills(orders: readonly unknown[]): Fill[] {
  const fills: Fill[] = [];
  const unusable: string[] = [];
  for (const order of orders) {
    if (!isObject(order)) continue;
    const parentId = idText(order.id);
    for (const record of flattenOrderFills(order)) {
      const quantity = brokerNumber(record.filled_qty);
      if (!(quantity > quantityThreshold)) continue;
      const ownId = idText(record.id);
      const id = ownId === '' ? parentId : ownId;
      const time = fillTime(record);
      const price = fillPrice(record.filled_avg_price);
      if (time === undefined || price === undefined) {
        unusable.push(id);
        continue;
      }
      fills.push({ time, id, symbol: symbolOf(record.symbol), side: sideOf(record.side), quantity, price });
    }
  }
  if (unusable.length > 0) console.warn(unusableFillsText, unusable.join(', '));
  // ISO texts of one form sort by time as text; ties by id in locale order.
  return fills.sort((a, b) => (a.time === b.time ? a.id.localeCompare(b.id) : a.time < b.time ? -1 : 1));
}

function queueOf(book: Map<string, Lot[]>, symbol: string): Lot[] {
  let queue = book.get(symbol);
  if (!queue) {
    queue = [];
    book.set(symbol, queue);
  }
  return queue;
}

export function matchClosedTrades(orders: readonly unknown[]): PublishClosedTrade[] {
  const longs = new Map<string, Lot[]>();
  const shorts = new Map<string, Lot[]>();
  const trades: PublishClosedTrade[] = [];
  for (const fill of collectFills(orders)) {
    const buying = fill.side === 'buy';
    const closing = queueOf(buying ? shorts : longs, fill.symbol);
    let remaining = fill.quantity;
    while (remaining > quantityThreshold && closing.length > 0) {
      const lot = closing[0]!;
      const matched = Math.min(remaining, lot.quantity);
      trades.push({
        external_id: fill.id,
        symbol: fill.symbol,
        symbol_name: fill.symbol,
        side: buying ? 'BUY' : 'SELL',
        lots: matched,
        open_price: lot.price,
        close_price: fill.price,
        open_time: lot.time,
        close_time: fill.time,
        pnl: buying ? matched * (lot.price - fill.price) : matched * (fill.price - lot.price),
      });
      lot.quantity -= matched;
      remaining -= matched;
      if (lot.quantity <= quantityThreshold) closing.shift();
    }
    if (remaining > quantityThreshold) {
      queueOf(buying ? longs : shorts, fill.symbol).push({ quantity: remaining, price: fill.price, time: fill.time });
    }
  }
  return trades;
}

/** The trades closed strictly after the last sync; all of them when it is empty or no date. */
export function closedTradesAfter(
  trades: readonly PublishClosedTrade[],
  lastSyncedAt: string | null | undefined,
): PublishClosedTrade[] {
  const since = typeof lastSyncedAt === 'string' && lastSyncedAt.trim() !== '' ? Date.parse(lastSyncedAt) : NaN;
  if (Number.isNaN(since)) return [...trades];
  return trades.filter((trade) => {
    const closed = Date.parse(trade.close_time);
    return !Number.isNaN(closed) && closed > since;
  });
}

export function openTradeFromPosition(position: OrderRecord, accountId: string): PublishOpenTrade {
  const symbol = symbolOf(position.symbol);
  const assetId = position.asset_id;
  const opened = position.created_at ?? position.updated_at;
  const short = typeof position.side === 'string' && position.side.trim().toLowerCase() === 'short';
  return {
    external_id: typeof assetId === 'string' && assetId.trim() !== '' ? assetId : `${accountId}:${symbol}`,
    symbol,
    symbol_name: symbol,
    side: short ? 'SELL' : 'BUY',
    lots: Math.abs(brokerNumber(position.qty)),
    open_price: brokerNumber(position.avg_entry_price),
    open_time: typeof opened === 'string' ? opened : new Date().toISOString(),
  };
}
