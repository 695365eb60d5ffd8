import { render } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { axisLabel, LineBarChart, lineBarGeometry } from './LineBarChart';
import {
  barsToChartData,
  buildResultCharts,
  buildTradeMarkers,
  INDICATOR_SERIES_PALETTE,
  planIndicatorSeries,
} from './resultCharts';
import {
  loadSectionState,
  readNumber,
  RESULT_SECTION_STATE_KEY,
  saveSectionState,
  toggleSection,
  type ResultSectionState,
} from './resultPayload';

const day = (d: number) => `2024-01-0${d}T00:00:00Z`;
const secs = (d: number) => Date.UTC(2024, 0, d) / 1000;
const bar = (d: number, close = 10) => ({ t: day(d), open: 10, high: 12, low: 9, close, volume: 100 });
const series = (fields: Record<string, unknown>) => ({ points: [{ time: secs(1), value: 1 }], ...fields });

describe('reading the payload', () => {
  it.each([
    [12.5, 12.5],
    ['12.5', 12.5],
    ['Infinity', Infinity],
    ['', NaN],
    ['abc', NaN],
    [null, NaN],
    [undefined, NaN],
  ])('readNumber(%j) is %s', (value, expected) => {
    expect(readNumber(value)).toBe(expected);
  });
});

describe('event numbers on the markers', () => {
  it('two trades and one open position: 1–4, then 5', () => {
    const payload = {
      ohlcv: { bars: [bar(1), bar(2), bar(3), bar(4)] },
      trades: [
        { position_id: 'p1', entry_time: day(1), exit_time: day(2) },
        { position_id: 'p2', entry_time: day(2), exit_time: day(3) },
      ],
      open_positions: [{ id: 'o1', entry_time: day(4) }],
    };
    expect(buildTradeMarkers(payload).map((m) => [m.id, m.text, m.time, m.position, m.color])).toEqual([
      ['entry-p1', '1', secs(1), 'aboveBar', '#22c55e'],
      ['exit-p1', '2', secs(2), 'belowBar', '#ef4444'],
      ['entry-p2', '3', secs(2), 'aboveBar', '#22c55e'],
      ['exit-p2', '4', secs(3), 'belowBar', '#ef4444'],
      ['open-o1', '5', secs(4), 'aboveBar', '#22c55e'],
    ]);
  });

  it('open positions without entry_time sit at the last bar, then one second later', () => {
    const payload = {
      ohlcv: { bars: [bar(1), bar(3)] },
      trades: [{ entry_time: day(1) }],
      open_positions: [{}, { id: 7 }, 'not a position'],
    };
    expect(buildTradeMarkers(payload).map((m) => [m.id, m.text, m.time])).toEqual([
      ['entry-1', '1', secs(1)],
      ['open-3', '3', secs(3)],
      ['open-7', '4', secs(3) + 1],
    ]);
    expect(buildTradeMarkers({ open_positions: [{}] })).toEqual([]);
  });
});

