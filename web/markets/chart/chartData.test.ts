import { describe, expect, it } from 'vitest';
import { OhlcCacheStore, selectCachedBars, type OhlcBar } from '../data/ohlcCache';
import {
  barsToCandles,
  barsToVolume,
  barToCandle,
  barUpdateKind,
  formatVolume,
  lastBarSignature,
  sameBar,
} from './chartData';
import { toUnixSeconds } from './chartTime';

const bar = (t: string, c = 1.5, extra: Partial<OhlcBar> = {}): OhlcBar => ({ t, o: 1, h: 2, l: 0.5, c, v: 10, ...extra });
const colors = { up: 'UP', down: 'DOWN' };

describe('toUnixSeconds over the engine time forms', () => {
  it.each([
    ['2024-01-03T14:30:00Z', 1_704_292_200],
    ['2024-01-03T14:30:00+00:00', 1_704_292_200],
    ['2024-01-03T14:30:00.000Z', 1_704_292_200],
    ['2024-01-03T09:30:00-05:00', 1_704_292_200],
    ['2024-01-03 14:30:00Z', 1_704_292_200],
    ['2024-01-03', 1_704_240_000],
    ['  2024-01-03T14:30:00Z  ', 1_704_292_200],
    ['2024-01-03T14:30:00.999999+01:00', 1_704_288_600],
    ['2024-01-03T14:30:00.5Z', 1_704_292_200],
    ['2024-01-03T14:30:00.Z', null],
    ['2024-01-03T14:30:00+0100', 1_704_288_600],
    ['2024-01-03T14:30Z', 1_704_292_200],
    ['2024-02-29T00:00:00Z', 1_709_164_800],
    ['2024-02-29', 1_709_164_800],
    ['1969-12-31T23:59:59.5Z', -1],
    ['2024-1-03T14:30:00Z', null],
    ['2024-01-03T14:30:00ZZ', null],
    [1_704_292_200, null],
    ['1704292200', null],
  ])('%j gives %j', (input, seconds) => {
    expect(toUnixSeconds(input)).toBe(seconds);
  });

  it('reads the common forms as the general parser does', () => {
    const texts: string[] = [];
    for (let day = 0; day < 800; day += 7) {
      const moment = new Date(Date.UTC(2023, 0, 1) + day * 86_400_000 + day * 61_001);
      const iso = moment.toISOString();
      texts.push(iso, `${iso.slice(0, 19)}Z`, iso.slice(0, 10), `${iso.slice(0, 19)}-04:30`);
    }
    for (const text of texts) expect([text, toUnixSeconds(text)]).toEqual([text, Math.floor(Date.parse(text) / 1000)]);
  });
});

describe('bar conversion', () => {
  it('drops bars without a usable time and keeps the order', () => {
    const bars = [
      bar('1970-01-01T00:01:40Z'),
      { ...bar(''), t: undefined } as unknown as OhlcBar,
      bar('1970-01-01T00:03:20Z'),
    ];
    expect(barsToCandles(bars).map((c) => c.time)).toEqual([100, 200]);
    expect(barsToVolume(bars, colors).map((c) => c.time)).toEqual([100, 200]);
  });

  it('reads numeric texts as numbers and colours volume by close against open', () => {
    const text = { t: '1970-01-01T00:01:40Z', o: '2', h: '3', l: '1', c: '2.5', v: '7' } as unknown as OhlcBar;
    expect(barToCandle(text)).toEqual({ time: 100, open: 2, high: 3, low: 1, close: 2.5 });
    expect(barsToVolume([text, bar('1970-01-01T00:03:20Z', 1), bar('1970-01-01T00:05:00Z', 0.9)], colors)).toEqual([
      { time: 100, value: 7, color: 'UP' },
      { time: 200, value: 10, color: 'UP' },
      { time: 300, value: 10, color: 'DOWN' },
    ]);
  });
});

describe('sameBar', () => {
  it.each([
    ['equal bars', bar('a'), bar('a'), true],
    ['numeric text against number', bar('a'), { ...bar('a'), c: '1.5' as unknown as number }, true],
    ['other time', bar('a'), bar('b'), false],
    ['other close', bar('a'), bar('a', 2), false],
    ['a field that is no number', { ...bar('a'), v: NaN }, { ...bar('a'), v: NaN }, false],
    ['a missing bar', bar('a'), undefined, false],
  ])('%s', (_name, a, b, same) => {
    expect(sameBar(a, b)).toBe(same);
  });
});

describe('sameBar of one object with itself', () => {
  it.each([
    ['numbers', bar('a'), true],
    ['numeric texts', { ...bar('a'), v: '10' as unknown as number }, true],
    ['a field that is no number', { ...bar('a'), c: NaN }, false],
  ])('%s', (_name, one, same) => {
    expect(sameBar(one, one)).toBe(same);
  });

  it('a list holding a bar that is no number is always drawn in full', () => {
    const broken = { ...bar('d2'), h: NaN };
    const list = [bar('d1'), broken, bar('d3')];
    expect(barUpdateKind(list, [...list])).toBe('full');
  });
});

describe('barUpdateKind', () => {
  const base = [bar('d1'), bar('d2'), bar('d3')];
  it.each<[string, unknown, unknown, string]>([
    ['previous empty', [], base, 'full'],
    ['previous missing', undefined, base, 'full'],
    ['next empty', base, [], 'full'],
    ['identical lists', base, base.map((b) => ({ ...b })), 'none'],
    ['changed last close', base, [bar('d1'), bar('d2'), bar('d3', 9)], 'lastBar'],
    ['one new bar', base, [...base, bar('d4')], 'append'],
    ['two new bars', base, [...base, bar('d4'), bar('d5')], 'full'],
    ['one older bar prepended', base, [bar('d0'), ...base], 'full'],
    ['one bar fewer', base, base.slice(0, 2), 'full'],
    ['an older bar changed', base, [bar('d1', 7), bar('d2'), bar('d3')], 'full'],
    ['an older bar changed while one is appended', base, [bar('d1'), bar('d2', 7), bar('d3'), bar('d4')], 'full'],
  ])('%s gives %s', (_name, previous, next, kind) => {
    expect(barUpdateKind(previous, next)).toBe(kind);
  });
});

