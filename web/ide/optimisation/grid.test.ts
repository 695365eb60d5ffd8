import { describe, expect, it } from 'vitest';
import type { ScriptInput, ScriptParamSetting } from '../../workspace';
import {
  buildBruteForceRuns,
  buildGeneticGenes,
  numericGridValues,
  parameterGridValues,
  paramsLabel,
  INVALID_NUMBERS_TEXT,
  NO_GRID_POINTS_TEXT,
  NO_VARIED_GENE_TEXT,
  ZERO_STEP_TEXT,
  type NumericKind,
} from './grid';

const numeric = (type: string, value: string, optStep: string, optMax: string): ScriptParamSetting => ({
  type,
  value,
  optStep,
  optMax,
});
const fixed = (type: string, value: string): ScriptParamSetting => ({ type, value, optStep: '', optMax: '' });

describe('numeric ranges', () => {
  it.each<[string, NumericKind, string, string, string, string[] | string]>([
    ['integers up', 'integer', '1', '2', '8', ['1', '3', '5', '7']],
    ['integers down', 'integer', '10', '-5', '0', ['10', '5', '0']],
    ['integers up to max exactly', 'integer', '-3', '3', '3', ['-3', '0', '3']],
    ['a thousands comma', 'integer', '1,000', '500', '2,000', ['1000', '1500', '2000']],
    [
      'integers past the safe range, written plainly',
      'integer',
      '9007199254740993',
      '1',
      '9007199254740994',
      ['9007199254740993', '9007199254740994'],
    ],
    ['decimals through the tolerance', 'decimal', '0', '0.1', '0.3', ['0', '0.1', '0.2', '0.30000000000000004']],
    [
      'decimals down through the tolerance',
      'decimal',
      '0.3',
      '-0.1',
      '0',
      ['0.3', '0.19999999999999998', '0.09999999999999998', '-5.551115123125783e-17'],
    ],
    ['decimals a hair short of max', 'decimal', '0', '0.5', '0.9999999999', ['0', '0.5', '1']],
    ['decimals stopping before max', 'decimal', '1.5', '1', '4', ['1.5', '2.5', '3.5']],
    ['one value when start is max', 'decimal', '2', '1', '2', ['2']],
    ['an integer step 0.5', 'integer', '1', '0.5', '3', INVALID_NUMBERS_TEXT],
    ['an integer written as a decimal', 'integer', '1.0', '1', '3', INVALID_NUMBERS_TEXT],
    ['a text that is no number', 'decimal', 'abc', '1', '3', INVALID_NUMBERS_TEXT],
    ['a comma alone', 'decimal', ',', '1', '3', INVALID_NUMBERS_TEXT],
    ['a zero step', 'decimal', '1', '0', '3', ZERO_STEP_TEXT],
    ['start above max going up', 'integer', '5', '1', '1', NO_GRID_POINTS_TEXT],
    ['start below max going down', 'decimal', '1', '-0.5', '5', NO_GRID_POINTS_TEXT],
  ])('%s', (_, kind, start, step, max, expected) => {
    const result = numericGridValues(kind, start, step, max);
    if (typeof expected === 'string') expect(result).toEqual({ ok: false, message: expected });
    else expect(result).toEqual({ ok: true, values: expected });
  });

  it('matches generation value by value over long decimal ranges', () => {
    // The count comes from a quotient and is then corrected; the values must be those of a plain walk.
    for (const [start, step, max] of [
      [0, 0.1, 10],
      [-1, 0.07, 3.2],
      [5, -0.3, -7.1],
      [0.1, 0.1, 99.9],
    ] as const) {
      const walked: string[] = [];
      for (let k = 0; ; k += 1) {
        const value = start + k * step;
        if (step > 0 ? value > max + 1e-9 : value < max - 1e-9) break;
        walked.push(String(value));
      }
      expect(numericGridValues('decimal', String(start), String(step), String(max))).toEqual({ ok: true, values: walked });
    }
  });

  it('stops after 1,000,000 values', () => {
    const integers = numericGridValues('integer', '0', '1', '5000000');
    const decimals = numericGridValues('decimal', '0', '0.5', '1e12');
    for (const result of [integers, decimals]) {
      expect(result.ok && result.values.length).toBe(1_000_000);
    }
    expect(integers.ok && integers.values.at(-1)).toBe('999999');
    expect(decimals.ok && decimals.values.at(-1)).toBe('499999.5');
  });
});

describe('values of one parameter', () => {
  it.each<[string, ScriptParamSetting | undefined, string[] | string]>([
    ['text, trimmed', fixed('str', '  spy '), ['spy']],
    ['a missing setting', undefined, ['']],
    ['an unknown type', fixed('colour', ' red '), ['red']],
    ['bool in any case', fixed(' Boolean ', 'false'), ['true', 'false']],
    ['float', numeric('Float', '1', '0.5', '2'), ['1', '1.5', '2']],
    ['number', numeric('number', '1', '1', '2'), ['1', '2']],
    ['no step', numeric('int', '1', ' ', '5'), 'Step is required for "FAST" when optimizing numeric parameters.'],
    ['no max', numeric('integer', '1', '1', ''), 'Max is required for "FAST" when optimizing numeric parameters.'],
    ['no start', numeric('double', '', '1', '5'), 'Start value is required for "FAST".'],
    ['no grid points', numeric('int', '5', '1', '1'), NO_GRID_POINTS_TEXT],
  ])('%s', (_, setting, expected) => {
    const result = parameterGridValues('FAST', setting);
    if (typeof expected === 'string') expect(result).toEqual({ ok: false, message: expected });
    else expect(result).toEqual({ ok: true, values: expected });
  });
});

