import type { ReactNode } from 'react';
import { CodeBlock } from '../CodeBlock';
import { ArticleFrame, C, DocIntro, DocSection, DocTable, type ArticleProps } from '../articleParts';

export const indicatorImportCode = `from orvantelix.indicator_series import ChartIndicatorSeries, coerce_chart_time

# Older module: orvantelix.indicator_series_module offers the same two names.
# Alternative: orvantelix.backtest.indicator_series offers them too.
`;

export const indicatorExampleCode = `from orvantelix.indicator_series import ChartIndicatorSeries

points = [
    {"time": 1_700_000_000, "value": 150.0},
    {"time": 1_700_008_640, "value": 151.2},
]

series = ChartIndicatorSeries()
series.add(points, pane="main", render="line", line_style="dotted", id="sma_20", name="SMA(20)")

result = {"success": True, "stdout": ""}
result = series.merge_into(result)
# result["chart_indicator_series"] is the list of series dicts for the client.
`;

export const indicatorHistogramCode = `series.add(
    [{"time": t, "value": v} for t, v in zip(hist_times, hist_vals)],
    pane="separate",
    render="histogram",
    id="macd_hist",
    name="MACD Hist",
)
`;

export const indicatorMultiSymbolCode = `series.add(
    msft_points,
    pane="main",
    render="line",
    line_style="solid",
    id="sma_20_msft",
    name="SMA(20)",
    symbol="MSFT",
)
`;

export const indicatorRsiCode = `RSI_PANE = "rsi"

series.add(rsi_points, pane="separate", render="line", line_style="solid",
           id="rsi", name="RSI", pane_id=RSI_PANE)
series.add([{"time": t, "value": 70.0} for t in bar_times], pane="separate", render="line",
           line_style="dotted", id="rsi_70", name="70", color="#94a3b8", pane_id=RSI_PANE)
series.add([{"time": t, "value": 30.0} for t in bar_times], pane="separate", render="line",
           line_style="dotted", id="rsi_30", name="30", color="#94a3b8", pane_id=RSI_PANE)
`;

/** The first cell is code, the rest is text that may hold code spans. */
function Row({ cells }: { cells: [string, ...ReactNode[]] }) {
  const [first, ...rest] = cells;
  return (
    <tr>
      <td>{first}</td>
      {rest.map((cell, index) => (
        <td key={index}>{cell}</td>
      ))}
    </tr>
  );
}

