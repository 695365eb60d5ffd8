// The fixed list of indicators a chart tab can carry. The ids are what chart_tabs.json stores, and the numeric
// bounds and defaults are the same numbers the computation clamps with.

export type IndicatorCategory = 'trend' | 'momentum' | 'volatility' | 'volume' | 'overlay';
export type IndicatorBarField = 't' | 'o' | 'h' | 'l' | 'c' | 'v';
export type IndicatorParamValue = number | string;

export interface IndicatorParam {
  key: string;
  label: string;
  type: 'integer' | 'number' | 'enum' | 'color';
  default: IndicatorParamValue;
  min?: number;
  max?: number;
  step?: number;
  enum?: readonly string[];
}

export interface IndicatorOutput {
  key: string;
  label: string;
  seriesType: 'LineSeries' | 'HistogramSeries';
  overlay?: true;
  separatePane?: true;
  colorParamKey?: string;
}

export interface IndicatorDefinition {
  id: string;
  name: string;
  shortName: string;
  category: IndicatorCategory;
  params: readonly IndicatorParam[];
  outputs: readonly IndicatorOutput[];
  requiredBarFields: readonly IndicatorBarField[];
  valueRangeHint?: { min: number; max: number };
}

export const INDICATOR_PRICE_SOURCES = Object.freeze(['close', 'open', 'high', 'low', 'hl2', 'hlc3', 'ohlc4'] as const);

export const INDICATOR_CATEGORIES: readonly IndicatorCategory[] = Object.freeze([
  'trend',
  'momentum',
  'volatility',
  'volume',
  'overlay',
] as const);

export const INDICATOR_CATEGORY_LABELS: Readonly<Record<IndicatorCategory, string>> = Object.freeze({
  trend: 'Trend',
  momentum: 'Momentum',
  volatility: 'Volatility',
  volume: 'Volume',
  overlay: 'Overlay',
});

function int(key: string, label: string, value: number, min: number, max: number): IndicatorParam {
  return { key, label, type: 'integer', default: value, min, max, step: 1 };
}

function length(value: number, min: number, max: number): IndicatorParam {
  return int('period', 'Length', value, min, max);
}

function source(value: string): IndicatorParam {
  return { key: 'source', label: 'Source', type: 'enum', default: value, enum: INDICATOR_PRICE_SOURCES };
}

function color(key: string, label: string, value: string): IndicatorParam {
  return { key, label, type: 'color', default: value };
}

function line(key: string, label: string, pane: boolean, colorParamKey: string): IndicatorOutput {
  return pane
    ? { key, label, seriesType: 'LineSeries', separatePane: true, colorParamKey }
    : { key, label, seriesType: 'LineSeries', overlay: true, colorParamKey };
}

const bands = (pane: boolean) => [
  line('upper', 'Upper', pane, 'upperColor'),
  line('middle', 'Middle', pane, 'middleColor'),
  line('lower', 'Lower', pane, 'lowerColor'),
];

const bandColors = () => [
  color('upperColor', 'Upper band', '#a855f7'),
  color('middleColor', 'Middle band', '#6366f1'),
  color('lowerColor', 'Lower band', '#a855f7'),
];

function freezeDefinition(definition: IndicatorDefinition): IndicatorDefinition {
  for (const param of definition.params) Object.freeze(param);
  for (const output of definition.outputs) Object.freeze(output);
  Object.freeze(definition.params);
  Object.freeze(definition.outputs);
  Object.freeze(definition.requiredBarFields);
  if (definition.valueRangeHint) Object.freeze(definition.valueRangeHint);
  return Object.freeze(definition);
}

