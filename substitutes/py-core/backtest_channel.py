"""The engine's backtest channel /ws/backtest, as the stand-in serves it.

The client sends one request (symbols, account, `ohlcv` with the price feed, `inputs`, `code` and the workspace
modules); the stand-in answers with `stdout`, `stderr`, `progress`, `result` and `done`, or with
`backtest_error` / `error`. The strategy really runs: its lifecycle functions (`on_init`, `on_bar`, `on_finish`)
are called in a child process of their own, over the seeded bars of `invented_prices.bars_for` (so a backtest
sees the prices the trading view shows), with `params` from the request's `inputs` importable as
`orvantelix.inputs` and its legacy spellings (strategy_modules.py). Before `on_init` the runtime gets the run's
`account` (a `PaperAccount` of the request's account block, ticked with every bar's closes), a
`chart_indicators` collector whose series join the result's, and `zv_ohlcv` holding the backtest's bars; `on_bar`
gets the bar as an `OhlcvBarView` (bar_view.py) and, with a fundamentals block, a `BacktestFundamentals` of
invented bundles. Its prints and exceptions are real. Trades come from a fixed crossover rule whose two windows
are the first two numeric inputs (5 and 20 when missing), so parameter sets give different, reproducible
results; the strategy's own trades in its account do not change them. The stop-loss, take-profit and risk
settings are not applied to those trades.

- Source "alpaca" needs a key pair or an OAuth token and one of the broker's eight bar timeframes; source "b2"
  needs the session token and one of the 14 built-in codes, each with a bar length of its own.
- The run channel's pieces serve this one too (run_channels.py): its origin check (the application's own
  origin, the development server's, the extra origins, or no Origin), its private temporary folder that takes
  only flat file names (anything else ends the run with `error` before a file is written), its process-group
  kill when the socket closes, and its scenario registry: a scenario set for the route "/ws/backtest" plays in
  place of the next backtests (its `run` step starts the real one), and the received requests and the real
  runs are listed with those of the other channels.
"""

import json
import math
import os
import shutil
import statistics
import sys
from datetime import datetime, timedelta, timezone
from typing import Any, Callable

BACKTEST_ROUTE = "/ws/backtest"
DEFAULT_WARMUP = 45
DEFAULT_WINDOWS = (5, 20)
DEFAULT_BALANCE = 100_000
ACCOUNT_SETTINGS = ("sl_pct", "sl_dollars", "tp_pct", "tp_dollars", "risk_pct_per_trade", "risk_fixed_per_trade")
RELAY_LINE_LIMIT = 256 * 1024 * 1024

# Bar lengths of the built-in data's codes, in seconds (a month, a quarter and a year of fixed length).
B2_STEPS = {
    "1s": 1,
    "1m": 60,
    "2m": 120,
    "5m": 300,
    "15m": 900,
    "30m": 1800,
    "1h": 3600,
    "2h": 7200,
    "4h": 14400,
    "d": 86400,
    "w": 604800,
    "m": 2_592_000,
    "q": 7_776_000,
    "y": 31_536_000,
}

FRAME_TYPES = {"stdout", "stderr", "plot", "progress", "result", "backtest_error", "error"}


class Refusal(Exception):
    """A request the stand-in does not serve; its text goes to the client as an `error` frame."""


def _text(value: Any) -> str:
    return value.strip() if isinstance(value, str) else ""


def _day(value: Any, name: str) -> datetime:
    try:
        return datetime.strptime(_text(value), "%Y-%m-%d").replace(tzinfo=timezone.utc)
    except ValueError:
        raise Refusal(f"{name} must be a calendar day (YYYY-MM-DD)") from None


def _bar(raw: dict) -> dict:
    return {"t": raw["t"], "open": raw["o"], "high": raw["h"], "low": raw["l"], "close": raw["c"], "volume": raw["v"]}


def _fundamentals_files(block: Any) -> dict | None:
    """The files a request's fundamentals block names, without its token (which never reaches the job file)."""
    if not isinstance(block, dict) or not _text(block.get("token")):
        return None
    return {k: block[k] for k in ("path", "paths", "symbol", "symbols", "primary") if k in block}


