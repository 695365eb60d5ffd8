"""The engine's backtest channel /ws/backtest, as the stand-in serves it.

The client sends one request (symbols, account, `ohlcv` with the price feed, `inputs`, `code` and the workspace
modules); the stand-in answers with `stdout`, `stderr`, `progress`, `result` and `done`, or with
`backtest_error` / `error`. The strategy really runs: its lifecycle functions (`on_init`, `on_bar`, `on_finish`)
are called in a child process of their own, over the seeded bars of `broker_proxy.bars_for` (so a backtest sees
the prices the trading view shows), with `params` from the request's `inputs` importable as
`orvantelix.inputs`, `ide.inputs` and `ide.inputs_module`. Its prints and exceptions are real. Trades come from a
fixed crossover rule whose two windows are the first two numeric inputs (5 and 20 when missing), so parameter
sets give different, reproducible results. The stop-loss, take-profit and risk settings are not applied.

- Source "alpaca" needs a key pair or an OAuth token and one of the broker's eight bar timeframes; source "b2"
  needs the session token and one of the 14 built-in codes, each with a bar length of its own.
- Workspace modules are written only into a fresh private temporary folder, removed afterwards; a name that is
  not a flat file name (or an entry that is not a .py file) ends the run with `error` and writes nothing.
- Only pages of the application's own origin or of the development server (or clients that send no Origin)
  are served. Closing the socket ends the child's process group.

Test control (a scripted scenario replaces the run of the next connections):
  POST /__test__/ide/backtest/scenario  {steps: [{frame: {...}} | {text: "raw"} | {delay_ms: n} | {close: true}
                                        | {hold: true}], times?: 1 (0: until reset)}; `hold` waits until the
                                        client closes; after the last step the socket is closed
  GET  /__test__/ide/backtest/received  the first frames received, oldest first
  POST /__test__/ide/backtest/reset     drops the scenario and the received frames
"""

import json
import math
import os
import re
import shutil
import signal
import statistics
import sys
import tempfile
import threading
from dataclasses import dataclass, field
from datetime import datetime, timedelta, timezone
from typing import Any, Callable

CONTROL_PREFIX = "/__test__/ide/backtest"
DEFAULT_WARMUP = 45
DEFAULT_WINDOWS = (5, 20)
MAX_FILES = 2000
MAX_TOTAL_BYTES = 64 * 1024 * 1024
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


def flat_name_refusal(name: Any) -> str | None:
    """Why a workspace file name is not a flat file name, or None."""
    if not isinstance(name, str) or name == "":
        return "a workspace file has no name"
    if len(name.encode("utf-8")) > 255:
        return f"workspace file name too long: {name[:40]}…"
    if any(ch in name for ch in "/\\") or any(ord(ch) < 0x20 or ord(ch) == 0x7F for ch in name):
        return f"not a flat file name: {name!r}"
    if name in (".", "..") or name.startswith("."):
        return f"not a flat file name: {name!r}"
    return None


def check_workspace(request: dict) -> tuple[list[tuple[str, str]], str | None]:
    """The workspace files to write and the entry's name; raises Refusal before anything is written."""
    modules = request.get("workspace_modules")
    entry = request.get("entry_filename")
    if modules is None and entry is None:
        return [], None
    if not isinstance(modules, list) or not isinstance(entry, str):
        raise Refusal("workspace_modules must be a list and entry_filename a text")
    if len(modules) > MAX_FILES:
        raise Refusal(f"too many workspace files (at most {MAX_FILES})")
    files: list[tuple[str, str]] = []
    total = 0
    for module in modules:
        if not isinstance(module, dict) or not isinstance(module.get("content", ""), str):
            raise Refusal("each workspace module needs a filename and a text content")
        name = module.get("filename")
        refusal = flat_name_refusal(name)
        if refusal:
            raise Refusal(refusal)
        content = module.get("content", "")
        total += len(content.encode("utf-8"))
        if total > MAX_TOTAL_BYTES:
            raise Refusal("workspace files too large")
        files.append((name, content))
    entry = entry.strip()
    refusal = flat_name_refusal(entry)
    if refusal:
        raise Refusal(refusal)
    if not entry.lower().endswith(".py"):
        raise Refusal(f"the entry file must be a .py file: {entry}")
    return files, entry


