"""The forward-run hub of the engine stand-in: the one WebSocket `/ws/forward_run`.

It answers the chart watch of the trading view: `chart_watch` on the run "__ide_chart_watch__" gives
`chart_started`, then a `chart_ohlc` (the forming bar of the watched timeframe) and a `chart_tick` every
ORV_ENGINE_STREAM_MS milliseconds (default 1,000), from the same seeded prices as `/ohlc`; `stop` gives
`stopped` and ends the stream. A new watch on a connection replaces its earlier one.

Forward runs are walked, not run: the strategy is never executed. `start` gives `started`, then a `stdout`
and a `forward_result` frame per seeded bar every ORV_ENGINE_STREAM_MS; a `start` for a run that is still
live gives `error` "Run <id> is already active"; `stop` gives `stopped`. `bulk_start` gives `bulk_started`
and `bulk_symbol_tick` frames in rotation; `bulk_stop` gives `bulk_stopped`; `refresh_oauth` is only
recorded. Runs and the bulk job belong to the process, not to a socket: their frames go to every open hub
socket, and a dropped socket leaves them running. HTTP: GET /bulk-forward/status, GET /bulk-forward/edit-state,
POST /bulk-forward/clear (drops the job and raises `clear_revision`).

Test-control routes:
  POST /__test__/hub/stream   {paused?, foreign_symbol?}: paused stops the frames (the stream turns stale);
                              foreign_symbol sends the frames under that symbol instead of the watched one
                              (null: the watched symbol again)
  POST /__test__/hub/close    closes every open hub connection
  GET  /__test__/hub/received the frames received, in order ({action, run_id, symbol, timeframe_ui,
                              fields}: credentials are never kept)
  POST /__test__/hub/reset    stream settings back to their start, received frames dropped

Test-control routes of the runs:
  POST /__test__/forward/knobs  {start_silent?, delay_ms?, refuse_sockets?, refuse_next?, keep_on_stop?,
                                empty_status?}: a start that never answers, a delay before every answer,
                                sockets refused before they open (all, or only the next `refuse_next` ones),
                                the next `keep_on_stop` stops of a live run answered `stopped` while the run
                                goes on (a session the engine still holds, so the next `start` of it is
                                "already active"), the next `empty_status` bulk status answers without a job
                                (the job itself goes on)
  POST /__test__/forward/frame  {type, run_id?, ...}: sends that frame (error, user_error, connection,
                                request_oauth_refresh or any other) to every open socket
  POST /__test__/forward/close  {code?}: closes every open hub socket with that code (default 1012)
  POST /__test__/forward/flood  {runs, rate, seconds}: `runs` run ids each get `rate` stdout frames a second
  GET  /__test__/forward/received the actions received, in order, secret values replaced by their field names
  GET  /__test__/forward/edit-state-answers {count}: the bulk edit-state answers sent in full so far
  POST /__test__/forward/reset  runs, bulk job, knobs and received actions back to their start
"""

from __future__ import annotations

import asyncio
import json
import math
import os
from datetime import datetime, timezone
from typing import Any

from fastapi import APIRouter, BackgroundTasks, Request, WebSocket, WebSocketDisconnect

from broker_proxy import TIMEFRAMES, _unit, known_symbol, price_at
from ohlcv_data import to_alpaca_timeframe

CHART_RUN_ID = "__ide_chart_watch__"
BULK_PREFIX = "__bulk_forward__"
CONTROL_PREFIX = "/__test__/hub"
RUNS_PREFIX = "/__test__/forward"

# Field names whose values are secrets (compared lower-case, without "_" and "-").
_SECRET_KEYS = {
    "authorization", "token", "accesstoken", "oauthtoken", "refreshtoken", "sessiontoken", "idtoken", "apikey",
    "apisecret", "secret", "secretkey", "clientsecret", "password", "newpassword", "oldpassword",
    "currentpassword", "cookie", "setcookie",
}


