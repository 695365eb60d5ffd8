// @vitest-environment node

// What each developer document must state, so that a later edit cannot drop a fact silently, and the checks
// that hold the documents to one another and to what the program itself sends.

import { describe, expect, it } from 'vitest';
import type { TradingAccount } from '../../frame';
import { buildBacktestPayload } from '../../ide';
import {
  b2TimeframeCodes,
  backtestPresetSettings,
  bulkForwardPresetSettings,
  chartForwardPresetSettings,
  serializeRunConfigPreset,
} from '../../workspace';
import { chartTimeframeOptions } from '../../markets';
import { devDocs, type DevDocKey } from './devDocs';
import { codeNames, docShape, tableUnder } from './markdownShape';

const textOf = (key: DevDocKey) => devDocs.find((doc) => doc.key === key)?.text ?? '';

// The fact checklist: the names, defaults, values, markers and table headers each document states.
const facts: Readonly<Record<DevDocKey, readonly string[]>> = {
  README: [
    'py-core/src/ide/',
    'src/assets/orvantelix-dev/',
    'orvantelix.*',
    'ide.*',
    'orvantelix.*_module',
    '| Document | What it covers |',
    'src/assets/orvantelix-dev/BACKTEST_ENGINE.md',
  ],
  IMPORTS: [
    'py-core/src/',
    'sys.path',
    'import orvantelix.backtest.runtime as rt',
    'from orvantelix.backtest.runtime import account, chart_indicators',
    'from orvantelix.backtest.ohlcv import ZvOhlcv, zv_ohlcv',
    'from orvantelix.backtest.indicator_series import ChartIndicatorSeries, coerce_chart_time',
    'from orvantelix.inputs import params',
    'from orvantelix.fundamentals import ZvFundamentals',
    'from orvantelix import fama_french',
    'from orvantelix.fama_french import ZvFamaFrench, factor_rows_chronological, latest_factor_row',
    'from orvantelix.account import PaperAccount, OpenPosition',
    'from orvantelix.indicator_series import ChartIndicatorSeries',
    'from orvantelix.account import PaperAccount',
    'from ide.backtest.runtime import account',
    'from ide.inputs_module import params',
    'orvantelix.inputs_module',
    'orvantelix.fundamentals_module',
    'orvantelix.backtest.ohlcv_module',
    '| Path | Purpose |',
    '`orvantelix.b2.ohlcv.*`',
    '`orvantelix.b2.fundamentals.*`',
    '`orvantelix.b2.factors.*`',
    '`orvantelix.ai_assistant.*`',
    '| Primary import | Legacy import | Doc |',
    'dataset["rows"]',
    'fama_french.zv.latest_row("ff3_monthly")',
    'rows[0]',
    'rows[-1]',
  ],
  RULES_FILE_SPLITTING: [
    'the assistant must',
    '`indicators/`',
    '`filters/`',
    '`risk/`',
    '`utils/`',
    '`signals/`',
    '`__init__.py`',
    '`on_init`, `on_bar`, `on_tick`, `on_timer` and `on_finish`',
    'my_strategy.py',
    'from indicators.momentum import calc_rsi, calc_macd',
    'from risk.position_sizing import compute_lot_size',
    'from filters.session import is_valid_session',
    '= 14',
    '= 0.01',
    'rsi < 30 and macd > signal',
    '"Strategy complete."',
    'on_bar(bar_index, bar, …)',
    'on_finish(bars, symbol=None, bars_by_symbol=None)',
    'workspace/',
    'momentum.py',
    'position_sizing.py',
    'session.py',
    'from module import *',
  ],
  RULES_NO_INIT_PY: [
    'Subfolders are organisational directories, not packages',
    'plugins by a backend Python server',
    'from indicators.momentum import calc_rsi',
    'from risk.position_sizing import compute_lot_size',
    'from indicators import momentum',
    'Correct folder output when splitting',
    '← no __init__.py',
  ],
  BACKTEST_README: [
    'get_symbol_data',
    'fama_french.zv',
    'fundamentals_payload_for_bar',
    '`balanceSheet`, `cashFlow`, `incomeStatement`, `earnings`',
    '`/ws/backtest` (`backtest_module.py`)',
    '`ide_backtest_runner.py` in `py-core/`',
    'run_backtest_from_config',
    '`phase` "single", `current` and `total`',
    '`/ws/run` (arbitrary IDE Python through `ide_plot_capture.py`) is separate and unchanged',
    '`.zvs`',
    '`includeFactors`',
    '`inputParams`',
    '| Doc | Module / script |',
    '`ff3_monthly` and `ff5_monthly`',
    'zv.latest_row',
    'zv.row',
    'zv.rows_chronological',
    'symbol="MSFT"',
    'fundamentals.symbols',
    'get_data_with_offset(bar_time, 1, symbol="MSFT")',
    '"Examples: `symbol` on `current` and `get_data_with_offset`"',
  ],
  BACKTEST_ENGINE: [
    'ide_plot_capture.py',
    '`py-core` and `py-core/src` in front of `sys.path`',
    'from ide.backtest.backtest_engine import run_backtest_from_config',
    '| Key | Required | Meaning |',
    '`starting_balance`, optional `sl_pct`, `sl_dollars`, `tp_pct`, `tp_dollars`, `risk_pct_per_trade`, `risk_fixed_per_trade`',
    '"alpaca" or "b2"',
    '`warmup_bars` (non-negative integer)',
    '`api_key` and `secret`, or `oauth_token`',
    '`paper` (boolean, OAuth)',
    'half-open range',
    'legacy backward walk',
    'A string `SYMBOL` in the user script overrides it',
    'Omitted, empty or invalid turns timer callbacks off',
    'exactly one of: `path` (one string), `paths`',
    '`fundamentals/TICKER.json.gz`',
    '`token` (the signed-in user\'s token) and `baseUrl`',
    '| Callback | When and with what |',
    '`on_init()`',
    '`on_tick(bar_index, tick_in_bar, price, bar, fundamentals?, symbol?)`',
    '`on_bar(bar_index, bar, fundamentals?, symbol?)`',
    '`on_timer(bar_index, tick_in_bar, price, bar, fundamentals?, symbol?)`',
    '`on_finish(bars, symbol=None, bars_by_symbol=None)`',
    'BacktestFundamentals',
    'A legacy `on_finish()` without arguments still works',
    'collections.abc.Mapping',
    '`isinstance(bar, dict)` is false',
    '`bar.close[0]` (current), `bar.close[1]` (previous), `bar.close[2]` (two bars ago)',
    'gives None, never an index error',
    '`bar.bars_back`',
    '`len(bar.close)` equals it',
    '0 open, 1 high, 2 low, 3 close',
    '+00:00',
    'barTime',
    'get_data_with_offset(bar["t"], 1)',
    'extra closing tick before `on_bar`',
    '`pkg.sub.py` is importable as `import pkg.sub`',
    'the handles of `ide.backtest.runtime`',
    'MSFT, then AAPL',
    'account.tick',
    'never rewrites an exit to an SMA, a VWAP or any indicator',
    '`float(bar["close"])` or `bar.close[0]`',
    'prime_bar_time',
    '`__ZV_PLOT__:`',
    '| Field | Content |',
    'Non-finite floats are made JSON-safe',
  ],
  BACKTEST_MODULE: [
    'python -u ide_backtest_runner.py <config.json>',
    'ws_backtest',
    'src.ide.backtest.backtest_module',
    '| Field | Required | Meaning |',
    '`ohlcv.alpaca.symbol` or `ohlcv.b2.symbol`',
    '_safe_workspace_filename',
    '| `type` | Fields |',
    '"matplotlib" with `png`, or "plotly" with `figure`',
    '`phase` ("single"), `current` and `total`',
    '`exit_code` (integer) and `result` (the dict or null)',
    '`message`: a setup or server-side failure',
    '_ide_run_env()',
    '`PYTHONUTF8`, `PYTHONIOENCODING`, `PYTHONUNBUFFERED` and `MPLBACKEND=Agg`',
    'ide_venv.ensure_ide_venv',
    'py-core/ide_backtest_runner.py',
  ],
  IDE_BACKTEST_RUNNER: [
    'ide_plot_capture.py',
    '/ws/run',
    'python -u ide_backtest_runner.py <config.json>',
    'unbuffered standard output',
    'ide.backtest.backtest_engine.run_backtest_from_config(config)',
    'exactly one line',
    '`__ZV_BACKTEST_RESULT__:`',
    'exit with code 1',
    '`_entry_path` and `_workspace_dir`',
    'src/ide/backtest/backtest_engine.py',
    'src/ide/backtest/backtest_module.py',
  ],
  RUNTIME: [
    'backtest_engine.run_backtest_from_config',
    'from orvantelix.backtest.runtime import account, chart_indicators, zv_fundamentals, zv_fama_french',
    'from ide.backtest.runtime import account, chart_indicators, zv_fundamentals, zv_fama_french',
    '| Name | Type when set | Meaning |',
    '`ZvOhlcv` or None',
    'dict from ticker to `ZvOhlcv`, or None',
    '`chart_indicators` is always set once the engine starts',
    'chart_indicators.to_payload()',
    'datasets["ff3_monthly"]["rows"]',
    '"192607"',
    'zv.row("ff3_monthly", "202604")',
    'zv.rows_chronological("ff3_monthly")',
    '`bar.close[i]` / `bar.open[i]`',
  ],
  INPUTS_MODULE: [
    'apply_inputs_from_wire',
    'apply_inputs_from_wire(config.get("inputs"))',
    'runpy.run_path',
    'Auto Trading and Sarnevolt',
    'from orvantelix.inputs import params',
    'from ide.inputs_module import params',
    'from orvantelix.inputs_module import params',
    'MA_PERIOD = params.MA_PERIOD if hasattr(params, "MA_PERIOD") else 24',
    'MAX_OPEN_LONGS = params.MAX_OPEN_LONGS if hasattr(params, "MAX_OPEN_LONGS") else 3',
    'USE_FILTER = params.USE_FILTER if hasattr(params, "USE_FILTER") else True',
    '| Rule | Why |',
    'params.<identifier>',
    'getattr(params, "MA_PERIOD")',
    '[A-Za-z_][A-Za-z0-9_]*',
    'getattr(params, "MA_PERIOD", 24)',
    'PERIOD = 14',
    'types.SimpleNamespace',
    'config["inputs"]',
    '| Field | Meaning |',
    '`int`, `float`, `str`, `bool`',
    '`integer`, `number` and `boolean`',
    '"14" or "true"',
    '_coerce_value',
    'int(value, 10)',
    '`float` / `double` / `number`',
    '`1`, `true`, `yes`, `y`, `on`',
    '`0`, `false`, `no`, `n`, `off`',
    'ValueError',
    '`__all__` holds `params` and `apply_inputs_from_wire`',
  ],
  ACCOUNT_MODULE: [
    'from orvantelix.account import PaperAccount, OpenPosition',
    'orvantelix.backtest.account',
    'ide.account_module',
    'orvantelix.account_module',
    'orvantelix.backtest.runtime.account',
    'ide.backtest.runtime.account',
    'account.prime_bar_time(...)',
    'if account is None',
    'account.open_trade("AAPL", "long", 10, px)',
    'px + 1.0',
    '(symbol or "AAPL").strip().upper()',
    'm["sharpe_ratio"], m["max_drawdown"], m["total_return"]',
    '| Concept | Meaning |',
    '_last_prices',
    '_last_equity',
    'PaperAccount(starting_balance, *, sl_pct=None, sl_dollars=None, tp_pct=None, tp_dollars=None,',
    'risk_pct_per_trade=None, risk_fixed_per_trade=None)',
    '_pct_to_fraction',
    'equity_for_risk',
    '### `position_size_for_risk(entry_price, stop_price, *, equity_for_risk=None)` -> float',
    '### `open_trade(symbol, side, qty, entry_price, *, sl_price=None, tp_price=None, position_id=None)` -> dict',
    '### `close_trade(position_id, exit_price)` -> dict',
    '### `tick(prices, *, time=None)` -> dict',
    '### `unrealized_pnl(prices)` / `equity(prices)`',
    '### `prime_bar_time(time)` -> None',
    '### `closed_trades` (property)',
    '### `close_all_longs(exit_price, *, symbol)` / `close_all_shorts(exit_price, *, symbol)`',
    'UUID',
    'close_all_longs(px, symbol="AAPL")',
    '_last_tick_time',
    'calculate_max_draw_down',
    'calculate_calmar_ratio',
    'one year',
    '| Method | Sets | Notes |',
    '`calculate_max_draw_down()`',
    '`calculate_calmar_ratio(annualized_return=None, *, prices=None)`',
    '`calculate_sharpe_ratio(risk_free_rate=0)`',
    '`calculate_sortino_ratio(risk_free_rate=0)`',
    '`calculate_volatility()`',
    '`calculate_risk_adjusted_return(risk_free_rate=0)`',
    '`calculate_average_trade_expectancy()`',
    '`calculate_profit_factor()`',
    '`calculate_cagr(start_date=None, end_date=None, *, prices=None)`',
    '`calculate_exposure_metrics(prices=None)`',
    'calculate_total_pnl',
    'calculate_total_return(prices=None)',
    '`refresh_metrics(prices=None, *, risk_free_rate=0, calmar_annualized_return=None)`',
    'exactly sixteen keys',
    '_exposure_history',
    '| Key | Type | Description |',
    '`id`, `symbol`, `side`, `qty`, `entry_price`, `sl_price`, `tp_price`, optional `entry_time`',
    '`position_id`, `symbol`, `side`, `qty`, `entry_price`, `exit_price`, `realized_pnl`, optional `entry_time` / `exit_time`',
    'account.get_open_positions("AAPL")',
    'open_positions_for_symbol',
    'count_open_legs_for_symbol',
    'quantity_for_position_id',
    'total_long_qty_for_symbol',
    'total_short_qty_for_symbol',
    'net_qty_for_symbol',
    'closed_trade_count_for_symbol',
    'closed_trades_for_symbol',
    '_sym_key',
    'PaperAccount(100_000, sl_pct=2, tp_pct=4, risk_pct_per_trade=1)',
    'acct.open_trade("AAPL", "long", 10, 100.0)',
    'acct.tick({"AAPL": 102.0})',
    'acct.close_trade(pos_id, 105.0)',
    'acct.refresh_metrics({"AAPL": 105.0})',
    'No margin, fees, dividends or borrow cost',
  ],
  OHLCV_MODULE: [
    'src.alpaca.main.fetch_ohlc',
    'get_ohlcv_data',
    'src/orvantelix/ohlcv/b2_data.py',
    'OhlcvBarView',
    'on_finish(bars, symbol=None, bars_by_symbol=None)',
    'IEX feed',
    '| Variable | Purpose |',
    '`ZV_SERVER_API`',
    '`ZV_OHLCV_PATH`',
    '`/api/v1/misc/` (default `ohlcv`)',
    '`o`, `h`, `l`, `c`, `v`',
    'from orvantelix.backtest.ohlcv import ZvOhlcv, zv_ohlcv',
    'ide.backtest.ohlcv_module',
    'zv.load_alpaca(api_key, secret, "AAPL", "D1", asset_type="equity")',
    'zv.close[0]',
    'zv.close[1]',
    'zv.load_b2(token, "AAPL", "D1")',
    'prices/{SYMBOL}/{d|w|m}.json.gz',
    'There is no top-level `ide.ohlcv_module`',
    '| Member | Description |',
    '`load_alpaca(api_key, secret, symbol, timeframe_ui, *, oauth_token=None, asset_type="equity", min_bars=None, start_date=None, end_date=None, warmup_bars=None)`',
    'fetch_ohlc_oauth',
    'execution_start_utc',
    'execution_end_exclusive_utc',
    '`warmup_bars` 45',
    '`load_b2(token, symbol, timeframe_ui, *, start_date=None, end_date=None, warmup_bars=None)`',
    '"equity" (default) or "crypto"',
    'zv_ohlcv = ZvOhlcv()',
    '| Name | Description |',
    '`to_alpaca_timeframe(tf)`',
    '`to_b2_timeframe(tf)`',
    '`ALPACA_MAX_BARS_PER_REQUEST`',
    '10000',
    'toApiTimeframe',
    '| Input (examples) | Alpaca key |',
    '`D1`, `d1`, `d`, `1d`, `1D`',
    '`1H`, `1h`, `1Hour`',
    '`4h`, `4Hour`',
    '`1w`, `1Week`',
    '`1m`, `5m`, `15m`, `30m` (lower case)',
    '`1Min`, `5Min`, `15Min`, `30Min`',
    '| Key | Lookback (days) |',
    '| `1Min` | 5 |',
    '| `5Min` | 10 |',
    '| `15Min` | 30 |',
    '| `30Min` | 60 |',
    '| `1Hour` | 90 |',
    '| `4Hour` | 180 |',
    '| `1D` | 365 |',
    '| `1Week` | 730 |',
    'split recursively',
    '`bars`, `data`, `ohlcv`, `rows`',
    'RuntimeError',
    '`success: false`',
    'one minute or less',
    'zv_ohlcv.open[1]',
    'A subprocess shares no memory with its parent',
    'zv.latest_row("ff3_monthly")',
    'src/alpaca/main.py',
  ],
  INDICATOR_SERIES_MODULE: [
    '`time` and `value`',
    'Backtrader',
    '`chart_indicator_series`',
    'from orvantelix.indicator_series import ChartIndicatorSeries, coerce_chart_time',
    'orvantelix.backtest.indicator_series',
    'ide.indicator_series_module',
    'orvantelix.indicator_series_module',
    'Unix seconds',
    'toChartTime',
    '| Argument | Required | Values |',
    '"main" (on the price chart) or "separate"',
    '"line" or "histogram"',
    '"solid" or "dotted"',
    'generated when omitted',
    'defaults to `id`',
    'Surrounding blanks are stripped and the value is upper-cased',
    'ignored on the main pane',
    '`DEFAULT_RESULT_KEY`, "chart_indicator_series"',
    '### `ChartIndicatorSeries.add(points, *, pane, render, line_style=None, id=None, name=None, color=None, symbol=None, pane_id=None)`',
    '`to_payload()`, `to_result_dict(key=...)`, `merge_into(result, key=...)`',
    'copies `result` shallowly',
    '### `coerce_chart_time(t)`',
    'id="sma_20", name="SMA(20)"',
    'line_style="dotted"',
    '"success": True',
    '"stdout"',
    'id="macd_hist"',
    'name="MACD Hist"',
    'id="sma_20_msft", name="SMA(20)", symbol="MSFT"',
    '### Multi-symbol runs: ``on_finish`` is called once — loop ``bars_by_symbol``',
    'if chart_indicators is None',
    '"rsi_" + ticker',
    '"RSI(" + str(RSI_PERIOD) + ")"',
    '"rsi_ob_" + ticker',
    '"rsi_os_" + ticker',
    '"Overbought (70)"',
    '"Oversold (30)"',
    '"rsi_MSFT"',
    'ohlcv.bars_by_symbol',
    'RSI_PANE = "rsi"',
    'id="rsi_70", name="70", color="#94a3b8"',
    'id="rsi_30", name="30", color="#94a3b8"',
  ],
  FUNDAMENTALS_MODULE: [
    'get_symbol_data',
    'src/orvantelix/b2/fundamentals/b2_data.py',
    'DateKeyedTable',
    'fundamentals_9VC.XETRA.json',
    '"9VC.XETRA"',
    '"orvan-telix"',
    'updatedAt',
    'fundamentals/AAPL.json.gz',
    'fundamentals/9VC.XETRA.json.gz',
    'all_symbols',
    'ZV_SERVER_API',
    'ZvFundamentals(token, "fundamentals/9VC.XETRA.json.gz")',
    'from ide.fundamentals_module import ZvFundamentals',
    'f.tables["balanceSheet.quarterly"]["totalAssets"][0]',
    'f.tables["balanceSheet.quarterly"]["totalAssets"][1]',
    'f.lists["balanceSheet.quarterly.totalAssets"]',
    'f.raw',
    'f.symbol',
    '`ZvFundamentals(token, symbol)`',
    '`table(path)`',
    'f.table("balanceSheet.quarterly")',
    '`fundamentals_payload_for_bar(zv, bar_time)`',
    '`f.get_data_with_offset(bar_time, offset, *, print_on_shortfall=True)`',
    'get_data_with_offset(zv, …)',
    '`fundamentals_as_of_bar(…)`',
    'table["fieldName"]',
    'table.get("fieldName")',
    "[fundamentals] offset 2 not available for 'balanceSheet.quarterly': only 1 period(s) on or before bar (need index 2)",
    'datetime(2026, 6, 1, tzinfo=timezone.utc)',
    '| `BacktestFundamentals` member | Purpose |',
    '`fundamentals.current(bar_time, symbol=None)`',
    '`fundamentals.get_data_with_offset(bar_time, offset, *, symbol=None, print_on_shortfall=True)`',
    '`fundamentals.symbols`',
    '`fundamentals.primary_symbol()`',
    'fundamentals.primary',
    'SPY',
    '_bar_time_utc(bar)',
    '"+00:00"',
    'totalStockholderEquity',
    '"2026-06-01T00:00:00+00:00"',
    '"2025-09-30"',
    '"2024-12-31"',
    'freeCashFlow',
    'totalRevenue',
    'netIncome',
    '"2026-03-31"',
    '"reportDate": "2026-05-12"',
    '"epsActual": null',
    '"Trend": null',
    '"epsActual": -0.41',
    'result["ohlcv"]["bars"][i]["fundamentals"]',
    'from orvantelix.fundamentals import ZvFundamentals, fundamentals_payload_for_bar',
    'at least half of its keys look like `YYYY-MM-DD` dates',
    'f.tables.keys()',
    'sorted(f.lists.keys())',
    'sorted(t.columns.keys())',
    '`capitalSurpluse`, `nonCurrrentAssetsOther` and `changeToNetincome`',
    'zv_fundamentals.tables[...]',
  ],
  FAMA_FRENCH_MODULE: [
    'get_fama_french_factors',
    'src/orvantelix/b2/factors/b2_data.py',
    'one fetch per run, not per symbol',
    '| | Fundamentals | Fama-French factors |',
    '`/api/v1/misc/factors`',
    'on_bar(..., fundamentals=...)',
    'Factor Exposure',
    'FF3 and FF5',
    '"Include Fama-French factors (global)"',
    'ZV_SERVER_API',
    'from orvantelix import fama_french',
    'zv = fama_french.zv',
    'row["Mkt-RF"], row["SMB"], row["HML"]',
    'rt.zv_fama_french',
    '| Member | Description |',
    '`ZvFamaFrench(token)`',
    '`GET /api/v1/misc/factors`',
    '`raw`',
    '`datasets`',
    '`updated_at`',
    '`latest_row(dataset_key)`',
    '`row(dataset_key, yyyymm)`',
    '`rows_chronological(dataset_key)`',
    '## Payload shape (`source: "open-french"`)',
    '`ff3_monthly`',
    '`ff5_monthly`',
    '`Mkt-RF`, `SMB`, `HML`, `RF`',
    '`RMW` and `CMA`',
    '"0.028900"',
    '"Algo Trading Parameters"',
    '"factors load failed: "',
    '"forward factors load failed: "',
    'load_zv_fama_french_from_config',
    'py-core/src/ide/factors_module.py',
    'py-core/src/orvantelix/fama_french/__init__.py',
    'alias_module',
    'orvantelix.b2.factors.b2_data.get_fama_french_factors',
  ],
  RUN_CONFIG_ZVS: [
    '| Modal | How to open |',
    'Run backtest',
    'Bulk forward new run',
    'Chart forward test',
    '`.morvex.json`',
    'Workspace Folder',
    '| Field | Meaning |',
    '"orvantelix-run-config-v1"',
    '`backtest`, `bulk_forward` or `chart_forward`',
    '"backtest-config.zvs"',
    '"bulk-forward-config.zvs"',
    '"chart-forward-config.zvs"',
    '| Key | Backtest | Bulk forward | Chart forward |',
    '"LOOKBACK": { "type": "int", "value": "20", "optStep": "5", "optMax": "40" }',
    '| From, to | What transfers |',
    '| Extension | Purpose |',
    '`orvantelixRunConfigZvs`',
    '`orvantelixRunConfigFileDialog`',
    '`RunConfigFileActions`',
  ],
};

