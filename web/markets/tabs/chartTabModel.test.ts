import { describe, expect, it } from 'vitest';
import { algoLabelFromPath, newAlgoId, normalizeForwardParams } from './chartTabModel';

describe('normalizeForwardParams', () => {
  it.each([
    ['not an object', 'x', {}],
    ['a list', [{ type: 'int', value: 1 }], {}],
    ['null', null, {}],
    [
      'object entries',
      { a: { type: ' Float ', value: 1.5 }, b: { value: null }, c: { type: '', value: 'x' }, d: {} },
      {
        a: { type: 'float', value: '1.5' },
        b: { type: 'int', value: '' },
        c: { type: 'int', value: 'x' },
        d: { type: 'int', value: '' },
      },
    ],
    [
      'bare entries',
      { n: 3, t: 'abc', f: false, l: [1, 2], z: null },
      {
        n: { type: 'int', value: '3' },
        t: { type: 'int', value: 'abc' },
        f: { type: 'int', value: 'false' },
        l: { type: 'int', value: '1,2' },
        z: { type: 'int', value: '' },
      },
    ],
  ])('%s', (_, input, expected) => {
    expect(normalizeForwardParams(input)).toEqual(expected);
  });
});

describe('algoLabelFromPath', () => {
  it.each([
    ['C:\\bundles\\trend.morvex.json', 'trend'],
    ['/home/u/x.JSON', 'x'],
    ['a/b/Mean Rev.MORVEX.JSON', 'Mean Rev'],
    ['plain', 'plain'],
    ['  spaced.json  ', 'spaced'],
    ['folder/', 'algo'],
    ['.morvex.json', 'algo'],
    ['', 'algo'],
    [undefined, 'algo'],
  ])('%s gives %s', (path, label) => {
    expect(algoLabelFromPath(path)).toBe(label);
  });
});

describe('newAlgoId', () => {
  it('is "zv-algo-", the time, "-" and seven base-36 characters', () => {
    const ids = new Set(Array.from({ length: 50 }, () => newAlgoId(1700000000123)));
    for (const id of ids) expect(id).toMatch(/^zv-algo-1700000000123-[0-9a-z]{7}$/);
    expect(ids.size).toBeGreaterThan(45);
  });
});
