import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { OhlcBar } from '../data/ohlcCache';
import type { TradeChip } from './tradeChips';

// The chart library draws on canvases jsdom does not have: a stand-in records what the chart is told.
const lib = vi.hoisted(() => {
  type Handler = (value: unknown) => void;
  class FakeSeries {
    calls: [string, unknown][] = [];
    lines: { options: Record<string, unknown> }[] = [];
    constructor(readonly kind: string) {}
    setData(data: unknown[]) {
      this.calls.push(['setData', data.length]);
    }
    update(point: unknown) {
      this.calls.push(['update', point]);
    }
    priceScale() {
      return { applyOptions: () => undefined };
    }
    priceToCoordinate(price: number) {
      return 500 - price;
    }
    createPriceLine(options: Record<string, unknown>) {
      const line = { options };
      this.lines.push(line);
      return line;
    }
    removePriceLine(line: unknown) {
      this.lines = this.lines.filter((l) => l !== line);
    }
    priceLines() {
      return [...this.lines];
    }
  }
  class FakeChart {
    series: FakeSeries[] = [];
    rangeHandlers = new Set<Handler>();
    crosshairHandlers = new Set<Handler>();
    removed = false;
    addSeries(kind: string) {
      const series = new FakeSeries(kind);
      this.series.push(series);
      return series;
    }
    timeScale() {
      return {
        subscribeVisibleLogicalRangeChange: (fn: Handler) => this.rangeHandlers.add(fn),
        unsubscribeVisibleLogicalRangeChange: (fn: Handler) => this.rangeHandlers.delete(fn),
        options: () => ({ barSpacing: 10 }),
        applyOptions: () => undefined,
      };
    }
    subscribeCrosshairMove(fn: Handler) {
      this.crosshairHandlers.add(fn);
    }
    unsubscribeCrosshairMove(fn: Handler) {
      this.crosshairHandlers.delete(fn);
    }
    applyOptions() {}
    remove() {
      this.removed = true;
    }
    range(from: number) {
      [...this.rangeHandlers].forEach((fn) => fn({ from, to: from + 100 }));
    }
  }
  const charts: FakeChart[] = [];
  return { charts, FakeChart };
});

vi.mock('lightweight-charts', () => ({
  createChart: () => {
    const chart = new lib.FakeChart();
    lib.charts.push(chart);
    return chart;
  },
  CandlestickSeries: 'Candlestick',
  HistogramSeries: 'Histogram',
  LineStyle: { Dotted: 1 },
  ColorType: { Solid: 'solid' },
}));

// The toolbar's watchlist star reads the layout's watchlist; these tests are about the chart itself.
vi.mock('../sidebar/TradeWatchlist', () => ({
  useTradeWatchlist: () => ({ entries: [], loaded: true, isWatched: () => false, toggle: () => undefined }),
}));

const { MainPriceChart } = await import('./MainPriceChart');

const bar = (day: number, c = 10): OhlcBar => ({
  t: `2024-01-${String(day).padStart(2, '0')}T00:00:00Z`,
  o: 10,
  h: 12,
  l: 9,
  c,
  v: 100,
});
const chart = () => lib.charts.at(-1)!;
const candles = () => chart().series[0]!;
const volume = () => chart().series[1]!;

afterEach(() => {
  cleanup();
  lib.charts.length = 0;
});

describe('MainPriceChart: bars', { timeout: 30_000 }, () => {
  it('draws in place: a tick updates one point, a new bar appends, prepended history is set in full', () => {
    const first = [bar(2), bar(3), bar(4)];
    const view = render(<MainPriceChart bars={first} chartAsset="AAPL" />);
    expect(candles().calls).toEqual([['setData', 3]]);
    expect(volume().calls).toEqual([['setData', 3]]);

    view.rerender(<MainPriceChart bars={[bar(2), bar(3), bar(4, 11)]} chartAsset="AAPL" />);
    expect(candles().calls.at(-1)).toEqual(['update', { time: 1704326400, open: 10, high: 12, low: 9, close: 11 }]);
    expect(volume().calls.at(-1)).toEqual(['update', expect.objectContaining({ time: 1704326400, value: 100 })]);

    view.rerender(<MainPriceChart bars={[bar(2), bar(3), bar(4, 11), bar(5)]} chartAsset="AAPL" />);
    expect(candles().calls.at(-1)?.[0]).toBe('update');

    view.rerender(<MainPriceChart bars={[bar(1), bar(2), bar(3), bar(4, 11), bar(5)]} chartAsset="AAPL" />);
    expect(candles().calls.at(-1)).toEqual(['setData', 5]);

    // The same content in a new list draws nothing; an empty list keeps what is drawn.
    const count = candles().calls.length;
    view.rerender(<MainPriceChart bars={[bar(1), bar(2), bar(3), bar(4, 11), bar(5)]} chartAsset="AAPL" />);
    view.rerender(<MainPriceChart bars={[]} chartAsset="AAPL" />);
    expect(candles().calls).toHaveLength(count);
    expect(lib.charts).toHaveLength(1);
  });

  it.each([
    ['symbol', { chartAsset: 'MSFT' }],
    ['timeframe', { chartTimeframe: '1Hour' }],
  ])('another %s empties the series at once and sets the next list in full, even an equal one', (_name, change) => {
    const bars = [bar(2), bar(3)];
    const view = render(<MainPriceChart bars={bars} chartAsset="AAPL" chartTimeframe="D1" />);
    view.rerender(<MainPriceChart bars={[]} chartAsset="AAPL" chartTimeframe="D1" {...change} />);
    expect(candles().calls).toEqual([
      ['setData', 2],
      ['setData', 0],
    ]);
    expect(volume().calls.at(-1)).toEqual(['setData', 0]);
    view.rerender(<MainPriceChart bars={bars} chartAsset="AAPL" chartTimeframe="D1" {...change} />);
    expect(candles().calls.at(-1)).toEqual(['setData', 2]);
  });

  it('removes its chart when it goes away', () => {
    const view = render(<MainPriceChart bars={[bar(2)]} />);
    view.unmount();
    expect(chart().removed).toBe(true);
    expect(chart().rangeHandlers.size).toBe(0);
    expect(chart().crosshairHandlers.size).toBe(0);
  });
});