def redacted(value: Any) -> Any:
    """The value with every secret field's value replaced by the field's name."""
    if isinstance(value, dict):
        return {
            key: key if str(key).lower().replace("_", "").replace("-", "") in _SECRET_KEYS else redacted(item)
            for key, item in value.items()
        }
    if isinstance(value, list):
        return [redacted(item) for item in value]
    return value



def broker_timeframe(code: Any) -> str | None:
    if not isinstance(code, str) or not code.strip():
        return "1D"
    # The chart tabs store interface codes ("d1", "1h"); the prices are cut by the broker's form.
    broker = to_alpaca_timeframe(code)
    return broker if broker in TIMEFRAMES else None


def _iso(seconds: float) -> str:
    return datetime.fromtimestamp(seconds, timezone.utc).isoformat().replace("+00:00", "Z")


def forming_bar(symbol: str, timeframe: str, now: float) -> dict:
    """The bar of the period that holds `now`, as far as it has formed: the open of `/ohlc`'s bar of that
    period and the price of this moment as its close."""
    step = TIMEFRAMES[timeframe]
    start = int(now) // step * step
    open_price = price_at(symbol, start)
    close_price = price_at(symbol, int(now))
    spread = abs(close_price - open_price) + open_price * 0.002
    elapsed = max(now - start, 1) / step
    return {
        "t": _iso(start),
        "o": open_price,
        "h": round(max(open_price, close_price) + spread * _unit("high", symbol, start) * elapsed, 2),
        "l": round(min(open_price, close_price) - spread * _unit("low", symbol, start) * elapsed, 2),
        "c": close_price,
        "v": int(1_000 + _unit("volume", symbol, start) * 2_000_000 * math.sqrt(step / 86400) * elapsed),
    }


class HubState:
    def __init__(self) -> None:
        self.interval_ms = max(50, int(os.environ.get("ORV_ENGINE_STREAM_MS", "1000").strip() or 1000))
        self.sockets: set[WebSocket] = set()
        self.reset()

    def reset(self) -> None:
        self.paused = False
        self.foreign_symbol: str | None = None
        self.received: list[dict] = []
        for task in getattr(self, "runs", {}).values():
            task.cancel()
        self.runs: dict[str, asyncio.Task] = {}
        if getattr(self, "bulk_task", None) is not None:
            self.bulk_task.cancel()
        self.bulk_task: asyncio.Task | None = None
        self.bulk: dict | None = None
        self.bulk_running = False
        self.clear_revision = 0
        self.start_silent = False
        self.delay_ms = 0
        self.empty_status = 0
        self.refuse_sockets = False
        self.refuse_next = 0
        self.keep_on_stop = 0
        self.actions: list[Any] = []
        self.edit_state_answers = 0

    def count_edit_state_answer(self) -> None:
        self.edit_state_answers += 1

    async def broadcast(self, frame: dict) -> None:
        for socket in list(self.sockets):
            try:
                await socket.send_json(frame)
            except (WebSocketDisconnect, RuntimeError, OSError):
                self.sockets.discard(socket)

    def bulk_status(self) -> dict:
        return {
            "running": self.bulk_running,
            "pending_resume": False,
            "clear_revision": self.clear_revision,
            "state": dict(self.bulk) if self.bulk else {},
        }


async def _walk_run(state: HubState, run_id: str, symbol: str) -> None:
    """A run's frames: one `stdout` and one `forward_result` per seeded bar, until it is stopped."""
    bar = 0
    priced = known_symbol(symbol) or "AAPL"
    while True:
        await asyncio.sleep(state.interval_ms / 1000)
        bar += 1
        close = price_at(priced, int(datetime.now(timezone.utc).timestamp()))
        await state.broadcast({"type": "stdout", "run_id": run_id, "text": f"bar {bar} {symbol} close {close}"})
        await state.broadcast({"type": "forward_result", "run_id": run_id, "bar": bar, "close": close})


