"""Stand-in for one cloud runner, for tests and local runs.

One runner per process, on 127.0.0.1 only: the runner API under /cloud/v1/ guarded by a bearer key, and the
events WebSocket /cloud/v1/bulk-forward-runs/events, which takes the key only as its subprotocol
"zv.cloud.v1.<key>" and echoes it. A bulk job is simulated (seq-numbered events: started, symbol ticks,
prints, stopped); a package install is simulated too (one event per package, then a restart during which the
health route answers ok false for a while, or for good). Requests are recorded without the key.

Start:  /usr/bin/python3 server.py [--port N]     (port 0 or none: a free port is chosen)
It prints one line "ORV_CLOUD_RUNNER_READY port=N" on standard output once it accepts connections.

Environment:
  ORV_CLOUD_RUNNER_KEY             the bearer key (default "stand-in-runner-key")
  ORV_CLOUD_RUNNER_ALLOWED_ORIGINS extra origins allowed by CORS, separated by commas
  ORV_CLOUD_RUNNER_CORS_ANY=1      allow every origin (the request's origin is echoed)
  ORV_CLOUD_RUNNER_PRELOAD         events of a finished job in the log from the start (default 0)
  ORV_CLOUD_RUNNER_TICK_MS         pause between the events of a running job (default 200)

Test routes (JSON, no key):
  POST   /__test__/overrides  [{path, method, status, json | text | html, times (default 1, 0: until cleared),
                               delay_ms}]: the next matching requests get that answer ("detail" bodies, HTML
                               pages, 204, 503 "restarting" ...); DELETE clears them
  POST   /__test__/knobs      {socket: "ok"|"refuse"|"close", delay_ms, install_fails, install_held (an install
                               waits after its start until this is false again), restart_ms (-1: the runner
                               never comes back), tick_ms}
  POST   /__test__/preload    {count, bulk_run_id}: a finished job's log of that many events
  POST   /__test__/emit       {type, ...}: one event of the current job, to the log and every socket
  POST   /__test__/flood      {rate, seconds}: `rate` events a second of the current job (symbol ticks and
                               prints in turn) for `seconds`, to the log and every socket; answers at once
  GET    /__test__/requests   the requests seen (method, path, query, key: "valid"|"wrong"|"none", origin,
                               protocols: the count of offered subprotocols); DELETE clears them
  GET    /__test__/sockets    {open, accepted, refused}
  POST   /__test__/reset      everything back to the start
"""

from __future__ import annotations

import argparse
import asyncio
import bisect
import itertools
import json
import os
import sys
import time
import uuid
from datetime import datetime, timezone
from typing import Any

from fastapi import FastAPI, Request, WebSocket, WebSocketDisconnect
from fastapi.responses import JSONResponse, Response
from starlette.middleware.cors import CORSMiddleware

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import loopback_serve  # noqa: E402

DEFAULT_KEY = "stand-in-runner-key"
DEFAULT_ORIGINS = ("orvantelix-app://localhost", "http://localhost:1420", "http://127.0.0.1:1420")
PREFIX = "/cloud/v1"
SUBPROTOCOL_PREFIX = "zv.cloud.v1."
CONTROL_PREFIX = "/__test__/"
SYMBOLS = ("AAPL", "MSFT", "NVDA", "AMZN", "TSLA")


