// Positions marked to the live price of their symbol: the broker's snapshot holds the value and P/L of the
// moment it was read, so a position of the chart's symbol follows the stream between snapshots.

import type { Quote } from '../data/marketStores';
import type { BrokerPosition } from './snapshots';

const finite = (value: unknown): number | null => {
  if (value === null || value === undefined || value === '') return null;
  const number = Number(value);
  return Number.isFinite(number) ? number : null;
};

/** The quote map's key of a position's symbol: as written, else a crypto pair with its slash back. */
export function quoteKeysOf(symbol: unknown): string[] {
  const text = typeof symbol === 'string' ? symbol.trim().toUpperCase() : '';
  if (text === '') return [];
  const pair = /^([A-Z0-9]+?)(USD|USDT|USDC|BTC)$/.exec(text);
  return pair && !text.includes('/') ? [text, `${pair[1]}/${pair[2]}`] : [text];
}

/**
 * The position with its market value and unrealized P/L (a fraction, as the broker gives it) at a live
 * price, when the quote came from the stream after the snapshot; otherwise the position as it is.
 */
export function markPosition(position: BrokerPosition, quote: Quote | undefined, snapshotAt: number): BrokerPosition {
  const price = quote?.price;
  const at = quote?.at;
  if (typeof price !== 'number' || !(price > 0) || typeof at !== 'number' || at <= snapshotAt) return position;
  const qty = finite(position.qty);
  const entry = finite(position.avg_entry_price);
  if (qty === null || entry === null || entry <= 0) return position;
  const short = String(position.side ?? '').toLowerCase() === 'short';
  const signed = short ? -Math.abs(qty) : Math.abs(qty);
  return {
    ...position,
    current_price: price,
    market_value: price * signed,
    unrealized_pl: (price - entry) * signed,
    unrealized_plpc: ((price - entry) / entry) * (short ? -1 : 1),
  };
}

/** The live quote (one with a stream time) of a position's symbol, if any. */
export function liveQuoteOf(quotes: Readonly<Record<string, Quote>>, symbol: unknown): Quote | undefined {
  for (const key of quoteKeysOf(symbol)) {
    const quote = quotes[key];
    if (quote && typeof quote.at === 'number') return quote;
  }
  return undefined;
}

// Each snapshot brings new position records: the first time one is shown is when the broker's figures were read.
const firstShown = new WeakMap<object, number>();

export function snapshotMoment(position: BrokerPosition, now: number = Date.now()): number {
  const known = firstShown.get(position);
  if (known !== undefined) return known;
  firstShown.set(position, now);
  return now;
}