// The sections of each document, in order (a document may add sections of its own between them).
const sections: Readonly<Record<DevDocKey, readonly string[]>> = {
  README: [],
  IMPORTS: [
    'Primary (recommended)',
    'Legacy (still supported)',
    'Internal server packages (not for strategies)',
    'Module reference',
  ],
  RULES_FILE_SPLITTING: [
    'Overview',
    'Core Principle',
    'Folder & File Structure',
    'Lifecycle Method Responsibility',
    'Rules the Assistant Must Follow',
  ],
  RULES_NO_INIT_PY: ['Overview', 'Why', 'Rules the Assistant Must Follow'],
  BACKTEST_README: [
    'How a run works',
    'Run settings presets (`.zvs`)',
    'Documentation index',
    '`fundamentals.current` / `get_data_with_offset` and `symbol`',
  ],
  BACKTEST_ENGINE: [
    'Python path',
    'Entry point',
    'Config shape (wire format)',
    'User script contract',
    '`bar` — `OhlcvBarView`',
    'Example: content of parameters to `on_tick` and `on_bar`',
    '`on_tick`',
    '`on_bar`',
    'Runtime handles',
    'Simulation order',
    'Exit price vs OHLC (and indicators on the chart)',
    'Plots',
    'Return value (`result`)',
    'Related files',
  ],
  BACKTEST_MODULE: ['Client message (JSON)', 'Server messages (JSON)', 'Environment', 'Dependencies', 'Related files'],
  IDE_BACKTEST_RUNNER: ['Invocation', 'Behavior', 'Config file', 'Related files'],
  RUNTIME: ['Imports', 'Usage notes', 'Related files'],
  INPUTS_MODULE: [
    'When it runs',
    'Usage in strategy code',
    'Wire format',
    'Type coercion (`_coerce_value`)',
    'API',
  ],
  ACCOUNT_MODULE: [
    'Orvantelix IDE backtest: `runtime.account`',
    'Cash, balance, equity',
    'When marks are not provided (or incomplete)',
    'Constructor',
    'Stop / take-profit: percent vs dollars',
    'Risk (for `position_size_for_risk` only)',
    'Methods',
    'Equity history',
    'Performance metrics',
    '`refresh_metrics(prices=None, *, risk_free_rate=0, calmar_annualized_return=None)` -> dict',
    'Snapshot dict',
    'Querying open positions, quantities, and per-symbol trade counts',
    'Example',
    'Example: marks omitted for a symbol (fallback behavior)',
    'Limitations / notes',
    'See also',
  ],
  OHLCV_MODULE: [
    'Orvantelix IDE strategies',
    'Requirements',
    'Index convention',
    'Quick start',
    '`ZvOhlcv`',
    'Default singleton',
    'Helpers (exported)',
    'UI timeframe → Alpaca (`to_alpaca_timeframe`)',
    'Alpaca supported timeframes (`TIMEFRAME_CONFIG`)',
    'B2 timeframes (`to_b2_timeframe`)',
    'B2 response shape',
    'Error handling',
    'Parent runner and IDE child code',
    'See also',
  ],
  INDICATOR_SERIES_MODULE: [
    'Input: points',
    'Series options (you set these on each `add`)',
    'Result payload',
    'API',
    'Example (test end)',
    'Multi-symbol runs: ``on_finish`` is called once — loop ``bars_by_symbol``',
    'See also',
  ],
  FUNDAMENTALS_MODULE: [
    'B2 fundamentals JSON shape (reference: `fundamentals_9VC.XETRA.json`)',
    'Requirements',
    'Quick start',
    'Index convention',
    'API surface',
    'Offset (previous period) — `ZvFundamentals.get_data_with_offset`',
    'Backtests — `fundamentals` in `on_tick` / `on_bar`',
    'The `fundamentals` parameter (`BacktestFundamentals | None`)',
    'Examples: `symbol` on `current` and `get_data_with_offset`',
    'Snapshot dict shape (`current` / `get_data_with_offset` / result JSON)',
    'Manual call (same helper the engine uses)',
    'How tables are discovered',
    'Possible table paths (9VC-style payload)',
    'Top-level keys in `raw` (9VC example)',
    'Discovering fields at runtime',
    'Parent runner and IDE child code',
    'See also',
  ],
  FAMA_FRENCH_MODULE: [
    'vs fundamentals',
    'vs chart Factor Exposure UI',
    'Requirements',
    'Quick start',
    '`ZvFamaFrench` API',
    'Payload shape (`source: "open-french"`)',
    'Backtest config',
    'Forward run config',
    '`.zvs` run presets',
    'Common mistakes',
    'Failure behavior',
    'Legacy imports',
    'Related files',
  ],
  RUN_CONFIG_ZVS: [
    'Where in the UI',
    'Prerequisites',
    'File format',
    'Default suggested filenames',
    'Settings fields by modal',
    '`inputParams` shape',
    'Cross-modal load',
    'Timeframe mapping',
    'Symbols and bulk targets',
    'Bulk forward edit mode',
    'Related workspace artifacts',
    'Implementation (maintainers)',
  ],
};

