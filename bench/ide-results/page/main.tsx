// The Test Results pane alone over a parsed backtest result, with the measurements the bench calls. A figure
// is the time from rendering the pane until its chart has drawn: the synchronous render plus every
// animation-frame and resize callback that ran for it (the chart draws in those).

import { CandlestickSeries, createChart, createSeriesMarkers, type SeriesMarker, type Time } from 'lightweight-charts';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { TestResultsPane } from '../../../web/ide/results/TestResultsPane';
import { buildTradeMarkers } from '../../../web/ide/results/resultCharts';
import { buildBacktestReportHtml, closedTradesCsvText } from '../../../web/ide/results/resultExport';
import { BacktestTradesSection } from '../../../web/ide/results/ResultSections';
import { chartCanvasPixels } from '../../../tests/support/chartCanvas';
import { frame, measureFrames } from '../../support/frameTiming';
import './layout.css';

const CHART = '[data-testid="backtest-chart"]';
const STEP_S = 60;
const FIRST_S = Date.UTC(2020, 0, 1) / 1000;

const iso = (second: number) => new Date(second * 1000).toISOString();

/** A result as the engine's frame parses: bars of one minute, and closed trades spread over them. */
function result(bars: number, trades: number) {
  const ohlcvBars = [];
  for (let i = 0; i < bars; i++) {
    const s = FIRST_S + i * STEP_S;
    const c = 100 + Math.sin(s / 3000) * 10 + Math.sin(s / 170) * 2;
    ohlcvBars.push({ t: iso(s), open: c - 0.3, high: c + 1, low: c - 1, close: c, volume: 1000 + (i % 500) * 10 });
  }
  const closed = [];
  const gap = Math.max(1, Math.floor(bars / Math.max(trades, 1)));
  for (let i = 0; i < trades; i++) {
    const at = FIRST_S + ((i * gap) % bars) * STEP_S;
    closed.push({
      position_id: `p${i}`,
      symbol: 'BENCH',
      side: i % 2 === 0 ? 'long' : 'short',
      qty: 10,
      entry_price: 100,
      exit_price: 101,
      entry_time: iso(at),
      exit_time: iso(at + STEP_S),
      realized_pnl: 10,
    });
  }
  return { symbol: 'BENCH', symbols: ['BENCH'], ohlcv: { bars: ohlcvBars }, trades: closed, open_positions: [] };
}

let root: Root | null = null;
const host = document.getElementById('root')!;

const bench = {
  /** The pane rendered over a fresh result of `bars` bars and `trades` trades, to its first drawing. */
  async firstPaint(bars: number, trades: number) {
    flushSync(() => root?.unmount());
    root = createRoot(host);
    const entry = { success: result(bars, trades) };
    const figure = await measureFrames(() =>
      flushSync(() => root!.render(<TestResultsPane fileTitle="bench.py" entry={entry} resultsPaneVisible />)),
    );
    return {
      work: figure.work,
      painted: figure.painted,
      markers: Number(document.querySelector(CHART)?.getAttribute('data-marker-count') ?? 0),
      ...chartCanvasPixels(CHART),
    };
  },
  /** buildTradeMarkers over `trades` closed trades, and the chart library's marker set of the same markers. */
  async markers(trades: number) {
    const payload = result(Math.max(trades * 2, 10), trades);
    const t0 = performance.now();
    const markers = buildTradeMarkers(payload);
    const built = performance.now() - t0;

    flushSync(() => root?.unmount());
    root = null;
    const element = document.createElement('div');
    element.style.cssText = 'position:fixed;inset:0';
    document.body.append(element);
    const chart = createChart(element, { autoSize: true });
    const candles = chart.addSeries(CandlestickSeries);
    candles.setData(
      payload.ohlcv.bars.map((b) => ({
        time: (Date.parse(b.t) / 1000) as Time,
        open: b.open,
        high: b.high,
        low: b.low,
        close: b.close,
      })),
    );
    const plugin = createSeriesMarkers(candles, []);
    await frame();
    const library = (
      await measureFrames(() =>
        plugin.setMarkers(markers.map((m) => ({ ...m, time: m.time as Time }) as SeriesMarker<Time>)),
      )
    ).work;
    chart.remove();
    element.remove();
    return { built, library, count: markers.length };
  },
};

/** A result of `trades` closed trades for the export figures, made once per count. */
const tradeResults = new Map<number, ReturnType<typeof result>>();
const withTrades = (trades: number) => {
  let made = tradeResults.get(trades);
  if (made === undefined) {
    made = result(Math.max(trades, 10), trades);
    tradeResults.set(trades, made);
  }
  return made;
};

const exportsBench = {
  /** The Closed trades section rendered open over `trades` trades, to its first drawing. */
  async closedTradesPaint(trades: number) {
    flushSync(() => root?.unmount());
    root = createRoot(host);
    const payload = withTrades(trades);
    const noop = () => {};
    const figure = await measureFrames(() =>
      flushSync(() =>
        root!.render(
          <BacktestTradesSection
            payload={payload}
            closedTradesOpen
            onClosedTradesOpenChange={noop}
            openPositionsOpen={false}
            onOpenPositionsOpenChange={noop}
          />,
        ),
      ),
    );
    const rows = document.querySelectorAll('table[aria-label="Closed backtest trades"] tbody tr:not([aria-hidden])').length;
    return { work: figure.work, painted: figure.painted, rows };
  },
  /** The CSV text of `trades` trades. */
  csv(trades: number) {
    const payload = withTrades(trades);
    const t0 = performance.now();
    const text = closedTradesCsvText(payload.trades);
    return { time: performance.now() - t0, lines: text.split('\r\n').length };
  },
  /** The report document of `trades` trades with one chart image; its time and size in bytes. */
  report(trades: number) {
    const payload = withTrades(trades);
    const t0 = performance.now();
    const html = buildBacktestReportHtml({
      reportTitle: 'bench',
      payload,
      ohlcvCharts: [{ label: 'BENCH', dataUrl: 'data:image/png;base64,AAAA' }],
      equityDataUrl: null,
      generatedAt: new Date(),
    });
    const time = performance.now() - t0;
    return { time, bytes: new TextEncoder().encode(html).length };
  },
};

(window as unknown as { resultsBench: typeof bench & typeof exportsBench }).resultsBench = { ...bench, ...exportsBench };
