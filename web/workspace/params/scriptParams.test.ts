import { describe, expect, it } from 'vitest';
import {
  b2TimeframeCodes,
  b2TimeframeOptions,
  boolParamOptions,
  boolParamSelection,
  buildFactorsPayload,
  buildFundamentalsPayload,
  fundamentalsPathRefusal,
  fundamentalsSymbolFromPath,
  normalizeB2Timeframe,
  normalizeFundamentalsPath,
  parseFundamentalsPathList,
  scriptParamNames,
  scriptParamTypes,
  validateParamValue,
} from './scriptParams';
import { defaultStrategyTemplate } from '../model/rules';

const uses = 'x = params.FAST + params.SLOW\ny = params.FAST\n';

describe('scriptParamNames', () => {
  it.each([
    ['no import line', uses, []],
    ['the ide.inputs import', 'from ide.inputs import params\n' + uses, ['FAST', 'SLOW']],
    ['an indented inputs_module import', '    from ide.inputs_module import params\n' + uses, ['FAST', 'SLOW']],
    ['the product package import', uses + 'from orvantelix.inputs import params\n', ['FAST', 'SLOW']],
    ['a longer imported word', 'from ide.inputs import parameters\n' + uses, []],
    ['a different letter case', 'FROM ide.inputs import params\n' + uses, []],
    ['an alias (its uses are not found)', 'from ide.inputs import params as p\nz = p.A\n' + uses, ['FAST', 'SLOW']],
    [
      'comments, strings and qualified uses',
      'from ide.inputs import params\n# params.C1\ns = "params.S1"\nself.params.X\nmyparams.N\nmy_params.M\ngetattr(params, "G")\n',
      ['C1', 'S1', 'X'],
    ],
    ['not text', 42, []],
    // The new-file template shows the import; its note names no input, so a fresh file lists none.
    ['the new-file template', defaultStrategyTemplate, []],
    ['the new-file template with one input read', `${defaultStrategyTemplate}FAST = params.FAST\n`, ['FAST']],
  ])('%s', (_name, script, names) => {
    expect(scriptParamNames(script)).toEqual(names);
  });
});

describe('validateParamValue', () => {
  const required = { ok: false, message: 'Value is required.' };
  it.each([
    ['int', '1,000', { ok: true }],
    ['int', '-42', { ok: true }],
    ['int', '+5', { ok: false, message: 'Value must be a whole number (integer).' }],
    ['int', '1.5', { ok: false, message: 'Value must be a whole number (integer).' }],
    ['int', '9007199254740991', { ok: true }],
    ['integer', '-9007199254740992', { ok: false, message: 'Integer is out of range or invalid.' }],
    ['int', '   ', required],
    ['float', '+5', { ok: true }],
    ['float', '1e3', { ok: true }],
    ['double', '.5', { ok: true }],
    ['number', '5.', { ok: true }],
    ['float', '0x1F', { ok: true }],
    ['float', '0b101', { ok: true }],
    ['float', '1,234.5', { ok: true }],
    ['float', 'TRUE', { ok: false, message: 'Value must be a number, not true or false.' }],
    ['float', 'Infinity', { ok: false, message: 'Value must be a valid number.' }],
    ['float', 'NaN', { ok: false, message: 'Value must be a valid number.' }],
    ['float', '1e999', { ok: false, message: 'Value must be a valid number.' }],
    ['float', '-0x10', { ok: false, message: 'Value must be a valid number.' }],
    [' BOOL ', 'False', { ok: true }],
    ['boolean', 'true', { ok: true }],
    ['bool', 'Yes', { ok: false, message: 'Value must be True or False.' }],
    ['bool', '', required],
    ['str', 'anything', { ok: true }],
    ['decimal', 'x', { ok: true }],
    ['str', '', required],
  ])('type %j value %j', (type, value, result) => {
    expect(validateParamValue(type, value)).toEqual(result);
  });
});

describe('choice lists and timeframes', () => {
  it('lists the types, bool values and built-in timeframes in order', () => {
    expect(scriptParamTypes.map((t) => [t.id, t.label])).toEqual([
      ['int', 'int'],
      ['float', 'float'],
      ['str', 'str'],
      ['bool', 'bool'],
    ]);
    expect(boolParamOptions).toEqual([
      { id: 'true', label: 'True' },
      { id: 'false', label: 'False' },
    ]);
    const options = b2TimeframeOptions();
    expect(options.map((o) => o.id)).toEqual([
      '1s',
      '1m',
      '2m',
      '5m',
      '15m',
      '30m',
      '1h',
      '2h',
      '4h',
      'd',
      'w',
      'm',
      'q',
      'y',
    ]);
    expect(options.find((o) => o.id === 'm')?.label).toBe('Monthly (m)');
    expect(options.find((o) => o.id === '1m')?.label).toBe('1 minute (1m)');
    expect(options.every((o) => o.disabled === false)).toBe(true);
    expect(b2TimeframeCodes.size).toBe(14);
  });

  it.each([
    [' FALSE ', 'false'],
    ['no', 'true'],
    [undefined, 'true'],
  ])('a bool select shows %j as %s', (value, shown) => {
    expect(boolParamSelection(value)).toBe(shown);
  });

  it.each([
    [' D ', 'd'],
    ['1M', '1m'],
    ['1D', 'd'],
    [undefined, 'd'],
    ['q', 'q'],
  ])('normalizeB2Timeframe(%j) is %s', (value, code) => {
    expect(normalizeB2Timeframe(value)).toBe(code);
  });
});

