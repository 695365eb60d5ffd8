import { describe, expect, it } from 'vitest';
import {
  currencyText,
  shortDateMediumTimeText,
  signedCurrencyText,
  signedDollarsText,
  signedUsdText,
  symbolAmountText,
  twoDecimalText,
  usdText,
} from './moneyTexts';

describe('money texts', () => {
  it.each([
    ['two decimals', twoDecimalText(1234.5), '1,234.50'],
    ['USD with 2 decimals', usdText(1234.5), '$1,234.50'],
    ['USD with up to 4 decimals', usdText(0.12345), '$0.1235'],
    ['signed USD, a gain', signedUsdText(1234.5), '+$1,234.50'],
    ['signed USD, a loss', signedUsdText(-0.5), '-$0.50'],
    ['signed USD, zero', signedUsdText(0), '$0.00'],
    ['signed USD, negative zero', signedUsdText(-0), '$0.00'],
    ['signed dollars, zero counts as a gain', signedDollarsText(0), '+$0.00'],
    ['signed dollars, no grouping', signedDollarsText(-1234.5), '-$1234.50'],
    ['currency, USD', currencyText(1234.56), '$1,234.56'],
    ['currency, EUR', currencyText(1234.56, 'EUR'), '€1,234.56'],
    ['currency, CAD', currencyText(1234.56, 'CAD'), 'CA$1,234.56'],
    ['currency, JPY keeps 2 decimals', currencyText(1234, 'JPY'), '¥1,234.00'],
    ['currency, a code the formatter refuses', currencyText(1234.5, 'not a code'), '$1234.50'],
    ['signed currency, a gain', signedCurrencyText(12, 'USD'), '+$12.00'],
    ['signed currency, a loss', signedCurrencyText(-12, 'EUR'), '-€12.00'],
    ['signed currency, zero has no sign', signedCurrencyText(0), '$0.00'],
    ['symbol and amount', symbolAmountText('$', 1234.56), '$ 1,234.56'],
    ['a code for a symbol', symbolAmountText('SEK', 1234.56), 'SEK 1,234.56'],
    ['an amount that is no number', symbolAmountText('$', Number.NaN), '$ NaN'],
  ])('%s', (_name, text, expected) => {
    expect(text).toBe(expected);
  });
});

describe('date texts', () => {
  it('refuses an invalid date in the medium style, which its readers show as a dash', () => {
    expect(() => shortDateMediumTimeText(new Date(Number.NaN))).toThrow();
  });
});