describe('one chart per symbol', () => {
  it('one symbol with bars by symbol: one chart with every trade and series', () => {
    const payload = {
      symbol: ' aapl ',
      ohlcv: { bars: [bar(1)], bars_by_symbol: { AAPL: [bar(1)] } },
      trades: [{ symbol: 'AAPL' }, { symbol: 'MSFT' }],
      chart_indicator_series: [series({ symbol: 'MSFT' })],
    };
    const charts = buildResultCharts(payload);
    expect(charts.map((c) => [c.key, c.chartSymbol])).toEqual([['AAPL', 'AAPL']]);
    expect(charts[0]!.payload.trades).toEqual(payload.trades);
    expect(charts[0]!.payload.chart_indicator_series).toEqual(payload.chart_indicator_series);
    expect(charts[0]!.payload._trade_markers_full_trades).toEqual(payload.trades);
    expect(buildResultCharts('nope')).toEqual([{ key: 'chart', chartSymbol: '', payload: {} }]);
    expect(buildResultCharts({}).map((c) => c.key)).toEqual(['chart']);
  });

  it('two symbols: bars, trades and series go to their chart, numbers run across charts', () => {
    const payload = {
      symbols: ['msft', 'AAPL', ' MSFT', ''],
      clock_symbol: 'aapl',
      ohlcv: { bars: [bar(1)], bars_by_symbol: { AAPL: [bar(1), bar(2)], MSFT: 'none' } },
      trades: [
        { position_id: 'a', symbol: 'AAPL', entry_time: day(1), exit_time: day(2) },
        { position_id: 'm', symbol: 'msft ', entry_time: day(1), exit_time: day(2) },
        { position_id: 'b', symbol: 'AAPL', entry_time: day(2) },
      ],
      open_positions: [{ id: 'x', symbol: 'MSFT', entry_time: day(2) }],
      chart_indicator_series: [series({ id: 'clock' }), series({ id: 'own', symbol: 'msft' })],
    };
    const charts = buildResultCharts(payload);
    expect(charts.map((c) => c.key)).toEqual(['MSFT', 'AAPL']);
    const [msft, aapl] = charts;
    expect((msft!.payload.ohlcv as { bars: unknown[] }).bars).toEqual([]);
    expect((aapl!.payload.ohlcv as { bars: unknown[] }).bars).toHaveLength(2);
    expect((msft!.payload.chart_indicator_series as { id: string }[]).map((s) => s.id)).toEqual(['own']);
    expect((aapl!.payload.chartIndicatorSeries as { id: string }[]).map((s) => s.id)).toEqual(['clock']);
    expect(buildTradeMarkers(msft!.payload).map((m) => m.text)).toEqual(['3', '4', '7']);
    expect(buildTradeMarkers(aapl!.payload).map((m) => m.text)).toEqual(['1', '2', '5']);
  });
});

describe('what reaches the chart', () => {
  it('of two bars with the same time the later one is drawn; unusable times are dropped', () => {
    const bars = [bar(2, 20), bar(1, 11), bar(2, 22), { t: 'soon', open: 1 }, 'x'];
    const { candles, volume } = barsToChartData(bars, { up: 'U', down: 'D' });
    expect(candles.map((c) => [c.time, c.close])).toEqual([
      [secs(1), 11],
      [secs(2), 22],
    ]);
    expect(volume.map((v) => [v.value, v.color])).toEqual([
      [100, 'U'],
      [100, 'U'],
    ]);
    expect(barsToChartData([{ ...bar(1, 5), volume: undefined }], { up: 'U', down: 'D' }).volume).toEqual([
      { time: secs(1), value: 0, color: 'D' },
    ]);
  });

  it('three series with one pane_id share a pane; two without pane_id get a pane each', () => {
    const plans = planIndicatorSeries({
      chart_indicator_series: [
        series({ id: 'a', pane: 'separate', pane_id: ' osc ' }),
        series({ id: 'b', pane: 'separate', paneId: 'osc', render: 'histogram' }),
        series({ id: 'c', pane: 'separate', pane_id: 'osc' }),
        series({ id: 'd', pane: 'separate' }),
        series({ id: 'e', pane: 'separate' }),
        series({ pane: 'separate' }),
      ],
    });
    expect(plans.map((p) => [p.paneKey, p.kind])).toEqual([
      ['osc', 'line'],
      ['osc', 'histogram'],
      ['osc', 'line'],
      ['d', 'line'],
      ['e', 'line'],
    ]);
  });

  it('"#abc" is kept, "red" takes the palette colour; main-pane histograms and empty series are not drawn', () => {
    const plans = planIndicatorSeries({
      chartIndicatorSeries: [
        series({ name: ' Fast ', color: ' #abc ', line_style: 'DOTTED' }),
        series({ id: 'slow', color: 'red' }),
        series({ render: 'histogram' }),
        series({ points: [{ time: secs(1), value: 'x' }] }),
        series({ color: '#12345' }),
      ],
    });
    expect(plans.map((p) => [p.name, p.color, p.dotted, p.paneKey])).toEqual([
      ['Fast', '#abc', true, null],
      ['slow', INDICATOR_SERIES_PALETTE[1], false, null],
      ['Indicator', '#12345', false, null],
    ]);
  });
});