def _day(value: Any, name: str) -> datetime:
    try:
        return datetime.strptime(_text(value), "%Y-%m-%d").replace(tzinfo=timezone.utc)
    except ValueError:
        raise Refusal(f"{name} must be a calendar day (YYYY-MM-DD)") from None


def _bar(raw: dict) -> dict:
    return {"t": raw["t"], "open": raw["o"], "high": raw["h"], "low": raw["l"], "close": raw["c"], "volume": raw["v"]}


def request_bars(request: dict) -> dict:
    """The bars of every symbol (warm-up first) and where the date range begins in them."""
    from broker_proxy import TIMEFRAMES, _iso, bars_for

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
    start_balance = float(job["account"].get("starting_balance") or 100_000)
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


def harness_main(job_path: str) -> int:
    import importlib.util
    import io
    import traceback
    import types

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
    params = types.SimpleNamespace(**{name: value for name, _, value in rows})
    for package in ("orvantelix", "ide"):
        sys.modules[package] = types.ModuleType(package)
        sys.modules[package].__path__ = []  # type: ignore[attr-defined]
    for name in ("orvantelix.inputs", "ide.inputs", "ide.inputs_module"):
        module = types.ModuleType(name)
        module.params = params  # type: ignore[attr-defined]
        sys.modules[name] = module
        setattr(sys.modules[name.split(".")[0]], name.split(".")[1], module)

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
        spec = importlib.util.spec_from_file_location("__main__", job["entry_path"])
        strategy = importlib.util.module_from_spec(spec)  # type: ignore[arg-type]
        spec.loader.exec_module(strategy)  # type: ignore[union-attr]
        hooks = {name: getattr(strategy, name, None) for name in ("on_init", "on_bar", "on_finish")}
        if callable(hooks["on_init"]):
            _call(hooks["on_init"])
        for n, i in enumerate(range(begin, len(clock)), start=1):
            if callable(hooks["on_bar"]):
                for symbol in symbols:
                    bars = job["bars_by_symbol"][symbol]
                    if i < len(bars):
                        _call(hooks["on_bar"], n - 1, dict(bars[i]), None, symbol)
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
    emit({"type": "result", "payload": backtest_result(job, fast, slow)})
    for writer in writers:
        writer.flush()
    return 0


# ---------------------------------------------------------------------------------------------------------
# The channel.


@dataclass
class BacktestScenarios:
    """The scripted shapes of the channel and the first frames received. A self-contained knob: a shared
    registry of per-route scenarios can take its place through `take` and `record`."""

    steps: list[dict] | None = None
    times: int = 1
    received: list[Any] = field(default_factory=list)
    lock: threading.Lock = field(default_factory=threading.Lock)

    def set(self, steps: list[dict], times: int = 1) -> None:
        with self.lock:
            self.steps, self.times = steps, times

    def take(self) -> list[dict] | None:
        with self.lock:
            steps = self.steps
            if steps is not None and self.times >= 1:
                self.times -= 1
                if self.times == 0:
                    self.steps = None
            return steps

    def record(self, frame: Any) -> None:
        with self.lock:
            self.received.append(frame)

    def reset(self) -> None:
        with self.lock:
            self.steps, self.times, self.received = None, 1, []


async def _play(socket: Any, steps: list[dict]) -> None:
    import asyncio

    for step in steps:
        if "frame" in step:
            await socket.send_json(step["frame"])
        elif "text" in step:
            await socket.send_text(str(step["text"]))
        elif "delay_ms" in step:
            await asyncio.sleep(float(step["delay_ms"]) / 1000)
        elif step.get("hold"):
            while (await socket.receive())["type"] != "websocket.disconnect":
                pass
            return
        elif step.get("close"):
            break
    await socket.close()


def _kill_group(process: Any) -> None:
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


