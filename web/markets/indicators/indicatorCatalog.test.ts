import { describe, expect, it } from 'vitest';
import {
  INDICATOR_CATALOG,
  INDICATOR_PRICE_SOURCES,
  defaultIndicatorParams,
  filterIndicatorGroups,
  getIndicatorDefinition,
  groupIndicatorsByCategory,
  mergeIndicatorParams,
} from './indicatorCatalog';

const names = (groups: ReturnType<typeof groupIndicatorsByCategory>) =>
  groups.map((group) => [group.label, group.items.map((item) => item.shortName)]);

describe('indicator catalogue', () => {
  it('holds fifteen frozen entries with unique ids, colour keys ending in Color and one placement each', () => {
    expect(INDICATOR_CATALOG).toHaveLength(15);
    expect(new Set(INDICATOR_CATALOG.map((entry) => entry.id)).size).toBe(15);
    expect(Object.isFrozen(INDICATOR_CATALOG)).toBe(true);
    for (const entry of INDICATOR_CATALOG) {
      expect(Object.isFrozen(entry)).toBe(true);
      for (const param of entry.params) {
        expect(param.type === 'color').toBe(param.key.endsWith('Color'));
        if (param.type === 'enum') expect(param.enum).toEqual(INDICATOR_PRICE_SOURCES);
        if (param.type === 'integer') expect(param.step).toBe(1);
      }
      expect(new Set(entry.outputs.map((output) => Boolean(output.separatePane))).size).toBe(1);
      for (const output of entry.outputs) {
        if (output.colorParamKey) expect(entry.params.some((param) => param.key === output.colorParamKey)).toBe(true);
      }
    }
  });

  it('looks entries up by id and knows nothing of other ids', () => {
    expect(getIndicatorDefinition('williams-r')?.name).toBe('Williams %R');
    expect(getIndicatorDefinition('macd')?.outputs.map((output) => output.seriesType)).toEqual([
      'LineSeries',
      'LineSeries',
      'HistogramSeries',
    ]);
    expect(getIndicatorDefinition('rsi')?.valueRangeHint).toEqual({ min: 0, max: 100 });
    expect(getIndicatorDefinition('ichimoku')).toBeUndefined();
    expect(getIndicatorDefinition('toString')).toBeUndefined();
  });

  it('groups by category in category order', () => {
    expect(names(groupIndicatorsByCategory())).toEqual([
      ['Trend', ['SMA', 'EMA', 'WMA', 'ADX']],
      ['Momentum', ['RSI', 'MACD', 'Stoch', 'CCI', 'ROC', 'Williams %R']],
      ['Volatility', ['BB', 'ATR', 'Donchian']],
      ['Volume', ['OBV']],
      ['Overlay', ['VWAP']],
    ]);
  });

  it('gives the defaults over all parameters', () => {
    expect(defaultIndicatorParams(getIndicatorDefinition('bollinger')!)).toEqual({
      period: 20,
      mult: 2,
      source: 'close',
      upperColor: '#a855f7',
      middleColor: '#6366f1',
      lowerColor: '#a855f7',
    });
    expect(defaultIndicatorParams(getIndicatorDefinition('vwap')!)).toEqual({ source: 'hlc3', lineColor: '#ca8a04' });
  });
});

describe('mergeIndicatorParams', () => {
  const sma = getIndicatorDefinition('sma')!;
  const defaults = { period: 20, source: 'close', lineColor: '#2563eb' };
  it.each([
    ['empty text, null and a foreign key', { period: '', lineColor: null, extra: 5 }, defaults],
    ['nothing', undefined, defaults],
    ['a number', 7, defaults],
    ['a text', 'period', defaults],
    ['a list', [1, 2], defaults],
    ['values taken as they are', { period: 0, source: 'sideways' }, { ...defaults, period: 0, source: 'sideways' }],
    ['a text number', { period: '12.5' }, { ...defaults, period: '12.5' }],
  ])('%s', (_label, stored, expected) => {
    expect(mergeIndicatorParams(sma, stored)).toEqual(expected);
  });
});

describe('indicator menu filter', () => {
  const all = groupIndicatorsByCategory();
  it.each([
    ['trend', [['Trend', ['SMA', 'EMA', 'WMA', 'ADX']]]],
    [
      'channel',
      [
        ['Momentum', ['CCI']],
        ['Volatility', ['Donchian']],
      ],
    ],
    [
      'vol',
      [
        ['Volatility', ['BB', 'ATR', 'Donchian']],
        ['Volume', ['OBV']],
        ['Overlay', ['VWAP']],
      ],
    ],
    ['%r', [['Momentum', ['Williams %R']]]],
    ['  TREND ', [['Trend', ['SMA', 'EMA', 'WMA', 'ADX']]]],
    ['   ', names(all)],
    ['', names(all)],
    ['zzz', []],
  ])('%j', (query, expected) => {
    expect(names(filterIndicatorGroups(all, query))).toEqual(expected);
  });
});
