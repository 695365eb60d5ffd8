// Measurements of the candle cache writers, its footprint and the symbol search. Each figure is the time of
// one call, repeated; the report gives min/median/max in milliseconds and the median's share of its limit.

import { OhlcCacheStore, ohlcCacheFootprint, type OhlcBar } from '../../web/markets/data/ohlcCache';
import { sortAndFilterSymbols } from '../../web/markets/sidebar/symbolPanels';
import { figureLine } from '../support/figures';

declare const test: (name: string, fn: () => void | Promise<void>) => void;

const BARS = 100_000;
const SYMBOLS = 10_000;

function series(count: number): OhlcBar[] {
  const start = Date.UTC(2000, 0, 1) / 1000;
  const out: OhlcBar[] = [];
  for (let i = 0; i < count; i++) {
    const c = 100 + Math.sin(i / 50) * 10;
    out.push({ t: new Date((start + i * 60) * 1000).toISOString(), o: c, h: c + 1, l: c - 1, c, v: 1000 + i });
  }
  return out;
}

/** Times `fn`, each time after an untimed `prepare`. */
function measure(runs: number, fn: (i: number) => void, prepare?: () => void): number[] {
  for (let i = 0; i < 3; i++) {
    prepare?.();
    fn(i); // warm-up
  }
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    prepare?.();
    const start = performance.now();
    fn(i);
    times.push(performance.now() - start);
  }
  return times.sort((a, b) => a - b);
}

const report = (name: string, times: number[], limit: number) =>
  console.log(figureLine(name, times, { limit, digits: 3, width: 60 }));

test('markets data', () => {
  const bars = series(BARS);
  const store = OhlcCacheStore.getState();
  store.setOHLC('BENCH', '1m', bars);
  const last = Date.parse(String(bars[bars.length - 1]!.t)) / 1000;

  report(
    'upsertBar, new last bar (100,000 bars)',
    measure(50, (i) => {
      const t = new Date((last + (i + 1) * 60) * 1000).toISOString();
      store.upsertBar('BENCH', '1m', { t, o: 1, h: 2, l: 0.5, c: 1.5, v: 10 });
    }),
    5,
  );
  report(
    'upsertBar, replacing a middle bar (100,000 bars)',
    measure(50, (i) => {
      store.upsertBar('BENCH', '1m', { ...bars[BARS / 2 + i]!, c: 7 });
    }),
    5,
  );
  report(
    'updateLastBarFromTick (100,000 bars)',
    measure(50, (i) => store.updateLastBarFromTick('BENCH', '1m', 100 + i / 100)),
    5,
  );

  // The monitor's count while the series streams: each new live bar makes a new list.
  let streamed = last + 1000 * 60;
  report(
    'ohlcCacheFootprint after a new live bar (100,000 bars)',
    measure(
      15,
      () => store.getCacheFootprint(),
      () => {
        streamed += 60;
        store.upsertBar('BENCH', '1m', { t: new Date(streamed * 1000).toISOString(), o: 1, h: 2, l: 0.5, c: 1.5, v: 10 });
      },
    ),
    60,
  );

  const cache = { BENCH_1Min: { bars, fetched_at: new Date().toISOString() } };
  report(
    'ohlcCacheFootprint (100,000 bars)',
    measure(15, () => ohlcCacheFootprint(cache)),
    60,
  );
  // A series that was just loaded: none of its bars has been counted yet.
  const loaded = Array.from({ length: 18 }, () => ({ BENCH_1Min: { bars: bars.map((bar) => ({ ...bar })) } }));
  let fresh = 0;
  report(
    'ohlcCacheFootprint, first count (100,000 bars)',
    measure(15, () => ohlcCacheFootprint(loaded[fresh++]!)),
    60,
  );

  const symbols = Array.from({ length: SYMBOLS }, (_, i) => {
    const code = (i * 7919) % SYMBOLS;
    return { symbol: `S${code.toString(36).toUpperCase().padStart(4, 'A')}`, name: `Invented Company ${code}` };
  });
  report(
    'filter and sort 10,000 symbols (search "co 12")',
    measure(20, () => sortAndFilterSymbols(symbols, 'company 12')),
    30,
  );
  report(
    'sort 10,000 symbols (blank search)',
    measure(20, () => sortAndFilterSymbols(symbols, '')),
    30,
  );
});
