// The drawing layer's logic against a chart double whose scales map time and price linearly to pixels:
// x = time - T0, y = 500 - price.
import { act, renderHook } from '@testing-library/react';
import type { IChartApi, ISeriesApi, MouseEventParams, Time } from 'lightweight-charts';
import { describe, expect, it, vi } from 'vitest';
import { drawnLineColor, useChartDrawings, type DrawingHost } from './useChartDrawings';

const T0 = 1_000;

interface SeriesDouble {
  options: Record<string, unknown>;
  data: { time: number; value: number }[];
  setData(data: { time: number; value: number }[]): void;
  applyOptions(options: Record<string, unknown>): void;
}

function chartDouble() {
  const clicks = new Set<(param: MouseEventParams<Time>) => void>();
  const timeScale = {
    timeToCoordinate: (time: number) => time - T0,
    coordinateToTime: (x: number) => x + T0,
    subscribeVisibleLogicalRangeChange: () => {},
    unsubscribeVisibleLogicalRangeChange: () => {},
  };
  const series: SeriesDouble[] = [];
  const chart = {
    timeScale: () => timeScale,
    subscribeClick: (fn: (param: MouseEventParams<Time>) => void) => clicks.add(fn),
    unsubscribeClick: (fn: (param: MouseEventParams<Time>) => void) => clicks.delete(fn),
    applyOptions: vi.fn(),
    addSeries: vi.fn((_kind: unknown, options: Record<string, unknown>) => {
      const added: SeriesDouble = {
        options: { ...options },
        data: [],
        setData(data) {
          this.data = data;
        },
        applyOptions(next) {
          Object.assign(this.options, next);
        },
      };
      series.push(added);
      return added;
    }),
    removeSeries: vi.fn(),
  };
  const candlestickSeries = { coordinateToPrice: (y: number) => 500 - y, priceToCoordinate: (p: number) => 500 - p };
  const host: DrawingHost = {
    chart: chart as unknown as IChartApi,
    candlestickSeries: candlestickSeries as unknown as ISeriesApi<'Candlestick'>,
    drawnLines: [],
  };
  const element = document.createElement('div');
  const click = (x: number, y: number) =>
    act(() => {
      for (const fn of [...clicks]) fn({ point: { x, y }, time: (x + T0) as Time } as MouseEventParams<Time>);
    });
  const pointer = (type: string, x: number, y: number) =>
    act(() => {
      element.dispatchEvent(new MouseEvent(type, { clientX: x, clientY: y, button: 0, bubbles: true }));
    });
  return { chart, host, element, series, click, pointer };
}

function setup(theme = 'dark') {
  const double = chartDouble();
  const handleRef = { current: double.host };
  const elementRef = { current: double.element };
  const hook = renderHook(({ theme: current }) => useChartDrawings(handleRef, elementRef, current), {
    initialProps: { theme },
  });
  return { ...double, hook, result: hook.result };
}

const escape = () => act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));

describe('line drawings', () => {
  it('takes two clicks on different bars, orders the points by time and uses the theme colour', () => {
    const { result, click, series, host } = setup();
    act(() => result.current.setDrawMode('line'));
    click(10, 400);
    expect(result.current.lineStartPoint).toEqual({ time: 1010, price: 100 });
    click(10, 300);
    expect(series).toHaveLength(0);
    click(5, 350);
    expect(series).toHaveLength(1);
    expect(series[0]!.data).toEqual([
      { time: 1005, value: 150 },
      { time: 1010, value: 100 },
    ]);
    expect(series[0]!.options.color).toBe(drawnLineColor('dark'));
    expect(result.current.lineStartPoint).toBeNull();
    expect(host.drawnLines).toHaveLength(1);
    expect(result.current.counts).toBe('1:0:0');
  });

  it('recolours drawn lines on a theme change, and later lines take the new colour', () => {
    const { result, click, series, hook } = setup('dark');
    act(() => result.current.setDrawMode('line'));
    click(0, 400);
    click(50, 400);
    hook.rerender({ theme: 'light' });
    expect(series[0]!.options.color).toBe(drawnLineColor('light'));
    click(0, 300);
    click(50, 300);
    expect(series[1]!.options.color).toBe(drawnLineColor('light'));
    hook.rerender({ theme: 'dark' });
    expect(series.map((s) => s.options.color)).toEqual([drawnLineColor('dark'), drawnLineColor('dark')]);
    expect(drawnLineColor('light')).not.toBe(drawnLineColor('dark'));
  });

  it('delete mode removes the line hit within the threshold and nothing elsewhere', () => {
    const { result, click, chart, host } = setup();
    act(() => result.current.setDrawMode('line'));
    click(0, 400);
    click(100, 400);
    act(() => result.current.setDrawMode(null));
    act(() => result.current.setDeleteMode(true));
    click(50, 420);
    expect(chart.removeSeries).not.toHaveBeenCalled();
    click(50, 410);
    expect(chart.removeSeries).toHaveBeenCalledTimes(1);
    expect(host.drawnLines).toHaveLength(0);
    expect(result.current.counts).toBe('0:0:0');
  });

  it('Escape ends the drawing mode with its first point, and the delete mode', () => {
    const { result, click } = setup();
    act(() => result.current.setDrawMode('line'));
    click(10, 400);
    escape();
    expect(result.current.drawMode).toBeNull();
    expect(result.current.lineStartPoint).toBeNull();
    act(() => result.current.setDeleteMode(true));
    escape();
    expect(result.current.deleteMode).toBe(false);
  });

  it('changing the tool drops a line in progress', () => {
    const { result, click } = setup();
    act(() => result.current.setDrawMode('line'));
    click(10, 400);
    act(() => result.current.setDrawMode('box'));
    expect(result.current.lineStartPoint).toBeNull();
  });
});

