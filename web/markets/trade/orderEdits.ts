// The checks and requests of replacing an order and closing a position, pure so each rule is tested alone.

import {
  readNumberText,
  type ClosePositionRequest,
  type NumberReading,
  type NumberRules,
  type ReplaceOrderRequest,
} from '../../frame';
import {
  cryptoTimeInForceOptions,
  equityTimeInForceOptions,
  priceRules,
  readOrderPrice,
  type ListEntry,
} from './orderTicketModel';

export const isCryptoPairSymbol = (symbol: unknown) => typeof symbol === 'string' && symbol.includes('/');

export function normalizedOrderType(order: { order_type?: unknown; type?: unknown } | null | undefined): string {
  const raw = order?.order_type ?? order?.type;
  return raw === undefined || raw === null ? '' : String(raw).toLowerCase().replace(/-/g, '_');
}

export function editTimeInForceOptions(symbol: unknown): ListEntry[] {
  return isCryptoPairSymbol(symbol) ? cryptoTimeInForceOptions : equityTimeInForceOptions;
}

export interface ReplaceForm {
  qty: string;
  timeInForce: string;
  limitPrice: string;
  stopPrice: string;
  trail: string;
  clientOrderId: string;
  loadedClientOrderId: string;
}

export type ReplaceFields = Omit<ReplaceOrderRequest, 'orderId' | 'account' | 'paper'>;
export type ReplaceField = 'qty' | 'limitPrice' | 'stopPrice' | 'trail';

/** Which price fields an order's type takes on replace; a field of another type is never sent. */
export interface ReplacePriceFields {
  limit: boolean;
  stop: boolean;
  trail: boolean;
}

const filled = (value: unknown) => value !== undefined && value !== null && value !== '';

/** The price fields of the order's type (the loaded order's trail values mark a trailing order too). */
export function replacePriceFieldsOf(type: string, loaded: Record<string, unknown> | null): ReplacePriceFields {
  return {
    limit: type === 'limit' || type === 'stop_limit',
    stop: type === 'stop' || type === 'stop_limit',
    trail:
      type === 'trailing_stop' ||
      type.includes('trail') ||
      (loaded !== null && (filled(loaded.trail_percent) || filled(loaded.trail_price))),
  };
}

export const replaceMessages = {
  qty: 'Enter a valid quantity.',
  wholeQty: 'Replace quantity must be a whole number for this broker API (fractional not supported on replace here).',
  limit: 'Enter a valid limit price or clear the field.',
  stop: 'Enter a valid stop price or clear the field.',
  trail: 'Enter a valid trail value or clear the field.',
} as const;

export const replaceQtyRules: NumberRules = {
  min: 0,
  aboveMin: true,
  integer: true,
  optional: true,
  messages: { range: replaceMessages.qty, notNumber: replaceMessages.qty, integer: replaceMessages.wholeQty },
};

/** A price field of the replace form: empty keeps the broker's value; otherwise read as the ticket reads prices. */
export function readReplacePrice(text: string, crypto: boolean, invalid: string): NumberReading {
  return text.trim() === '' ? { ok: true, value: null, decimals: 0 } : readOrderPrice(text, crypto, invalid);
}

/** The trail: a percent or a dollar amount, as the order has it; the broker checks its precision. */
export const replaceTrailRules: NumberRules = { ...priceRules(replaceMessages.trail), optional: true };

/** The replace fields from the form, only those the order's type takes, or the first field check's text. */
export function buildReplaceFields(
  form: ReplaceForm,
  priceFields: ReplacePriceFields,
  crypto = false,
): { error: string; field: ReplaceField } | { fields: ReplaceFields } {
  const fields: ReplaceFields = {};
  const qty = readNumberText(form.qty, replaceQtyRules);
  if (!qty.ok) return { error: qty.error, field: 'qty' };
  if (qty.value !== null) fields.qty = qty.value;
  fields.time_in_force = form.timeInForce;
  const prices: [keyof ReplaceFields, ReplaceField, boolean, NumberReading][] = [
    ['limit_price', 'limitPrice', priceFields.limit, readReplacePrice(form.limitPrice, crypto, replaceMessages.limit)],
    ['stop_price', 'stopPrice', priceFields.stop, readReplacePrice(form.stopPrice, crypto, replaceMessages.stop)],
    ['trail', 'trail', priceFields.trail, readNumberText(form.trail, replaceTrailRules)],
  ];
  for (const [name, field, used, reading] of prices) {
    if (!used) continue;
    if (!reading.ok) return { error: reading.error, field };
    if (reading.value !== null) (fields as Record<string, unknown>)[name] = reading.value;
  }
  const clientId = form.clientOrderId.trim();
  if (clientId !== '' && clientId !== form.loadedClientOrderId.trim()) fields.client_order_id = clientId;
  return { fields };
}

export type CloseMode = 'full' | 'qty' | 'percent';

export type CloseFields = Pick<ClosePositionRequest, 'qty' | 'percentage'>;

/** The close fields by mode (none closes the whole position), or the check's text. */
export function buildCloseFields(
  mode: CloseMode,
  qtyText: string,
  percentText: string,
): { error: string } | { fields: CloseFields } {
  if (mode === 'qty') {
    const qty = qtyText.trim();
    return qty === '' ? { error: 'Enter a quantity to close.' } : { fields: { qty } };
  }
  if (mode === 'percent') {
    const text = percentText.trim();
    if (text === '') return { error: 'Enter a percentage (1–100).' };
    const number = Number.parseFloat(text);
    if (!Number.isFinite(number) || number <= 0 || number > 100) return { error: 'Percentage must be between 0 and 100.' };
    return { fields: { percentage: text } };
  }
  return { fields: {} };
}

const asText = (value: unknown) => (value === undefined || value === null ? '' : String(value));

/** The edit form as a loaded order fills it. */
export function replaceFormFromOrder(order: Record<string, unknown>, previousTif: string): ReplaceForm {
  const qty = asText(order.qty);
  const clientId = asText(order.client_order_id);
  const tif =
    typeof order.time_in_force === 'string' && order.time_in_force ? order.time_in_force.toLowerCase() : previousTif;
  return {
    qty,
    timeInForce: tif,
    limitPrice: asText(order.limit_price),
    stopPrice: asText(order.stop_price),
    trail: asText(order.trail_percent),
    clientOrderId: clientId,
    loadedClientOrderId: clientId,
  };
}
