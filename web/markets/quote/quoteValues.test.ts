import { describe, expect, it } from 'vitest';
import { parseFundamentals, type ParsedFundamentals } from '../fundamentals/parseFundamentals';
import type { OhlcBar } from '../data/ohlcCache';
import {
  fiftyTwoWeekRange,
  lookupSymbolName,
  metricCurrentAndPrevious,
  priceAndChange,
  usMarketStatus,
} from './quoteValues';

const record = parseFundamentals({
  balanceSheet: {
    quarterly: {
      '2024-06-30': { totalAssets: '120' },
      '2024-03-31': { totalAssets: ' ' },
      '2023-12-31': { totalAssets: 100 },
    },
    yearly: { '2023-12-31': { totalAssets: 90, goodwill: 8 }, '2022-12-31': { goodwill: 6 } },
  },
  cashFlow: { quarterly: { '2024-06-30': { freeCashFlow: 5 } } },
  incomeStatement: { yearly: { '2023-12-31': { netIncome: 40 }, '2022-12-31': { netIncome: 30 } } },
  earnings: {
    History: { '2024-06-30': { epsActual: 1.2 }, '2024-03-31': { epsActual: 1.1 } },
    Trend: {
      Quarterly: { '2024-09-30': { growth: '0.1' } },
      Annual: { '2024-12-31': { growth: '0.2' }, '2023-12-31': { growth: '0.15' } },
    },
  },
})!;

describe('metricCurrentAndPrevious', () => {
  it.each([
    ['a quarterly value skips blank rows for its previous', 'totalAssets', 'quarterly', '120', 100],
    ['the annual period reads the yearly list first', 'totalAssets', 'annual', 90, null],
    ['a metric only in the alternative list, with its previous from there', 'goodwill', 'quarterly', 8, 6],
    ['the income statement after the balance sheet and cash flow', 'netIncome', 'quarterly', 40, 30],
    ['earnings history', 'epsActual', 'annual', 1.2, 1.1],
    ['the trend quarterly before yearly', 'growth', 'quarterly', '0.1', null],
    ['an unknown key', 'nothing', 'quarterly', null, null],
    ['an empty key', '', 'quarterly', null, null],
  ])('%s', (_, key, period, current, previous) => {
    expect(metricCurrentAndPrevious(record, key, period)).toEqual({ current, previous });
  });

  it('reads a trend given as a list and a missing record', () => {
    const withList = { ...record, earnings: { ...record.earnings, Trend: [{ dateKey: 'x', growth: 3 }] } };
    expect(metricCurrentAndPrevious(withList as unknown as ParsedFundamentals, 'growth', 'annual')).toEqual({
      current: 3,
      previous: null,
    });
    expect(metricCurrentAndPrevious(null, 'growth', 'annual')).toEqual({ current: null, previous: null });
  });
});

describe('lookupSymbolName', () => {
  const equity = [
    { symbol: 'aapl', name: 'Apple Inc.' },
    { symbol: 'XYZ', name: '' },
  ];
  const crypto = [
    { symbol: 'XYZ', name: 'Xyz coin' },
    { symbol: 'BTC/USD', name: 'Bitcoin' },
  ];
  it.each([
    [' AAPL ', 'Apple Inc.'],
    ['xyz', 'Xyz coin'],
    ['btc/usd', 'Bitcoin'],
    ['MSFT', null],
    ['  ', null],
    [undefined, null],
  ])('%j is %j', (symbol, expected) => {
    expect(lookupSymbolName(symbol, equity, crypto)).toBe(expected);
  });
});

describe('usMarketStatus at the session edges in New York time', () => {
  it.each([
    ['Monday 09:29:59 EST', '2024-01-08T14:29:59Z', 'Closed'],
    ['Monday 09:30 EST', '2024-01-08T14:30:00Z', 'Open'],
    ['Friday 15:59 EST', '2024-01-12T20:59:59Z', 'Open'],
    ['Friday 16:00 EST', '2024-01-12T21:00:00Z', 'Closed'],
    ['Saturday noon', '2024-01-13T17:00:00Z', 'Closed'],
    ['Sunday noon', '2024-01-14T17:00:00Z', 'Closed'],
    ['Monday 09:30 EDT (summer time)', '2024-07-08T13:30:00Z', 'Open'],
    ['Monday 09:30 UTC is 05:30 in New York', '2024-07-08T09:30:00Z', 'Closed'],
    ['Tuesday 16:00 EDT', '2024-07-09T20:00:00Z', 'Closed'],
  ])('%s is %s', (_, time, expected) => {
    expect(usMarketStatus(new Date(time))).toBe(expected);
  });
});

const bar = (o: number, c: number, extra: Partial<OhlcBar> = {}): OhlcBar => ({
  t: '2024-01-02',
  o,
  h: c,
  l: o,
  c,
  v: 1,
  ...extra,
});

describe('priceAndChange: the bar first, then the quote', () => {
  const quote = { price: 50, change: -1, changePercent: -2 };
  it.each([
    ['a bar gives all three', bar(100, 110), quote, { price: 110, change: 10, changePercent: 10 }],
    ['a bar with an open of 0 keeps the quote percent', bar(0, 5), quote, { price: 5, change: 5, changePercent: -2 }],
    ['a bar without a finite open keeps the quote change', bar(NaN, 7), quote, { price: 7, change: -1, changePercent: -2 }],
    ['no bar reads the quote', undefined, quote, { price: 50, change: -1, changePercent: -2 }],
    ['a bare number is the price', undefined, 42, { price: 42, change: null, changePercent: null }],
    ['nothing at all', undefined, undefined, { price: null, change: null, changePercent: null }],
  ])('%s', (_, last, entry, expected) => {
    expect(priceAndChange(last, entry)).toEqual(expected);
  });
});

describe('fiftyTwoWeekRange', () => {
  it('reads only the last 252 daily bars and skips missing values', () => {
    const bars: OhlcBar[] = Array.from({ length: 300 }, (_, i) => bar(10, 10, { h: 20 + (i < 48 ? 1000 : i), l: 5 + i }));
    bars.push({ t: 'x', o: 1, h: undefined as unknown as number, l: null as unknown as number, c: 1, v: 0 });
    expect(fiftyTwoWeekRange(bars)).toEqual({ low: 5 + 49, high: 20 + 299 });
    expect(fiftyTwoWeekRange([])).toEqual({ low: null, high: null });
  });
});
