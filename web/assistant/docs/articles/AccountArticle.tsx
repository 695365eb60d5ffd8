import { CodeBlock } from '../CodeBlock';
import { ArticleFrame, C, DocIntro, DocSection, PillRow, type ArticleProps } from '../articleParts';

export const accountConfigKeys = [
  'starting_balance',
  'sl_pct',
  'sl_dollars',
  'tp_pct',
  'tp_dollars',
  'risk_pct_per_trade',
  'risk_fixed_per_trade',
] as const;

export const accountSnapshotKeys = [
  'starting_balance',
  'cash',
  'balance',
  'equity',
  'unrealized_pnl',
  'realized_pnl',
  'open_positions',
  'closed_trades',
  'tick_prices',
] as const;

export const accountMetricKeys = [
  'max_drawdown',
  'calmar_ratio',
  'sharpe_ratio',
  'sortino_ratio',
  'volatility',
  'risk_adjusted_return',
  'average_trade_expectancy',
  'average_win',
  'average_loss',
  'profit_factor',
  'cagr',
  'current_exposure',
  'average_exposure',
  'max_exposure',
  'total_pnl',
  'total_return',
] as const;

export const accountCallbackCode = `from orvantelix.backtest.runtime import account


def on_bar(bar_index, bar, fundamentals=None):
    if account is None:
        return
    sym = "AAPL"
    px = float(bar["close"])
    snapshot = account.open_trade(sym, "long", 10, px)
    if snapshot["open_positions"]:
        position_id = snapshot["open_positions"][0]["id"]
        account.close_trade(position_id, px + 1.0)
`;

export const accountMetricsCode = `from orvantelix.backtest.runtime import account


def on_finish(bars, symbol=None, bars_by_symbol=None):
    if account is None or not bars:
        return
    sym = (symbol or "AAPL").strip().upper()
    last_close = float(bars[-1]["close"])
    account.refresh_metrics({sym: last_close})
`;

export const accountConstructorCode = `PaperAccount(starting_balance, *, sl_pct=None, sl_dollars=None, tp_pct=None, tp_dollars=None, risk_pct_per_trade=None, risk_fixed_per_trade=None)`;

export const accountManualCode = `from orvantelix.account import PaperAccount

acct = PaperAccount(100_000, sl_pct=2, tp_pct=4, risk_pct_per_trade=1)
snapshot = acct.open_trade("AAPL", "long", 10, 100.0)
acct.tick({"AAPL": 102})

position_id = snapshot["open_positions"][0]["id"]
acct.close_trade(position_id, 105)
metrics = acct.refresh_metrics({"AAPL": 105})
`;