def request_bars(request: dict) -> dict:
    """The bars of every symbol (warm-up first) and where the date range begins in them."""
    from invented_prices import TIMEFRAMES, _iso, bars_for

    symbols = [s.strip().upper() for s in request.get("symbol") or [] if isinstance(s, str) and s.strip()]
    if not symbols:
        raise Refusal("symbol must be a non-empty list of symbols")
    ohlcv = request.get("ohlcv")
    if not isinstance(ohlcv, dict):
        raise Refusal("ohlcv is missing")
    source = ohlcv.get("source")
    min_bars = None
    if source == "alpaca":
        block = ohlcv.get("alpaca")
        if not isinstance(block, dict):
            raise Refusal("ohlcv.alpaca is missing")
        key_pair = _text(block.get("api_key")) and _text(block.get("secret"))
        if not key_pair and not _text(block.get("oauth_token")):
            raise Refusal("Alpaca credentials are missing: an API key and secret, or an OAuth token")
        timeframe = block.get("timeframe_ui")
        if timeframe not in TIMEFRAMES:
            raise Refusal("timeframe_ui must be one of " + ", ".join(TIMEFRAMES))
        step = TIMEFRAMES[timeframe]
        if isinstance(block.get("min_bars"), int) and block["min_bars"] >= 1:
            min_bars = block["min_bars"]
    elif source == "b2":
        block = ohlcv.get("b2")
        if not isinstance(block, dict):
            raise Refusal("ohlcv.b2 is missing")
        if not _text(block.get("token")):
            raise Refusal("Built-in market data needs the Orvantelix session token")
        timeframe = block.get("timeframe_ui")
        if timeframe not in B2_STEPS:
            raise Refusal("timeframe_ui must be one of " + ", ".join(B2_STEPS))
        step = B2_STEPS[timeframe]
    else:
        raise Refusal('ohlcv.source must be "alpaca" or "b2"')
    start = _day(block.get("start_date"), "start_date")
    end = _day(block.get("end_date"), "end_date") + timedelta(days=1, seconds=-1)
    if start > end:
        raise Refusal("start_date is after end_date")
    warmup = ohlcv.get("warmup_bars", DEFAULT_WARMUP)
    warmup = warmup if isinstance(warmup, int) and warmup >= 0 else DEFAULT_WARMUP
    first_moment = start - timedelta(seconds=warmup * step)
    start_text = _iso(start)
    by_symbol: dict[str, list[dict]] = {}
    for symbol in symbols:
        bars = [_bar(b) for b in bars_for(symbol, timeframe, first_moment, end, step=step)]
        by_symbol[symbol] = bars[-min_bars:] if min_bars else bars
    clock = by_symbol[symbols[0]]
    begin = next((i for i, bar in enumerate(clock) if bar["t"] >= start_text), len(clock))
    if begin >= len(clock):
        raise Refusal("no bars in the date range")
    return {"symbols": symbols, "bars_by_symbol": by_symbol, "begin": begin, "step": step}


# ---------------------------------------------------------------------------------------------------------
# The child process: runs the strategy and writes one JSON frame a line on its standard output.


def _typed(kind: str, value: str) -> Any:
    bare = value.replace(",", "")
    try:
        if kind in ("int", "integer"):
            return int(bare)
        if kind in ("float", "double", "number"):
            try:
                return float(bare)
            except ValueError:
                return float(int(bare, 0))
    except ValueError:
        return value
    if kind in ("bool", "boolean"):
        return value.lower() == "true"
    return value


def typed_inputs(inputs: Any) -> list[tuple[str, str, Any]]:
    rows = []
    for item in inputs if isinstance(inputs, list) else []:
        if isinstance(item, dict) and _text(item.get("name")):
            kind = _text(item.get("type")).lower() or "str"
            rows.append((item["name"].strip(), kind, _typed(kind, _text(item.get("value")))))
    return rows


def crossover_windows(rows: list[tuple[str, str, Any]]) -> tuple[int, int]:
    """The fast and slow windows: the first two numeric inputs, else 5 and 20."""
    numeric = ("int", "integer", "float", "double", "number")
    numbers = [v for _, kind, v in rows if kind in numeric and not isinstance(v, str) and math.isfinite(v)]
    windows = [max(1, int(round(v))) for v in numbers[:2]] + list(DEFAULT_WINDOWS)[len(numbers[:2]) :]
    return windows[0], windows[1]