describe('MainPriceChart: load-more', { timeout: 30_000 }, () => {
  it('asks at the left edge one load at a time, and again once it settled', async () => {
    let settle: (ok: boolean) => void = () => {};
    const onLoadMore = vi.fn(
      () => new Promise<void>((resolve, reject) => (settle = (ok) => (ok ? resolve() : reject(new Error('x'))))),
    );
    render(<MainPriceChart bars={[bar(2)]} onLoadMore={onLoadMore} />);
    act(() => chart().range(11));
    expect(onLoadMore).not.toHaveBeenCalled();
    act(() => chart().range(10));
    act(() => chart().range(-5));
    expect(onLoadMore).toHaveBeenCalledTimes(1);
    await act(async () => settle(false));
    act(() => chart().range(3));
    expect(onLoadMore).toHaveBeenCalledTimes(2);
    await act(async () => settle(true));
    act(() => chart().range(3));
    expect(onLoadMore).toHaveBeenCalledTimes(3);
  });

  it('a chart created without the handler never asks, even when it is given later', () => {
    const onLoadMore = vi.fn(async () => {});
    const view = render(<MainPriceChart bars={[bar(2)]} />);
    view.rerender(<MainPriceChart bars={[bar(2)]} onLoadMore={onLoadMore} />);
    act(() => chart().range(0));
    expect(onLoadMore).not.toHaveBeenCalled();
  });
});

describe('MainPriceChart: legend and trade chips', { timeout: 30_000 }, () => {
  it('shows the bar under the crosshair and hides off the bars', () => {
    render(<MainPriceChart bars={[bar(2)]} />);
    const move = (param: unknown) => act(() => [...chart().crosshairHandlers].forEach((fn) => fn(param)));
    const seriesData = new Map<unknown, unknown>([
      [candles(), { open: 10, high: 12, low: 9, close: 11 }],
      [volume(), { value: 1500 }],
    ]);
    move({ point: { x: 1, y: 1 }, seriesData });
    expect(screen.getByTestId('ohlc-legend').textContent).toContain('Vol 1.50K');
    move({ point: undefined, seriesData });
    expect(screen.queryByTestId('ohlc-legend')).toBeNull();
    move({ point: { x: 1, y: 1 }, seriesData: new Map() });
    expect(screen.queryByTestId('ohlc-legend')).toBeNull();
  });

  it('draws a dotted line per chip; chips of one price stack 22 px apart; short chips are red', () => {
    const chips: TradeChip[] = [
      { id: 'ord-1', price: 100, kind: 'order', direction: 'LONG', chipText: 'LONG · $100.00 · 5' },
      { id: 'pos-x', price: 120, kind: 'position', direction: 'SHORT', chipText: 'SHORT · $120.00' },
      { id: 'ord-2', price: 100, kind: 'order', direction: 'LONG', chipText: 'LONG · $100.00 · 7' },
    ];
    const view = render(<MainPriceChart bars={[bar(2)]} tradeMarkers={chips} />);
    expect(candles().lines.map((line) => [line.options.price, line.options.lineStyle, line.options.color])).toEqual([
      [100, 1, '#28c840'],
      [100, 1, '#28c840'],
      [120, 1, '#ef5350'],
    ]);
    const labels = screen.getAllByTestId('trade-chip');
    expect(labels.map((label) => [label.textContent, label.style.top])).toEqual([
      ['LONG · $100.00 · 5', '400px'],
      ['LONG · $100.00 · 7', '422px'],
      ['SHORT · $120.00', '380px'],
    ]);
    expect(labels[2]!.style.background).toBe('var(--color-error)');

    view.rerender(<MainPriceChart bars={[bar(2)]} tradeMarkers={[]} />);
    expect(candles().lines).toEqual([]);
    expect(screen.queryAllByTestId('trade-chip')).toEqual([]);
  });
});
