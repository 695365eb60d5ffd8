import { describe, expect, it } from 'vitest';
import { CURRENCY_SYMBOLS, formatCurrencyAmount } from './currencyAmount';

describe('formatCurrencyAmount', () => {
  it.each([
    [formatCurrencyAmount(1234.56), '$ 1,234.56'],
    [formatCurrencyAmount('1234.56', 'SEK'), 'SEK 1,234.56'],
    [formatCurrencyAmount(1, 'CNY'), '¥ 1.00'],
    [formatCurrencyAmount(1, 'JPY'), '¥ 1.00'],
    [formatCurrencyAmount('abc'), '$ NaN'],
  ])('%j is %j', (text, expected) => {
    expect(text).toBe(expected);
  });

  it('has twelve currency symbols', () => {
    expect(Object.keys(CURRENCY_SYMBOLS)).toHaveLength(12);
  });
});
