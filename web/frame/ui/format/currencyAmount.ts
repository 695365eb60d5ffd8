// An amount in an account's currency, as the trading-account tables show it.

import { symbolAmountText } from '../moneyTexts';

export const CURRENCY_SYMBOLS: Record<string, string> = {
  USD: '$',
  EUR: '€',
  GBP: '£',
  JPY: '¥',
  CAD: 'CA$',
  AUD: 'A$',
  CHF: 'CHF',
  CNY: '¥',
  HKD: 'HK$',
  INR: '₹',
  MXN: 'MX$',
  NZD: 'NZ$',
};

/** The currency's symbol, a blank and the amount with grouping and 2 decimals; never "--". */
export function formatCurrencyAmount(amount: unknown, currency = 'USD'): string {
  const n = typeof amount === 'number' ? amount : typeof amount === 'string' && amount.trim() !== '' ? Number(amount) : NaN;
  return symbolAmountText(CURRENCY_SYMBOLS[currency] ?? currency, n);
}