async def _walk_bulk(state: HubState, run_id: str, symbols: list[str]) -> None:
    cycle, index = 1, 0
    while True:
        await asyncio.sleep(state.interval_ms / 1000)
        symbol = symbols[index] if symbols else ""
        await state.broadcast(
            {"type": "bulk_symbol_tick", "run_id": run_id, "cycle": cycle, "index": index,
             "total": len(symbols), "symbol": symbol}
        )
        if state.bulk is not None:
            state.bulk.update({"last_cycle": cycle, "last_symbol_index": index, "last_updated_utc": _iso(
                datetime.now(timezone.utc).timestamp())})
        index += 1
        if index >= len(symbols):
            cycle, index = cycle + 1, 0


async def _flood(state: HubState, runs: int, rate: float, seconds: float) -> None:
    period = 1 / rate
    loop = asyncio.get_running_loop()
    end = loop.time() + seconds
    tick = 0
    while loop.time() < end:
        sent_at = datetime.now(timezone.utc).timestamp() * 1000
        for n in range(runs):
            await state.broadcast({"type": "stdout", "run_id": f"flood-{n}", "text": f"tick {tick}",
                                   "sent_ms": sent_at})
        tick += 1
        await asyncio.sleep(period)


async def _run_action(state: HubState, socket: WebSocket, frame: dict) -> bool:
    """Answers the run actions; False when the action is not one of them."""
    action, run_id = frame.get("action"), frame.get("run_id")
    if action == "start" and isinstance(run_id, str) and run_id.strip():
        run_id = run_id.strip()
        if run_id in state.runs:
            await socket.send_json({"type": "error", "run_id": run_id, "message": f"Run {run_id} is already active"})
            return True
        if state.start_silent:
            return True
        symbols = frame.get("symbol")
        symbol = str(symbols[0]) if isinstance(symbols, list) and symbols else "AAPL"
        await state.broadcast({"type": "started", "run_id": run_id, "symbols": [symbol],
                               "timeframe_ui": frame.get("timeframe_ui"), "primary": symbol})
        state.runs[run_id] = asyncio.create_task(_walk_run(state, run_id, symbol))
        return True
    if action == "stop" and isinstance(run_id, str) and run_id != CHART_RUN_ID:
        if state.keep_on_stop > 0 and run_id.strip() in state.runs:
            state.keep_on_stop -= 1
        else:
            task = state.runs.pop(run_id.strip(), None)
            if task is not None:
                task.cancel()
        await socket.send_json({"type": "stopped", "run_id": run_id})
        return True
    if action == "bulk_start":
        bulk_id = str(frame.get("bulk_run_id") or "").strip()
        if state.bulk_task is not None:
            state.bulk_task.cancel()
        listed = [*(frame.get("equity_symbols") or []), *(frame.get("crypto_symbols") or [])]
        symbols = [str(s) for s in frame.get("symbols") or listed if isinstance(s, str)] or ["AAPL", "MSFT"]
        state.bulk = {key: value for key, value in redacted(frame).items() if key not in ("action", "alpaca")}
        state.bulk.update({"bulk_run_id": bulk_id, "symbols": symbols})
        state.bulk_running = True
        ws_id = BULK_PREFIX + bulk_id
        await state.broadcast({"type": "bulk_started", "run_id": ws_id, "symbol_count": len(symbols),
                               "period_minutes": frame.get("period_minutes")})
        state.bulk_task = asyncio.create_task(_walk_bulk(state, ws_id, symbols))
        return True
    if action == "bulk_stop":
        if state.bulk_task is not None:
            state.bulk_task.cancel()
            state.bulk_task = None
        state.bulk_running = False
        ws_id = BULK_PREFIX + str((state.bulk or {}).get("bulk_run_id") or "")
        await state.broadcast({"type": "bulk_stopped", "run_id": ws_id})
        return True
    return action == "refresh_oauth"


def _record(state: HubState, frame: Any) -> None:
    if not isinstance(frame, dict):
        state.received.append({"action": None, "fields": None})
        return
    symbols = frame.get("symbol")
    state.received.append(
        {
            "action": frame.get("action"),
            "run_id": frame.get("run_id"),
            "symbol": symbols if isinstance(symbols, (list, str)) else None,
            "timeframe_ui": frame.get("timeframe_ui"),
            "fields": sorted(frame),
        }
    )


