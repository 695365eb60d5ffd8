import { describe, expect, it } from 'vitest';
import { formatMoney, formatRelativeTime, formatSignedDollars, formatSignedMoney, formatSignedPercent } from './formatters';
import { changeToneColor, packMarketTreemap, parseLooseNumber } from './treemap';

const rows = (...volumes: (number | string | undefined)[]) => volumes.map((volume, i) => ({ symbol: `S${i}`, volume }));
const places = (input: ReturnType<typeof rows>) =>
  packMarketTreemap(input).map((t) => [t.symbol, t.x, t.y, t.width, t.height]);

describe('packMarketTreemap', () => {
  it.each([
    ['one row fills the grid', rows(10), [['S0', 0, 0, 3, 3]]],
    [
      'two equal rows: two 3 × 1 tiles, the third row empty',
      rows(5, 5),
      [
        ['S0', 0, 0, 3, 1],
        ['S1', 0, 1, 3, 1],
      ],
    ],
    [
      'three equal rows: 2 × 2 top left, 1 × 2 right, 1 × 1 in column 1 of row 3',
      rows(1, 1, 1),
      [
        ['S0', 0, 0, 2, 2],
        ['S1', 2, 0, 1, 2],
        ['S2', 0, 2, 1, 1],
      ],
    ],
    [
      'volumes 60, 20, 10, 5, 5: the two rows without a cell are left out',
      rows(60, 20, 10, 5, 5),
      [
        ['S0', 0, 0, 3, 2],
        ['S1', 0, 2, 2, 1],
        ['S2', 2, 2, 1, 1],
      ],
    ],
    [
      'ten equal rows: nine 1 × 1 tiles in reading order, the tenth left out',
      rows(...new Array(10).fill(1)),
      Array.from({ length: 9 }, (_, i) => [`S${i}`, i % 3, Math.floor(i / 3), 1, 1]),
    ],
  ])('%s', (_, input, expected) => {
    expect(places(input)).toEqual(expected);
  });

  it('counts a missing or unreadable volume as 1 and reads loose numbers', () => {
    const tiles = packMarketTreemap([
      { symbol: 'A', volume: 'n/a', change_pct: 'N/A', change: '' },
      { symbol: 'B', change_pct: '+1.5%', change: '$-2.45' },
    ]);
    expect(tiles.map((t) => [t.symbol, t.volumeValue, t.changePctValue, t.changeValue])).toEqual([
      ['A', 1, 0, 0],
      ['B', 1, 1.5, -2.45],
    ]);
    expect(packMarketTreemap('x')).toEqual([]);
  });

  it.each([
    ['1,234,567', 1234567],
    ['+2.5%', 2.5],
    ['-0.75', -0.75],
    ['abc', 0],
    [undefined, 0],
    ['1.2.3', 1.2],
  ])('parseLooseNumber(%j) is %j', (text, n) => {
    expect(parseLooseNumber(text)).toBe(n);
  });

  it.each([
    [0, 'hsl(210 8% 33%)'],
    [1, 'hsl(170 67% 27%)'],
    [4, 'hsl(170 82% 46%)'],
    [-9, 'hsl(343 82% 46%)'],
  ])('changeToneColor(%j) is %j', (t, colour) => {
    expect(changeToneColor(t)).toBe(colour);
  });
});

describe('formatters', () => {
  it.each([
    [formatMoney(1234.56), '$1,234.56'],
    [formatMoney('1234.5', 'EUR'), '€1,234.50'],
    [formatMoney(1234.56, 'CAD'), 'CA$1,234.56'],
    [formatMoney(5, 'JPY'), '¥5.00'],
    [formatMoney(null), '$0.00'],
    [formatMoney(undefined), '--'],
    [formatMoney(3, 'NOT A CODE'), '$3.00'],
    [formatSignedMoney(-5), '-$5.00'],
    [formatSignedMoney(5), '+$5.00'],
    [formatSignedMoney(0), '$0.00'],
    [formatSignedMoney('x'), '--'],
    [formatSignedPercent(1.234), '+1.23%'],
    [formatSignedPercent(-2), '-2.00%'],
    [formatSignedPercent(undefined), ''],
    [formatSignedDollars(0), '+$0.00'],
    [formatSignedDollars(-2.456), '-$2.46'],
  ])('%j is %j', (text, expected) => {
    expect(text).toBe(expected);
  });

  it.each([
    [59_000, 'just now'],
    [-5_000, 'just now'],
    [5 * 60_000, '5 min ago'],
    [61 * 60_000, '1 hr ago'],
    [3 * 3_600_000, '3 hrs ago'],
    [86_400_000, '1 day ago'],
    [6 * 86_400_000, '6 days ago'],
  ])('formatRelativeTime of %i ms ago is %j', (ago, text) => {
    const now = Date.parse('2026-01-10T12:00:00Z');
    expect(formatRelativeTime(new Date(now - ago).toISOString(), now)).toBe(text);
  });

  it('shows the date from 7 days on, and nothing for no time', () => {
    const now = Date.parse('2026-01-10T12:00:00Z');
    const time = new Date(now - 7 * 86_400_000);
    expect(formatRelativeTime(time.toISOString(), now)).toBe(time.toLocaleDateString());
    expect(formatRelativeTime('', now)).toBe('');
  });
});