def _sma(closes: list[float], window: int) -> list[float | None]:
    out: list[float | None] = []
    total = 0.0
    for i, close in enumerate(closes):
        total += close
        if i >= window:
            total -= closes[i - window]
        out.append(total / window if i >= window - 1 else None)
    return out


def _epoch(iso: str) -> int:
    return int(datetime.fromisoformat(iso.replace("Z", "+00:00")).timestamp())


def _r(value: float) -> float:
    return round(value, 6)


def backtest_result(job: dict, fast: int, slow: int) -> dict:
    """The crossover rule's trades over the date range, with the account, equity and metrics of the contract."""
    symbols: list[str] = job["symbols"]
    begin: int = job["begin"]
    start_balance = float(job["account"].get("starting_balance") or DEFAULT_BALANCE)
    share = start_balance / len(symbols)
    trades: list[dict] = []
    open_positions: list[dict] = []
    cash = start_balance
    holdings: dict[str, dict | None] = {s: None for s in symbols}
    lines = {}
    for symbol in symbols:
        closes = [b["close"] for b in job["bars_by_symbol"][symbol]]
        lines[symbol] = (_sma(closes, fast), _sma(closes, slow))
    clock = job["bars_by_symbol"][symbols[0]]
    equity_history: list[dict] = []
    exposures: list[float] = []
    position_id = 0
    for i in range(begin, len(clock)):
        for symbol in symbols:
            bars = job["bars_by_symbol"][symbol]
            if i >= len(bars):
                continue
            fast_line, slow_line = lines[symbol]
            bar = bars[i]
            if i == 0 or None in (fast_line[i], slow_line[i], fast_line[i - 1], slow_line[i - 1]):
                continue
            up = fast_line[i - 1] <= slow_line[i - 1] and fast_line[i] > slow_line[i]
            down = fast_line[i - 1] >= slow_line[i - 1] and fast_line[i] < slow_line[i]
            held = holdings[symbol]
            if up and held is None:
                qty = math.floor(min(share, cash) / bar["close"])
                if qty > 0:
                    position_id += 1
                    cash -= qty * bar["close"]
                    holdings[symbol] = {"id": f"pos-{position_id}", "qty": qty, "price": bar["close"], "time": bar["t"]}
            elif down and held is not None:
                cash += held["qty"] * bar["close"]
                trades.append(
                    {
                        "position_id": held["id"],
                        "symbol": symbol,
                        "side": "long",
                        "qty": held["qty"],
                        "entry_price": held["price"],
                        "exit_price": bar["close"],
                        "entry_time": held["time"],
                        "exit_time": bar["t"],
                        "realized_pnl": _r((bar["close"] - held["price"]) * held["qty"]),
                    }
                )
                holdings[symbol] = None
        value = sum(
            h["qty"] * job["bars_by_symbol"][s][min(i, len(job["bars_by_symbol"][s]) - 1)]["close"]
            for s, h in holdings.items()
            if h is not None
        )
        equity = cash + value
        equity_history.append({"equity": _r(equity), "balance": _r(cash), "time": clock[i]["t"]})
        exposures.append(value / equity * 100 if equity > 0 else 0.0)
    for symbol, held in holdings.items():
        if held is not None:
            open_positions.append(
                {
                    "id": held["id"],
                    "symbol": symbol,
                    "side": "long",
                    "qty": held["qty"],
                    "entry_price": held["price"],
                    "entry_time": held["time"],
                    "sl_price": None,
                    "tp_price": None,
                }
            )
    equities = [e["equity"] for e in equity_history]
    final = equities[-1] if equities else start_balance
    pnls = [t["realized_pnl"] for t in trades]
    wins = [p for p in pnls if p > 0]
    losses = [p for p in pnls if p < 0]
    returns = [(b - a) / a for a, b in zip(equities, equities[1:]) if a]
    per_year = 365 * 86400 / job["step"]
    deviation = statistics.pstdev(returns) if len(returns) > 1 else 0.0
    downside = statistics.pstdev([min(r, 0.0) for r in returns]) if len(returns) > 1 else 0.0
    mean = statistics.fmean(returns) if returns else 0.0
    peak, drawdown = start_balance, 0.0
    for value in equities:
        peak = max(peak, value)
        drawdown = max(drawdown, (peak - value) / peak if peak else 0.0)
    years = max(len(equities) * job["step"] / (365 * 86400), 1 / 365)
    total_return = (final - start_balance) / start_balance
    cagr = (final / start_balance) ** (1 / years) - 1 if final > 0 else -1.0
    gross_loss = -sum(losses)
    realized = sum(pnls)
    metrics = {
        "total_return": _r(total_return),
        "total_pnl": _r(realized),
        "cagr": _r(min(cagr, 1e9)),
        "max_drawdown": _r(drawdown),
        "volatility": _r(deviation * math.sqrt(per_year)),
        "sharpe_ratio": _r(mean / deviation * math.sqrt(per_year)) if deviation else 0.0,
        "sortino_ratio": _r(mean / downside * math.sqrt(per_year)) if downside else 0.0,
        "calmar_ratio": _r(cagr / drawdown) if drawdown else 0.0,
        "profit_factor": _r(sum(wins) / gross_loss) if gross_loss else ("Infinity" if wins else 0.0),
        "risk_adjusted_return": _r(total_return / drawdown) if drawdown else _r(total_return),
        "average_trade_expectancy": _r(statistics.fmean(pnls)) if pnls else 0.0,
        "average_win": _r(statistics.fmean(wins)) if wins else 0.0,
        "average_loss": _r(statistics.fmean(losses)) if losses else 0.0,
        "current_exposure": _r(exposures[-1] / 100) if exposures else 0.0,
        "average_exposure": _r(statistics.fmean(exposures)) if exposures else 0.0,
        "max_exposure": _r(max(exposures)) if exposures else 0.0,
    }
    in_range = {s: job["bars_by_symbol"][s][begin:] for s in symbols}
    fast_line, slow_line = lines[symbols[0]]
    series = [
        {
            "id": f"sma_{window}",
            "name": f"SMA {window}",
            "pane": "main",
            "render": "line",
            "line_style": style,
            "color": color,
            "symbol": symbols[0],
            "pane_id": "main",
            "points": [
                {"time": _epoch(clock[i]["t"]), "value": _r(line[i])}
                for i in range(begin, len(clock))
                if line[i] is not None
            ],
        }
        for window, line, style, color in ((fast, fast_line, "solid", "#22c55e"), (slow, slow_line, "dotted", "#f97316"))
    ]
    ohlcv: dict[str, Any] = {"bars": in_range[symbols[0]]}
    if len(symbols) > 1:
        ohlcv["bars_by_symbol"] = in_range
    return {
        "symbols": symbols,
        "symbol": symbols[0],
        "clock_symbol": symbols[0],
        "ohlcv": ohlcv,
        "trades": trades,
        "open_positions": open_positions,
        "equity_history": equity_history,
        "chart_indicator_series": series,
        "account": {
            "starting_balance": start_balance,
            "cash": _r(cash),
            "realized_pnl": _r(realized),
            "metrics": metrics,
        },
    }


