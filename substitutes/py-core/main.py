"""Stand-in for the local engine: serves the routes the shell and the web interface call, on 127.0.0.1 only.

It does not trade and holds no market data. Started like any engine source folder:
    python -m uvicorn main:app --host 127.0.0.1 --port N
or, as the frozen engine is, without arguments and with VASKEL_DOR_BACKEND_HOST / VASKEL_DOR_BACKEND_PORT.

Knobs (environment):
    PY_CORE_SUBSTITUTE_GRANDCHILD   long-running descendants to start, comma separated: "group": a child in
                                    the engine's process group; "session": a child in a session of its own
                                    (it leaves the group); "daemon": a double-forked daemon in a session of
                                    its own whose parent has already exited (the engine no longer holds it)
    PY_CORE_SUBSTITUTE_GRANDCHILD_PID_FILE  where to write their process ids, one a line, in that order
    PY_CORE_SUBSTITUTE_ORIGINS      extra origins allowed by CORS, comma separated
    PY_CORE_SUBSTITUTE_INSTANT      "1": answer every request at once with an empty JSON object and build no
                                    routes (start-up benchmarks measure the shell apart from the engine)
"""

import os
import sys
import threading

DEV_ORIGINS = ["http://localhost:1420", "http://127.0.0.1:1420"]
# The application's own pages are served under a custom scheme on host "localhost".
APP_ORIGIN_REGEX = r"(?!https?://)[a-z][a-z0-9+.-]*://localhost"


def _extra_origins():
    raw = os.environ.get("PY_CORE_SUBSTITUTE_ORIGINS", "")
    return [o.strip() for o in raw.split(",") if o.strip()]


def _rss_bytes():
    try:
        with open("/proc/self/status", encoding="ascii") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def app_memory_stats():
    return {
        "python_rss_bytes": _rss_bytes(),
        "alpaca_http": {
            "window_seconds": 60,
            "count_last_window": 0,
            "limit_per_minute": 200,
            "remaining_estimate": 200,
            "utilization_pct": 0,
            "by_category": {},
        },
    }


def _create_app():
    from fastapi import FastAPI
    from fastapi.middleware.cors import CORSMiddleware

    from broker_proxy import create_router as broker_proxy_routes
    from ide_routes import create_router as ide_routes
    from forward_hub import create_router as forward_hub_routes
    from run_channels import create_router as run_channel_routes
    from backtest_channel import create_router as backtest_channel
    from debug_channel import create_router as debug_channel

    application = FastAPI(title="py-core substitute")
    application.add_middleware(
        CORSMiddleware,
        allow_origins=DEV_ORIGINS + _extra_origins(),
        allow_origin_regex=APP_ORIGIN_REGEX,
        allow_methods=["*"],
        allow_headers=["*"],
    )
    application.include_router(broker_proxy_routes())
    application.include_router(ide_routes())
    application.include_router(forward_hub_routes())
    application.include_router(run_channel_routes(DEV_ORIGINS + _extra_origins(), APP_ORIGIN_REGEX))
    application.include_router(backtest_channel())
    application.include_router(debug_channel())
    application.get("/app-memory-stats")(app_memory_stats)
    return application


class _LazyApp:
    """The ASGI application, built on first use: the server listens before the web framework is imported
    (most of the stand-in's start), and a thread started with the server builds the routes meanwhile."""

    def __init__(self):
        self._app = None
        self._lock = threading.Lock()

    def build(self):
        with self._lock:
            if self._app is None:
                self._app = _create_app()
        return self._app

    async def __call__(self, scope, receive, send):
        if scope["type"] == "lifespan":
            # The routes have no start-up or shutdown work of their own.
            while True:
                message = await receive()
                if message["type"] == "lifespan.startup":
                    threading.Thread(target=self.build, name="build-app", daemon=True).start()
                    await send({"type": "lifespan.startup.complete"})
                elif message["type"] == "lifespan.shutdown":
                    await send({"type": "lifespan.shutdown.complete"})
                    return
        application = self._app
        if application is None:
            import asyncio

            application = await asyncio.get_running_loop().run_in_executor(None, self.build)
        await application(scope, receive, send)


async def _answer_at_once(scope, receive, send):
    if scope["type"] == "lifespan":
        while (await receive())["type"] != "lifespan.shutdown":
            await send({"type": "lifespan.startup.complete"})
        await send({"type": "lifespan.shutdown.complete"})
        return
    if scope["type"] != "http":
        return
    await send({"type": "http.response.start", "status": 200, "headers": [(b"content-type", b"application/json")]})
    await send({"type": "http.response.body", "body": b"{}"})


app = _answer_at_once if os.environ.get("PY_CORE_SUBSTITUTE_INSTANT") == "1" else _LazyApp()


_SLEEPER = "import time\nwhile True: time.sleep(3600)"


def _start_daemon():
    """Starts a sleeper the classic daemon way (fork, setsid, fork again, first child exits): its parent is
    gone at once, so only whoever adopts orphans can still end it. Returns its process id."""
    read_end, write_end = os.pipe()
    first = os.fork()
    if first == 0:
        try:
            os.close(read_end)
            os.setsid()
            if os.fork() == 0:
                os.write(write_end, str(os.getpid()).encode("ascii"))
                os.close(write_end)
                os.execv(sys.executable, [sys.executable, "-c", _SLEEPER])
        finally:
            os._exit(0)
    os.close(write_end)
    os.waitpid(first, 0)
    with os.fdopen(read_end, "rb") as pipe:
        return int(pipe.read().decode("ascii"))


def _start_grandchild():
    modes = [m for m in os.environ.get("PY_CORE_SUBSTITUTE_GRANDCHILD", "").split(",") if m]
    pids = []
    for mode in modes:
        if mode == "daemon":
            pid = _start_daemon()
        elif mode in ("group", "session"):
            import subprocess

            pid = subprocess.Popen(
                [sys.executable, "-c", _SLEEPER],
                stdin=subprocess.DEVNULL,
                start_new_session=(mode == "session"),
            ).pid
        else:
            continue
        print(f"py-core substitute: grandchild {pid} ({mode})", flush=True)
        pids.append(pid)
    pid_file = os.environ.get("PY_CORE_SUBSTITUTE_GRANDCHILD_PID_FILE")
    if pid_file and pids:
        with open(pid_file, "w", encoding="ascii") as out:
            out.write("\n".join(str(pid) for pid in pids))


print(f"py-core substitute: pid {os.getpid()}, cwd {os.getcwd()}", flush=True)
_start_grandchild()


if __name__ == "__main__":
    import uvicorn

    uvicorn.run(
        app,
        host=os.environ.get("VASKEL_DOR_BACKEND_HOST", "127.0.0.1"),
        port=int(os.environ.get("VASKEL_DOR_BACKEND_PORT", "8000")),
    )
