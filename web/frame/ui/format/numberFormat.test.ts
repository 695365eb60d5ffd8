import { describe, expect, it } from 'vitest';
import { formatAgeSeconds, formatCompact, formatCount, formatPercentPoints } from './numberFormat';

describe('numbers for people', () => {
  it.each([
    [formatCompact, 3_961_775_261.58, '3.96B'],
    [formatCompact, -12_500_000, '-12.50M'],
    [formatCompact, 2.5e12, '2.50T'],
    [formatCompact, 999.5, '999.50'],
    [formatCompact, 'x', '—'],
    [formatCount, 15_204_137_000.4, '15,204,137,000'],
    [formatCount, '7.6', '8'],
    [formatCount, null, '—'],
    [formatPercentPoints, 1.2345, '1.23%'],
    [formatPercentPoints, '+4.5%', '4.50%'],
    [formatPercentPoints, 'N/A', '—'],
  ] as const)('%o(%j) is %j', (format, value, text) => {
    expect((format as (v: unknown) => string)(value)).toBe(text);
  });

  it('signs gains when asked', () => expect(formatPercentPoints(2, { signed: true })).toBe('+2.00%'));

  it.each([
    [-280, '0.00'],
    [1234, '1.23'],
    [Number.NaN, '0.00'],
  ])('an age of %d ms reads %j seconds, never below zero', (ms, text) => expect(formatAgeSeconds(ms)).toBe(text));
});
