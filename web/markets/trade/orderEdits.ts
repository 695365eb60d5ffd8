// The checks and requests of replacing an order and closing a position, pure so each rule is tested alone.

import type { ClosePositionOptions, ReplaceOrderOptions } from '../../frame';
import { equityTimeInForceOptions, cryptoTimeInForceOptions, type ListEntry } from './orderTicketModel';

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

export type ReplaceFields = Omit<ReplaceOrderOptions, 'orderId' | 'account' | 'paper'>;

const leadingPositive = (text: string) => {
  const number = Number.parseFloat(text.replace(/,/g, ''));
  return Number.isFinite(number) && number > 0 ? number : null;
};

/** The replace fields from the form, or the first field check's text. */
export function buildReplaceFields(form: ReplaceForm): { error: string } | { fields: ReplaceFields } {
  const fields: ReplaceFields = {};
  const qty = form.qty.trim();
  if (qty !== '') {
    const number = Number(qty);
    if (!Number.isFinite(number) || number <= 0) return { error: 'Enter a valid quantity.' };
    if (!Number.isInteger(number)) {
      return {
        error: 'Replace quantity must be a whole number for this broker API (fractional not supported on replace here).',
      };
    }
    fields.qty = number;
  }
  fields.time_in_force = form.timeInForce;
  const prices: [keyof ReplaceFields, string, string][] = [
    ['limit_price', form.limitPrice, 'Enter a valid limit price or clear the field.'],
    ['stop_price', form.stopPrice, 'Enter a valid stop price or clear the field.'],
    ['trail', form.trail, 'Enter a valid trail value or clear the field.'],
  ];
  for (const [name, text, error] of prices) {
    if (text.trim() === '') continue;
    const number = leadingPositive(text.trim());
    if (number === null) return { error };
    (fields as Record<string, unknown>)[name] = number;
  }
  const clientId = form.clientOrderId.trim();
  if (clientId !== '' && clientId !== form.loadedClientOrderId.trim()) fields.client_order_id = clientId;
  return { fields };
}

export type CloseMode = 'full' | 'qty' | 'percent';

export type CloseFields = Pick<ClosePositionOptions, 'qty' | 'percentage'>;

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
