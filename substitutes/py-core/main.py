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
"""

import os
import subprocess
import sys

from fastapi import FastAPI
from fastapi.middleware.cors import CORSMiddleware

from broker_proxy import create_router as broker_proxy_routes

DEV_ORIGINS = ["http://localhost:1420", "http://127.0.0.1:1420"]
# The application's own pages are served under a custom scheme on host "localhost".
APP_ORIGIN_REGEX = r"(?!https?://)[a-z][a-z0-9+.-]*://localhost"


def _extra_origins():
    raw = os.environ.get("PY_CORE_SUBSTITUTE_ORIGINS", "")
    return [o.strip() for o in raw.split(",") if o.strip()]


app = FastAPI(title="py-core substitute")
app.add_middleware(
    CORSMiddleware,
    allow_origins=DEV_ORIGINS + _extra_origins(),
    allow_origin_regex=APP_ORIGIN_REGEX,
    allow_methods=["*"],
    allow_headers=["*"],
)

app.include_router(broker_proxy_routes())


def _rss_bytes():
    try:
        with open("/proc/self/status", encoding="ascii") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


@app.get("/app-memory-stats")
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
