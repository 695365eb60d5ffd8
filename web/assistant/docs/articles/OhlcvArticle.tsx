import { CodeBlock } from '../CodeBlock';
import { ArticleFrame, C, DocIntro, DocSection, PillRow, type ArticleProps } from '../articleParts';

export const ohlcvSeriesFields = ['open', 'high', 'low', 'close', 'volume', 'time', 'bars'] as const;

export const alpacaTimeframeKeys = ['1Min', '5Min', '15Min', '30Min', '1Hour', '4Hour', '1D', '1Week'] as const;

export const catalogTimeframeKeys = ['d', 'w', 'm'] as const;

export const ohlcvOnFinishCode = `def on_finish(bars, symbol=None, bars_by_symbol=None):
    # bars: list of dicts for the clock symbol, oldest to newest over the execution window.
    # The last row is the final bar: float(bars[-1]["close"]).
    # Multi-symbol runs may use bars_by_symbol["AAPL"] in the same way.
    if not bars:
        return
`;

export const ohlcvQuickStartCode = `from orvantelix.backtest.ohlcv import ZvOhlcv, zv_ohlcv

zv = zv_ohlcv
zv.load_alpaca(api_key, secret, "AAPL", "D1", asset_type="equity")
last_close = zv.close[0]
prior_close = zv.close[1]

zv.load_b2(token, "AAPL", "D1")
`;

export const ohlcvBarAccessCode = `float(bar["close"])
bar.close[0]
bar.close[1]
bar.open[0]
bar.t[0]
len(bar.close)
`;

