import { describe, expect, it } from 'vitest';
import { fundamentalsDialogDescription, fundamentalsDialogTitle } from './FundamentalsDialog';
import { comparisonRow, indexRowsByDate, rangeOptions, reconcileDates, rowsInRange } from './fundamentalsDates';
import {
  dateKeySeconds,
  formatChartAxisValue,
  fundamentalsSeriesColors,
  historyChartModel,
  tooltipEntries,
  tooltipPosition,
} from './FundamentalsHistoryChart';
import { catalogSymbolOptions, pickerSaveValue } from './FundamentalsSymbolPicker';
import { datedRows, parseFundamentals, splitTrendRows, type FundamentalsRow } from './parseFundamentals';

describe('shaping', () => {
  const map = {
    '2024-09-30': { a: 1 },
    '2024-12-31': { a: 2 },
    '2024-3-31': { a: 3 },
    latest: { a: 4 },
    '2023-12-31': null,
    '2022-12-31': 7,
  };

  it('keeps dated entries with a value, newest first or oldest first', () => {
    expect(datedRows(map).map((r) => r.dateKey)).toEqual(['2024-12-31', '2024-09-30', '2022-12-31']);
    expect(datedRows(map, 'asc').map((r) => r.dateKey)).toEqual(['2022-12-31', '2024-09-30', '2024-12-31']);
    expect(datedRows(map)[2]).toEqual({ dateKey: '2022-12-31', value: 7 });
    expect(Object.keys(datedRows({ '2024-01-01': { z: 1, dateKey: 'x' } })[0]!)).toEqual(['dateKey', 'z']);
    expect(datedRows([1])).toEqual([]);
    expect(datedRows(undefined)).toEqual([]);
  });

  it.each([
    ['a map with Quarterly and Annual', { Quarterly: { '2024-01-01': { g: 1 } }, Annual: { '2023-12-31': { g: 2 } } }, 1, 1],
    ['a plain dated map: its entries are quarterly', { '2024-01-01': { g: 1 }, '2024-04-01': { g: 1 } }, 2, 0],
    ['a list', [{ g: 1 }], 0, 0],
    ['nothing', null, 0, 0],
  ])('splits a trend given as %s', (_, trend, quarterly, yearly) => {
    const split = splitTrendRows(trend);
    expect([split.quarterly.length, split.yearly.length]).toEqual([quarterly, yearly]);
  });

  it('parses a record and refuses a non-object', () => {
    const parsed = parseFundamentals({
      symbol: 'AAPL',
      entityName: 'Apple Inc.',
      cik: 320193,
      balanceSheet: { quarterly: map },
      earnings: { History: { '2024-01-01': { epsActual: 1 } }, Trend: { '2024-01-01': { g: 1 } } },
    })!;
    expect(parsed).toMatchObject({ symbol: 'AAPL', entityName: 'Apple Inc.', cik: null, updatedAt: null, source: null });
    expect(parsed.balanceSheet.quarterly).toHaveLength(3);
    expect(parsed.balanceSheet.yearly).toEqual([]);
    expect(parsed.cashFlow).toEqual({ quarterly: [], yearly: [] });
    expect(parsed.earnings.History).toHaveLength(1);
    expect(parsed.earnings.Trend.quarterly).toHaveLength(1);
    expect(parseFundamentals('x')).toBeNull();
    expect(parseFundamentals([])).toBeNull();
  });
});

const rows = (dates: string[]): FundamentalsRow[] => dates.map((dateKey, i) => ({ dateKey, v: i }));

describe('date choice', () => {
  const dates = ['2024-12-31', '2024-09-30', '2024-06-30', '2024-03-31'];

  it('indexes by trimmed date, the first row of a date wins and empty dates are skipped', () => {
    const indexed = indexRowsByDate([
      { dateKey: ' 2024-03-31 ', v: 1 },
      { dateKey: '2024-06-30', v: 2 },
      { dateKey: '2024-03-31', v: 3 },
      { dateKey: '  ', v: 4 },
    ]);
    expect(indexed.dates).toEqual(['2024-06-30', '2024-03-31']);
    expect(indexed.byDate.get('2024-03-31')!.v).toBe(1);
  });

  it.each([
    [
      'an empty choice takes the newest and the full range',
      { selected: null, start: null, end: null },
      false,
      { selected: '2024-12-31', start: '2024-03-31', end: '2024-12-31' },
    ],
    [
      'dates that still exist stay',
      { selected: '2024-06-30', start: '2024-06-30', end: '2024-09-30' },
      false,
      { selected: '2024-06-30', start: '2024-06-30', end: '2024-09-30' },
    ],
    [
      'a reset selects the newest',
      { selected: '2024-06-30', start: '2024-06-30', end: '2024-09-30' },
      true,
      { selected: '2024-12-31', start: '2024-06-30', end: '2024-09-30' },
    ],
    [
      'gone dates fall back',
      { selected: '2023-01-01', start: '2020-01-01', end: '2030-01-01' },
      false,
      { selected: '2024-12-31', start: '2024-03-31', end: '2024-12-31' },
    ],
    [
      'a start after the end moves the end',
      { selected: null, start: '2024-09-30', end: '2024-06-30' },
      false,
      { selected: '2024-12-31', start: '2024-09-30', end: '2024-09-30' },
    ],
  ])('%s', (_, choice, reset, expected) => {
    expect(reconcileDates(choice, dates, reset)).toEqual(expected);
  });

  it('gives nothing for no dates', () => {
    expect(reconcileDates({ selected: 'x', start: 'x', end: 'x' }, [])).toEqual({ selected: null, start: null, end: null });
  });

  it('compares with the next older date; the oldest has none', () => {
    const indexed = indexRowsByDate(rows(dates));
    expect(comparisonRow(indexed, '2024-09-30')!.dateKey).toBe('2024-06-30');
    expect(comparisonRow(indexed, '2024-03-31')).toBeUndefined();
    expect(comparisonRow(indexed, null)).toBeUndefined();
  });

  it('limits start and end options to each other and filters rows by the range', () => {
    expect(rangeOptions(dates, { selected: null, start: '2024-06-30', end: '2024-09-30' })).toEqual({
      starts: ['2024-03-31', '2024-06-30', '2024-09-30'],
      ends: ['2024-06-30', '2024-09-30', '2024-12-31'],
    });
    expect(rowsInRange(rows(dates), '2024-06-30', '2024-09-30').map((r) => r.dateKey)).toEqual(['2024-09-30', '2024-06-30']);
  });
});

