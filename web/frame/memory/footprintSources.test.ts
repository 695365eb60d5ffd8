import { afterEach, describe, expect, it } from 'vitest';
import { measureCacheFootprint, registerFootprintSource, type CacheFootprint } from './footprintSources';

const footprint = (entries: [string, number, number][]): CacheFootprint => ({
  totalBytes: entries.reduce((sum, [, , bytes]) => sum + bytes, 0),
  totalBars: entries.reduce((sum, [, bars]) => sum + bars, 0),
  keyCount: entries.length,
  entries: entries.map(([key, barCount, bytes]) => ({ key, barCount, bytes })),
});

const unregister: (() => void)[] = [];
afterEach(() => unregister.splice(0).forEach((drop) => drop()));

describe('cache footprint sources', () => {
  it.each([
    ['no source', [], { totalBytes: 0, totalBars: 0, keyCount: 0, entries: [] }],
    [
      'one source',
      [
        footprint([
          ['a', 2, 30],
          ['b', 1, 10],
        ]),
      ],
      footprint([
        ['a', 2, 30],
        ['b', 1, 10],
      ]),
    ],
    [
      'two sources, entries merged largest first',
      [
        footprint([
          ['a', 2, 30],
          ['b', 1, 10],
        ]),
        footprint([
          ['c', 4, 20],
          ['d', 1, 10],
        ]),
      ],
      footprint([
        ['a', 2, 30],
        ['c', 4, 20],
        ['b', 1, 10],
        ['d', 1, 10],
      ]),
    ],
  ])('%s', (_, measured, expected) => {
    expect(measureCacheFootprint(measured.map((value) => () => value))).toEqual(expected);
  });

  it('measure the registered sources until they are taken out', () => {
    unregister.push(registerFootprintSource(() => footprint([['x', 1, 5]])));
    const drop = registerFootprintSource(() => footprint([['y', 2, 7]]));
    expect(measureCacheFootprint().keyCount).toBe(2);
    drop();
    expect(measureCacheFootprint()).toEqual(footprint([['x', 1, 5]]));
  });
});