export function OhlcvArticle({ onBack }: ArticleProps) {
  return (
    <ArticleFrame onBack={onBack}>
      <DocIntro label="OHLCV">
        <C>ZvOhlcv</C> loads market candles from Alpaca or the Orvantelix market catalogue, normalises them to a single bar
        shape, and exposes parallel arrays so that strategy code can index bars newest-first. In IDE strategies, prefer the
        engine&apos;s <C>bar</C> in <C>on_bar</C> and <C>on_tick</C> and the <C>bars</C> argument of <C>on_finish</C> for
        full-series work over importing <C>zv_ohlcv</C>.
      </DocIntro>
      <DocSection title="IDE: bar and on_finish(bars)">
        <ul>
          <li>
            <C>on_bar</C> and <C>on_tick</C> receive an <C>OhlcvBarView</C>: the current bar as a mapping plus offset series
            (<C>bar.close[0]</C> is the current close, <C>[1]</C> the previous one, and so on).
          </li>
          <li>
            After the last bar <C>on_finish(bars, symbol=None, bars_by_symbol=None)</C> runs. <C>bars</C> is a chronological
            list of OHLCV dicts (oldest first) for the clock symbol: use it for indicator overlays, exports and{' '}
            <C>account.refresh_metrics</C> with the last close, <C>float(bars[-1][&quot;close&quot;])</C>.
          </li>
          <li>
            Multi-symbol runs may receive <C>bars_by_symbol</C>, per-ticker rows aligned to the execution steps. The older
            form <C>def on_finish():</C> still works.
          </li>
          <li>
            The module&apos;s <C>zv_ohlcv</C> is mainly for interactive use and for hosts that preload data in the same
            process; it is often unset when your script first imports <C>ide.backtest.runtime</C>.
          </li>
        </ul>
        <CodeBlock>{ohlcvOnFinishCode}</CodeBlock>
      </DocSection>
      <DocSection title="What It Provides">
        <ul>
          <li>
            <C>open</C>, <C>high</C>, <C>low</C>, <C>close</C>, <C>volume</C> and <C>bars</C> all have the same length.
          </li>
          <li>
            <C>time</C> holds ISO timestamps for the bars that include <C>t</C>, so it may be shorter than <C>close</C>.
          </li>
          <li>
            Bars are normalised to <C>open</C>, <C>high</C>, <C>low</C>, <C>close</C>, <C>volume</C> and an optional <C>t</C>
            .
          </li>
          <li>
            The values exposed on <C>ZvOhlcv</C> are floats after normalisation.
          </li>
        </ul>
        <PillRow items={ohlcvSeriesFields} />
      </DocSection>
      <DocSection title="Index Convention">
        <ul>
          <li>
            <C>[0]</C> is the newest bar.
          </li>
          <li>
            <C>[1]</C> is the previous bar, and larger indexes walk backward through history.
          </li>
          <li>Fundamentals periods use the same newest-first convention.</li>
        </ul>
      </DocSection>
      <DocSection title="Quick Start">
        <CodeBlock tight>{ohlcvQuickStartCode}</CodeBlock>
      </DocSection>
      <DocSection title="Load Methods">
        <ul>
          <li>
            <C>load_alpaca(api_key, secret, symbol, timeframe_ui, ...)</C> fetches and replaces the current series.
          </li>
          <li>
            <C>load_b2(...)</C> loads one series of the built-in catalogue and replaces the current data.
          </li>
          <li>
            <C>load_alpaca</C> supports <C>asset_type</C>, <C>min_bars</C>, <C>start_date</C>, <C>end_date</C> and{' '}
            <C>warmup_bars</C>.
          </li>
          <li>
            <C>load_b2</C> supports <C>start_date</C>, <C>end_date</C> and <C>warmup_bars</C>.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Singleton And Instances">
        <ul>
          <li>
            <C>zv_ohlcv = ZvOhlcv()</C> is the module singleton, handy for interactive use and custom loaders, but IDE
            strategy code should not depend on it for bar data.
          </li>
          <li>
            A fresh <C>ZvOhlcv()</C> gives a separate in-memory series.
          </li>
          <li>
            Within one Python process every import of <C>zv_ohlcv</C> shares the same loaded singleton; separate runs do not
            share it.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Alpaca Timeframes">
        <p>
          <C>to_alpaca_timeframe(tf)</C> maps interface labels such as <C>D1</C>, <C>1h</C> or <C>5m</C> to Alpaca timeframe
          keys:
        </p>
        <PillRow items={alpacaTimeframeKeys} />
        <ul>
          <li>
            Strings outside the mapping pass through unchanged and must still match <C>TIMEFRAME_CONFIG</C>.
          </li>
          <li>Alpaca paging uses look-back windows and may split oversized ranges recursively.</li>
          <li>
            <C>ALPACA_MAX_BARS_PER_REQUEST</C> is <C>10000</C>.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Built-in catalog timeframes">
        <p>
          <C>to_b2_timeframe(tf)</C> maps the supported labels to the daily, weekly or monthly series of the catalogue:
        </p>
        <PillRow items={catalogTimeframeKeys} />
        <ul>
          <li>
            <C>d</C> means daily, <C>w</C> weekly and <C>m</C> monthly.
          </li>
          <li>
            For B2, <C>m</C> is monthly, not minutes.
          </li>
          <li>Intraday timeframes are not in the built-in catalogue; for them, use Alpaca.</li>
        </ul>
      </DocSection>
      <DocSection title="Warmup And Execution Window">
        <ul>
          <li>
            <C>warmup_bars</C> loads extra historical bars before the execution window for indicators and look-backs.
          </li>
          <li>The backtest engine still runs callbacks only inside the selected execution range.</li>
          <li>
            <C>OhlcvBarView</C> offsets reach the warmup bars, although <C>bar_index</C> counts execution bars only.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Bar Access In Callbacks">
        <p>
          Inside <C>on_bar</C> and <C>on_tick</C> the engine passes an <C>OhlcvBarView</C> built from the loaded OHLCV
          series.
        </p>
        <CodeBlock>{ohlcvBarAccessCode}</CodeBlock>
      </DocSection>
      <DocSection title="Error Handling">
        <ul>
          <li>
            <C>load_alpaca</C> raises <C>RuntimeError</C> when data cannot be fetched.
          </li>
          <li>
            <C>load_b2</C> raises when the timeframe is unsupported or the data cannot be loaded.
          </li>
          <li>The recursive splitting of Alpaca requests can raise when a range is too dense to be split safely.</li>
        </ul>
      </DocSection>
    </ArticleFrame>
  );
}