def _now() -> str:
    return datetime.now(timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")


class State:
    def __init__(self) -> None:
        self.key = os.environ.get("ORV_CLOUD_RUNNER_KEY", DEFAULT_KEY)
        self.reset()

    def reset(self) -> None:
        self.overrides: list[dict[str, Any]] = []
        self.knobs: dict[str, Any] = {
            "socket": "ok",
            "delay_ms": 0,
            "install_fails": False,
            "install_held": False,
            "restart_ms": 3000,
            "tick_ms": int(os.environ.get("ORV_CLOUD_RUNNER_TICK_MS", "200") or 200),
        }
        self.requests: list[dict[str, Any]] = []
        self.sockets: set[WebSocket] = set()
        self.socket_counts = {"accepted": 0, "refused": 0}
        self.events: list[dict[str, Any]] = []
        self.seq = 0
        self.bulk_run_id = ""
        self.running = False
        self.saved_payload: dict[str, Any] | None = None
        self.clear_revision = 0
        self.job: asyncio.Task | None = None
        self.flood: asyncio.Task | None = None
        self.packages: list[dict[str, str]] = [{"name": "numpy", "version": "1.26.4"}]
        self.installing = False
        self.dep_events: list[dict[str, Any]] = []
        self.dep_seq = 0
        self.down_until: float | None = None
        preload = int(os.environ.get("ORV_CLOUD_RUNNER_PRELOAD", "0") or 0)
        if preload > 0:
            self.preload(preload, "preloaded")

    # -- the bulk job's log

    def add_event(self, event: dict[str, Any]) -> dict[str, Any]:
        self.seq += 1
        full = {"ts": _now(), **event, "seq": self.seq, "bulk_run_id": self.bulk_run_id}
        self.events.append(full)
        return full

    def preload(self, count: int, bulk_run_id: str) -> None:
        self.bulk_run_id = bulk_run_id
        self.add_event({"type": "bulk_started", "symbol_count": len(SYMBOLS), "period_minutes": 5})
        for i in range(max(0, count - 2)):
            if i % 10 == 9:
                self.add_event({"type": "stdout", "text": f"print {i}\nsecond line"})
            else:
                self.add_event(
                    {"type": "bulk_symbol_tick", "symbol": SYMBOLS[i % 5], "cycle": i // 5 + 1, "index": i % 5, "total": 5}
                )
        self.add_event({"type": "bulk_stopped", "stop_reason": "preloaded"})

    def healthy(self) -> bool:
        return self.down_until is None or time.monotonic() >= self.down_until


state = State()


def _detail(status: int, detail: Any) -> JSONResponse:
    return JSONResponse({"detail": detail}, status_code=status)


async def broadcast(event: dict[str, Any]) -> None:
    text = json.dumps(event)
    for socket in list(state.sockets):
        try:
            await socket.send_text(text)
        except Exception:  # noqa: BLE001 - a socket that went away is dropped
            state.sockets.discard(socket)


async def emit(event: dict[str, Any]) -> None:
    await broadcast(state.add_event(event))


async def run_job(payload: dict[str, Any]) -> None:
    symbols = payload.get("symbols") if isinstance(payload.get("symbols"), list) else list(SYMBOLS)
    try:
        await emit({"type": "bulk_started", "symbol_count": len(symbols), "period_minutes": payload.get("period_minutes", 5)})
        cycle = 1
        while state.running:
            for index, symbol in enumerate(symbols):
                if not state.running:
                    break
                await asyncio.sleep(state.knobs["tick_ms"] / 1000)
                await emit({"type": "bulk_symbol_tick", "symbol": str(symbol), "cycle": cycle, "index": index, "total": len(symbols)})
                await emit({"type": "stdout", "text": f"checked {symbol}"})
            cycle += 1
    except asyncio.CancelledError:
        pass


async def run_flood(rate: float, seconds: float) -> None:
    # Paced on the clock in 10 ms steps, so the rate holds however long one step's sends take.
    loop = asyncio.get_running_loop()
    start = loop.time()
    total = int(rate * seconds)
    sent = 0
    while sent < total:
        due = min(total, int((loop.time() - start) * rate))
        while sent < due:
            if sent % 2:
                await emit({"type": "stdout", "text": f"flood line {sent}"})
            else:
                await emit(
                    {"type": "bulk_symbol_tick", "symbol": SYMBOLS[(sent // 2) % 5], "cycle": sent // 10 + 1, "index": (sent // 2) % 5, "total": 5}
                )
            sent += 1
        await asyncio.sleep(0.01)


async def run_install(names: list[str]) -> None:
    def dep(event: dict[str, Any]) -> None:
        state.dep_seq += 1
        state.dep_events.append({"ts": _now(), "seq": state.dep_seq, **event})

    dep({"type": "deps_install_started", "level": "info", "message": "Installing packages", "text": ", ".join(names)})
    await asyncio.sleep(0.3)
    while state.knobs["install_held"]:
        await asyncio.sleep(0.05)
    if state.knobs["install_fails"]:
        dep({"type": "stderr", "level": "error", "message": "pip failed", "text": f"ERROR: No matching distribution found for {names[0] if names else '?'}"})
        dep({"type": "deps_install_failed", "level": "error", "message": "Install failed"})
        state.installing = False
        return
    for name in names:
        await asyncio.sleep(0.2)
        version = "1.0.0"
        state.packages = [p for p in state.packages if p["name"] != name] + [{"name": name, "version": version}]
        dep({"type": "deps_package_ok", "level": "info", "message": f"{name} ok", "package": name})
    dep({"type": "deps_restart_scheduled", "level": "info", "message": "Restarting to load the new packages"})
    state.installing = False
    restart_ms = int(state.knobs["restart_ms"])
    state.down_until = float("inf") if restart_ms < 0 else time.monotonic() + restart_ms / 1000


def create_app() -> FastAPI:
    app = FastAPI(openapi_url=None, docs_url=None, redoc_url=None)

    def key_state(header: str | None) -> str:
        if not header:
            return "none"
        return "valid" if header == f"Bearer {state.key}" else "wrong"

    @app.middleware("http")
    async def guard(request: Request, call_next):
        path = request.url.path
        if request.method == "OPTIONS" or path.startswith(CONTROL_PREFIX):
            return await call_next(request)
        key = key_state(request.headers.get("authorization"))
        state.requests.append(
            {"method": request.method, "path": path, "query": request.url.query, "key": key, "origin": request.headers.get("origin")}
        )
        if state.knobs["delay_ms"] > 0:
            await asyncio.sleep(state.knobs["delay_ms"] / 1000)
        for rule in state.overrides:
            if rule["path"] == path and rule.get("method") in (None, request.method):
                if rule["times"] > 0:
                    rule["times"] -= 1
                    if rule["times"] == 0:
                        state.overrides.remove(rule)
                if rule.get("delay_ms"):
                    await asyncio.sleep(rule["delay_ms"] / 1000)
                status = int(rule.get("status", 200))
                if "json" in rule:
                    return JSONResponse(rule["json"], status_code=status)
                if "html" in rule:
                    return Response(rule["html"], status_code=status, media_type="text/html")
                return Response(rule.get("text") or None, status_code=status)
        if key != "valid":
            return _detail(401, "Invalid or missing API key")
        return await call_next(request)

    cors_any = os.environ.get("ORV_CLOUD_RUNNER_CORS_ANY", "") == "1"
    extra = [o.strip() for o in os.environ.get("ORV_CLOUD_RUNNER_ALLOWED_ORIGINS", "").split(",") if o.strip()]
    app.add_middleware(
        CORSMiddleware,
        allow_origins=[] if cors_any else [*DEFAULT_ORIGINS, *extra],
        allow_origin_regex=".*" if cors_any else None,
        allow_methods=["GET", "POST", "OPTIONS"],
        allow_headers=["Content-Type", "Authorization"],
        max_age=600,
    )

    # ---- runner API ------------------------------------------------------------------------------

    @app.get(f"{PREFIX}/health")
    async def health():
        return {"ok": state.healthy()}

    @app.get(f"{PREFIX}/runner/dependencies")
    async def dependencies():
        if not state.healthy():
            return _detail(503, "restarting")
        return {"packages": state.packages, "installing": state.installing}

    @app.get(f"{PREFIX}/runner/dependencies/logs")
    async def dependency_logs(after_seq: int = 0, limit: int = 100):
        events = [e for e in state.dep_events if e["seq"] > after_seq][: max(0, limit)]
        return {"events": events, "latest_seq": state.dep_seq}

    @app.post(f"{PREFIX}/runner/dependencies")
    async def install(request: Request):
        body = await request.json()
        text = body.get("dependencies") if isinstance(body, dict) else None
        if not isinstance(text, str):
            return _detail(422, "dependencies must be a text")
        names = [part.strip() for part in text.split(",") if part.strip()]
        if not names:
            return _detail(400, "No package names given")
        if state.installing:
            return _detail(409, "An install is already running")
        state.installing = True
        state.dep_events = []
        asyncio.get_running_loop().create_task(run_install(names))
        return {"ok": True, "installing": True}

    def status_answer() -> dict[str, Any]:
        # The job's state is what its start sent (scope, period, paper flag, ...), never its credentials.
        saved = state.saved_payload
        job = {k: v for k, v in saved.items() if k != "alpaca"} if saved else None
        return {
            "running": state.running,
            "pending_resume": False,
            "clear_revision": state.clear_revision,
            "state": {**job, "bulk_run_id": state.bulk_run_id, "symbols": saved.get("symbols", [])} if job else None,
        }

    @app.get(f"{PREFIX}/bulk-forward-runs/status")
    async def bulk_status():
        return status_answer()

    @app.get(f"{PREFIX}/bulk-forward-runs/edit-state")
    async def edit_state():
        if state.saved_payload is None:
            return _detail(404, "No saved bulk job")
        return state.saved_payload

    @app.post(f"{PREFIX}/bulk-forward-runs")
    async def start(request: Request):
        payload = await request.json()
        if not isinstance(payload, dict):
            return _detail(422, "body must be an object")
        if payload.get("clear_revision") != state.clear_revision:
            return _detail(409, "clear_revision is out of date")
        if state.running:
            return _detail(409, "A bulk job is already running")
        saved = {k: v for k, v in payload.items() if k != "clear_revision"}
        state.saved_payload = saved
        state.bulk_run_id = uuid.uuid4().hex[:12]
        state.running = True
        state.job = asyncio.get_running_loop().create_task(run_job(saved))
        return {"ok": True, "bulk_run_id": state.bulk_run_id}

    async def stop_job(reason: str) -> None:
        if state.running:
            state.running = False
            if state.job:
                state.job.cancel()
            await emit({"type": "bulk_stopped", "stop_reason": reason})

    @app.post(f"{PREFIX}/bulk-forward-runs/stop")
    async def stop():
        await stop_job("user")
        return Response(status_code=204)

    @app.post(f"{PREFIX}/bulk-forward-runs/resume")
    async def resume(request: Request):
        body = await request.json()
        if not isinstance(body, dict) or not isinstance(body.get("alpaca"), dict):
            return _detail(422, "alpaca credentials are required")
        return {"ok": True, "resumed": False}

    @app.post(f"{PREFIX}/bulk-forward-runs/clear")
    async def clear():
        await stop_job("cleared")
        state.saved_payload = None
        state.events = []
        state.clear_revision += 1
        return Response(status_code=204)

    @app.get(f"{PREFIX}/bulk-forward-runs/logs")
    async def logs(after_seq: int = 0, limit: int = 500, bulk_run_id: str = ""):
        run_id = bulk_run_id or state.bulk_run_id
        # The log is in seq order: a page starts where its cursor points, so a long log reads in linear time.
        page: list[dict[str, Any]] = []
        has_more = False
        for event in itertools.islice(state.events, bisect.bisect_right(state.events, after_seq, key=lambda e: e["seq"]), None):
            if event.get("bulk_run_id") != run_id:
                continue
            if len(page) >= max(0, limit):
                has_more = True
                break
            page.append(event)
        return {"events": page, "has_more": has_more, "bulk_run_id": run_id}

    @app.websocket(f"{PREFIX}/bulk-forward-runs/events")
    async def events(socket: WebSocket):
        offered = [p.strip() for p in socket.headers.get("sec-websocket-protocol", "").split(",") if p.strip()]
        wanted = SUBPROTOCOL_PREFIX + state.key
        state.requests.append(
            {
                "method": "WS",
                "path": socket.url.path,
                "query": socket.url.query,
                "key": "valid" if wanted in offered else ("wrong" if offered else "none"),
                "origin": socket.headers.get("origin"),
                "protocols": len(offered),
            }
        )
        if wanted not in offered or state.knobs["socket"] == "refuse":
            state.socket_counts["refused"] += 1
            await socket.close(code=1008)
            return
        await socket.accept(subprotocol=wanted)
        state.socket_counts["accepted"] += 1
        if state.knobs["socket"] == "close":
            await socket.close(code=1011)
            return
        since = int(socket.query_params.get("since_seq") or 0)
        run_id = socket.query_params.get("bulk_run_id") or ""
        state.sockets.add(socket)
        try:
            for event in [e for e in state.events if e["seq"] > since and (not run_id or e.get("bulk_run_id") == run_id)]:
                await socket.send_text(json.dumps(event))
            while True:
                try:
                    await asyncio.wait_for(socket.receive_text(), timeout=15)
                except asyncio.TimeoutError:
                    # A quiet socket gets a ping now and then.
                    await socket.send_text(json.dumps({"type": "ping", "ts": _now()}))
        except (WebSocketDisconnect, RuntimeError):
            pass
        finally:
            state.sockets.discard(socket)

    # ---- test control ------------------------------------------------------------------------

    @app.post("/__test__/overrides")
    async def add_overrides(request: Request):
        raw = await request.json()
        rules = raw if isinstance(raw, list) else [raw]
        for rule in rules:
            if not isinstance(rule, dict) or not str(rule.get("path", "")).startswith("/"):
                return _detail(400, "an override needs a path that starts with /")
            rule.setdefault("times", 1)
            if isinstance(rule.get("method"), str):
                rule["method"] = rule["method"].upper()
        state.overrides.extend(rules)
        return {"ok": True}

    @app.delete("/__test__/overrides")
    async def clear_overrides():
        state.overrides.clear()
        return {"ok": True}

    @app.post("/__test__/knobs")
    async def knobs(request: Request):
        body = await request.json()
        for name in ("socket", "delay_ms", "install_fails", "install_held", "restart_ms", "tick_ms"):
            if isinstance(body, dict) and name in body:
                state.knobs[name] = body[name]
        if state.knobs["socket"] in ("refuse", "close"):
            for socket in list(state.sockets):
                state.sockets.discard(socket)
                await socket.close(code=1012)
        return state.knobs

    @app.post("/__test__/preload")
    async def preload(request: Request):
        body = await request.json()
        state.events = []
        state.preload(int(body.get("count", 0)), str(body.get("bulk_run_id") or "preloaded"))
        return {"ok": True, "latest_seq": state.seq}

    @app.post("/__test__/emit")
    async def emit_route(request: Request):
        body = await request.json()
        await emit(body if isinstance(body, dict) else {"type": "stdout", "text": str(body)})
        return {"ok": True, "seq": state.seq}

    @app.post("/__test__/flood")
    async def flood_route(request: Request):
        body = await request.json()
        rate = float(body.get("rate", 0)) if isinstance(body, dict) else 0.0
        seconds = float(body.get("seconds", 0)) if isinstance(body, dict) else 0.0
        if rate <= 0 or seconds <= 0:
            return _detail(400, "rate and seconds must be positive")
        if state.flood:
            state.flood.cancel()
        state.flood = asyncio.get_running_loop().create_task(run_flood(rate, seconds))
        return {"ok": True, "events": int(rate * seconds)}

    @app.get("/__test__/requests")
    async def requests_seen():
        return state.requests

    @app.delete("/__test__/requests")
    async def clear_requests():
        state.requests.clear()
        return {"ok": True}

    @app.get("/__test__/sockets")
    async def sockets():
        return {"open": len(state.sockets), **state.socket_counts}

    @app.post("/__test__/reset")
    async def reset():
        for task in (state.job, state.flood):
            if task:
                task.cancel()
        for socket in list(state.sockets):
            await socket.close(code=1012)
        state.reset()
        return {"ok": True}

    return app


app = create_app()


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description="Cloud runner stand-in (127.0.0.1 only)")
    parser.add_argument("--port", type=int, default=int(os.environ.get("ORV_CLOUD_RUNNER_PORT", "0") or 0))
    args = parser.parse_args(argv)
    return loopback_serve.serve(app, args.port, "ORV_CLOUD_RUNNER_READY")


if __name__ == "__main__":
    sys.exit(main())
