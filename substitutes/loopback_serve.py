"""Serving a stand-in's ASGI app on 127.0.0.1 and saying when it accepts connections."""

from __future__ import annotations

import asyncio
import socket
from typing import Any


def serve(app: Any, port: int, ready_word: str) -> int:
    """Serves `app` on 127.0.0.1:`port` (0: a free port) and prints "<ready_word> port=N" once it is started."""
    import uvicorn

    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", port))
    sock.listen(128)
    bound = sock.getsockname()[1]

    # Longer than any client keeps an idle connection (Node's fetch: 4 s): with uvicorn's 5 s the two ends cross
    # on a loaded machine, and a request sent on a connection being closed fails with "other side closed".
    config = uvicorn.Config(app, log_level="warning", access_log=False, lifespan="off", timeout_keep_alive=75)
    server = uvicorn.Server(config)

    async def announce_when_started() -> None:
        while not server.started:
            await asyncio.sleep(0.01)
        print(f"{ready_word} port={bound}", flush=True)

    async def run() -> None:
        watcher = asyncio.ensure_future(announce_when_started())
        try:
            await server.serve(sockets=[sock])
        finally:
            watcher.cancel()

    asyncio.run(run())
    return 0