describe('history chart', () => {
  it('charts running totals of the newest row numeric fields, oldest first', () => {
    const model = historyChartModel(
      [
        { dateKey: '2024-06-30', revenue: '15', note: 'x', periodType: 3 },
        { dateKey: '2024-03-31', revenue: 10, note: 5, cost: 'n/a' },
        { dateKey: ' ', revenue: 99 },
      ],
      ['periodType'],
    );
    expect(model.keys).toEqual(['revenue']);
    expect(model.series.revenue).toEqual([
      { time: dateKeySeconds('2024-03-31'), value: 10 },
      { time: dateKeySeconds('2024-06-30'), value: 25 },
    ]);
    expect(dateKeySeconds('2024-03-31')).toBe(1711843200);
  });

  it('lists up to 12 numeric values of a row by magnitude', () => {
    const row: FundamentalsRow = {
      dateKey: 'd',
      a: -30,
      b: '20',
      c: 'text',
      ...Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`k${i}`, i])),
    };
    const entries = tooltipEntries(
      row,
      Object.keys(row).filter((k) => k !== 'dateKey'),
    );
    expect(entries).toHaveLength(12);
    expect(entries.slice(0, 3)).toEqual([
      { key: 'a', value: -30 },
      { key: 'b', value: 20 },
      { key: 'k11', value: 11 },
    ]);
  });

  it.each([
    ['right of and below the pointer', { x: 10, y: 10 }, 2, { left: 22, top: 22 }],
    ['flipped left near the right edge', { x: 700, y: 10 }, 2, { left: 368, top: 22 }],
    ['flipped up near the bottom', { x: 10, y: 400 }, 10, { left: 22, top: 124 }],
    ['kept 8 px inside after a flip', { x: 200, y: 200 }, 20, { left: 212, top: 8 }],
  ])('places the tooltip %s', (_, point, entries, expected) => {
    expect(tooltipPosition(point, { width: 800, height: 420 }, entries)).toEqual(expected);
  });

  it.each([
    [1234.5, '1,235'],
    [-12.345, '-12.35'],
    [0.0123, '0.0123'],
    [0.000123, '0.000123'],
    [NaN, '—'],
  ])('labels the axis value %j as %j', (value, expected) => {
    expect(formatChartAxisValue(value)).toBe(expected);
  });

  it('colours the i-th series by a hue step of 47', () => {
    expect(fundamentalsSeriesColors(0)).toEqual({
      line: 'hsl(0, 70%, 55%)',
      top: 'hsla(0, 80%, 60%, 0.35)',
      bottom: 'hsla(0, 80%, 45%, 0.06)',
    });
    expect(fundamentalsSeriesColors(8).line).toBe('hsl(16, 70%, 55%)');
  });
});

describe('dialog texts and picker rules', () => {
  it.each([
    ['AAPL', 'Apple Inc.', 187.5, 'AAPL · Apple Inc. · Price: $187.50'],
    ['', 'Apple Inc.', null, 'Apple Inc. · Price: —'],
    ['AAPL', '', 0.5, 'AAPL · Price: $0.5000'],
    ['', '', undefined, 'Price: —'],
  ])('title of %j %j %j', (ticker, name, price, expected) => {
    expect(fundamentalsDialogTitle(ticker, name, price)).toBe(expected);
  });

  it('describes the symbol and where it comes from', () => {
    expect(fundamentalsDialogDescription('MSFT', true)).toBe('Fundamentals symbol: MSFT (manual override).');
    expect(fundamentalsDialogDescription('AAPL', false)).toBe('Fundamentals symbol: AAPL (auto-detected).');
    expect(fundamentalsDialogDescription('', false)).toBeUndefined();
  });

  it('builds one option per name from the catalogue', () => {
    expect(catalogSymbolOptions(['AAPL.json.gz', 'aapl.json', ' MSFT.JSON ', '', '.json', 7, 'brk.b.json.gz'])).toEqual([
      'AAPL',
      'MSFT',
      'brk.b',
    ]);
  });

  it.each([
    ['aapl', 'AAPL', null],
    ['MSFT', 'AAPL', 'MSFT'],
    ['MSFT', '', 'MSFT'],
  ])('saving %j with the ticker %j passes %j', (choice, auto, expected) => {
    expect(pickerSaveValue(choice, auto)).toBe(expected);
  });
});