def _call(function: Callable, *args: Any) -> Any:
    """Calls a lifecycle function with as many of the arguments as it takes."""
    import inspect

    try:
        signature = inspect.signature(function)
    except (TypeError, ValueError):
        return function(*args)
    for count in range(len(args), -1, -1):
        try:
            signature.bind(*args[:count])
        except TypeError:
            continue
        return function(*args[:count])
    return function()


def _is_number(value: Any) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def _fill_runtime(modules: dict, job: dict) -> tuple[Any, Any, Any]:
    """Gives the runtime the run's account, a chart series collector and the loaded data, as an engine does
    before `on_init`; returns the account and the collector (kept here, whatever the strategy does to the
    runtime's names) and the `fundamentals` argument of `on_bar` (None without them)."""
    runtime = modules["orvantelix.backtest.runtime"]
    block = job["account"]
    settings = {k: block[k] for k in ACCOUNT_SETTINGS if _is_number(block.get(k))}
    runtime.account = modules["orvantelix.account"].PaperAccount(
        float(block.get("starting_balance") or DEFAULT_BALANCE), **settings
    )
    runtime.chart_indicators = modules["orvantelix.backtest.indicator_series"].ChartIndicatorSeries()
    ohlcv = modules["orvantelix.backtest.ohlcv"]
    start = job["bars_by_symbol"][job["symbols"][0]][job["begin"]]["t"]
    ohlcv.zv_ohlcv.load_bars(job["bars_by_symbol"][job["symbols"][0]], execution_start_utc=start)
    runtime.zv_ohlcv = ohlcv.zv_ohlcv
    runtime.zv_ohlcv_by_symbol = {
        s: ohlcv.ZvOhlcv().load_bars(bars, execution_start_utc=start) for s, bars in job["bars_by_symbol"].items()
    }
    runtime.zv_ohlcv_by_symbol[job["symbols"][0]] = ohlcv.zv_ohlcv
    handles = runtime.account, runtime.chart_indicators
    wanted = job.get("fundamentals")
    if not isinstance(wanted, dict):
        return *handles, None
    api = modules["orvantelix.fundamentals"]
    # The session token stays with the channel: the invented bundles only need one to be present.
    bundles = api.load_zv_fundamentals_map_from_config({**wanted, "token": "present"})
    if not bundles:
        return *handles, None
    fundamentals = api.BacktestFundamentals(bundles, wanted.get("primary") or job["symbols"][0])
    runtime.zv_fundamentals = bundles.get(fundamentals.primary_symbol())
    return *handles, fundamentals


