import { describe, expect, it } from 'vitest';
import { INDICATOR_CATALOG } from './indicatorCatalog';
import { barsToIndicatorInput, formatIndicatorLabel, normalizeColorInput } from './indicatorInput';

describe('formatIndicatorLabel', () => {
  it('labels every entry with its defaults', () => {
    expect(INDICATOR_CATALOG.map((entry) => formatIndicatorLabel(entry.id))).toEqual([
      'SMA (20, close)',
      'EMA (20, close)',
      'WMA (20, close)',
      'BB (20, 2, close)',
      'RSI (14, close)',
      'MACD (12, 26, 9, close)',
      'Stoch (14, 1, 3)',
      'ATR (14)',
      'OBV',
      'VWAP (hlc3)',
      'Donchian (20)',
      'ADX (14)',
      'CCI (20)',
      'ROC (12, close)',
      'Williams %R (14)',
    ]);
  });

  it.each([
    ['sma', { period: 1000 }, 'SMA (1000, close)'],
    ['sma', { period: '', source: null, lineColor: '#ffffff' }, 'SMA (20, close)'],
    ['bollinger', { mult: 2.5, source: 'hl2' }, 'BB (20, 2.5, hl2)'],
    ['ichimoku', { period: 9 }, 'ichimoku'],
  ])('%s %j is %s', (id, params, label) => {
    expect(formatIndicatorLabel(id, params)).toBe(label);
  });
});

describe('normalizeColorInput', () => {
  it.each([
    ['#A1b2C3', '#2563eb', '#A1b2C3'],
    ['  #abcdef ', '#2563eb', '#abcdef'],
    ['#abc', '#2563eb', '#aabbcc'],
    ['red', '#2563eb', '#2563eb'],
    ['#abcd', '#2563eb', '#2563eb'],
    [12, '#2563eb', '#2563eb'],
    [null, 'blue', '#000000'],
    ['nope', '#12345', '#000000'],
  ])('%j with fallback %j gives %s', (value, fallback, expected) => {
    expect(normalizeColorInput(value, fallback)).toBe(expected);
  });
});

describe('barsToIndicatorInput', () => {
  it('converts, drops unusable bars and sorts stably by time', () => {
    const input = barsToIndicatorInput([
      { t: '2024-01-02T00:00:00Z', o: '1.5', h: 3, l: 1, c: 2, v: null },
      { t: '2024-01-01T00:00:00Z', h: 3, l: 1, c: 2, v: 'many' },
      { t: '2024-01-01', o: null, h: '4', l: 1, c: 3, v: '7' },
      { t: '2024-01-03T00:00:00Z', o: 1, h: 3, l: 1, c: null, v: 1 },
      { t: '2024-01-03T00:00:00Z', o: 1, h: 3, l: 1, c: 'x', v: 1 },
      { t: '2024-01-03T00:00:00Z', o: 1, h: 3, c: 2, v: 1 },
      { t: null, o: 1, h: 3, l: 1, c: 2, v: 1 },
      null,
    ]);
    expect(input).toEqual([
      { time: 1704067200, o: Number.NaN, h: 3, l: 1, c: 2, v: 0 },
      { time: 1704067200, o: 0, h: 4, l: 1, c: 3, v: 7 },
      { time: 1704153600, o: 1.5, h: 3, l: 1, c: 2, v: 0 },
      { time: 1704240000, o: 1, h: 3, l: 1, c: 0, v: 1 },
    ]);
  });
});