const keys = Object.keys(facts) as DevDocKey[];

/** The first cell of every row of a table, without its backticks, split at commas ("`a`, `b`" gives a and b). */
function firstColumnNames(rows: string[][]): string[] {
  return rows.slice(1).flatMap((row) => codeNames(row[0] ?? ''));
}

describe('the fact checklist', () => {
  it('covers the sixteen documents', () => {
    expect([...keys].sort()).toEqual(devDocs.map((doc) => doc.key).sort());
  });

  it.each(keys)('finds every fact of %s in it', (key) => {
    const text = textOf(key);
    expect(facts[key].filter((fact) => !text.includes(fact))).toEqual([]);
  });

  it.each(keys)('finds the sections of %s in their order', (key) => {
    const found = docShape(textOf(key)).headings.map((heading) => heading.text);
    let from = 0;
    for (const section of sections[key]) {
      const at = found.indexOf(section, from);
      expect(at, section).toBeGreaterThanOrEqual(from);
      from = at + 1;
    }
  });

  it('lists the catalogue rows of the documents in their order, without the rule documents', () => {
    const rows = tableUnder(textOf('README'), 'Orvantelix development docs');
    expect(rows.slice(1).map((row) => /\[(\w+)\.md\]/.exec(row[0] ?? '')?.[1])).toEqual([
      'IMPORTS',
      'BACKTEST_README',
      'BACKTEST_ENGINE',
      'BACKTEST_MODULE',
      'IDE_BACKTEST_RUNNER',
      'RUNTIME',
      'INPUTS_MODULE',
      'RUN_CONFIG_ZVS',
      'ACCOUNT_MODULE',
      'OHLCV_MODULE',
      'INDICATOR_SERIES_MODULE',
      'FUNDAMENTALS_MODULE',
      'FAMA_FRENCH_MODULE',
    ]);
  });

  it('lists the seven modules of the import reference with their documents', () => {
    const rows = tableUnder(textOf('IMPORTS'), 'Module reference').slice(1);
    expect(rows.map((row) => [codeNames(row[0] ?? '')[0], codeNames(row[2] ?? '')[0]])).toEqual([
      ['orvantelix.backtest.runtime', 'RUNTIME.md'],
      ['orvantelix.inputs', 'INPUTS_MODULE.md'],
      ['orvantelix.backtest.ohlcv', 'OHLCV_MODULE.md'],
      ['orvantelix.fundamentals', 'FUNDAMENTALS_MODULE.md'],
      ['orvantelix.fama_french', 'FAMA_FRENCH_MODULE.md'],
      ['orvantelix.account', 'ACCOUNT_MODULE.md'],
      ['orvantelix.backtest.indicator_series', 'INDICATOR_SERIES_MODULE.md'],
    ]);
  });

  it('names the sixteen metrics of refresh_metrics in their order', () => {
    const text = textOf('ACCOUNT_MODULE');
    const sentence = /returns exactly sixteen keys: (.*)\.\r\n/.exec(text)?.[1] ?? '';
    expect(codeNames(sentence)).toEqual([
      'max_drawdown',
      'calmar_ratio',
      'sortino_ratio',
      'sharpe_ratio',
      'cagr',
      'volatility',
      'profit_factor',
      'average_trade_expectancy',
      'average_win',
      'average_loss',
      'risk_adjusted_return',
      'current_exposure',
      'average_exposure',
      'max_exposure',
      'total_pnl',
      'total_return',
    ]);
  });

  it('lists the fundamentals field names of the six tables, 64, 32, 34, 8, 24 and 2 of them', () => {
    const text = textOf('FUNDAMENTALS_MODULE');
    const heads = docShape(text).headings.filter((heading) => / fields \(/.test(heading.text));
    const counts = heads.map((heading) => firstColumnNames(tableUnder(text, heading.text)).length);
    expect(counts).toEqual([64, 32, 34, 8, 24, 2]);
    const trend = firstColumnNames(tableUnder(text, heads[4]?.text ?? ''));
    expect(trend.slice(0, 3)).toEqual(['date', 'period', 'growth']);
    expect(trend.at(-1)).toBe('epsRevisionsDownLast30days');
  });
});

describe('the backtest documents agree with one another', () => {
  const engineKeys = firstColumnNames(tableUnder(textOf('BACKTEST_ENGINE'), 'Config shape (wire format)'));
  const clientFields = firstColumnNames(tableUnder(textOf('BACKTEST_MODULE'), 'Client message (JSON)'));

  it('has every client-message field but the script and workspace ones as a configuration key', () => {
    const passedOn = clientFields.filter((field) => !['code', 'entry_filename', 'workspace_modules'].includes(field));
    expect(passedOn.filter((field) => !engineKeys.includes(field))).toEqual([]);
    expect(engineKeys.filter((key) => !clientFields.includes(key) && !key.includes('.'))).toEqual([
      'primary',
      '_entry_path',
      '_workspace_dir',
    ]);
  });

  it('gives the shared fields the same meaning in the module and the engine documents', () => {
    const module = tableUnder(textOf('BACKTEST_MODULE'), 'Client message (JSON)');
    const meaning = (field: string) => module.find((row) => row[0] === `\`${field}\``)?.[2] ?? '';
    expect(meaning('account')).toContain('BACKTEST_ENGINE.md');
    expect(meaning('fundamentals')).toMatch(/`token` plus `path`, `paths` or `symbols`, optional `primary`/);
    expect(meaning('factors')).toMatch(/`token`.*`baseUrl`/);
    expect(meaning('inputs')).toMatch(/`name`, `type`, `value`/);
    expect(meaning('timer_interval_ms')).toMatch(/positive integer/);
    expect(meaning('ohlcv')).toMatch(/`warmup_bars`/);
  });

  it('spells the output markers alike wherever they are named', () => {
    const markers = (key: DevDocKey) => new Set(textOf(key).match(/__ZV_[A-Z_]+__:/g) ?? []);
    const known = ['__ZV_PLOT__:', '__ZV_BACKTEST_RESULT__:', '__ZV_BACKTEST_PROGRESS__:'];
    expect([...markers('BACKTEST_MODULE')].sort()).toEqual([...known].sort());
    expect([...markers('IDE_BACKTEST_RUNNER')]).toEqual(['__ZV_BACKTEST_RESULT__:']);
    for (const doc of devDocs) for (const marker of markers(doc.key)) expect(known, doc.key).toContain(marker);
    // A misspelt marker, however close, is caught too.
    for (const doc of devDocs) expect(doc.text.match(/_ZV_\w*:/g) ?? [], doc.key).toEqual(
      (doc.text.match(/__ZV_[A-Z_]+__:/g) ?? []).map((marker) => marker.slice(1)),
    );
  });

  it('lists in the runtime document the handles of the package index and of the engine', () => {
    const runtime = firstColumnNames(tableUnder(textOf('RUNTIME'), 'Imports'));
    expect(runtime).toEqual([
      'account',
      'chart_indicators',
      'zv_fundamentals',
      'zv_fama_french',
      'zv_ohlcv',
      'zv_ohlcv_by_symbol',
    ]);
    const indexRow = tableUnder(textOf('BACKTEST_README'), 'Documentation index').find((row) =>
      (row[0] ?? '').includes('RUNTIME.md'),
    );
    const listed = codeNames(indexRow?.[1] ?? '').filter((name) => name !== 'runtime.py');
    expect(listed).toEqual(['account', 'chart_indicators', 'zv_fundamentals', 'zv_fama_french', 'zv_ohlcv']);
    expect(listed.every((name) => runtime.includes(name))).toBe(true);
    const catalogueRow = tableUnder(textOf('README'), 'Orvantelix development docs').find((row) =>
      (row[0] ?? '').includes('RUNTIME.md'),
    );
    expect(codeNames(catalogueRow?.[1] ?? '').filter((name) => name !== 'runtime.py')).toEqual(listed);
  });

  it('always gives the progress payload the phase "single"', () => {
    expect(devDocs.filter((doc) => doc.text.includes('`phase`')).length).toBeGreaterThanOrEqual(2);
    for (const doc of devDocs) {
      for (const [phrase] of doc.text.matchAll(/`phase`[^.\r\n]{0,14}/g)) expect(phrase, doc.key).toContain('"single"');
    }
  });
});

// The units and asymmetries the documents must keep, each as a pattern over one document.
const statements: readonly (readonly [string, DevDocKey, RegExp])[] = [
  ['sl_pct reads 1 as a fraction, 2 as 2 %', 'ACCOUNT_MODULE', /a value above 1 is a whole percent \(2 means 2 %.*1 or less is a fraction.*1 means 100 %/],
  ['risk_pct_per_trade reads 1 as 1 %', 'ACCOUNT_MODULE', /`risk_pct_per_trade` is always a percent of the base: 1 means 1 %/],
  ['current exposure is a ratio', 'ACCOUNT_MODULE', /Current: .* stored as a ratio \(0\.5 means half the equity\)/],
  ['average and max exposure are percentages', 'ACCOUNT_MODULE', /Average and maximum: .* stored as a percentage \(ratio times 100/],
  ['volatility is in percentage points', 'ACCOUNT_MODULE', /times 100 \(percentage points\)/],
  ['max drawdown is a positive fraction', 'ACCOUNT_MODULE', /positive fraction of the peak \(0\.2 means 20 %\)/],
  ['empty marks give an unrealised P/L of 0.0', 'ACCOUNT_MODULE', /tick\(\{\}\)\["unrealized_pnl"\]\)\s+# 0\.0/],
  ['the mark 110.0 gives 100.0', 'ACCOUNT_MODULE', /tick\(\{"AAPL": 110\.0\}\)\["unrealized_pnl"\]\)\s+# 100\.0 = 10 \* 10\.0/],
  ['timed equity points only from tick', 'ACCOUNT_MODULE', /`open_trade` and `close_trade` pass none, so their points carry a null `time`/],
  ['a lone m is monthly on B2', 'OHLCV_MODULE', /For B2 a lone `m` means monthly, never Alpaca's `1Min`/],
  ['1Month maps to m', 'OHLCV_MODULE', /`1Month` gives `m`/],
  ['time may be shorter than the other lists', 'OHLCV_MODULE', /so it may be shorter than `close`/],
  ['the other five lists and bars have equal length', 'OHLCV_MODULE', /`open`, `high`, `low`, `close`, `volume` and `bars` always have the same length/],
  ['index 0 is the newest bar', 'OHLCV_MODULE', /`\[0\]` is the newest bar/],
  ['a histogram has a null line_style', 'INDICATOR_SERIES_MODULE', /"solid" or "dotted" for lines, null for histograms/],
  ['fields not passed are absent, not null', 'INDICATOR_SERIES_MODULE', /Fields that were not passed are absent, not null/],
  ['pane_id only on a separate pane', 'INDICATOR_SERIES_MODULE', /`pane_id`: only when the pane is "separate"/],
  ['times are integer Unix seconds', 'INDICATOR_SERIES_MODULE', /Unix seconds \(an integer/],
  ['factor rows are a dict, not a list', 'FAMA_FRENCH_MODULE', /`dataset\["rows"\]` is a dict keyed by `YYYYMM` \(for example "192607"\), not a list/],
  ['factor values are the percentage over 100', 'FAMA_FRENCH_MODULE', /the percentage divided by 100 \("0\.028900" for `Mkt-RF` is 2\.89 %/],
  ['latest_row is the newest month', 'FAMA_FRENCH_MODULE', /`latest_row\(dataset_key\)` \| The most recent month/],
  ['rows_chronological is oldest first', 'FAMA_FRENCH_MODULE', /`rows_chronological\(dataset_key\)` \| List oldest first/],
  ['fundamentals keys are upper case and may hold dots', 'FUNDAMENTALS_MODULE', /Keys are upper-case and may contain dots \("9VC\.XETRA"\)/],
  ['a subsection is null when no period qualifies', 'FUNDAMENTALS_MODULE', /A subsection such as `Trend` is null when no period qualifies on or before `barTime`/],
  ['offset only with get_data_with_offset', 'FUNDAMENTALS_MODULE', /`get_data_with_offset` adds a top-level `offset`, `current` does not/],
  ['a key not loaded gives None', 'FUNDAMENTALS_MODULE', /a key that is not loaded returns None/],
  ['a negative offset raises', 'FUNDAMENTALS_MODULE', /A negative offset raises `ValueError`/],
  ['fundamentals index 0 is the newest period', 'FUNDAMENTALS_MODULE', /index 0 of every column are the most recent report date of that table \(newest first\)/],
];

describe('the stated units and asymmetries', () => {
  it.each(statements)('%s', (_name, key, pattern) => {
    expect(textOf(key)).toMatch(pattern);
  });
});

// What the program sends and reads, taken from the program itself; the documents must say the same.

/** A backtest request as the dialog builds it, with every optional block filled in. */
function sampleRequest(feed: 'alpaca' | 'b2', alpacaAuth: TradingAccount['alpaca_auth'] = 'api_key') {
  const activeAccount: TradingAccount = {
    id: 'a1',
    name: 'Paper',
    apiKey: alpacaAuth === 'api_key' ? 'PK' : '',
    secret: alpacaAuth === 'api_key' ? 's' : '',
    broker: 'Alpaca',
    alpaca_auth: alpacaAuth,
    zv_oauth_link_id: 'link',
    is_default: true,
    torvane_active: true,
    added_at: '2024-01-02T00:00:00Z',
  };
  return buildBacktestPayload({
    source: feed,
    activeAccount,
    zvToken: 'token',
    symbols: ['AAPL'],
    timeframeUi: '1D',
    minBars: 100,
    startDate: '2024-01-02',
    endDate: '2024-06-28',
    account: { starting_balance: 100000 },
    includeFundamentals: true,
    includeFactors: true,
    fundamentalsPaths: ['fundamentals/AAPL.json.gz'],
    inputs: [{ name: 'PERIOD', type: '', value: '14' }],
  });
}

// The script, its entry file and the other workspace files are added by the workbench, not the request builder.
const workbenchKeys = ['code', 'entry_filename', 'workspace_modules'];

// One value of each kind a dialog field holds; a preset builder takes each field only in the kind it expects.
const fieldValues: readonly unknown[] = ['equity', 'selected', true, ['AAPL'], { LOOKBACK: { type: 'int', value: '20' } }];

/** The settings keys a preset builder writes when the dialog has every one of its fields filled in. */
function keysWritten(build: (form: unknown) => object): string[] {
  const fields = new Set<string>();
  // A first pass over an empty form records the fields the builder reads.
  build(
    new Proxy(
      {},
      {
        get: (_target, key) => {
          if (typeof key === 'string') fields.add(key);
          return undefined;
        },
      },
    ),
  );
  const written = new Set<string>();
  for (const value of fieldValues) {
    const form = Object.fromEntries([...fields].map((field) => [field, value]));
    for (const key of Object.keys(build(form))) written.add(key);
  }
  return [...written].sort();
}

describe('the documents agree with what the program sends', () => {
  it('name every key of the backtest request and every frame type the client reads', () => {
    const clientFields = firstColumnNames(tableUnder(textOf('BACKTEST_MODULE'), 'Client message (JSON)'));
    const requestKeys = [...Object.keys(sampleRequest('alpaca')), ...workbenchKeys];
    expect(requestKeys.filter((key) => !clientFields.includes(key))).toEqual([]);
    const frames = firstColumnNames(tableUnder(textOf('BACKTEST_MODULE'), 'Server messages (JSON)'));
    const read = ['stdout', 'stderr', 'plot', 'progress', 'result', 'done', 'backtest_error', 'error'];
    expect([...frames].sort()).toEqual([...read].sort());
    const backtestError = tableUnder(textOf('BACKTEST_MODULE'), 'Server messages (JSON)').find(
      (row) => row[0] === '`backtest_error`',
    );
    expect(codeNames(backtestError?.[1] ?? '')).toEqual(['payload', 'type', 'message', 'traceback']);
  });

  it('state the account, ohlcv, fundamentals and factors blocks as the request builder writes them', () => {
    const engine = textOf('BACKTEST_ENGINE');
    for (const field of ['starting_balance', 'sl_pct', 'sl_dollars', 'tp_pct', 'tp_dollars', 'risk_pct_per_trade', 'risk_fixed_per_trade'])
      expect(engine).toContain(`\`${field}\``);
    const keysRequest = sampleRequest('alpaca');
    const oauthRequest = sampleRequest('alpaca', 'oauth');
    const b2Request = sampleRequest('b2');
    const blocks = [keysRequest.ohlcv, oauthRequest.ohlcv, b2Request.ohlcv];
    const ohlcvKeys = new Set(blocks.flatMap((block) => [...Object.keys(block), ...Object.values(block).flatMap(nestedKeys)]));
    expect(ohlcvKeys.has('api_key') && ohlcvKeys.has('oauth_token') && ohlcvKeys.has('token')).toBe(true);
    for (const field of ohlcvKeys) if (!['alpaca', 'b2'].includes(field)) expect(engine, field).toContain(`\`${field}\``);
    expect(engine).toContain(`The IDE sends ${keysRequest.ohlcv.warmup_bars} when the field is left empty`);
    // The several-files form: paths with a parallel list of symbols.
    expect(engine).toMatch(/`paths` \(list of B2 paths; keys come from the base names unless `symbol` is a parallel list/);
    expect(textOf('FUNDAMENTALS_MODULE')).toContain('fundamentals-open/AAPL.json.gz');
  });

  it('give the broker timeframes and the built-in data codes the dialog offers', () => {
    const ohlcv = textOf('OHLCV_MODULE');
    const alpaca = firstColumnNames(tableUnder(ohlcv, 'Alpaca supported timeframes (`TIMEFRAME_CONFIG`)'));
    expect(alpaca).toEqual(chartTimeframeOptions.map((option) => option.key));
    const b2Codes = [...b2TimeframeCodes].map((code) => `\`${code}\``).join(', ');
    expect(ohlcv).toContain(`${b2Codes} (there too \`m\` is monthly and \`1m\` is one minute)`);
  });

  it('describe the inputs wire list as the run dialogs send it', () => {
    const inputs = textOf('INPUTS_MODULE');
    const sent = sampleRequest('b2').inputs ?? [];
    expect(firstColumnNames(tableUnder(inputs, 'Wire format'))).toEqual(Object.keys(sent[0] ?? {}));
    expect(inputs).toContain(
      `The modals send \`int\`, \`float\`, \`str\` or \`bool\`, and \`${sent[0]?.type}\` when the type is blank`,
    );
    expect(inputs).toContain('booleans are sent as "true" or "false"');
    // The dialogs accept thousands separators in whole numbers and send them as typed.
    expect(inputs).toMatch(/`int` \/ `integer` \| `int\(value, 10\)`, after thousands separators \(commas\) are stripped/);
  });

  it('describe the run presets as the IDE writes and reads them', () => {
    const zvs = textOf('RUN_CONFIG_ZVS');
    const keysByModal = tableUnder(zvs, 'Settings fields by modal').slice(1);
    const written = (column: number) =>
      keysByModal.filter((row) => row[column] === 'yes').flatMap((row) => codeNames(row[0] ?? ''));
    expect(written(1).sort()).toEqual(keysWritten(backtestPresetSettings));
    expect(written(2).sort()).toEqual(keysWritten(bulkForwardPresetSettings));
    expect(written(3).sort()).toEqual(keysWritten(chartForwardPresetSettings));
    const file = JSON.parse(serializeRunConfigPreset('backtest', {})) as object;
    expect(codeNames(tableUnder(zvs, 'File format').map((row) => row[0]).join(' '))).toEqual(Object.keys(file));
    for (const scope of ['"all_stocks"', '"all_crypto"', '"selected"']) expect(zvs).toContain(scope);
    const timeframes = chartTimeframeOptions.map((option) => `\`${option.key}\``).join(', ');
    expect(zvs).toContain(timeframes);
  });
});

/** The keys of a nested block, or none for a plain value. */
function nestedKeys(value: unknown): string[] {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? Object.keys(value) : [];
}
