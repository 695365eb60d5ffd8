// The order ticket's lists, presets, estimates and the one check-and-build of an order request. Pure, so
// every rule of the form is tested without drawing it.

import type { PlaceOrderOptions } from '../../frame';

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

/** A chart symbol that names no ticker: empty, or the word Chart with optional blanks and digits. */
export function isPlaceholderSymbol(asset: unknown): boolean {
  const text = typeof asset === 'string' ? asset.trim() : '';
  return text === '' || /^chart\s*\d*$/i.test(text);
}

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

/** A price text (commas dropped, leading decimal number) when above 0, else null. */
export function parsePositivePrice(text: unknown): number | null {
  const number = Number.parseFloat(String(text ?? '').replace(/,/g, ''));
  return Number.isFinite(number) && number > 0 ? number : null;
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
  return value.toLocaleString('en-US', {
    style: 'currency',
    currency: 'USD',
    minimumFractionDigits: 2,
    maximumFractionDigits: 2,
  });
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
  if (isPlaceholderSymbol(asset)) return null;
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
  qty: number;
  notional: number;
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
} as const;

export type OrderRequest = Omit<PlaceOrderOptions, 'account' | 'paper'>;

/** The form checked in the ticket's order; the first failing check's text, or the request to send. */
export function checkOrderForm(
  form: TicketForm,
  context: { hasCredentials: boolean; asset: string },
): { error: string } | { request: OrderRequest } {
  if (!context.hasCredentials) return { error: ticketMessages.noAccount };
  if (isPlaceholderSymbol(context.asset)) return { error: ticketMessages.noTicker };
  if (form.sizeMode === 'qty' && !(form.qty > 0)) return { error: ticketMessages.qty };
  if (form.sizeMode === 'notional' && !(form.notional > 0)) return { error: ticketMessages.notional };
  const request: OrderRequest = {
    symbol: context.asset.trim().toUpperCase(),
    side: form.side,
    order_type: form.orderType,
    time_in_force: form.timeInForce,
    ...(form.sizeMode === 'qty' ? { qty: form.qty } : { notional: form.notional }),
  };
  const limit = parsePositivePrice(form.limitPrice);
  const stop = parsePositivePrice(form.stopPrice);
  switch (form.orderType) {
    case 'limit':
      if (limit === null) return { error: ticketMessages.limit };
      request.limit_price = limit;
      break;
    case 'stop':
      if (stop === null) return { error: ticketMessages.stop };
      request.stop_price = stop;
      break;
    case 'stop_limit':
      if (limit === null) return { error: ticketMessages.limit };
      if (stop === null) return { error: ticketMessages.stop };
      request.limit_price = limit;
      request.stop_price = stop;
      break;
    case 'trailing_stop': {
      const trail = parsePositivePrice(form.trailValue);
      if (form.trailType === 'percent') {
        if (trail === null) return { error: ticketMessages.trailPercent };
        request.trail_percent = trail;
      } else {
        if (trail === null) return { error: ticketMessages.trailPrice };
        request.trail_price = trail;
      }
      break;
    }
    default:
      break;
  }
  return { request };
}