def harness_main(job_path: str) -> int:
    import importlib.util
    import io
    import traceback

    from bar_view import OhlcvBarView
    from strategy_modules import install_strategy_modules

    with open(job_path, encoding="utf-8") as source:
        job = json.load(source)
    protocol = sys.stdout
    writers: list = []

    def emit(frame: dict) -> None:
        # Printed text goes out before any frame that follows it.
        if frame["type"] not in ("stdout", "stderr"):
            for writer in writers:
                writer.flush()
        protocol.write(json.dumps(frame) + "\n")
        protocol.flush()

    class FrameWriter(io.TextIOBase):
        """One frame per printed line (without its line end); a partial line waits for the next flush."""

        def __init__(self, kind: str):
            self.kind = kind
            self.pending = ""
            writers.append(self)

        def writable(self) -> bool:
            return True

        def write(self, text: str) -> int:
            self.pending += text
            *lines, self.pending = self.pending.split("\n")
            for line in lines:
                protocol.write(json.dumps({"type": self.kind, "text": line}) + "\n")
            protocol.flush()
            return len(text)

        def flush(self) -> None:
            if self.pending:
                text, self.pending = self.pending, ""
                protocol.write(json.dumps({"type": self.kind, "text": text}) + "\n")
                protocol.flush()

    rows = typed_inputs(job.get("inputs"))
    modules = install_strategy_modules({name: value for name, _, value in rows})

    folder = job["folder"]
    sys.path.insert(0, folder)
    os.chdir(folder)
    sys.stdout = FrameWriter("stdout")
    sys.stderr = FrameWriter("stderr")
    symbols, begin = job["symbols"], job["begin"]
    clock = job["bars_by_symbol"][symbols[0]]
    total = len(clock) - begin
    every = max(1, math.ceil(total / 20))
    try:
        account, chart_indicators, fundamentals = _fill_runtime(modules, job)
        spec = importlib.util.spec_from_file_location("__main__", job["entry_path"])
        strategy = importlib.util.module_from_spec(spec)  # type: ignore[arg-type]
        spec.loader.exec_module(strategy)  # type: ignore[union-attr]
        hooks = {name: getattr(strategy, name, None) for name in ("on_init", "on_bar", "on_finish")}
        if callable(hooks["on_init"]):
            _call(hooks["on_init"])
        for n, i in enumerate(range(begin, len(clock)), start=1):
            marks = {s: job["bars_by_symbol"][s][i]["close"] for s in symbols if i < len(job["bars_by_symbol"][s])}
            account.tick(marks, time=clock[i]["t"])
            if callable(hooks["on_bar"]):
                for symbol in symbols:
                    bars = job["bars_by_symbol"][symbol]
                    if i < len(bars):
                        account.prime_bar_time(bars[i]["t"])
                        _call(hooks["on_bar"], n - 1, OhlcvBarView(bars, i), fundamentals, symbol)
            if n % every == 0 or n == total:
                emit({"type": "progress", "payload": {"phase": "single", "current": n, "total": total}})
        if callable(hooks["on_finish"]):
            in_range = {s: [dict(b) for b in job["bars_by_symbol"][s][begin:]] for s in symbols}
            _call(hooks["on_finish"], in_range[symbols[0]], symbols[0], in_range)
    except BaseException as error:  # noqa: BLE001 - the strategy's failure, whatever it is, is the answer
        if isinstance(error, SystemExit) and error.code in (None, 0):
            pass
        else:
            frames = error.__traceback__
            while frames is not None and frames.tb_frame.f_code.co_filename == __file__:
                frames = frames.tb_next
            text = "".join(traceback.format_exception(type(error), error, frames))
            emit({"type": "backtest_error", "payload": {"type": type(error).__name__, "message": str(error), "traceback": text}})
            return 1
    fast, slow = crossover_windows(rows)
    result = backtest_result(job, fast, slow)
    result["chart_indicator_series"] += chart_indicators.to_payload()
    emit({"type": "result", "payload": result})
    for writer in writers:
        writer.flush()
    return 0


