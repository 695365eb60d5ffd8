// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import {
  algoRunSettings,
  fundamentalsItems,
  initialModalValues,
  paramErrors,
  paramRowsFor,
  withFundamentalsChecked,
  withRowType,
  type AlgoModalValues,
} from './algoModalModel';

afterEach(() => localStorage.clear());

const values = (fields: Partial<AlgoModalValues> = {}): AlgoModalValues => ({
  ...initialModalValues({}),
  ...fields,
});

describe('parameter rows', () => {
  it('takes the saved value over the default over an empty int, and drops names the script lost', () => {
    const rows = paramRowsFor(
      ['fast', 'slow', 'note'],
      { fast: { type: 'float', value: '1.5' }, gone: { type: 'int', value: '3' } },
      { fast: { type: 'int', value: '9' }, slow: { type: '', value: 30 } },
    );
    expect(rows).toEqual({
      fast: { type: 'float', value: '1.5' },
      slow: { type: 'int', value: '30' },
      note: { type: 'int', value: '' },
    });
  });

  it.each([
    [{ type: 'int', value: '5' }, 'bool', { type: 'bool', value: 'true' }],
    [{ type: 'str', value: 'FALSE' }, 'bool', { type: 'bool', value: 'FALSE' }],
    [{ type: 'bool', value: 'false' }, 'int', { type: 'int', value: '' }],
    [{ type: 'int', value: '5' }, 'float', { type: 'float', value: '5' }],
  ])('a type change of %j to %s gives %j', (row, type, expected) => {
    expect(withRowType(row, type)).toEqual(expected);
  });

  it.each([
    ['int', '', 'Value is required.'],
    ['int', '1,234', null],
    ['int', '1.5', 'Value must be a whole number (integer).'],
    ['int', '9007199254740993', 'Integer is out of range or invalid.'],
    ['float', 'true', 'Value must be a number, not true or false.'],
    ['float', '1,234.5', null],
    ['float', 'abc', 'Value must be a valid number.'],
    ['bool', 'yes', 'Value must be True or False.'],
    ['str', '   ', 'Value is required.'],
    ['str', 'any text', null],
  ])('a %s row with %j gives %j', (type, value, message) => {
    const errors = paramErrors(['p'], { p: { type, value } });
    expect(errors.p ?? null).toBe(message);
  });
});

describe('settings handed on Apply', () => {
  it.each([
    ['', null],
    ['0', null],
    ['0250', 250],
    ['abc', null],
  ])('the timer text %j sends %j', (text, expected) => {
    expect(algoRunSettings(values({ timerIntervalMs: text })).timerIntervalMs).toBe(expected);
  });

  it('sends the values as typed, fundamentals once each and only when checked, factors only when set', () => {
    const settings = algoRunSettings(
      values({
        rows: { fast: { type: 'INT', value: '1,234' } },
        includeFundamentals: true,
        fundamentalsPickerValues: ['AAPL.json.gz', 'fundamentals-open/AAPL.json.gz', 'MSFT'],
      }),
    );
    expect(settings).toEqual({
      forwardParams: { fast: { type: 'int', value: '1,234' } },
      fundamentalsPaths: ['fundamentals-open/AAPL.json.gz', 'fundamentals-open/MSFT.json.gz'],
      timerIntervalMs: null,
    });
    expect(
      algoRunSettings(values({ includeFundamentals: false, fundamentalsPickerValues: ['AAPL'], includeFactors: true })),
    ).toEqual({ forwardParams: {}, includeFactors: true, timerIntervalMs: null });
    expect('fundamentalsPaths' in algoRunSettings(values({ includeFundamentals: true }))).toBe(false);
  });
});

describe('the fundamentals picker', () => {
  const items = fundamentalsItems(['MSFT.json.gz', 'AAPL.json.gz']);

  it('labels catalogue entries by symbol', () => {
    expect(items).toEqual([
      { id: 'MSFT.json.gz', label: 'MSFT' },
      { id: 'AAPL.json.gz', label: 'AAPL' },
    ]);
  });

  it('checking picks the AAPL entry when nothing is chosen; unchecking empties it', () => {
    const checked = withFundamentalsChecked(values(), true, items);
    expect(checked.fundamentalsPickerValues).toEqual(['AAPL.json.gz']);
    expect(withFundamentalsChecked(values(), true, []).fundamentalsPickerValues).toEqual(['fundamentals/AAPL.json.gz']);
    expect(
      withFundamentalsChecked(values({ fundamentalsPickerValues: ['X'] }), true, items).fundamentalsPickerValues,
    ).toEqual(['X']);
    expect(withFundamentalsChecked(checked, false, items)).toMatchObject({
      includeFundamentals: false,
      fundamentalsPickerValues: [],
    });
  });

  it('keeps saved paths that are not picker items, normalised, and sends them once', () => {
    const start = initialModalValues({
      savedFundamentalsPaths: ['fundamentals-open/AAPL.json.gz', ' '],
      savedTimerIntervalMs: 99.9,
    });
    expect(start).toMatchObject({
      includeFundamentals: true,
      fundamentalsPickerValues: ['fundamentals-open/AAPL.json.gz'],
      timerIntervalMs: '99',
    });
    const picked = { ...start, fundamentalsPickerValues: [...start.fundamentalsPickerValues, 'AAPL.json.gz'] };
    expect(algoRunSettings(picked).fundamentalsPaths).toEqual(['fundamentals-open/AAPL.json.gz']);
  });
});