describe('boxes and strokes', () => {
  it('box and pen modes stop the chart panning; other modes let it pan', () => {
    const { result, chart } = setup();
    for (const [mode, pans] of [
      ['box', false],
      ['pen', false],
      ['line', true],
      [null, true],
    ] as const) {
      act(() => result.current.setDrawMode(mode));
      expect(chart.applyOptions).toHaveBeenLastCalledWith({ handleScroll: pans, handleScale: pans });
    }
  });

  it.each([
    ['dragged right and up', [10, 400], [60, 350], { left: 10, top: 350, width: 50, height: 50 }],
    ['dragged left and down', [60, 350], [10, 400], { left: 10, top: 350, width: 50, height: 50 }],
    ['smaller than the minimum', [10, 400], [13, 397], null],
  ] as const)('a box %s', (_name, from: readonly [number, number], to: readonly [number, number], rect) => {
    const { result, pointer } = setup();
    act(() => result.current.setDrawMode('box'));
    pointer('pointerdown', ...from);
    pointer('pointermove', ...to);
    pointer('pointerup', ...to);
    if (rect) expect(result.current.boxRects).toEqual([{ id: expect.any(String), ...rect }]);
    else expect(result.current.boxRects).toEqual([]);
    expect(result.current.counts).toBe(`0:${rect ? 1 : 0}:0`);
  });

  it('a stroke samples moves at least the minimum distance apart and needs two points', () => {
    const { result, pointer } = setup();
    act(() => result.current.setDrawMode('pen'));
    pointer('pointerdown', 0, 400);
    pointer('pointerup', 0, 400);
    expect(result.current.counts).toBe('0:0:0');
    pointer('pointerdown', 0, 400);
    pointer('pointermove', 1, 400);
    pointer('pointermove', 5, 400);
    pointer('pointermove', 10, 395);
    pointer('pointerup', 10, 395);
    expect(result.current.counts).toBe('0:0:1');
  });

  it('delete mode removes a box by its edge, and clear all removes every drawing', () => {
    const { result, pointer, click, chart } = setup();
    act(() => result.current.setDrawMode('box'));
    pointer('pointerdown', 10, 400);
    pointer('pointermove', 60, 350);
    pointer('pointerup', 60, 350);
    pointer('pointerdown', 100, 400);
    pointer('pointermove', 150, 350);
    pointer('pointerup', 150, 350);
    act(() => result.current.setDrawMode('line'));
    click(0, 100);
    click(200, 100);
    expect(result.current.counts).toBe('1:2:0');
    act(() => result.current.setDrawMode(null));
    act(() => result.current.setDeleteMode(true));
    click(35, 352);
    expect(result.current.counts).toBe('1:1:0');
    expect(result.current.boxRects).toEqual([{ id: expect.any(String), left: 100, top: 350, width: 50, height: 50 }]);
    act(() => result.current.clearAll());
    expect(result.current.counts).toBe('0:0:0');
    expect(chart.removeSeries).toHaveBeenCalledTimes(1);
  });
});
