import { describe, expect, it } from 'vitest';
import { readNumberText, type NumberRules } from './numberText';

const positive: NumberRules = { min: 0, aboveMin: true };

describe('readNumberText', () => {
  it.each<[string, NumberRules, number | null]>([
    ['0.01', positive, 0.01],
    ['1.05', positive, 1.05],
    ['10.05', positive, 10.05],
    ['1,234.50', positive, 1234.5],
    ['-1,234', {}, -1234],
    ['12,345,678', positive, 12345678],
    ['  7  ', positive, 7],
    ['.5', positive, 0.5],
    ['5.', positive, 5],
    ['-5', {}, -5],
    ['-0', {}, 0],
    ['1.500', { maxDecimals: 2 }, 1.5],
    ['\u0661\u0660\u0661.\u0662\u0665', positive, 101.25],
    ['\u06F1\u06F2', positive, 12],
    ['', { optional: true }, null],
    ['123456789012345', {}, 123456789012345],
    ['0.000000000000001', {}, 1e-15],
  ])('reads %j as %s', (text, rules, value) => {
    expect(readNumberText(text, rules)).toMatchObject({ ok: true, value });
  });

  it.each<[string, NumberRules, string]>([
    ['101,25', positive, 'Use "." for decimals; a comma may only separate thousands, as in 1,234.50.'],
    ['1,23,456', positive, 'Use "." for decimals; a comma may only separate thousands, as in 1,234.50.'],
    ['1,234.5,0', positive, 'Use "." for decimals; a comma may only separate thousands, as in 1,234.50.'],
    [',5', positive, 'Use "." for decimals; a comma may only separate thousands, as in 1,234.50.'],
    ['1e3', positive, 'Write the number out in full, without an exponent.'],
    ['1e20', positive, 'Write the number out in full, without an exponent.'],
    ['1O1.25', positive, 'Not a number: use the digits 0-9 and "." for decimals.'],
    ['12.5abc', positive, 'Not a number: use the digits 0-9 and "." for decimals.'],
    ['1.2.3', positive, 'Not a number: use the digits 0-9 and "." for decimals.'],
    ['.', positive, 'Not a number: use the digits 0-9 and "." for decimals.'],
    ['-', positive, 'Not a number: use the digits 0-9 and "." for decimals.'],
    ['+5', positive, 'Not a number: use the digits 0-9 and "." for decimals.'],
    ['Infinity', positive, 'Not a number: use the digits 0-9 and "." for decimals.'],
    ['0x10', positive, 'Not a number: use the digits 0-9 and "." for decimals.'],
    ['', positive, 'Enter a number.'],
    ['0', positive, 'Enter a number greater than zero.'],
    ['-5', positive, 'Enter a number greater than zero.'],
    ['-1', { min: 0 }, 'Enter a number of at least zero.'],
    ['101', { min: 1, max: 100 }, 'Enter a number from 1 to 100.'],
    ['2.5', { integer: true }, 'Enter a whole number.'],
    ['1.005', { maxDecimals: 2 }, 'At most 2 decimals.'],
    ['100000000000000000000', positive, 'Too many digits to send exactly: at most 15 significant digits.'],
    ['0.1234567890123456', positive, 'Too many digits to send exactly: at most 15 significant digits.'],
    [
      '0',
      { ...positive, messages: { range: 'Enter a quantity greater than zero.' } },
      'Enter a quantity greater than zero.',
    ],
  ])('refuses %j', (text, rules, error) => {
    expect(readNumberText(text, rules)).toMatchObject({ ok: false, error });
  });

  it('counts the decimals that matter', () => {
    expect(readNumberText('2.50')).toMatchObject({ ok: true, decimals: 1 });
    expect(readNumberText('1,000.125')).toMatchObject({ ok: true, decimals: 3 });
  });
});
