// The order ticket's lists, presets, estimates and the one check-and-build of an order request. Pure, so
// every rule of the form is tested without drawing it.

import {
  currencyText,
  numberOrNull,
  readNumberText,
  type NumberReading,
  type NumberRules,
  type PlaceOrderRequest,
} from '../../frame';
import { isEmptyChartAsset } from '../tabs/chartTabs';

export type OrderSide = 'buy' | 'sell';
export type SizeMode = 'qty' | 'notional';
export type TrailType = 'percent' | 'price';

export interface ListEntry {
  key: string;
  label: string;
}

const allOrderTypes: ListEntry[] = [
  { key: 'market', label: 'Market Price' },
  { key: 'limit', label: 'Limit' },
  { key: 'stop', label: 'Stop' },
  { key: 'stop_limit', label: 'Stop Limit' },
  { key: 'trailing_stop', label: 'Trailing stop' },
];
export const equityOrderTypes = allOrderTypes;
export const cryptoOrderTypes = allOrderTypes.filter((t) => ['market', 'limit', 'stop_limit'].includes(t.key));

export const equityTimeInForceOptions: ListEntry[] = [
  { key: 'day', label: 'Day' },
  { key: 'gtc', label: 'GTC' },
  { key: 'opg', label: 'At open (OPG)' },
  { key: 'cls', label: 'At close (CLS)' },
  { key: 'ioc', label: 'IOC' },
  { key: 'fok', label: 'FOK' },
];
export const cryptoTimeInForceOptions: ListEntry[] = [
  { key: 'gtc', label: 'GTC' },
  { key: 'ioc', label: 'IOC' },
];

export const equityQuantityPresets = [1, 10, 50, 100, 500];
export const cryptoQuantityPresets = [0.001, 0.01, 0.1, 1];
export const notionalPresets = [100, 500, 1000, 5000];

export const isCryptoPair = (asset: unknown) => typeof asset === 'string' && asset.includes('/');

export function orderTypesFor(crypto: boolean): ListEntry[] {
  return crypto ? cryptoOrderTypes : equityOrderTypes;
}

export function timeInForceFor(crypto: boolean): ListEntry[] {
  return crypto ? cryptoTimeInForceOptions : equityTimeInForceOptions;
}

/** The value kept when it is in the list, else the list's first entry. */
export function keepOrFirst(value: string, list: readonly ListEntry[]): string {
  return list.some((entry) => entry.key === value) ? value : (list[0]?.key ?? value);
}

export function finiteNumberOrNull(value: unknown): number | null {
  if (value === null || value === undefined || value === '' || typeof value === 'boolean') return null;
  const number = Number(value);
  return Number.isFinite(number) ? number : null;
}

/** A price text that reads as a plain decimal number above 0 (commas only grouping thousands), else null. */
export function parsePositivePrice(text: unknown): number | null {
  return numberOrNull(String(text ?? ''), { min: 0, aboveMin: true });
}

export function quotePrice(entry: unknown): number | null {
  if (typeof entry === 'number' && Number.isFinite(entry) && entry > 0) return entry;
  if (entry && typeof entry === 'object') {
    const price = finiteNumberOrNull((entry as { price?: unknown }).price);
    if (price !== null && price > 0) return price;
  }
  return null;
}

export function formatUsdOrDash(value: number | null | undefined): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return '—';
  return currencyText(value, 'USD');
}

export interface EstimateInput {
  sizeMode: SizeMode;
  qtyValue: number;
  notionalValue: number;
  orderType: string;
  limitPrice: string;
  stopPrice: string;
  referencePrice: number | null;
}

export function estimateOrderValue(input: EstimateInput): number | null {
  const { sizeMode, qtyValue, notionalValue, orderType, referencePrice } = input;
  if (sizeMode === 'notional') return Number.isFinite(notionalValue) && notionalValue > 0 ? notionalValue : null;
  if (!Number.isFinite(qtyValue) || qtyValue <= 0) return null;
  let price: number | null = referencePrice;
  if (orderType === 'limit' || orderType === 'stop_limit') price = parsePositivePrice(input.limitPrice) ?? referencePrice;
  else if (orderType === 'stop') price = parsePositivePrice(input.stopPrice) ?? referencePrice;
  return price === null ? null : qtyValue * price;
}