async def _run(socket: Any, request: dict) -> None:
    """Writes the workspace, runs the strategy in its own process group and relays its frames."""
    import asyncio

    files, entry = check_workspace(request)
    code = request.get("code")
    if not isinstance(code, str):
        raise Refusal("code must be a text")
    data = request_bars(request)
    folder = tempfile.mkdtemp(prefix="orv-backtest-")
    process = None
    try:
        for name, content in files:
            with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
                out.write(content)
        if entry is None:
            entry = "strategy.py"
            with open(os.path.join(folder, entry), "w", encoding="utf-8") as out:
                out.write(code)
        job = {
            **data,
            "folder": folder,
            "entry_path": os.path.join(folder, entry),
            "inputs": request.get("inputs"),
            "account": request.get("account") if isinstance(request.get("account"), dict) else {},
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
                    await socket.send_json(frame)

        async def relay_stderr() -> None:
            while chunk := await process.stderr.read(4096):  # type: ignore[union-attr]
                await socket.send_json({"type": "stderr", "text": chunk.decode("utf-8", "replace")})

        async def client_gone() -> None:
            while (await socket.receive())["type"] != "websocket.disconnect":
                pass

        watcher = asyncio.ensure_future(client_gone())
        work = asyncio.ensure_future(asyncio.gather(relay_frames(), relay_stderr(), process.wait()))
        done, _ = await asyncio.wait({watcher, work}, return_when=asyncio.FIRST_COMPLETED)
        if watcher in done:
            _kill_group(process)
            work.cancel()
            await process.wait()
            return
        watcher.cancel()
        work.result()
        if not failed:
            await socket.send_json({"type": "done", "exit_code": process.returncode})
        await socket.close()
    finally:
        if process is not None and process.returncode is None:
            _kill_group(process)
            await process.wait()
        shutil.rmtree(folder, ignore_errors=True)


def create_router(origin_allowed: Callable[[str | None], bool], scenarios: BacktestScenarios | None = None):
    from fastapi import APIRouter, Request, WebSocket, WebSocketDisconnect

    state = scenarios or BacktestScenarios()
    router = APIRouter()

    @router.websocket("/ws/backtest")
    async def backtest(socket: WebSocket) -> None:
        if not origin_allowed(socket.headers.get("origin")):
            await socket.close(code=1008)
            return
        await socket.accept()
        try:
            raw = await socket.receive_text()
            try:
                request = json.loads(raw)
            except ValueError:
                request = None
            state.record(request)
            steps = state.take()
            if steps is not None:
                await _play(socket, steps)
                return
            if not isinstance(request, dict):
                raise Refusal("the request must be a JSON object")
            await _run(socket, request)
        except Refusal as refusal:
            try:
                await socket.send_json({"type": "error", "message": str(refusal)})
                await socket.close()
            except (RuntimeError, WebSocketDisconnect):
                pass
        except (WebSocketDisconnect, RuntimeError):
            pass

    @router.post(CONTROL_PREFIX + "/scenario")
    async def set_scenario(request: Request):
        body = await request.json()
        steps = body.get("steps") if isinstance(body, dict) else None
        if not isinstance(steps, list) or not all(isinstance(s, dict) for s in steps):
            return {"ok": False, "error": "steps must be a list of objects"}
        times = body.get("times", 1)
        state.set(steps, times if isinstance(times, int) and times >= 0 else 1)
        return {"ok": True}

    @router.get(CONTROL_PREFIX + "/received")
    async def received():
        with state.lock:
            return list(state.received)

    @router.post(CONTROL_PREFIX + "/reset")
    async def reset():
        state.reset()
        return {"ok": True}

    return router


def origin_policy(origins: list[str], app_origin_pattern: str) -> Callable[[str | None], bool]:
    """Pages of the listed origins or of the application's scheme, and clients that send no Origin."""
    pattern = re.compile(app_origin_pattern)
    allowed = set(origins)
    return lambda origin: origin is None or origin in allowed or pattern.fullmatch(origin) is not None


if __name__ == "__main__" and len(sys.argv) == 3 and sys.argv[1] == "harness":
    sys.exit(harness_main(sys.argv[2]))
