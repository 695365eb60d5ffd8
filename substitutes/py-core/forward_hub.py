"""The forward-run hub of the engine stand-in: the one WebSocket `/ws/forward_run`.

It answers the chart watch of the trading view: `chart_watch` on the run "__ide_chart_watch__" gives
`chart_started`, then a `chart_ohlc` (the forming bar of the watched timeframe) and a `chart_tick` every
ORV_ENGINE_STREAM_MS milliseconds (default 1,000), from the same seeded prices as `/ohlc`; `stop` gives
`stopped` and ends the stream. A new watch on a connection replaces its earlier one. Other actions are
answered with an `error` frame naming the action; forward runs themselves are not played here.

Test-control routes:
  POST /__test__/hub/stream   {paused?, foreign_symbol?}: paused stops the frames (the stream turns stale);
                              foreign_symbol sends the frames under that symbol instead of the watched one
                              (null: the watched symbol again)
  POST /__test__/hub/close    closes every open hub connection
  GET  /__test__/hub/received the frames received, in order ({action, run_id, symbol, timeframe_ui,
                              fields}: credentials are never kept)
  POST /__test__/hub/reset    stream settings back to their start, received frames dropped
"""

from __future__ import annotations

import asyncio
import json
import math
import os
from datetime import datetime, timezone
from typing import Any

from fastapi import APIRouter, Request, WebSocket, WebSocketDisconnect

from broker_proxy import TIMEFRAMES, _unit, known_symbol, price_at

CHART_RUN_ID = "__ide_chart_watch__"
CONTROL_PREFIX = "/__test__/hub"

# Interface timeframe codes as the chart tabs store them, to the broker form the prices are cut by.
_BROKER_FORMS = {
    "d1": "1D",
    "d": "1D",
    "1d": "1D",
    "1h": "1Hour",
    "4h": "4Hour",
    "1w": "1Week",
    "1m": "1Min",
    "5m": "5Min",
    "15m": "15Min",
    "30m": "30Min",
}


def broker_timeframe(code: Any) -> str | None:
    if not isinstance(code, str) or not code.strip():
        return "1D"
    text = code.strip()
    broker = _BROKER_FORMS.get(text.lower(), text)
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


def create_router() -> APIRouter:
    state = HubState()
    router = APIRouter()

    @router.websocket("/ws/forward_run")
    async def forward_run(socket: WebSocket) -> None:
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
        sockets = list(state.sockets)
        for socket in sockets:
            try:
                await socket.close(code=1012)
            except RuntimeError:
                pass
        return {"ok": True, "closed": len(sockets)}

    @router.get(CONTROL_PREFIX + "/received")
    async def received():
        return list(state.received)

    @router.post(CONTROL_PREFIX + "/reset")
    async def reset():
        state.reset()
        return {"ok": True}

    return router