async def _stream(state: HubState, socket: WebSocket, symbol: str, wire_symbol: str, timeframe: str) -> None:
    try:
        await _frames(state, socket, symbol, wire_symbol, timeframe)
    except (WebSocketDisconnect, RuntimeError, OSError):
        pass  # the connection went away; its watch ends with it


async def _frames(state: HubState, socket: WebSocket, symbol: str, wire_symbol: str, timeframe: str) -> None:
    while True:
        await asyncio.sleep(state.interval_ms / 1000)
        if state.paused:
            continue
        shown = state.foreign_symbol or wire_symbol
        priced = known_symbol(shown) or symbol
        now = datetime.now(timezone.utc).timestamp()
        await socket.send_json(
            {"type": "chart_ohlc", "run_id": CHART_RUN_ID, "symbol": shown, "bar": forming_bar(priced, timeframe, now)}
        )
        await socket.send_json(
            {
                "type": "chart_tick",
                "run_id": CHART_RUN_ID,
                "symbol": shown,
                "price": price_at(priced, int(now)),
                "t": _iso(now),
            }
        )


def _close_all(state: HubState, code: int) -> int:
    """Starts closing every open hub socket with the code; the closing handshake runs on its own, so a
    client that is slow to answer holds no request."""
    sockets = list(state.sockets)

    async def close(socket: WebSocket) -> None:
        try:
            await socket.close(code=code)
        except RuntimeError:
            pass

    for socket in sockets:
        asyncio.create_task(close(socket))
    return len(sockets)