describe('fundamentals paths', () => {
  it.each([
    ['AAPL', 'fundamentals-open/AAPL.json.gz'],
    ['/AAPL', 'fundamentals-open/AAPL.json.gz'],
    ['fundamentals/MSFT.json', 'fundamentals/MSFT.json.gz'],
    ['fundamentals-open/X/', 'fundamentals-open/X.json.gz'],
    ['  odd/name.JSON.GZ.bak  ', 'fundamentals-open/odd/name.JSON.GZ.bak'],
    ['data/fundamentals/X', 'data/fundamentals/X.json.gz'],
    ['Fundamentals/Brk.B.JSON', 'Fundamentals/Brk.B.JSON.gz'],
    ['   ', ''],
    [7, ''],
  ])('normalizeFundamentalsPath(%j) is %j', (value, path) => {
    expect(normalizeFundamentalsPath(value)).toBe(path);
  });

  it('parses a list once per path, in first-seen order', () => {
    expect(parseFundamentalsPathList('AAPL,\n\n MSFT ,,\r\nAAPL\n')).toEqual([
      'fundamentals-open/AAPL.json.gz',
      'fundamentals-open/MSFT.json.gz',
    ]);
    expect(parseFundamentalsPathList(undefined)).toEqual([]);
  });

  it.each([
    ['Fundamentals-Open/aapl.JSON.GZ', 'aapl'],
    ['fundamentals/MSFT.json', 'MSFT'],
    ['.json', '.json'],
    ['  ', ''],
    [null, ''],
  ])('fundamentalsSymbolFromPath(%j) is %j', (value, symbol) => {
    expect(fundamentalsSymbolFromPath(value)).toBe(symbol);
  });

  it.each([
    ['aapl', null],
    ['fundamentals/BRK-B.json', null],
    ['data/fundamentals/X', 'Invalid fundamentals path: data/fundamentals/X'],
    ['fundamentals/a b.json.gz', 'Invalid fundamentals path: fundamentals/a b.json.gz'],
    ['', 'Invalid fundamentals path: '],
  ])('fundamentalsPathRefusal(%j) is %j', (value, refusal) => {
    expect(fundamentalsPathRefusal(value)).toBe(refusal);
  });
});

describe('run payload blocks', () => {
  const a = 'fundamentals/AAPL.json.gz';
  const b = 'fundamentals-open/msft.json.gz';
  it.each([
    [
      'one path given twice',
      { zvToken: ' t ', fundamentalsPaths: [a, ` ${a} `], primarySymbol: ' msft ' },
      { token: 't', path: a, primary: 'MSFT' },
    ],
    ['one path, no primary', { zvToken: 't', fundamentalsPaths: [a] }, { token: 't', path: a }],
    [
      'two paths, no primary',
      { zvToken: 't', fundamentalsPaths: [a, '', b] },
      { token: 't', paths: [a, b], symbol: ['AAPL', 'MSFT'] },
    ],
    [
      'two paths with primary',
      { zvToken: 't', fundamentalsPaths: [a, b], primarySymbol: 'x' },
      { token: 't', paths: [a, b], primary: 'X', symbol: ['AAPL', 'MSFT'] },
    ],
    ['an empty token', { zvToken: '  ', fundamentalsPaths: [a] }, undefined],
    ['no list', { zvToken: 't', fundamentalsPaths: a }, undefined],
  ])('fundamentals: %s', (_name, input, block) => {
    expect(buildFundamentalsPayload(input)).toEqual(block);
  });

  it.each([
    [
      'included',
      { zvToken: ' t ', includeFactors: true },
      'https://zv.example//',
      { token: 't', baseUrl: 'https://zv.example' },
    ],
    ['not asked for', { zvToken: 't' }, 'https://zv.example', undefined],
    ['asked for with a truthy non-boolean', { zvToken: 't', includeFactors: 'yes' }, 'https://zv.example', undefined],
    ['no session token', { includeFactors: true }, 'https://zv.example', undefined],
    ['no base address', { zvToken: 't', includeFactors: true }, ' / ', undefined],
  ])('factors: %s', (_name, input, baseUrl, block) => {
    expect(buildFactorsPayload(input, baseUrl)).toEqual(block);
  });
});