export function IndicatorSeriesArticle({ onBack }: ArticleProps) {
  return (
    <ArticleFrame onBack={onBack}>
      <DocIntro label="Chart indicator series">
        A thin formatter for attaching indicator time series to the backtest charts, as overlays on the main price pane or on
        sub-panes, drawn as lines (solid or dotted) or histograms. You supply points with <C>time</C> and <C>value</C>; the
        application plots them when the results are shown.
      </DocIntro>
      <DocSection title="Import">
        <CodeBlock tight>{indicatorImportCode}</CodeBlock>
      </DocSection>
      <DocSection title="Input: points">
        <ul>
          <li>
            Each element is a <C>dict</C> with <C>time</C> (normalised by <C>coerce_chart_time</C> to Unix seconds, an{' '}
            <C>int</C>) and <C>value</C> (a finite number).
          </li>
          <li>Other keys are ignored.</li>
          <li>
            Rows with an invalid time or a non-finite <C>value</C> are dropped.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Series options (per add)">
        <DocTable>
          <thead>
            <tr>
              <th>Argument</th>
              <th>Required</th>
              <th>Values</th>
            </tr>
          </thead>
          <tbody>
            <Row
              cells={[
                'pane',
                'yes',
                <>
                  <C>&quot;main&quot;</C> (the price and candle chart) or <C>&quot;separate&quot;</C> (for example RSI)
                </>,
              ]}
            />
            <Row
              cells={[
                'render',
                'yes',
                <>
                  <C>&quot;line&quot;</C> or <C>&quot;histogram&quot;</C>
                </>,
              ]}
            />
            <Row
              cells={[
                'line_style',
                'when line',
                <>
                  <C>&quot;solid&quot;</C> or <C>&quot;dotted&quot;</C>; left out for a histogram
                </>,
              ]}
            />
            <Row cells={['id', 'no', 'Stable id for the client; auto if omitted.']} />
            <Row cells={['name', 'no', 'Display name; defaults to id.']} />
            <Row cells={['color', 'no', 'Optional default color hint for the client.']} />
            <Row
              cells={[
                'symbol',
                'no',
                <>
                  An upper-case ticker (for example MSFT). In multi-symbol backtests a series with a symbol is shown only on
                  that symbol&apos;s chart; leave it out for the clock or primary symbol, the same as a series without{' '}
                  <C>symbol</C>.
                </>,
              ]}
            />
            <Row
              cells={[
                'pane_id',
                'no',
                <>
                  When <C>pane</C> is <C>&quot;separate&quot;</C>, series with the same <C>pane_id</C> share one sub-pane
                  (for example RSI with dotted 30 and 70 lines); left out, each series gets its own pane.
                </>,
              ]}
            />
          </tbody>
        </DocTable>
      </DocSection>
      <DocSection title="Chart output">
        <p>
          Each series in <C>chart_indicator_series</C> has these fields:
        </p>
        <DocTable>
          <thead>
            <tr>
              <th>Field</th>
              <th>Description</th>
            </tr>
          </thead>
          <tbody>
            <Row cells={['id, name, pane, render, points', 'As configured on add.']} />
            <Row cells={['line_style', 'solid / dotted for lines; null for histogram.']} />
            <Row cells={['color', 'Present only if you passed color=.']} />
            <Row
              cells={[
                'symbol',
                <>
                  Present only when <C>symbol=</C> was set: the upper-case ticker for multi-symbol charts (see the backtest
                  engine documentation).
                </>,
              ]}
            />
            <Row
              cells={[
                'pane_id',
                <>
                  Present only when the pane is separate and <C>pane_id=</C> was set; series with the same <C>pane_id</C> are
                  drawn on one sub-pane.
                </>,
              ]}
            />
          </tbody>
        </DocTable>
        <p>
          Each point in <C>points</C> is only <C>{'{"time": int, "value": float}'}</C>.
        </p>
      </DocSection>
      <DocSection title="API">
        <ul>
          <li>
            <C>
              ChartIndicatorSeries.add(points, *, pane, render, line_style=None, id=None, name=None, color=None, symbol=None,
              pane_id=None)
            </C>{' '}
            appends one series.
          </li>
          <li>
            <C>to_payload()</C>, <C>to_result_dict(key=...)</C> and <C>merge_into(result, key=...)</C> attach the series to
            the dict sent to the client; <C>merge_into</C> makes a shallow copy of <C>result</C> and sets <C>key</C> on it.
          </li>
          <li>
            <C>coerce_chart_time(t)</C> is an optional aid for building points.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Example (test end)">
        <p>
          Series are best computed from <C>on_finish(bars, …)</C> (chronological OHLC dicts) rather than from{' '}
          <C>runtime.zv_ohlcv</C>.
        </p>
        <CodeBlock>{indicatorExampleCode}</CodeBlock>
      </DocSection>
      <DocSection title="Histogram on a separate pane">
        <CodeBlock tight>{indicatorHistogramCode}</CodeBlock>
      </DocSection>
      <DocSection title="Multi-symbol: pin to one chart">
        <CodeBlock tight>{indicatorMultiSymbolCode}</CodeBlock>
      </DocSection>
      <DocSection title="RSI with 30/70 lines on one separate pane">
        <p>
          The same <C>pane_id</C> groups several series in one sub-pane.
        </p>
        <CodeBlock>{indicatorRsiCode}</CodeBlock>
      </DocSection>
      <DocSection title="See also">
        <ul>
          <li>
            <strong>OHLCV</strong>: bar data and <C>on_finish(bars)</C> in this set of articles.
          </li>
          <li>
            <strong>Account</strong>: the account in the same backtest flow.
          </li>
        </ul>
      </DocSection>
    </ArticleFrame>
  );
}