describe('the stored section state', () => {
  beforeEach(() => localStorage.clear());
  const closed = { performanceOpen: false, closedTradesOpen: false, openPositionsOpen: false };

  it.each<[string, string | null, ResultSectionState]>([
    ['nothing stored', null, closed],
    ['not JSON', '{', closed],
    ['not an object', '[true]', closed],
    ['two open', '{"performanceOpen":true,"closedTradesOpen":true}', { ...closed, performanceOpen: true }],
    [
      'two open without Performance',
      '{"closedTradesOpen":true,"openPositionsOpen":true}',
      { ...closed, closedTradesOpen: true },
    ],
    ['a text flag', '{"openPositionsOpen":"yes"}', closed],
  ])('%s', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(RESULT_SECTION_STATE_KEY, stored);
    expect(loadSectionState()).toEqual(expected);
  });

  it('toggles as an accordion and saves normalised', () => {
    const open = toggleSection(closed, 'closedTradesOpen');
    expect(open).toEqual({ ...closed, closedTradesOpen: true });
    expect(toggleSection(open, 'performanceOpen')).toEqual({ ...closed, performanceOpen: true });
    expect(toggleSection(open, 'closedTradesOpen')).toEqual(closed);
    saveSectionState({ performanceOpen: false, closedTradesOpen: true, openPositionsOpen: true });
    expect(JSON.parse(localStorage.getItem(RESULT_SECTION_STATE_KEY)!)).toEqual({ ...closed, closedTradesOpen: true });
  });
});

describe('LineBarChart', () => {
  it('all zeros: the scale top is 1 and every point lies on the bottom line', () => {
    const data = [0, 0, 0].map((value, i) => ({ label: `d${i}`, value }));
    const geometry = lineBarGeometry(data, 'line', 240, true);
    expect(geometry.max).toBe(1);
    expect(geometry.points.map((p) => p.y)).toEqual([224, 224, 224]);
    expect(geometry.points.map((p) => p.x)).toEqual([44, 44 + 270, 44 + 540]);
    const { container } = render(<LineBarChart data={data} className="equity" data-testid="chart" />);
    expect(LineBarChart.displayName).toBe('LineBarChart');
    const bars = [...container.querySelectorAll('rect[data-point]')];
    expect(bars.map((rect) => Number(rect.getAttribute('height')))).toEqual([0, 0, 0]);
    expect(container.querySelectorAll('text')).toHaveLength(8);
    expect(container.firstElementChild?.className).toBe('equity');
  });

  it('bars sit in the middle of their slots; secondary values of 0 get no mark', () => {
    const geometry = lineBarGeometry(
      [
        { label: 'a', value: 50, secondaryValue: 100 },
        { label: 'b', value: 25, secondaryValue: 0 },
      ],
      'bar',
      100,
      false,
    );
    expect(geometry.max).toBe(100);
    expect(geometry.points).toEqual([
      { x: 44 + 135, y: 8 + 84 * 0.5, secondaryY: 8 },
      { x: 44 + 405, y: 8 + 84 * 0.75, secondaryY: null },
    ]);
  });

  // An equity curve around 100,000 once showed ",626" for "100,626": the label was wider than the margin.
  it.each([
    [0, '0'],
    [999.4, '999'],
    [25_156.5, '25.2K'],
    [100_626, '100.6K'],
    [999_999, '1M'],
    [2_450_000, '2.5M'],
    [7_300_000_000, '7.3B'],
  ])('the value axis labels %d as "%s"', (value, label) => {
    expect(axisLabel(value)).toBe(label);
  });

  it('every value axis label of a large equity curve fits the margin (six characters at most)', () => {
    const data = [100_626, 93_105, 99_012].map((value, i) => ({ label: `d${i}`, value }));
    const { container } = render(<LineBarChart data={data} type="line" height={96} showLabels={false} />);
    const labels = [...container.querySelectorAll('text')].map((text) => text.textContent ?? '');
    expect(labels).toEqual(['0', '25.2K', '50.3K', '75.5K', '100.6K']);
    expect(labels.every((label) => label.length <= 6)).toBe(true);
  });
});
