import { describe, expect, it } from 'vitest';
import {
  formatFractionPercent,
  formatPlPercent,
  formatQuantity,
  formatShortDateTime,
  formatSignedUsd,
  formatUsd,
  profitLossClass,
  sideTone,
  toFiniteNumber,
  toPercentPoints,
  TradeTableStyles,
} from './tradeFormat';

type Row = [string, unknown, unknown];

const formatterCases: Record<string, [(value: never) => unknown, Row[]]> = {
  formatUsd: [
    formatUsd,
    [
      ['null', null, '—'],
      ['empty', '', '—'],
      ['grouped, two decimals', 1234.5, '$1,234.50'],
      ['four decimals at most', 0.12345, '$0.1235'],
      ['negative keeps its minus after $', -5, '$-5.00'],
      ['numeric text', '12', '$12.00'],
      ['not a number', 'n/a', 'n/a'],
    ],
  ],
  formatQuantity: [
    formatQuantity,
    [
      ['undefined', undefined, '—'],
      ['grouped', 1234, '1,234'],
      ['eight decimals at most', 0.987654321, '0.98765432'],
      ['text', 'abc', 'abc'],
    ],
  ],
  formatFractionPercent: [
    formatFractionPercent,
    [
      ['empty', '', '—'],
      ['a fraction', 0.1234, '12.34%'],
      ['text', 'x', 'x'],
    ],
  ],
  formatPlPercent: [
    formatPlPercent,
    [
      ['null', null, '—'],
      ['a fraction', 0.0123, '+1.23%'],
      ['a fraction above 1: a gain of 150 %', 1.5, '+150.00%'],
      ['a short position that lost twice its cost', -2, '-200.00%'],
      ['a fraction of 0.015', 0.015, '+1.50%'],
      ['exactly 1 is a fraction', 1, '+100.00%'],
      ['negative', -0.5, '-50.00%'],
      ['zero', 0, '0.00%'],
      ['text', 'soon', 'soon'],
    ],
  ],
  formatSignedUsd: [
    formatSignedUsd,
    [
      ['empty', '', '—'],
      ['positive', 41.2, '+$41.20'],
      ['negative', -12.5, '-$12.50'],
      ['zero', 0, '$0.00'],
      ['tiny positive', 0.000000001, '+$0.00'],
      ['tiny negative', -0.001, '-$0.00'],
      ['grouped', '1234.5', '+$1,234.50'],
      ['text', 'x', 'x'],
    ],
  ],
  formatShortDateTime: [
    formatShortDateTime,
    [
      ['nothing', undefined, '—'],
      ['empty', '', '—'],
      ['zero', 0, '—'],
      ['not a date', 'yesterday-ish', 'yesterday-ish'],
    ],
  ],
  toFiniteNumber: [
    toFiniteNumber,
    [
      ['empty', '', null],
      ['text number', '2.5', 2.5],
      ['infinite', Infinity, null],
      ['text', 'x', null],
    ],
  ],
  toPercentPoints: [
    toPercentPoints,
    [
      ['null', null, null],
      ['fraction', 0.5, 50],
      ['a fraction above 1 in size', -3, -300],
    ],
  ],
  sideTone: [
    sideTone,
    [
      ['long', 'Long', 'success'],
      ['short', 'short', 'error'],
      ['missing', undefined, 'section'],
    ],
  ],
};

describe.each(Object.entries(formatterCases))('%s', (_name, [fn, rows]) => {
  it.each(rows)('%s', (_case, value, expected) => {
    expect(fn(value as never)).toEqual(expected);
  });
});

describe('formatShortDateTime of a valid date', () => {
  it('shows month, day, hour and minute', () => {
    const text = formatShortDateTime('2026-12-14T21:05:00Z');
    expect(text).not.toBe('—');
    expect(text).toMatch(/\d{2}.\d{2}/);
  });
});

describe('profitLossClass', () => {
  it.each([
    ['profit', TradeTableStyles.plProfit],
    ['loss', TradeTableStyles.plLoss],
    ['neutral', TradeTableStyles.plNeutral],
    ['other', TradeTableStyles.plNeutral],
  ])('%s', (tone, cls) => expect(profitLossClass(tone)).toBe(cls));
});