/** Whether the estimate needs the note on where its reference price comes from. */
export function showsEstimateHint(input: EstimateInput & { hasTicker: boolean; value: number | null }): boolean {
  if (input.sizeMode !== 'qty' || input.value !== null || !input.hasTicker) return false;
  switch (input.orderType) {
    case 'market':
    case 'trailing_stop':
      return true;
    case 'limit':
    case 'stop_limit':
      return parsePositivePrice(input.limitPrice) === null;
    case 'stop':
      return parsePositivePrice(input.stopPrice) === null;
    default:
      return false;
  }
}

/** The reference price: a quote of the symbol (upper case first for equities, as written first for crypto), else the last bar's close. */
export function referencePriceOf(
  asset: string,
  quotes: Record<string, unknown>,
  lastBar: { c?: unknown; close?: unknown } | undefined,
): number | null {
  if (isEmptyChartAsset(asset)) return null;
  const upper = asset.trim().toUpperCase();
  const candidates = isCryptoPair(asset) ? [asset, upper] : [upper, asset];
  for (const candidate of candidates) {
    const price = quotePrice(quotes[candidate]);
    if (price !== null) return price;
  }
  const close = finiteNumberOrNull(lastBar?.c ?? lastBar?.close);
  return close !== null && close > 0 ? close : null;
}

export interface TicketForm {
  side: OrderSide;
  orderType: string;
  timeInForce: string;
  sizeMode: SizeMode;
  /** The texts as typed; read only when the order is checked. */
  qty: string;
  notional: string;
  limitPrice: string;
  stopPrice: string;
  trailType: TrailType;
  trailValue: string;
}

export const ticketMessages = {
  noAccount: 'Add an active trading account with Alpaca API keys or Alpaca sign-in in Settings.',
  noTicker: 'Select a ticker on the chart before placing an order.',
  qty: 'Enter a quantity greater than zero.',
  notional: 'Enter an amount greater than zero.',
  limit: 'Enter a valid limit price.',
  stop: 'Enter a valid stop price.',
  trailPercent: 'Enter a valid trail percent greater than zero.',
  trailPrice: 'Enter a valid trail amount greater than zero.',
  notionalCents: 'Amounts take at most 2 decimals (cents).',
  priceCents: 'Equity prices of $1 or more take at most 2 decimals ($0.01 steps).',
  priceSubPenny: 'Equity prices below $1 take at most 4 decimals ($0.0001 steps).',
} as const;

/** Most decimals of a quantity or a crypto price the broker takes. */
export const brokerDecimals = 9;

export const quantityRules: NumberRules = {
  min: 0,
  aboveMin: true,
  maxDecimals: brokerDecimals,
  messages: { empty: ticketMessages.qty, range: ticketMessages.qty },
};

export const notionalRules: NumberRules = {
  min: 0,
  aboveMin: true,
  maxDecimals: 2,
  messages: { empty: ticketMessages.notional, range: ticketMessages.notional, decimals: ticketMessages.notionalCents },
};

/** The rules of a price field; `invalid` is the field's text for an empty, zero or negative price. */
export function priceRules(invalid: string): NumberRules {
  return {
    min: 0,
    aboveMin: true,
    maxDecimals: brokerDecimals,
    messages: { empty: invalid, range: invalid, notNumber: invalid },
  };
}

/**
 * A price as the broker takes it: equities in cents from $1 up and in hundredths of a cent below; crypto
 * pairs to the broker's decimal limit. A price finer than that is refused, never rounded.
 */