export const INDICATOR_CATALOG: readonly IndicatorDefinition[] = Object.freeze(
  [
    {
      id: 'sma',
      name: 'Simple Moving Average',
      shortName: 'SMA',
      category: 'trend',
      params: [length(20, 1, 500), source('close'), color('lineColor', 'Line color', '#2563eb')],
      outputs: [line('sma', 'SMA', false, 'lineColor')],
      requiredBarFields: ['t', 'c'],
    },
    {
      id: 'ema',
      name: 'Exponential Moving Average',
      shortName: 'EMA',
      category: 'trend',
      params: [length(20, 1, 500), source('close'), color('lineColor', 'Line color', '#7c3aed')],
      outputs: [line('ema', 'EMA', false, 'lineColor')],
      requiredBarFields: ['t', 'c'],
    },
    {
      id: 'wma',
      name: 'Weighted Moving Average',
      shortName: 'WMA',
      category: 'trend',
      params: [length(20, 1, 500), source('close'), color('lineColor', 'Line color', '#db2777')],
      outputs: [line('wma', 'WMA', false, 'lineColor')],
      requiredBarFields: ['t', 'c'],
    },
    {
      id: 'bollinger',
      name: 'Bollinger Bands',
      shortName: 'BB',
      category: 'volatility',
      params: [
        length(20, 1, 500),
        { key: 'mult', label: 'Std dev', type: 'number', default: 2, min: 0.1, max: 10, step: 0.1 },
        source('close'),
        ...bandColors(),
      ],
      outputs: bands(false),
      requiredBarFields: ['t', 'c'],
    },
    {
      id: 'rsi',
      name: 'Relative Strength Index',
      shortName: 'RSI',
      category: 'momentum',
      params: [length(14, 2, 100), source('close'), color('lineColor', 'Line color', '#ea580c')],
      outputs: [line('rsi', 'RSI', true, 'lineColor')],
      requiredBarFields: ['t', 'c'],
      valueRangeHint: { min: 0, max: 100 },
    },
    {
      id: 'macd',
      name: 'MACD',
      shortName: 'MACD',
      category: 'momentum',
      params: [
        int('fast', 'Fast length', 12, 1, 200),
        int('slow', 'Slow length', 26, 1, 200),
        int('signal', 'Signal length', 9, 1, 100),
        source('close'),
        color('macdColor', 'MACD line', '#2563eb'),
        color('signalColor', 'Signal line', '#db2777'),
      ],
      outputs: [
        line('macd', 'MACD', true, 'macdColor'),
        line('signal', 'Signal', true, 'signalColor'),
        { key: 'histogram', label: 'Histogram', seriesType: 'HistogramSeries', separatePane: true },
      ],
      requiredBarFields: ['t', 'c'],
    },
    {
      id: 'stochastic',
      name: 'Stochastic',
      shortName: 'Stoch',
      category: 'momentum',
      params: [
        int('kPeriod', '%K length', 14, 1, 100),
        int('kSmooth', '%K smoothing', 1, 1, 50),
        int('dPeriod', '%D smoothing', 3, 1, 50),
        color('kColor', '%K line', '#0ea5e9'),
        color('dColor', '%D line', '#eab308'),
      ],
      outputs: [line('k', '%K', true, 'kColor'), line('d', '%D', true, 'dColor')],
      requiredBarFields: ['t', 'h', 'l', 'c'],
      valueRangeHint: { min: 0, max: 100 },
    },
    {
      id: 'atr',
      name: 'Average True Range',
      shortName: 'ATR',
      category: 'volatility',
      params: [length(14, 1, 200), color('lineColor', 'Line color', '#64748b')],
      outputs: [line('atr', 'ATR', true, 'lineColor')],
      requiredBarFields: ['t', 'h', 'l', 'c'],
    },
    {
      id: 'obv',
      name: 'On-Balance Volume',
      shortName: 'OBV',
      category: 'volume',
      params: [color('lineColor', 'Line color', '#14b8a6')],
      outputs: [line('obv', 'OBV', true, 'lineColor')],
      requiredBarFields: ['t', 'c', 'v'],
    },
    {
      id: 'vwap',
      name: 'Volume Weighted Average Price',
      shortName: 'VWAP',
      category: 'overlay',
      params: [source('hlc3'), color('lineColor', 'Line color', '#ca8a04')],
      outputs: [line('vwap', 'VWAP', false, 'lineColor')],
      requiredBarFields: ['t', 'h', 'l', 'c', 'v'],
    },
    {
      id: 'donchian',
      name: 'Donchian Channel',
      shortName: 'Donchian',
      category: 'volatility',
      params: [length(20, 1, 500), ...bandColors()],
      outputs: bands(false),
      requiredBarFields: ['t', 'h', 'l'],
    },
    {
      id: 'adx',
      name: 'Average Directional Index',
      shortName: 'ADX',
      category: 'trend',
      params: [
        length(14, 2, 200),
        color('adxColor', 'ADX line', '#eab308'),
        color('plusDiColor', '+DI line', '#22c55e'),
        color('minusDiColor', '-DI line', '#ef4444'),
      ],
      outputs: [
        line('adx', 'ADX', true, 'adxColor'),
        line('plusDi', '+DI', true, 'plusDiColor'),
        line('minusDi', '-DI', true, 'minusDiColor'),
      ],
      requiredBarFields: ['t', 'h', 'l', 'c'],
      valueRangeHint: { min: 0, max: 100 },
    },
    {
      id: 'cci',
      name: 'Commodity Channel Index',
      shortName: 'CCI',
      category: 'momentum',
      params: [length(20, 2, 300), color('lineColor', 'Line color', '#0ea5e9')],
      outputs: [line('cci', 'CCI', true, 'lineColor')],
      requiredBarFields: ['t', 'h', 'l', 'c'],
    },
    {
      id: 'roc',
      name: 'Rate of Change',
      shortName: 'ROC',
      category: 'momentum',
      params: [length(12, 1, 300), source('close'), color('lineColor', 'Line color', '#f97316')],
      outputs: [line('roc', 'ROC', true, 'lineColor')],
      requiredBarFields: ['t', 'c'],
    },
    {
      id: 'williams-r',
      name: 'Williams %R',
      shortName: 'Williams %R',
      category: 'momentum',
      params: [length(14, 2, 200), color('lineColor', 'Line color', '#14b8a6')],
      outputs: [line('williamsR', 'Williams %R', true, 'lineColor')],
      requiredBarFields: ['t', 'h', 'l', 'c'],
      valueRangeHint: { min: -100, max: 0 },
    },
  ].map((definition) => freezeDefinition(definition as IndicatorDefinition)),
);

