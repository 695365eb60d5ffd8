// An amount in an account's currency, as the trading-account tables show it.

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

const amountFormat = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

/** The currency's symbol, a blank and the amount with grouping and 2 decimals; never "--". */
export function formatCurrencyAmount(amount: unknown, currency = 'USD'): string {
  const symbol = CURRENCY_SYMBOLS[currency] ?? currency;
  const n = typeof amount === 'number' ? amount : typeof amount === 'string' && amount.trim() !== '' ? Number(amount) : NaN;
  return `${symbol} ${amountFormat.format(n)}`;
}