export function readOrderPrice(text: string, crypto: boolean, invalid: string): NumberReading {
  const reading = readNumberText(text, priceRules(invalid));
  if (!reading.ok || crypto || reading.value === null) return reading;
  if (reading.value >= 1 && reading.decimals > 2) return { ok: false, error: ticketMessages.priceCents, reason: 'decimals' };
  if (reading.decimals > 4) return { ok: false, error: ticketMessages.priceSubPenny, reason: 'decimals' };
  return reading;
}

export type OrderRequest = Omit<PlaceOrderRequest, 'account' | 'paper'>;
export type TicketField = 'qty' | 'notional' | 'limitPrice' | 'stopPrice' | 'trailValue';
export type TicketCheck = { error: string; field?: TicketField } | { request: OrderRequest };

/** The form checked in the ticket's order; the first failing check's text (and its field), or the request to send. */
export function checkOrderForm(form: TicketForm, context: { hasCredentials: boolean; asset: string }): TicketCheck {
  if (!context.hasCredentials) return { error: ticketMessages.noAccount };
  if (isEmptyChartAsset(context.asset)) return { error: ticketMessages.noTicker };
  const crypto = isCryptoPair(context.asset);
  const size =
    form.sizeMode === 'qty' ? readNumberText(form.qty, quantityRules) : readNumberText(form.notional, notionalRules);
  if (!size.ok || size.value === null) {
    return { error: size.ok ? ticketMessages.qty : size.error, field: form.sizeMode === 'qty' ? 'qty' : 'notional' };
  }
  const request: OrderRequest = {
    symbol: context.asset.trim().toUpperCase(),
    side: form.side,
    order_type: form.orderType,
    time_in_force: form.timeInForce,
    ...(form.sizeMode === 'qty' ? { qty: size.value } : { notional: size.value }),
  };
  const price = (field: TicketField, invalid: string): number | { error: string; field: TicketField } => {
    const reading = readOrderPrice(form[field], crypto, invalid);
    return reading.ok && reading.value !== null ? reading.value : { error: reading.ok ? invalid : reading.error, field };
  };
  const wanted: [keyof OrderRequest, TicketField, string][] = [];
  switch (form.orderType) {
    case 'limit':
      wanted.push(['limit_price', 'limitPrice', ticketMessages.limit]);
      break;
    case 'stop':
      wanted.push(['stop_price', 'stopPrice', ticketMessages.stop]);
      break;
    case 'stop_limit':
      wanted.push(['limit_price', 'limitPrice', ticketMessages.limit], ['stop_price', 'stopPrice', ticketMessages.stop]);
      break;
    case 'trailing_stop':
      if (form.trailType === 'percent') {
        const trail = readNumberText(form.trailValue, priceRules(ticketMessages.trailPercent));
        if (!trail.ok || trail.value === null) {
          return { error: trail.ok ? ticketMessages.trailPercent : trail.error, field: 'trailValue' };
        }
        request.trail_percent = trail.value;
      } else {
        wanted.push(['trail_price', 'trailValue', ticketMessages.trailPrice]);
      }
      break;
    default:
      break;
  }
  for (const [name, field, invalid] of wanted) {
    const value = price(field, invalid);
    if (typeof value !== 'number') return value;
    (request as Record<string, unknown>)[name] = value;
  }
  return { request };
}

/** What the request sends, in a few words, so the person sees the numbers before the order goes out. */
export function describeOrderRequest(request: OrderRequest, crypto: boolean): string {
  const parts: string[] = [];
  if (request.qty !== undefined) parts.push(`${String(request.qty)} ${crypto ? 'units' : 'shares'}`);
  if (request.notional !== undefined) parts.push(`$${String(request.notional)}`);
  if (request.stop_price !== undefined) parts.push(`stop $${String(request.stop_price)}`);
  if (request.limit_price !== undefined) parts.push(`limit $${String(request.limit_price)}`);
  if (request.trail_percent !== undefined) parts.push(`trail ${String(request.trail_percent)}%`);
  if (request.trail_price !== undefined) parts.push(`trail $${String(request.trail_price)}`);
  return parts.join(', ');
}