describe('brute-force runs', () => {
  const build = (paramNames: string[], settings: Record<string, ScriptParamSetting>) => {
    const calls: ScriptInput[][] = [];
    const result = buildBruteForceRuns({
      paramNames,
      inputParamsByName: settings,
      buildPayload: (inputs) => {
        calls.push(inputs);
        return { inputs };
      },
    });
    return { result, calls };
  };

  it('labels in name order, the first name varying slowest', () => {
    const { result, calls } = build(['slow', 'fast', 'flag'], {
      slow: numeric('int', '20', '10', '30'),
      fast: numeric(' INT ', '5', '5', '10'),
      flag: fixed('bool', 'true'),
    });
    expect(result.ok && result.runs.map((run) => run.label)).toEqual([
      'fast=5, flag=true, slow=20',
      'fast=5, flag=false, slow=20',
      'fast=10, flag=true, slow=20',
      'fast=10, flag=false, slow=20',
      'fast=5, flag=true, slow=30',
      'fast=5, flag=false, slow=30',
      'fast=10, flag=true, slow=30',
      'fast=10, flag=false, slow=30',
    ]);
    expect(calls).toHaveLength(8);
    expect(calls[3]).toEqual([
      { name: 'slow', type: 'int', value: '20' },
      { name: 'fast', type: 'INT', value: '10' },
      { name: 'flag', type: 'bool', value: 'false' },
    ]);
  });

  it('a bool and a text parameter give two runs labelled in name order', () => {
    const { result } = build(['name', 'flag'], { name: fixed('', ' x '), flag: fixed('bool', 'false') });
    expect(result).toEqual({
      ok: true,
      runs: [
        {
          label: 'flag=true, name=x',
          payload: {
            inputs: [
              { name: 'name', type: 'str', value: 'x' },
              { name: 'flag', type: 'bool', value: 'true' },
            ],
          },
        },
        {
          label: 'flag=false, name=x',
          payload: {
            inputs: [
              { name: 'name', type: 'str', value: 'x' },
              { name: 'flag', type: 'bool', value: 'false' },
            ],
          },
        },
      ],
    });
  });

  it.each<[string, string[], Record<string, ScriptParamSetting>, string]>([
    [
      '343 combinations',
      ['a', 'b', 'c'],
      { a: numeric('int', '1', '1', '7'), b: numeric('int', '1', '1', '7'), c: numeric('float', '0', '1', '6') },
      'Too many combinations (343). Maximum is 256. Reduce ranges, steps, or fewer optimized parameters.',
    ],
    [
      'three ranges of a million values',
      ['a', 'b', 'c'],
      {
        a: numeric('int', '1', '1', '1000000'),
        b: numeric('int', '1', '1', '1000000'),
        c: numeric('int', '1', '1', '1000000'),
      },
      'Too many combinations (1000000000000000000). Maximum is 256. Reduce ranges, steps, or fewer optimized parameters.',
    ],
    [
      'the first failing parameter',
      ['a', 'b'],
      { a: numeric('int', '1', '', '3'), b: numeric('int', '', '1', '3') },
      'Step is required for "a" when optimizing numeric parameters.',
    ],
  ])('refuses %s before building anything', (_, names, settings, message) => {
    const { result, calls } = build(names, settings);
    expect(result).toEqual({ ok: false, message });
    expect(calls).toEqual([]);
  });

  it('256 combinations are allowed', () => {
    const { result } = build(['a', 'b'], { a: numeric('int', '1', '1', '16'), b: numeric('int', '1', '1', '16') });
    expect(result.ok && result.runs.length).toBe(256);
  });

  it('labels sort by code unit, and a name without a setting is a fixed empty text', () => {
    expect(paramsLabel({ b: '1', B: '2', a: '3' })).toBe('B=2, a=3, b=1');
    const { result } = build(['z', 'a'], { a: fixed('bool', 'true') });
    expect(result.ok && result.runs.map((run) => run.label)).toEqual(['a=true, z=', 'a=false, z=']);
  });
});

describe('genes', () => {
  it('one per name in order, with trimmed types and their alleles', () => {
    expect(
      buildGeneticGenes(['FAST', 'MODE', 'ON'], {
        FAST: numeric(' int ', '2', '2', '6'),
        MODE: fixed('', 'x'),
        ON: fixed('bool', 'true'),
      }),
    ).toEqual({
      ok: true,
      genes: [
        { name: 'FAST', type: 'int', alleles: ['2', '4', '6'] },
        { name: 'MODE', type: 'str', alleles: ['x'] },
        { name: 'ON', type: 'bool', alleles: ['true', 'false'] },
      ],
    });
  });

  it.each<[string, Record<string, ScriptParamSetting>, string]>([
    ['nothing varies', { FAST: numeric('int', '2', '1', '2'), MODE: fixed('str', 'x') }, NO_VARIED_GENE_TEXT],
    ['a range fails', { FAST: numeric('int', '2', '0', '4'), MODE: fixed('str', 'x') }, ZERO_STEP_TEXT],
  ])('refused when %s', (_, settings, message) => {
    expect(buildGeneticGenes(['FAST', 'MODE'], settings)).toEqual({ ok: false, message });
  });
});
