import { describe, expect, it } from 'vitest';
import {
  formatFundamentalCell,
  formatFundamentalValue,
  formatSignedChange,
  formatSignedChangePercent,
  formatSignedNumber,
  fundamentalEntries,
  fundamentalKeyLabel,
  hasFundamentalValue,
  metricChange,
  numericMetricKeys,
  parseNumeric,
  pinnedMetricChange,
  sortFundamentalEntries,
} from './fundamentalValues';

describe('parseNumeric', () => {
  it.each([
    [12.5, 12.5],
    [Infinity, null],
    [NaN, null],
    [' -42.25 ', -42.25],
    ['7', 7],
    ['1e5', null],
    ['+3', null],
    ['1,000', null],
    ['.5', null],
    ['5.', null],
    ['', null],
    ['USD', null],
    [null, null],
    [true, null],
  ])('%j gives %j', (value, expected) => {
    expect(parseNumeric(value)).toBe(expected);
  });
});

describe('formatFundamentalValue', () => {
  it.each([
    [null, '—'],
    [undefined, '—'],
    ['', '—'],
    ['   ', '—'],
    ['  USD ', 'USD'],
    [false, 'false'],
    [1234567, '1.23 million'],
    [15_000_000_000, '15 billion'],
    [123_456_000_000, '123 billion'],
    [-2_500_000_000_000, '-2.5 trillion'],
    [12_340_000, '12.3 million'],
    ['999999.50', '999,999.50'],
    ['2500000.00', '2.5 million'],
    [0.123456, '0.123'],
    [-1234.5, '-1,234.5'],
    ['12', '12'],
  ])('%j reads %j', (value, expected) => {
    expect(formatFundamentalValue(value)).toBe(expected);
  });
});

describe('formatFundamentalCell', () => {
  it.each([
    [null, '—'],
    ['', '—'],
    [1234567.891, '1.23M'],
    ['1500000.10', '1.50M'],
    [3_961_775_261.58, '3.96B'],
    [-25_000_000, '-25.00M'],
    [1234.5, '1,234.5'],
    [' 2024-03-31 ', '2024-03-31'],
    [{ a: 1 }.a, '1'],
    [true, 'true'],
  ])('%j reads %j', (value, expected) => {
    expect(formatFundamentalCell(value)).toBe(expected);
  });
});

describe('formatFundamentalCell with its metric', () => {
  it.each([
    ['sharesOutstanding', 15_204.4, '15,204'],
    ['fullTimeEmployees', '161000.0', '161,000'],
    ['sharesOutstanding', 15_204_137_000.4, '15.20B'],
    ['eps', 6.4321, '6.432'],
  ])('%s %j reads %j', (key, value, expected) => {
    expect(formatFundamentalCell(value, key)).toBe(expected);
  });
});

describe('fundamentalKeyLabel', () => {
  it.each([
    ['totalRevenue', 'Total Revenue'],
    ['commonStockSharesOutstanding', 'Common Stock Shares Outstanding'],
    ['net_income', 'Net Income'],
    ['__net__income_', 'Net Income'],
    ['EBITDA', 'EBITDA'],
    ['eps2Diluted', 'Eps2 Diluted'],
    ['  ', ''],
    [null, ''],
  ])('%j is labelled %j', (key, expected) => {
    expect(fundamentalKeyLabel(key)).toBe(expected);
  });
});

describe('signed texts', () => {
  it.each([
    [500000, 2, '+500,000.00'],
    [-1.5, 2, '-1.50'],
    [0, 2, '0.00'],
    [1.23456, 3, '+1.235'],
    [Infinity, 2, null],
    ['3', 2, null],
  ])('formatSignedNumber(%j, %j) is %j', (value, decimals, expected) => {
    expect(formatSignedNumber(value, decimals)).toBe(expected);
  });

  it.each([
    [1.234, '+1.23', '+1.23%'],
    [0, '+0.00', '+0.00%'],
    [-0.5, '-0.50', '-0.50%'],
    [NaN, null, null],
    [null, null, null],
    ['1', null, null],
  ])('formatSignedChange(%j) is %j', (value, plain, percent) => {
    expect(formatSignedChange(value)).toBe(plain);
    expect(formatSignedChangePercent(value)).toBe(percent);
  });
});

describe('changes', () => {
  it.each([
    ['1500000', 1000000, { amount: 500000, pct: 50, direction: 'up' }],
    [-25, -50, { amount: 25, pct: 50, direction: 'up' }],
    [5, 0, { amount: 5, pct: null, direction: 'up' }],
    [3, 4, { amount: -1, pct: -25, direction: 'down' }],
    [2, '2', { amount: 0, pct: 0, direction: 'flat' }],
    [null, 2, null],
    [2, 'n/a', null],
  ])('metricChange(%j, %j)', (current, previous, expected) => {
    expect(metricChange(current, previous)).toEqual(expected);
  });

  it.each([
    [-25, -50, '(+50.00%)', 50],
    [90, 100, '(-10.00%)', -10],
    [100, 100, '(0.00%)', 0],
    [5, 0, null, null],
    [undefined, 5, null, null],
  ])('pinnedMetricChange(%j, %j)', (current, previous, text, pct) => {
    expect(pinnedMetricChange(current, previous)).toEqual({ text, pct });
  });
});

describe('entries', () => {
  const row = {
    dateKey: '2024-03-31',
    date: '2024-03-31',
    filing_date: '2024-05-01',
    currency_symbol: 'USD',
    periodType: 'Q',
    fiscalYear: 2024,
    fiscalPeriod: 'Q1',
    accessionNumber: 'x',
    totalAssets: '100',
    netIncome: 5,
    auditor: 'Firm',
    emptyField: ' ',
    cash: null,
  };

  it('leaves out the bookkeeping keys and the extra ones', () => {
    expect(fundamentalEntries(row).map(([k]) => k)).toEqual(['totalAssets', 'netIncome', 'auditor', 'emptyField', 'cash']);
    expect(fundamentalEntries(row, { extraExcludedKeys: ['auditor'] }).map(([k]) => k)).not.toContain('auditor');
    expect(fundamentalEntries([1, 2])).toEqual([]);
    expect(fundamentalEntries(null)).toEqual([]);
  });

  it('lists the numeric keys of the last row by label', () => {
    expect(numericMetricKeys([{ other: 1 }, row])).toEqual(['netIncome', 'totalAssets']);
    expect(numericMetricKeys([row], { extraExcludedKeys: ['netIncome'] })).toEqual(['totalAssets']);
    expect(numericMetricKeys([])).toEqual([]);
    expect(numericMetricKeys('x')).toEqual([]);
  });

  it('puts entries with a value first, each group by label', () => {
    const sorted = sortFundamentalEntries(fundamentalEntries(row)).map(([k]) => k);
    expect(sorted).toEqual(['auditor', 'netIncome', 'totalAssets', 'cash', 'emptyField']);
  });

  it.each([
    [null, false],
    [undefined, false],
    ['  ', false],
    [0, true],
    ['x', true],
  ])('hasFundamentalValue(%j) is %j', (value, expected) => {
    expect(hasFundamentalValue(value)).toBe(expected);
  });
});