export function AccountArticle({ onBack }: ArticleProps) {
  return (
    <ArticleFrame onBack={onBack}>
      <DocIntro label="Account">
        <C>PaperAccount</C> simulates a cash account with long and short positions for backtests and IDE strategies. It
        tracks cash, equity, unrealized P/L, realized P/L, the equity history and optional performance metrics.
      </DocIntro>
      <DocSection title="What It Does">
        <ul>
          <li>
            <C>tick(prices, time=...)</C> marks the positions and updates the equity history.
          </li>
          <li>
            <C>open_trade</C> and <C>close_trade</C> move cash and book realized P/L.
          </li>
          <li>Long and short positions are both supported in one account.</li>
          <li>
            <C>refresh_metrics</C> computes drawdown, Sharpe, Sortino, CAGR, exposure and trade statistics.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Orvantelix Runtime">
        <p>
          In standard IDE backtests you do not create a <C>PaperAccount</C>. The engine builds it from the Account settings
          of the test dialog and assigns it to <C>ide.backtest.runtime.account</C> before <C>on_init()</C> runs.
        </p>
        <p>
          The engine also calls <C>account.tick</C> with a map from each symbol to its price and <C>time=bar_time</C> on
          every simulated price step, so inside <C>on_tick</C> and <C>on_bar</C> use the existing <C>account</C> instance
          rather than calling <C>tick</C> yourself.
        </p>
      </DocSection>
      <DocSection title="Callback Example">
        <CodeBlock tight>{accountCallbackCode}</CodeBlock>
      </DocSection>
      <DocSection title="Metrics at on_finish">
        <p>
          Pass last-bar marks into <C>refresh_metrics</C> so that open positions are valued at the final close. Take them
          from the <C>bars</C> list of <C>on_finish(bars, symbol=...)</C> (oldest first), not from <C>zv_ohlcv</C>.
        </p>
        <CodeBlock>{accountMetricsCode}</CodeBlock>
      </DocSection>
      <DocSection title="Constructor">
        <CodeBlock>{accountConstructorCode}</CodeBlock>
        <PillRow items={accountConfigKeys} />
        <ul>
          <li>
            Only one of <C>sl_pct</C> or <C>sl_dollars</C> can be set.
          </li>
          <li>
            Only one of <C>tp_pct</C> or <C>tp_dollars</C> can be set.
          </li>
          <li>
            Only one of <C>risk_pct_per_trade</C> or <C>risk_fixed_per_trade</C> can be set.
          </li>
          <li>
            The default stop-loss and take-profit values apply to new trades unless a call of <C>open_trade</C> overrides
            them.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Stops, Targets, And Risk">
        <ul>
          <li>
            <C>sl_dollars</C> and <C>tp_dollars</C> are raw price distances from the entry.
          </li>
          <li>
            <C>sl_pct</C> and <C>tp_pct</C> accept whole percent values such as <C>2</C> or fractions such as <C>0.02</C>.
          </li>
          <li>Long trades place the stop below the entry and the target above it; shorts the other way round.</li>
          <li>
            <C>position_size_for_risk(entry_price, stop_price)</C> requires one risk mode and a non-zero stop distance.
          </li>
          <li>
            <C>risk_pct_per_trade</C> takes a percentage of cash by default, or of <C>equity_for_risk</C> when that is given.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Core Methods">
        <ul>
          <li>
            <C>position_size_for_risk(entry_price, stop_price, *, equity_for_risk=None)</C> returns the size from the risk
            budget.
          </li>
          <li>
            <C>open_trade(symbol, side, qty, entry_price, *, sl_price=None, tp_price=None, position_id=None)</C> opens a
            position.
          </li>
          <li>
            <C>close_trade(position_id, exit_price)</C> closes one open position and books its realized P/L.
          </li>
          <li>
            <C>tick(prices, *, time=None)</C> updates the marks and appends to <C>equity_history</C>.
          </li>
          <li>
            <C>close_all_longs(exit_price, *, symbol)</C> and <C>close_all_shorts(exit_price, *, symbol)</C> close by symbol
            only.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Cash, Balance, And Equity">
        <ul>
          <li>
            <C>cash</C> and <C>balance</C> are the same settled cash value.
          </li>
          <li>
            <C>equity</C> is the mark-to-market total account value.
          </li>
          <li>
            <C>unrealized_pnl</C> is the sum of the open positions&apos; P/L at current marks.
          </li>
          <li>
            <C>realized_pnl</C> is the cumulative closed-trade profit and loss.
          </li>
          <li>A missing mark price falls back to the entry price, so equity does not jump before the first quote.</li>
        </ul>
      </DocSection>
      <DocSection title="Snapshot Shape">
        <p>
          Every call of <C>open_trade</C>, <C>close_trade</C> and <C>tick</C> returns a snapshot dict of the same shape:
        </p>
        <PillRow items={accountSnapshotKeys} />
      </DocSection>
      <DocSection title="Performance Metrics">
        <p>
          <C>refresh_metrics(prices=None, *, risk_free_rate=0, calmar_annualized_return=None)</C> runs the full set of
          metrics and returns one dictionary:
        </p>
        <PillRow items={accountMetricKeys} />
        <ul>
          <li>
            Trade-based ratios use the per-trade return <C>realized_pnl / starting_balance</C>.
          </li>
          <li>
            <C>calculate_total_return</C> compares the current equity with the starting balance.
          </li>
          <li>
            Calling <C>tick(..., time=datetime)</C> gives CAGR and Calmar a meaningful calendar span.
          </li>
          <li>
            Several ratios may return <C>float(&quot;inf&quot;)</C> when the denominator is zero and the performance is
            favourable.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Manual Example">
        <CodeBlock tight>{accountManualCode}</CodeBlock>
      </DocSection>
      <DocSection title="Limitations And Notes">
        <ul>
          <li>No margin, fees, dividends or borrow cost are modelled.</li>
          <li>The proceeds of a short sale increase cash at the open, and buying to close reduces it.</li>
          <li>
            Stored stop-loss and take-profit values do not close positions by themselves: strategy code must check prices and
            call <C>close_trade</C>.
          </li>
        </ul>
      </DocSection>
    </ArticleFrame>
  );
}