# ---------------------------------------------------------------------------------------------------------
# The channel, on the shared origin check, private folder and scenario registry of the run channel.


async def _run(socket: Any, request: dict, closed: Any) -> None:
    """Writes the workspace, runs the strategy in its own process group and relays its frames; returns when it
    ended or the client went away (the group is killed then)."""
    import asyncio

    from run_channels import (
        RefusedRequest,
        channel_scenarios,
        checked_modules,
        end_child,
        until_done_or_closed,
        write_private_folder,
    )

    try:
        files, entry = checked_modules(request)
        data = request_bars(request)
    except (Refusal, RefusedRequest) as refusal:
        await socket.send_text(json.dumps({"type": "error", "message": str(refusal)}))
        return
    folder = await asyncio.to_thread(write_private_folder, files)
    process = None
    run = None
    try:
        job = {
            **data,
            "folder": folder,
            "entry_path": os.path.join(folder, entry),
            "inputs": request.get("inputs"),
            "account": request.get("account") if isinstance(request.get("account"), dict) else {},
            "fundamentals": _fundamentals_files(request.get("fundamentals")),
        }
        job_path = os.path.join(folder, ".backtest-job.json")
        with open(job_path, "w", encoding="utf-8") as out:
            json.dump(job, out)
        process = await asyncio.create_subprocess_exec(
            sys.executable,
            os.path.abspath(__file__),
            "harness",
            job_path,
            stdin=asyncio.subprocess.DEVNULL,
            stdout=asyncio.subprocess.PIPE,
            stderr=asyncio.subprocess.PIPE,
            cwd=folder,
            env={**os.environ, "PYTHONUNBUFFERED": "1", "PYTHONDONTWRITEBYTECODE": "1"},
            start_new_session=True,
            limit=RELAY_LINE_LIMIT,
        )
        run = channel_scenarios.add_run(BACKTEST_ROUTE, process.pid)
        failed = False

        async def relay_frames() -> None:
            nonlocal failed
            async for line in process.stdout:  # type: ignore[union-attr]
                try:
                    frame = json.loads(line)
                except ValueError:
                    frame = {"type": "stdout", "text": line.decode("utf-8", "replace")}
                if isinstance(frame, dict) and frame.get("type") in FRAME_TYPES:
                    failed = failed or frame["type"] == "backtest_error"
                    await socket.send_text(json.dumps(frame))

        async def relay_stderr() -> None:
            while chunk := await process.stderr.read(4096):  # type: ignore[union-attr]
                await socket.send_text(json.dumps({"type": "stderr", "text": chunk.decode("utf-8", "replace")}))

        if not await until_done_or_closed(asyncio.gather(relay_frames(), relay_stderr(), process.wait()), closed):
            return
        channel_scenarios.end_run(run, process.returncode)
        if not failed:
            await socket.send_text(json.dumps({"type": "done", "exit_code": process.returncode}))
    finally:
        await end_child(process, run, folder)


def create_router():
    from fastapi import APIRouter, WebSocket

    from run_channels import serve_channel

    router = APIRouter()

    @router.websocket(BACKTEST_ROUTE)
    async def backtest(socket: WebSocket) -> None:
        async def run_own(request: Any, closed: Any) -> None:
            if isinstance(request, dict):
                await _run(socket, request, closed)
            else:
                await socket.send_text(json.dumps({"type": "error", "message": "the request must be a JSON object"}))

        await serve_channel(socket, BACKTEST_ROUTE, run_own)

    return router


if __name__ == "__main__" and len(sys.argv) == 3 and sys.argv[1] == "harness":
    sys.exit(harness_main(sys.argv[2]))
