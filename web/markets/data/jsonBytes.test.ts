import { describe, expect, it } from 'vitest';
import { carryListBytes, jsonListBytes, jsonNumberLength } from './jsonBytes';

const utf8JsonBytes = (value: unknown) => new TextEncoder().encode(JSON.stringify(value)).length;
// How a number has always been measured: its JavaScript text, and "null" for NaN and the infinities.
const writtenLength = (x: number) => (Number.isFinite(x) ? String(x).length : 4);

/** A small seeded generator, so that a failing case can be run again. */
function generator(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
  };
}

const bits = new DataView(new ArrayBuffer(8));
/** A double from random bits, with the biased exponent drawn from [low, high]. */
function randomDouble(random: () => number, low: number, high: number): number {
  const exponent = low + Math.floor(random() * (high - low + 1));
  bits.setUint32(0, ((random() < 0.5 ? 0 : 0x80000000) | (exponent << 20) | Math.floor(random() * 0x100000)) >>> 0);
  bits.setUint32(4, Math.floor(random() * 2 ** 32));
  return bits.getFloat64(0);
}

describe('jsonNumberLength', () => {
  const cases: [string, number[]][] = [
    ['zeros and small integers', [0, -0, 1, -1, 7, 10, 99, 100, -1000, 123456789]],
    [
      'integers up to and past 2^53',
      [2 ** 31, 2 ** 32 + 1, 2 ** 53 - 1, 2 ** 53, 2 ** 53 + 2, Number('9007199254740993'), 1e20, 1e21 - 65536],
    ],
    [
      'integers written with an exponent',
      [1e21, -1e21, 1e22, 1.5e22, 1e23, 9.999999999999999e22, 2 ** 80, Number('1234567890123456789012')],
    ],
    ['prices', [0.5, 1.25, 1234.5678, 98765.4321, 0.0001, 19.99, -3.75, 101.01, 12345678.9]],
    [
      'sums that leave full precision',
      [0.1 + 0.2, 0.3 - 0.1, 1.1 * 3, 100 + Math.sin(1) * 10, 1 / 3, -2 / 3, Math.PI, Math.E],
    ],
    [
      'tiny and huge exponents',
      [1e-6, 1e-7, 1.5e-7, 123e-20, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 1e300, -1e-300],
    ],
    [
      'next to powers of ten',
      [
        0.09999999999999999,
        0.1,
        0.10000000000000002,
        999.9999999999999,
        1000.0000000000001,
        9.999999999999998,
        1e15 - 0.5,
        1e16 + 2,
      ],
    ],
    [
      'next to powers of two',
      [2 ** -20, 2 ** -20 * (1 + 2 ** -52), 2 ** 60 * (1 - 2 ** -53), 2 ** 70, 0.5 - 2 ** -54, 2 ** 53 - 0.5],
    ],
    [
      'sixteen and seventeen digits',
      [9.007199254740993, 9.5e15 + 0.5, 90.12345678901234, 95.55555555555556, 1.0000000000000002, 4.35, 4.35 * 100],
    ],
    ['not finite (written null)', [Number.NaN, Infinity, -Infinity]],
  ];
  it.each(cases)('%s: the length of the number as JSON writes it', (_name, values) => {
    for (const value of values) expect(jsonNumberLength(value), String(value)).toBe(JSON.stringify([value]).length - 2);
  });

  it('agrees with the written length on random doubles of every range and on random decimal prices', () => {
    const seed = 20_261_217;
    const random = generator(seed);
    const mismatches: string[] = [];
    const check = (x: number) => {
      if (jsonNumberLength(x) !== writtenLength(x) && mismatches.length < 10) mismatches.push(String(x));
    };
    for (let i = 0; i < 100_000; i++) {
      check(randomDouble(random, 0, 2047)); // every exponent, NaN and the infinities included
      check(randomDouble(random, 990, 1150)); // from about 1e-10 to 1e38, where prices are
      const digits = Math.floor(random() * 10 ** (1 + Math.floor(random() * 17)));
      check(Number(`${digits}e${Math.floor(random() * 50) - 25}`));
      check(100 + Math.sin(i / 50) * 10 + Math.floor(random() * 3) - 1);
    }
    expect(mismatches, `seed ${seed}`).toEqual([]);
  });
});

describe('jsonListBytes', () => {
  it('agrees with the encoded JSON of random lists of bars and other entries', () => {
    const seed = 38;
    const random = generator(seed);
    const texts = ['', '2024-01-01T00:00:00Z', 'ünï', '😀', 'a"b\\c', 'line\nbreak', '\u0001', '\ud800'];
    const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)]!;
    const scalar = () =>
      pick<() => unknown>([
        () => randomDouble(random, 990, 1150),
        () => Math.round(random() * 1e6) / 100,
        () => Math.floor(random() * 1e9) - 5e8,
        () => pick(texts),
        () => pick([null, undefined, true, false, Number.NaN, -0]),
      ])();
    const entry = (): unknown =>
      random() < 0.8
        ? { t: pick(texts), o: scalar(), h: scalar(), l: scalar(), c: scalar(), v: scalar() }
        : pick<() => unknown>([
            scalar,
            () => [scalar(), scalar()],
            () => ({ [pick(texts)]: scalar() }),
            () => new Date(0),
          ])();
    for (let round = 0; round < 300; round++) {
      const list = Array.from({ length: Math.floor(random() * 20) }, entry);
      expect(jsonListBytes(list), `seed ${seed}, ${JSON.stringify(list)}`).toBe(utf8JsonBytes(list));
    }
  });

  it('counts a list again when its length changed in place', () => {
    const list: unknown[] = [{ t: 'a', c: 1.5 }];
    expect(jsonListBytes(list)).toBe(utf8JsonBytes(list));
    list.push({ t: 'b', c: 0.1 + 0.2 });
    expect(jsonListBytes(list)).toBe(utf8JsonBytes(list));
  });

  it('carries a counted size over to a list made by one insertion or replacement, without reading it', () => {
    const bar = (c: number) => ({ t: '2024-01-01T00:00:00Z', o: 1, h: 2, l: 0.5, c, v: 100 });
    // Stand-ins of the right length but other content: their count can only come from the carried size.
    const standIn = (list: readonly unknown[]) => list.map(() => 0);
    const steps: [string, unknown[], unknown, { entry: unknown }?][] = [];
    const empty: unknown[] = [];
    const one = [bar(1.1)];
    const two = [one[0], bar(0.1 + 0.2)];
    const between = [one[0], bar(-3), two[1]];
    const replaced = [bar(7), between[1], two[1]];
    steps.push(['first bar', one, one[0]], ['appended', two, two[1]], ['inserted', between, between[1]]);
    steps.push(['replaced', replaced, replaced[0], { entry: one[0] }]);
    jsonListBytes(empty);
    let previous: unknown[] = empty;
    for (const [name, list, added, removed] of steps) {
      const next = standIn(list);
      carryListBytes(previous, next, added, removed);
      expect(jsonListBytes(next), name).toBe(utf8JsonBytes(list));
      previous = next;
    }
  });

  it('carries nothing from a list not yet counted', () => {
    const uncounted = [{ t: 'a', c: 1 }];
    const next = [0, 0];
    carryListBytes(uncounted, next, { t: 'b', c: 2 });
    expect(jsonListBytes(next)).toBe(utf8JsonBytes(next));
  });
});
