import { CodeBlock } from '../CodeBlock';
import { ArticleFrame, C, DocIntro, DocSection, PillRow, type ArticleProps } from '../articleParts';

export const runSettingKeys = [
  'account',
  'ohlcv',
  'ohlcv.alpaca',
  'ohlcv.b2',
  'symbol',
  'primary',
  'timer_interval_ms',
  'fundamentals',
  'factors',
  '_entry_path',
  '_workspace_dir',
] as const;

export const runtimeHandleNames = [
  'account',
  'chart_indicators',
  'zv_ohlcv',
  'zv_ohlcv_by_symbol',
  'zv_fundamentals',
  'zv_fama_french',
] as const;

export const backtestResultFields = [
  'success',
  'symbol',
  'bars_count',
  'trades',
  'open_positions',
  'equity_history',
  'chart_indicator_series',
  'ohlcv.bars',
  'account',
] as const;

export const lifecycleCallbackCode = `from orvantelix.backtest.runtime import account, chart_indicators


def on_init():
    pass


def on_bar(bar_index, bar, fundamentals=None, symbol=None):
    close = float(bar["close"])


def on_tick(bar_index, tick_in_bar, price, bar, fundamentals=None, symbol=None):
    if tick_in_bar == 3:
        close = price


def on_finish(bars, symbol=None, bars_by_symbol=None):
    # bars: the clock symbol's OHLC dicts, oldest first,
    # for indicators and refresh_metrics.
    pass
`;

export const simulationOrderCode = `# For each execution bar:
# 1. on_bar(...) once per loaded ticker
# 2. for tick_in_bar in 0, 1, 2, 3:
#        account.tick({symbol: price, ...}, time=bar_time)
#        on_tick(...) once per ticker
# 3. the engine applies one final close tick
# 4. the next bar executes
`;

