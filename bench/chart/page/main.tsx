// The main price chart alone over the candle cache, with the measurements the bench calls. Each figure is
// the time from a cache write until the chart has drawn it: the synchronous work of the write and the
// render, plus every animation-frame and resize callback that ran for it (the chart draws in those), so
// that waiting for the display's next frame is not counted as work. Of that work, `library` is the part
// spent inside the chart library: its series' data calls and its animation-frame callbacks (nothing else on
// the page asks for frames), so that what is left is this interface's own.

import { CandlestickSeries, createChart, HistogramSeries, type UTCTimestamp } from 'lightweight-charts';
import { useSyncExternalStore } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { barsToSeriesData } from '../../../web/markets/chart/chartData';
import {
  applyVolumeScaleMargins,
  candleSeriesColors,
  chartOptions,
  readChartThemeColors,
  volumeSeriesOptions,
} from '../../../web/markets/chart/chartTheme';
import { MainPriceChart } from '../../../web/markets/chart/MainPriceChart';
import { OhlcCacheStore, selectCachedBars, type OhlcBar } from '../../../web/markets/data/ohlcCache';
import { TradeWatchlistProvider } from '../../../web/markets/sidebar/TradeWatchlist';
import { chartCanvasPixels } from '../../../tests/support/chartCanvas';
import { frame, measureFrames } from '../../support/frameTiming';

// A chart of a tab, as the trading view mounts it (the tab's indicator list is then followed, here empty).
const TAB = 'bench-tab';
const SYMBOL = 'BENCH';
const TIMEFRAME = '1Min';
const STEP_S = 60;
const CHART = '[data-testid="main-price-chart-canvas"]';

let mountKey = 0;
const listeners = new Set<() => void>();
const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};
const remount = () => {
  mountKey += 1;
  listeners.forEach((listener) => listener());
};

function Bench() {
  const key = useSyncExternalStore(subscribe, () => mountKey);
  const bars = OhlcCacheStore((state) => selectCachedBars(state, SYMBOL, TIMEFRAME));
  if (key === 0) return null;
  return (
    <div style={{ display: 'flex', width: '100vw', height: '100vh' }}>
      <MainPriceChart key={key} bars={bars} chartTabId={TAB} chartAsset={SYMBOL} chartTimeframe={TIMEFRAME} />
    </div>
  );
}

/** Bars of one minute each, as the engine sends them: ascending ISO times. */
function series(count: number, firstSecond: number): OhlcBar[] {
  const out: OhlcBar[] = [];
  for (let i = 0; i < count; i++) {
    const s = firstSecond + i * STEP_S;
    const c = 100 + Math.sin(s / 3000) * 10 + Math.sin(s / 170) * 2;
    out.push({ t: new Date(s * 1000).toISOString(), o: c - 0.3, h: c + 1, l: c - 1, c, v: 1000 + (i % 500) * 10 });
  }
  return out;
}

let libraryMs = 0;
const timedInLibrary = <A extends unknown[], R>(fn: (...args: A) => R) =>
  function (this: unknown, ...args: A): R {
    const start = performance.now();
    try {
      return fn.apply(this, args);
    } finally {
      libraryMs += performance.now() - start;
    }
  };
// Every series of the library shares one prototype: its data calls are timed there.
const probe = createChart(document.createElement('div'));
const seriesPrototype = Object.getPrototypeOf(probe.addSeries(CandlestickSeries)) as Record<string, unknown>;
probe.remove();
for (const name of ['update', 'setData']) {
  const method = seriesPrototype[name] as (...args: unknown[]) => unknown;
  seriesPrototype[name] = timedInLibrary(method);
}
const frameBeforeLibrary = window.requestAnimationFrame.bind(window);
window.requestAnimationFrame = (callback) => frameBeforeLibrary(timedInLibrary(callback));

async function measure(write: () => void): Promise<{ work: number; painted: number; library: number; callbacks: number }> {
  const frames = await measureFrames(() => {
    libraryMs = 0;
    flushSync(write);
  });
  return { ...frames, library: libraryMs };
}

const cache = () => OhlcCacheStore.getState();
const bars = () => selectCachedBars(cache(), SYMBOL, TIMEFRAME);
const lastSecond = () => Date.parse(String(bars().at(-1)!.t)) / 1000;
const firstSecond = () => Date.parse(String(bars()[0]!.t)) / 1000;

const bench = {
  /** A fresh chart of `count` cached bars, from the cache write to its first drawing. */
  async firstPaint(count: number) {
    flushSync(() => {
      mountKey = 0;
      listeners.forEach((listener) => listener());
    });
    cache().clearCache();
    const fresh = series(count, Date.UTC(2020, 0, 1) / 1000);
    return measure(() => {
      cache().setOHLC(SYMBOL, TIMEFRAME, fresh);
      remount();
    });
  },
  /** One streamed bar after the last, as the live stream writes it. */
  async streamBar() {
    const t = new Date((lastSecond() + STEP_S) * 1000).toISOString();
    return measure(() => cache().upsertBar(SYMBOL, TIMEFRAME, { t, o: 100, h: 101, l: 99, c: 100.5, v: 1200 }));
  },
  /** `count` older bars prepended, as a load-more writes them. */
  async loadMore(count: number) {
    const older = series(count, firstSecond() - count * STEP_S);
    return measure(() => cache().prependOHLC(SYMBOL, TIMEFRAME, older));
  },
  /**
   * The floor the library sets: a bare chart of its own (the main chart's options and series, the same size,
   * no interface around it) holding `count` bars, and `runs` bars added after the last with the two series'
   * `update`, each to its drawing. The main chart is unmounted meanwhile; the next `firstPaint` mounts it.
   */
  async bareChartBars(count: number, runs: number) {
    flushSync(() => {
      mountKey = 0;
      listeners.forEach((listener) => listener());
    });
    const host = document.createElement('div');
    host.style.cssText = 'position: fixed; inset: 0';
    document.body.appendChild(host);
    const colors = readChartThemeColors();
    const chart = createChart(host, chartOptions(colors));
    const candles = chart.addSeries(CandlestickSeries, candleSeriesColors(colors));
    const volume = chart.addSeries(HistogramSeries, volumeSeriesOptions(colors));
    applyVolumeScaleMargins(volume);
    const start = Date.UTC(2020, 0, 1) / 1000;
    const data = barsToSeriesData(series(count, start), colors);
    candles.setData(data.candles);
    volume.setData(data.volume);
    await frame();
    await frame();
    const figures = [];
    for (let i = 0; i < runs; i++) {
      const time = (start + (count + i) * STEP_S) as UTCTimestamp;
      figures.push(
        await measure(() => {
          candles.update({ time, open: 100, high: 101, low: 99, close: 100.5 });
          volume.update({ time, value: 1200, color: colors.up });
        }),
      );
    }
    chart.remove();
    host.remove();
    return figures;
  },
  /** What the chart's series show, and what its pane has drawn. */
  state() {
    const element = document.querySelector(CHART);
    return { series: element?.getAttribute('data-series') ?? '', bars: bars().length, ...chartCanvasPixels(CHART) };
  },
};

(window as unknown as { chartBench: typeof bench }).chartBench = bench;
// The chart's toolbar reads the watchlist; the bench keeps it in memory.
const memoryWatchlist = {
  init: () => Promise.resolve(),
  get: (_key: string, fallback?: unknown) => fallback,
  set: () => Promise.resolve(),
};

createRoot(document.getElementById('root')!).render(
  <TradeWatchlistProvider config={memoryWatchlist}>
    <Bench />
  </TradeWatchlistProvider>,
);