const CATALOG_BY_ID: ReadonlyMap<string, IndicatorDefinition> = new Map(
  INDICATOR_CATALOG.map((definition) => [definition.id, definition]),
);

/** The entry with that id; nothing for an id outside the catalogue (callers skip such stored instances). */
export function getIndicatorDefinition(id: string): IndicatorDefinition | undefined {
  return CATALOG_BY_ID.get(id);
}

export interface IndicatorGroup {
  category: IndicatorCategory;
  label: string;
  items: IndicatorDefinition[];
}

/** One group per category that has entries, in category order, items in catalogue order. */
export function groupIndicatorsByCategory(): IndicatorGroup[] {
  return INDICATOR_CATEGORIES.map((category) => ({
    category,
    label: INDICATOR_CATEGORY_LABELS[category],
    items: INDICATOR_CATALOG.filter((definition) => definition.category === category),
  })).filter((group) => group.items.length > 0);
}

export type IndicatorParams = Record<string, unknown>;

export function defaultIndicatorParams(definition: IndicatorDefinition): Record<string, IndicatorParamValue> {
  const params: Record<string, IndicatorParamValue> = {};
  for (const param of definition.params) params[param.key] = param.default;
  return params;
}

/**
 * Stored values replace the defaults as they are; parsing and clamping are the computation's business, so a
 * stray value survives here and is read as the default there.
 */
export function mergeIndicatorParams(definition: IndicatorDefinition, stored: unknown): IndicatorParams {
  const merged: IndicatorParams = defaultIndicatorParams(definition);
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return merged;
  const map = stored as Record<string, unknown>;
  for (const param of definition.params) {
    if (!Object.prototype.hasOwnProperty.call(map, param.key)) continue;
    const value = map[param.key];
    if (value === undefined || value === null || value === '') continue;
    merged[param.key] = value;
  }
  return merged;
}

/** The menu's filter: the query is matched against name, short name, group label and category id. */
export function filterIndicatorGroups(groups: IndicatorGroup[], filter: string): IndicatorGroup[] {
  const query = filter.trim().toLowerCase();
  if (query === '') return groups;
  return groups
    .map((group) => ({
      ...group,
      items: group.items.filter((definition) =>
        [definition.name, definition.shortName, group.label, definition.category].join(' ').toLowerCase().includes(query),
      ),
    }))
    .filter((group) => group.items.length > 0);
}