export function LifecycleArticle({ onBack }: ArticleProps) {
  return (
    <ArticleFrame onBack={onBack}>
      <DocIntro label="Life Cycle">
        A backtest loads your strategy, prepares the account and the market data, runs <C>on_init</C>, then steps through
        bars and ticks (and optional timers), and finishes with <C>on_finish</C> before the results are shown in the IDE.
      </DocIntro>
      <DocSection title="High-Level Flow">
        <ul>
          <li>Market data and the account settings from the Run dialog are loaded first.</li>
          <li>The script runs with the configured symbols, dates and parameters.</li>
          <li>
            The order of execution is <C>on_init</C>, then the simulated bars and ticks, then <C>on_finish</C>.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Run settings">
        <p>
          The backtest uses the symbols, timeframe, balance, date range and the optional fundamentals or global Fama-French
          factors chosen in the Run dialog. Script parameters from the Script tab are applied before your code runs.
        </p>
        <PillRow items={runSettingKeys} />
      </DocSection>
      <DocSection title="Runtime Preparation">
        <p>
          Before <C>on_init()</C> runs, the engine assigns module-level handles in <C>ide.backtest.runtime</C>, the same
          objects your strategy imports during the run. Prefer <C>bar</C> in callbacks and <C>on_finish(bars, …)</C> for OHLC
          series: <C>zv_ohlcv</C> is optional and often unset at import time in IDE code.
        </p>
        <PillRow items={runtimeHandleNames} />
      </DocSection>
      <DocSection title="Global Fama-French factors">
        <p>
          When enabled (on by default), the engine loads the monthly factor datasets into <C>orvantelix.fama_french.zv</C>.
          There is no <C>factors</C> callback argument: read <C>fama_french.zv</C> from any callback after checking that it
          is not <C>None</C>.
        </p>
        <ul>
          <li>
            The wire configuration is <C>{'{ token, baseUrl }'}</C> (the same ZV server as the application).
          </li>
          <li>
            <C>datasets[&quot;ff3_monthly&quot;][&quot;rows&quot;]</C> is a dict keyed by <C>YYYYMM</C> (for example{' '}
            <C>&quot;192607&quot;</C>), not a list.
          </li>
          <li>
            Use <C>zv.latest_row(&quot;ff3_monthly&quot;)</C>, <C>zv.row(&quot;ff3_monthly&quot;, &quot;202604&quot;)</C> or{' '}
            <C>zv.rows_chronological(&quot;ff3_monthly&quot;)</C>, not <C>rows[0]</C> or <C>rows[-1]</C>.
          </li>
          <li>
            Factor values are decimal strings, so arithmetic needs <C>float(...)</C>.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Callback Contract">
        <ul>
          <li>
            <C>on_init()</C> runs once after account, OHLCV and runtime are ready.
          </li>
          <li>
            <C>on_bar(bar_index, bar, fundamentals?, symbol?)</C> runs once per execution bar per ticker.
          </li>
          <li>
            <C>on_tick(bar_index, tick_in_bar, price, bar, fundamentals?, symbol?)</C> runs on the synthetic OHLC ticks.
          </li>
          <li>
            <C>on_timer(...)</C> is optional and runs only when <C>timer_interval_ms</C> is configured.
          </li>
          <li>
            <C>on_finish(bars, symbol=None, bars_by_symbol=None)</C> runs after the last bar; <C>bars</C> (oldest-first OHLC
            dicts of the clock symbol) is the series to use for chart indicators and metrics, not <C>zv_ohlcv</C>.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Callback Example">
        <CodeBlock tight>{lifecycleCallbackCode}</CodeBlock>
      </DocSection>
      <DocSection title="Simulation Order">
        <ul>
          <li>
            Bars are executed oldest to newest, and <C>on_finish</C> receives that same order in <C>bars</C> (the in-memory{' '}
            <C>ZvOhlcv.bars</C> stays newest-first for interactive use outside the IDE).
          </li>
          <li>In multi-symbol runs the bars are aligned by timestamp or calendar day before the callbacks run.</li>
          <li>
            <C>on_bar</C> runs before the four intrabar tick rounds.
          </li>
          <li>
            <C>tick_in_bar</C> uses <C>0=open</C>, <C>1=high</C>, <C>2=low</C>, <C>3=close</C>.
          </li>
          <li>
            The engine performs a final close <C>tick</C> before moving to the next bar.
          </li>
        </ul>
        <CodeBlock>{simulationOrderCode}</CodeBlock>
      </DocSection>
      <DocSection title="Bar Object Semantics">
        <ul>
          <li>
            <C>bar</C> is an <C>OhlcvBarView</C>, not a plain dict, but behaves like a read-only mapping.
          </li>
          <li>
            Current values come through keys such as <C>bar[&quot;close&quot;]</C>, <C>bar[&quot;open&quot;]</C> and{' '}
            <C>bar[&quot;t&quot;]</C>.
          </li>
          <li>
            History comes through offset series such as <C>bar.close[0]</C>, <C>bar.close[1]</C>, <C>bar.open[1]</C> and{' '}
            <C>bar.t[1]</C>.
          </li>
          <li>
            <C>bar.close[0]</C> is the current execution bar&apos;s close; larger indexes walk backward.
          </li>
          <li>
            <C>bar.bars_back</C> and <C>len(bar.close)</C> both give the number of bars available backward.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Warmup And Execution Window">
        <ul>
          <li>
            <C>ohlcv.warmup_bars</C> can load extra history before the selected execution date range.
          </li>
          <li>
            Warmup bars are reachable through the offsets on <C>bar</C>, but callbacks run only inside the selected execution
            window.
          </li>
          <li>
            <C>bar_index</C> counts execution bars only, whatever the warmup length.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Multi-Symbol Behavior">
        <ul>
          <li>
            The <C>symbol</C> setting is a single ticker or an array of upper-case tickers.
          </li>
          <li>
            Each loaded symbol gets its own <C>ZvOhlcv</C>, and multi-symbol callbacks can accept a <C>symbol</C> argument.
          </li>
          <li>
            <C>primary</C> selects which symbol drives the execution clock and the default <C>bar</C> context.
          </li>
          <li>
            A script&apos;s <C>SYMBOL</C> overrides <C>primary</C> when it matches a loaded ticker.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Fills And Exit Timing">
        <ul>
          <li>
            <C>account.close_trade(position_id, exit_price)</C> stores exactly the price you pass.
          </li>
          <li>
            To fill at the candle close from <C>on_bar</C>, pass <C>float(bar[&quot;close&quot;])</C> or <C>bar.close[0]</C>.
          </li>
          <li>
            To fill on the intrabar close tick, call from <C>on_tick</C> when <C>tick_in_bar == 3</C> and use <C>price</C>.
          </li>
          <li>Chart markers use the bar time of the execution clock, not indicator values.</li>
        </ul>
      </DocSection>
      <DocSection title="Plots And Finish Stage">
        <ul>
          <li>Matplotlib and Plotly figures made by the script can be shown in the output panel.</li>
          <li>Chart indicator overlays added during the run are shown on the backtest chart when the run completes.</li>
        </ul>
      </DocSection>
      <DocSection title="Backtest results">
        <p>After the run the IDE shows performance, trades, charts and related fields:</p>
        <PillRow items={backtestResultFields} />
        <ul>
          <li>
            <C>ohlcv.bars</C> holds one bar object per simulated bar with <C>t</C>, <C>open</C>, <C>high</C>, <C>low</C>,{' '}
            <C>close</C>, <C>volume</C> and <C>fundamentals</C>.
          </li>
          <li>
            <C>account.metrics</C> is filled from <C>refresh_metrics</C> at the end of the run.
          </li>
          <li>
            Non-finite floats are made safe for JSON and may become <C>null</C>.
          </li>
        </ul>
      </DocSection>
    </ArticleFrame>
  );
}
