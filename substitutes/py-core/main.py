"""Stand-in for the local engine: serves the routes the shell and the web interface call, on 127.0.0.1 only.

It does not trade and holds no market data. Started like any engine source folder:
    python -m uvicorn main:app --host 127.0.0.1 --port N
or, as the frozen engine is, without arguments and with VASKEL_DOR_BACKEND_HOST / VASKEL_DOR_BACKEND_PORT.

Knobs (environment):
    PY_CORE_SUBSTITUTE_GRANDCHILD   "group": start one long-running child in the engine's process group;
                                    "session": start it in a session of its own (it leaves the group)
    PY_CORE_SUBSTITUTE_GRANDCHILD_PID_FILE  where to write that child's process id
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


def _start_grandchild():
    mode = os.environ.get("PY_CORE_SUBSTITUTE_GRANDCHILD", "")
    if mode not in ("group", "session"):
        return
    child = subprocess.Popen(
        [sys.executable, "-c", "import time\nwhile True: time.sleep(3600)"],
        stdin=subprocess.DEVNULL,
        start_new_session=(mode == "session"),
    )
    print(f"py-core substitute: grandchild {child.pid} ({mode})", flush=True)
    pid_file = os.environ.get("PY_CORE_SUBSTITUTE_GRANDCHILD_PID_FILE")
    if pid_file:
        with open(pid_file, "w", encoding="ascii") as out:
            out.write(str(child.pid))


print(f"py-core substitute: pid {os.getpid()}, cwd {os.getcwd()}", flush=True)
_start_grandchild()


if __name__ == "__main__":
    import uvicorn

    uvicorn.run(
        app,
        host=os.environ.get("VASKEL_DOR_BACKEND_HOST", "127.0.0.1"),
        port=int(os.environ.get("VASKEL_DOR_BACKEND_PORT", "8000")),
    )