describe('barUpdateKind of lists the candle cache made by a live bar', () => {
  const day = (d: number) => `2024-01-${String(d).padStart(2, '0')}T00:00:00Z`;
  const cached = () => selectCachedBars(OhlcCacheStore.getState(), 'KIND', '1D');
  type Write = (store: ReturnType<typeof OhlcCacheStore.getState>) => void;
  const upsert =
    (d: number, c = 1.5): Write =>
    (store) =>
      store.upsertBar('KIND', '1D', bar(day(d), c));
  const tick =
    (price: number): Write =>
    (store) =>
      store.updateLastBarFromTick('KIND', '1D', price);

  // Each write follows a first streamed bar, so that the list before it was itself made by the cache.
  it.each<[string, OhlcBar[], Write, string]>([
    ['a new bar after the last', [bar(day(1)), bar(day(2))], upsert(4), 'append'],
    ['the last bar again with another close', [bar(day(1)), bar(day(2))], upsert(3, 9), 'lastBar'],
    ['the last bar again unchanged', [bar(day(1)), bar(day(2))], upsert(3), 'none'],
    ['a tick that moves the close', [bar(day(1)), bar(day(2))], tick(1.75), 'lastBar'],
    ['a tick at the close', [bar(day(1)), bar(day(2))], tick(1.5), 'none'],
    ['a bar before the last', [bar(day(1)), bar(day(2))], upsert(2, 9), 'full'],
    ['a new bar over a bar that is no number', [bar(day(1), NaN), bar(day(2))], upsert(4), 'full'],
    ['a tick over a bar that is no number', [bar(day(1)), bar(day(2), Number.NaN)], tick(1.75), 'full'],
  ])('%s gives %s, as a comparison of the bars does', (_name, loaded, write, kind) => {
    const store = OhlcCacheStore.getState();
    store.setOHLC('KIND', '1D', loaded);
    store.upsertBar('KIND', '1D', bar(day(3)));
    const before = cached();
    write(OhlcCacheStore.getState());
    const after = cached();
    expect(barUpdateKind(before, after)).toBe(kind);
    expect(barUpdateKind([...before], [...after])).toBe(kind);
  });

  it('reads the older bars once per loaded series, not again for every streamed bar', () => {
    let reads = 0;
    const counted = (d: number): OhlcBar => {
      const plain = bar(day(d));
      return Object.defineProperty(plain, 'o', {
        get: () => {
          reads += 1;
          return 1;
        },
        enumerable: true,
      });
    };
    const store = OhlcCacheStore.getState();
    store.setOHLC('KIND', '1D', [1, 2, 3, 4, 5].map(counted));
    let applied = cached();
    const kinds: string[] = [];
    const readsPerWrite: number[] = [];
    for (const write of [upsert(6), upsert(6, 3), tick(2.5), upsert(7), upsert(8)]) {
      write(OhlcCacheStore.getState());
      reads = 0;
      kinds.push(barUpdateKind(applied, cached()));
      readsPerWrite.push(reads);
      applied = cached();
    }
    expect(kinds).toEqual(['append', 'lastBar', 'lastBar', 'append', 'append']);
    expect(readsPerWrite).toEqual([5, 0, 0, 0, 0]);
  });

  it('compares in full a list that is not the one the cache made it from', () => {
    const store = OhlcCacheStore.getState();
    store.setOHLC('KIND', '1D', [bar(day(1)), bar(day(2))]);
    const first = cached();
    upsert(3)(store);
    const second = cached();
    upsert(4)(OhlcCacheStore.getState());
    expect(barUpdateKind(first, cached())).toBe('full');
    expect(barUpdateKind(second, cached())).toBe('append');
    const edited = [...second];
    edited[0] = bar(day(1), 7);
    expect(barUpdateKind(edited, cached())).toBe('full');
  });
});

describe('lastBarSignature', () => {
  it.each<[string, unknown, string]>([
    ['no list', null, '0'],
    ['an empty list', [], '0'],
    [
      'three bars',
      [bar('x'), bar('y'), { t: '2024-01-03', o: 1, h: 2, l: 0.5, c: 1.5, v: 10 }],
      '3|2024-01-03|1|2|0.5|1.5|10',
    ],
    ['a last bar without v', [{ t: 'x', o: 1, h: 2, l: 0.5, c: 1.5 }], '1|x|1|2|0.5|1.5|'],
  ])('%s gives %s', (_name, bars, signature) => {
    expect(lastBarSignature(bars)).toBe(signature);
  });

  it('changes when the last bar changes in place', () => {
    expect(lastBarSignature([bar('a'), bar('b', 2)])).not.toBe(lastBarSignature([bar('a'), bar('b', 3)]));
  });
});

describe('formatVolume', () => {
  it.each<[unknown, string]>([
    [null, '—'],
    [undefined, '—'],
    ['1000', '—'],
    [NaN, '—'],
    [999, (999).toLocaleString()],
    [1000, '1.00K'],
    [1_500_000, '1.50M'],
    [2_345_000_000, '2.35B'],
    [999_999, '1000.00K'],
  ])('%j gives %j', (value, text) => {
    expect(formatVolume(value)).toBe(text);
  });
});