def create_router() -> APIRouter:
    state = HubState()
    router = APIRouter()

    @router.websocket("/ws/forward_run")
    async def forward_run(socket: WebSocket) -> None:
        if state.refuse_sockets or state.refuse_next > 0:
            state.refuse_next = max(0, state.refuse_next - 1)
            await socket.close(code=1013)
            return
        await socket.accept()
        state.sockets.add(socket)
        watch: asyncio.Task | None = None

        def end_watch() -> None:
            nonlocal watch
            if watch is not None:
                watch.cancel()
                watch = None

        try:
            while True:
                raw = await socket.receive_text()
                try:
                    frame = json.loads(raw)
                except json.JSONDecodeError:
                    frame = None
                _record(state, frame)
                state.actions.append(redacted(frame))
                if state.delay_ms > 0:
                    await asyncio.sleep(state.delay_ms / 1000)
                if not isinstance(frame, dict):
                    await socket.send_json({"type": "error", "error": "frames must be JSON objects"})
                    continue
                action, run_id = frame.get("action"), frame.get("run_id")
                if action == "chart_watch" and run_id == CHART_RUN_ID:
                    symbols = frame.get("symbol")
                    wire = symbols[0] if isinstance(symbols, list) and symbols else symbols
                    symbol = known_symbol(wire)
                    timeframe = broker_timeframe(frame.get("timeframe_ui"))
                    if symbol is None or timeframe is None:
                        await socket.send_json(
                            {"type": "error", "run_id": CHART_RUN_ID, "error": f"Cannot watch {wire!r}"}
                        )
                        continue
                    end_watch()
                    await socket.send_json(
                        {
                            "type": "chart_started",
                            "run_id": CHART_RUN_ID,
                            "symbols": [wire],
                            "timeframe_ui": frame.get("timeframe_ui"),
                        }
                    )
                    watch = asyncio.create_task(_stream(state, socket, symbol, str(wire), timeframe))
                elif await _run_action(state, socket, frame):
                    pass
                elif action == "stop":
                    if run_id == CHART_RUN_ID:
                        end_watch()
                    await socket.send_json({"type": "stopped", "run_id": run_id})
                else:
                    await socket.send_json(
                        {"type": "error", "run_id": run_id, "error": f"The stand-in does not play {action!r}"}
                    )
        except WebSocketDisconnect:
            pass
        finally:
            end_watch()
            state.sockets.discard(socket)

    @router.post(CONTROL_PREFIX + "/stream")
    async def stream_settings(request: Request):
        body = await request.json()
        if not isinstance(body, dict):
            return {"ok": False, "error": "body must be a JSON object"}
        if "paused" in body:
            state.paused = body["paused"] is True
        if "foreign_symbol" in body:
            foreign = body["foreign_symbol"]
            state.foreign_symbol = foreign.strip() if isinstance(foreign, str) and foreign.strip() else None
        return {"ok": True, "paused": state.paused, "foreign_symbol": state.foreign_symbol}

    @router.post(CONTROL_PREFIX + "/close")
    async def close_sockets():
        return {"ok": True, "closed": _close_all(state, 1012)}

    @router.get(CONTROL_PREFIX + "/received")
    async def received():
        return list(state.received)

    @router.post(CONTROL_PREFIX + "/reset")
    async def reset():
        state.reset()
        return {"ok": True}

    @router.get("/bulk-forward/status")
    async def bulk_status():
        if state.empty_status > 0:
            state.empty_status -= 1
            return {"running": False, "pending_resume": False, "clear_revision": state.clear_revision, "state": {}}
        return state.bulk_status()

    @router.get("/bulk-forward/edit-state")
    async def bulk_edit_state(sent: BackgroundTasks):
        # Counted once the answer has gone out: a test can wait until the page has it before it kills the engine.
        sent.add_task(state.count_edit_state_answer)
        return dict(state.bulk) if state.bulk else {}

    @router.post("/bulk-forward/clear")
    async def bulk_clear():
        if state.bulk_task is not None:
            state.bulk_task.cancel()
            state.bulk_task = None
        state.bulk, state.bulk_running = None, False
        state.clear_revision += 1
        return {"ok": True, "clear_revision": state.clear_revision}

    async def _body(request: Request) -> dict:
        try:
            body = await request.json()
        except ValueError:
            return {}
        return body if isinstance(body, dict) else {}

    @router.post(RUNS_PREFIX + "/knobs")
    async def run_knobs(request: Request):
        body = await _body(request)
        if "start_silent" in body:
            state.start_silent = body["start_silent"] is True
        if "delay_ms" in body:
            state.delay_ms = max(0, int(body["delay_ms"] or 0))
        if "refuse_sockets" in body:
            state.refuse_sockets = body["refuse_sockets"] is True
        if "refuse_next" in body:
            state.refuse_next = max(0, int(body["refuse_next"] or 0))
        if "keep_on_stop" in body:
            state.keep_on_stop = max(0, int(body["keep_on_stop"] or 0))
        if "empty_status" in body:
            state.empty_status = max(0, int(body["empty_status"] or 0))
        return {"ok": True, "start_silent": state.start_silent, "delay_ms": state.delay_ms,
                "refuse_sockets": state.refuse_sockets, "refuse_next": state.refuse_next,
                "keep_on_stop": state.keep_on_stop, "empty_status": state.empty_status}

    @router.post(RUNS_PREFIX + "/frame")
    async def send_frame(request: Request):
        body = await _body(request)
        if not isinstance(body.get("type"), str):
            return {"ok": False, "error": "type is required"}
        await state.broadcast(body)
        return {"ok": True, "sockets": len(state.sockets)}

    @router.post(RUNS_PREFIX + "/close")
    async def close_run_sockets(request: Request):
        code = int((await _body(request)).get("code") or 1012)
        return {"ok": True, "closed": _close_all(state, code)}

    @router.post(RUNS_PREFIX + "/flood")
    async def flood(request: Request):
        body = await _body(request)
        runs, rate, seconds = int(body.get("runs", 1)), float(body.get("rate", 1)), float(body.get("seconds", 1))
        if runs < 1 or rate <= 0 or seconds <= 0:
            return {"ok": False, "error": "runs, rate and seconds must be positive"}
        asyncio.create_task(_flood(state, runs, rate, seconds))
        return {"ok": True}

    @router.get(RUNS_PREFIX + "/received")
    async def received_actions():
        return list(state.actions)

    @router.get(RUNS_PREFIX + "/edit-state-answers")
    async def edit_state_answers():
        return {"count": state.edit_state_answers}

    @router.post(RUNS_PREFIX + "/reset")
    async def reset_runs():
        state.reset()
        return {"ok": True}

    return router
