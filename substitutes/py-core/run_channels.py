"""The engine's run channel as the stand-in serves it, and the scripted scenarios of every IDE channel.

  WebSocket /ws/run   the first frame {code, workspace_modules?, entry_filename?} is run for real: the modules
                      are written into a fresh private temporary folder, the entry (or the code alone as
                      "main.py") runs with this interpreter in a process group of its own, its standard output
                      and error stream back as "stdout" / "stderr" frames in chunks, then "done" {exit_code}.
                      A closed socket kills the group; the folder is removed afterwards. Only a flat file name
                      is written (no "/", "\\", NUL or control character, no leading dot, not "." or "..", at
                      most 255 bytes; the entry ends ".py"; at most 2,000 files and 64 MiB): anything else ends
                      the run with an "error" frame before a file is written. Modules in folders arrive as
                      dotted flat names ("lib.util.py") and are imported by their dotted path.
                      The strategy modules (strategy_modules.py: `orvantelix.inputs` with an empty `params`,
                      the runtime, the account, OHLCV, chart series and fundamentals modules) are importable
                      as in a backtest.

Only peers whose Origin is the application's, the development server's, one of the extra origins, or absent
(a client that is not a browser) are served; any other page is refused before the socket opens.

Scenario knobs (test control), one registry keyed by the channel's route, for any channel that plays them:
  POST   /__test__/ide/scenario   {route, steps, times?}: the next `times` sockets of `route` (default 1; 0:
                                  until cleared) play the steps after the first frame instead of their own
                                  behaviour. A step is one of
                                    {"frame": {...}}             one JSON text message
                                    {"text": "..."}              a text message as given (not JSON)
                                    {"delay_ms": n}              a pause
                                    {"stdout_flood": {"lines": n, "per_frame": k}}  n numbered lines in
                                                                 "stdout" frames of k lines each
                                    {"plot": "matplotlib" | "plotly"}  a small plot frame of that kind
                                    {"await": {"type": t}}       waits for a received frame of that type
                                                                 (commands of interactive channels)
                                    {"close": code}              closes the socket (default code 1000)
                                    {"socket_error": true}       breaks the connection with a frame the
                                                                 browser must refuse (its error event)
                                    {"run": true}                the channel's own behaviour from here
                                    {"run": {...}}               the same, with options of that channel
                                                                 (the debugger: {"ignore_stop": true})
  DELETE /__test__/ide/scenario   drops every scenario (?route=...: that route's only)
  GET    /__test__/ide/received   the frames received per socket: [{route, frames: [...]}], oldest first
                                  (?route=... filters); the first of each is the request
  GET    /__test__/ide/runs       the real runs: [{route, pid, running, exit_code}]
  POST   /__test__/ide/channels/reset   drops scenarios, received frames and finished runs

Another channel plugs in with `serve_channel(socket, route, run_own)`: the origin check, the recording, and
the route's scenario or its own behaviour `run_own(request, closed)`.
"""

import asyncio
import base64
import json
import os
import re
import shutil
import signal
import sys
import tempfile
import threading
from contextvars import ContextVar
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Awaitable, Callable

from fastapi import APIRouter, Request, WebSocket, WebSocketDisconnect
from fastapi.responses import JSONResponse

CONTROL_PREFIX = "/__test__/ide"
RUN_ROUTE = "/ws/run"

MAX_FILES = 2000
MAX_TOTAL_BYTES = 64 * 1024 * 1024
MAX_NAME_BYTES = 255
READ_CHUNK = 64 * 1024
# How long a partial last line waits for the rest of its line before it is sent as it is.
LINE_WAIT_S = 0.2



def _png(width: int, height: int, rgb: tuple[int, int, int]) -> bytes:
    """A plain PNG of one colour, for plot frames of the scenario knob."""
    import struct
    import zlib

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    row = b"\x00" + bytes(rgb) * width
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(row * height))
        + chunk(b"IEND", b"")
    )


TINY_PNG = base64.b64encode(_png(32, 24, (40, 120, 200))).decode("ascii")
TINY_FIGURE = {"data": [{"type": "scatter", "x": [1, 2, 3], "y": [2, 1, 3]}], "layout": {"title": "scenario"}}


# ----- who may open a channel --------------------------------------------------------------------------------


@dataclass
class OriginPolicy:
    origins: list[str] = field(default_factory=list)
    origin_regex: str | None = None

    def allows(self, origin: str | None) -> bool:
        if origin is None or origin == "":
            return True
        if origin in self.origins:
            return True
        return self.origin_regex is not None and re.fullmatch(self.origin_regex, origin) is not None


channel_origins = OriginPolicy()


def peer_allowed(socket: WebSocket) -> bool:
    return channel_origins.allows(socket.headers.get("origin"))


# ----- the scenario registry ---------------------------------------------------------------------------------


@dataclass
class Scenario:
    steps: list[dict]
    times: int


class ChannelScenarios:
    """Scenarios, received frames and real runs of every channel, keyed by route."""

    def __init__(self):
        self.lock = threading.Lock()
        self.scenarios: dict[str, Scenario] = {}
        self.sockets: list[dict] = []
        self.runs: list[dict] = []

    def set(self, route: str, steps: list[dict], times: int) -> None:
        with self.lock:
            self.scenarios[route] = Scenario(steps=steps, times=times)

    def clear(self, route: str | None = None) -> None:
        with self.lock:
            if route is None:
                self.scenarios.clear()
            else:
                self.scenarios.pop(route, None)

    def take(self, route: str) -> list[dict] | None:
        """The steps for a socket that just opened on `route`, or None for the channel's own behaviour."""
        with self.lock:
            scenario = self.scenarios.get(route)
            if scenario is None:
                return None
            if scenario.times == 1:
                del self.scenarios[route]
            elif scenario.times > 1:
                scenario.times -= 1
            return list(scenario.steps)

    def open_socket(self, route: str) -> dict:
        entry = {"route": route, "frames": []}
        with self.lock:
            self.sockets.append(entry)
        return entry

    def record(self, entry: dict, frame: Any) -> None:
        with self.lock:
            entry["frames"].append(frame)

    def received(self, route: str | None) -> list[dict]:
        with self.lock:
            return [
                {"route": s["route"], "frames": list(s["frames"])}
                for s in self.sockets
                if route is None or s["route"] == route
            ]

    def add_run(self, route: str, pid: int) -> dict:
        run = {"route": route, "pid": pid, "running": True, "exit_code": None}
        with self.lock:
            self.runs.append(run)
        return run

    def end_run(self, run: dict, exit_code: int | None) -> None:
        with self.lock:
            run["running"] = False
            run["exit_code"] = exit_code

    def list_runs(self) -> list[dict]:
        with self.lock:
            return [dict(r) for r in self.runs]

    def reset(self) -> None:
        with self.lock:
            self.scenarios.clear()
            self.sockets.clear()
            self.runs = [r for r in self.runs if r["running"]]


channel_scenarios = ChannelScenarios()


def _parse_steps(raw: Any) -> tuple[str, list[dict], int]:
    if not isinstance(raw, dict):
        raise ValueError("a scenario is an object {route, steps, times?}")
    route = raw.get("route")
    steps = raw.get("steps")
    times = raw.get("times", 1)
    if not isinstance(route, str) or not route.startswith("/"):
        raise ValueError("route must be a path such as /ws/run")
    if not isinstance(steps, list) or not all(isinstance(s, dict) for s in steps):
        raise ValueError("steps must be a list of objects")
    if not isinstance(times, int) or times < 0:
        raise ValueError("times must be a whole number, 0 for until cleared")
    return route, steps, times


class CommandInbox:
    """Frames received after the first, for scenario steps that wait for a command; None once closed."""

    def __init__(self):
        self.queue: asyncio.Queue = asyncio.Queue()


# What an interactive channel's own behaviour reads: the socket's later frames (its commands), and the options
# of the scenario step that handed over to it ({"run": {...}}; empty for {"run": true} or no scenario).
channel_inbox: ContextVar[CommandInbox | None] = ContextVar("channel_inbox", default=None)
run_options: ContextVar[dict] = ContextVar("run_options", default={})


def _transport_of(send: Any, depth: int = 0):
    """The server's transport behind an ASGI send: the bound method of the server's protocol, possibly
    wrapped by middleware closures."""
    if depth > 8 or send is None:
        return None
    owner = getattr(send, "__self__", None)
    transport = getattr(owner, "transport", None)
    if transport is not None:
        return transport
    for cell in getattr(send, "__closure__", None) or ():
        try:
            inner = cell.cell_contents
        except ValueError:
            continue
        if callable(inner):
            found = _transport_of(inner, depth + 1)
            if found is not None:
                return found
    return None


async def _break_connection(socket: WebSocket) -> None:
    """Sends a text frame that is not UTF-8, which a browser must refuse (error event, then close 1006),
    and drops the connection. The peer is left to end the connection itself, as it must on that frame: ended
    from here, the frames before the broken one could be lost on a busy machine (a reset makes the peer's
    system throw away what its reader had not yet taken). A peer that keeps the connection is cut off after 5 s."""
    transport = _transport_of(getattr(socket, "_send", None))
    if transport is None:
        print("run channels: no transport to break; closing with 1011 instead", flush=True)
        await socket.close(code=1011)
        return
    transport.write(b"\x81\x02\xff\xfe")
    for _ in range(100):
        if transport.is_closing():
            return
        await asyncio.sleep(0.05)
    transport.abort()


async def play_scenario(
    socket: WebSocket,
    steps: list[dict],
    inbox: CommandInbox,
    run_own: Callable[[], Awaitable[None]] | None = None,
) -> None:
    """Plays the steps on an accepted socket. Returns when they are done or the socket went away."""
    for step in steps:
        if "delay_ms" in step:
            await asyncio.sleep(max(0, float(step["delay_ms"])) / 1000)
        elif "frame" in step:
            await socket.send_text(json.dumps(step["frame"]))
        elif "text" in step:
            await socket.send_text(str(step["text"]))
        elif "stdout_flood" in step:
            flood = step["stdout_flood"] or {}
            lines = int(flood.get("lines", 1000))
            per_frame = max(1, int(flood.get("per_frame", 1)))
            for start in range(0, lines, per_frame):
                end = min(lines, start + per_frame)
                text = "".join(f"line {i}\n" for i in range(start, end))
                await socket.send_text(json.dumps({"type": "stdout", "text": text}))
        elif "plot" in step:
            if step["plot"] == "plotly":
                frame = {"type": "plot", "kind": "plotly", "figure": TINY_FIGURE}
            else:
                frame = {"type": "plot", "kind": "matplotlib", "png": TINY_PNG}
            await socket.send_text(json.dumps(frame))
        elif "await" in step:
            wanted = (step["await"] or {}).get("type")
            while True:
                frame = await inbox.queue.get()
                if frame is None:
                    return
                if wanted is None or (isinstance(frame, dict) and frame.get("type") == wanted):
                    break
        elif "close" in step:
            await socket.close(code=int(step["close"] or 1000))
            return
        elif step.get("socket_error"):
            await _break_connection(socket)
            return
        elif step.get("run") and run_own is not None:
            if isinstance(step["run"], dict):
                run_options.set(step["run"])
            await run_own()
            return


# ----- running the user's code -------------------------------------------------------------------------------


class RefusedRequest(ValueError):
    pass


def _flat_name_problem(name: Any) -> str | None:
    if not isinstance(name, str) or name == "":
        return "a module needs a file name"
    if name in (".", "..") or name.startswith("."):
        return f'"{name}" is not a flat file name'
    if "/" in name or "\\" in name or any(ord(c) < 32 or ord(c) == 127 for c in name):
        return f'"{name}" is not a flat file name'
    if len(name.encode("utf-8")) > MAX_NAME_BYTES:
        return "a module file name is longer than 255 bytes"
    return None


def checked_modules(request: dict) -> tuple[dict[str, str], str]:
    """The files to write and the entry's name, or RefusedRequest. Nothing is written here."""
    code = request.get("code")
    if not isinstance(code, str):
        raise RefusedRequest("The run request has no code")
    modules = request.get("workspace_modules")
    entry = request.get("entry_filename")
    if not isinstance(modules, list) or not modules or not isinstance(entry, str) or not entry.strip():
        return {"main.py": code}, "main.py"
    entry = entry.strip()
    if len(modules) > MAX_FILES:
        raise RefusedRequest(f"Too many workspace files ({len(modules)}; at most {MAX_FILES})")
    files: dict[str, str] = {}
    total = 0
    for module in modules:
        if not isinstance(module, dict):
            raise RefusedRequest("A workspace module is not an object")
        name = module.get("filename")
        problem = _flat_name_problem(name)
        if problem is not None:
            raise RefusedRequest(f"Refused workspace file: {problem}")
        content = module.get("content")
        text = content if isinstance(content, str) else ""
        total += len(text.encode("utf-8"))
        if total > MAX_TOTAL_BYTES:
            raise RefusedRequest("The workspace files are larger than 64 MiB")
        files[name] = text
    problem = _flat_name_problem(entry)
    if problem is not None or not entry.lower().endswith(".py"):
        raise RefusedRequest(f'Refused entry file "{entry}": not a flat .py file name')
    files[entry] = code
    return files, entry


def write_private_folder(files: dict[str, str]) -> str:
    folder = tempfile.mkdtemp(prefix="orv-run-")  # mode 0700
    try:
        for name, text in files.items():
            path = os.path.join(folder, name)
            flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_NOFOLLOW", 0)
            with os.fdopen(os.open(path, flags, 0o600), "w", encoding="utf-8") as out:
                out.write(text)
    except BaseException:
        shutil.rmtree(folder, ignore_errors=True)
        raise
    return folder


# Runs the entry as __main__ with the folder's flat files importable by their dotted module paths
# ("lib.util.py" as lib.util; "lib" itself is a package when a file "lib.<...>" exists).
FLAT_IMPORTS = r"""
import importlib.abc, importlib.machinery, importlib.util, os, sys
folder = sys.argv[1]
names = set(os.listdir(folder))

class FlatFinder(importlib.abc.MetaPathFinder):
    def find_spec(self, fullname, path=None, target=None):
        init = fullname + ".__init__.py"
        if init in names:
            return importlib.util.spec_from_file_location(
                fullname, os.path.join(folder, init), submodule_search_locations=[])
        if "." in fullname and fullname + ".py" in names:
            return importlib.util.spec_from_file_location(fullname, os.path.join(folder, fullname + ".py"))
        prefix = fullname + "."
        if any(n.startswith(prefix) for n in names) and fullname + ".py" not in names:
            spec = importlib.machinery.ModuleSpec(fullname, None, is_package=True)
            spec.submodule_search_locations = []
            return spec
        return None

sys.meta_path.insert(0, FlatFinder())
sys.path[0] = folder
"""
# The strategy modules come first, so that the entry imports `orvantelix.inputs` as a backtest's does. They are
# loaded from this folder by path, under a private name: the run's folder stays the only one on the path.
_STRATEGY_MODULES_FILE = str(Path(__file__).with_name("strategy_modules.py"))
STRATEGY_MODULES = f"""
import importlib.util as _orv_util
_orv_spec = _orv_util.spec_from_file_location("_orv_strategy_modules", {_STRATEGY_MODULES_FILE!r})
_orv_modules = _orv_util.module_from_spec(_orv_spec)
sys.modules[_orv_spec.name] = _orv_modules
_orv_spec.loader.exec_module(_orv_modules)
_orv_modules.install_strategy_modules()
del _orv_util, _orv_spec, _orv_modules
"""
BOOTSTRAP = FLAT_IMPORTS + STRATEGY_MODULES + r"""
import runpy
entry = sys.argv[2]
sys.argv = [os.path.join(folder, entry)]
runpy.run_path(sys.argv[0], run_name="__main__")
"""


def kill_group(pid: int) -> None:
    try:
        os.killpg(pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


async def _pump(stream: asyncio.StreamReader, kind: str, socket: WebSocket) -> None:
    """Streams one output of the child in frames that end at a line break where they can.

    The child writes unbuffered, so a print reaches the pipe in pieces ("value", " ", "42", "\n"); a read can
    take a piece alone. A partial last line therefore waits for the rest of its line, at most LINE_WAIT_S or
    until a whole chunk has gathered, so a line is not split over frames (and over output rows) by chance.
    """
    import codecs

    decoder = codecs.getincrementaldecoder("utf-8")("replace")
    pending = ""

    async def send(text: str) -> None:
        if text:
            await socket.send_text(json.dumps({"type": kind, "text": text}))

    while True:
        try:
            chunk = await asyncio.wait_for(stream.read(READ_CHUNK), LINE_WAIT_S if pending else None)
        except asyncio.TimeoutError:
            await send(pending)
            pending = ""
            continue
        pending += decoder.decode(chunk, final=not chunk)
        if not chunk:
            await send(pending)
            return
        cut = pending.rfind("\n") + 1
        if cut == 0:
            if len(pending) < READ_CHUNK:
                continue
            cut = len(pending)
        await send(pending[:cut])
        pending = pending[cut:]


async def until_done_or_closed(work: Awaitable[Any], closed: asyncio.Event) -> bool:
    """Waits for the work or the socket's close, whichever comes first; a close cancels the work (False)."""
    work = asyncio.ensure_future(work)
    gone = asyncio.ensure_future(closed.wait())
    finished, _ = await asyncio.wait({work, gone}, return_when=asyncio.FIRST_COMPLETED)
    if gone in finished:
        work.cancel()
        return False
    gone.cancel()
    work.result()
    return True


async def end_child(process: asyncio.subprocess.Process | None, run: Any, folder: str) -> None:
    """Kills whatever a run left in its process group, records its end and removes its private folder."""
    if process is not None:
        kill_group(process.pid)
        try:
            exit_code = await asyncio.wait_for(process.wait(), 5)
        except asyncio.TimeoutError:
            exit_code = None
        if run is not None:
            channel_scenarios.end_run(run, exit_code)
    await asyncio.to_thread(shutil.rmtree, folder, True)


async def run_request(socket: WebSocket, request: Any, closed: asyncio.Event) -> None:
    """Runs the request's code for real and streams it; returns when it ended or the socket closed."""
    if not isinstance(request, dict):
        await socket.send_text(json.dumps({"type": "error", "message": "The run request is not a JSON object"}))
        return
    try:
        files, entry = checked_modules(request)
    except RefusedRequest as refused:
        await socket.send_text(json.dumps({"type": "error", "message": str(refused)}))
        return
    folder = await asyncio.to_thread(write_private_folder, files)
    process = None
    run = None
    try:
        process = await asyncio.create_subprocess_exec(
            sys.executable,
            "-u",
            "-c",
            BOOTSTRAP,
            folder,
            entry,
            cwd=folder,
            stdin=asyncio.subprocess.DEVNULL,
            stdout=asyncio.subprocess.PIPE,
            stderr=asyncio.subprocess.PIPE,
            start_new_session=True,
            env={**os.environ, "PYTHONUNBUFFERED": "1", "PYTHONDONTWRITEBYTECODE": "1"},
        )
        run = channel_scenarios.add_run(RUN_ROUTE, process.pid)
        streams = asyncio.gather(_pump(process.stdout, "stdout", socket), _pump(process.stderr, "stderr", socket))
        if not await until_done_or_closed(streams, closed):
            return
        exit_code = await process.wait()
        # Recorded before the peer hears of it: a peer that goes on at once (and resets the channels) finds
        # the run ended, not still running and kept.
        channel_scenarios.end_run(run, exit_code)
        await socket.send_text(json.dumps({"type": "done", "exit_code": exit_code}))
    finally:
        await end_child(process, run, folder)


async def serve_channel(
    socket: WebSocket, route: str, run_own: Callable[[Any, asyncio.Event], Awaitable[None]]
) -> None:
    """Serves one socket of a channel: the origin check, the request and every later frame recorded, then the
    route's scenario or the channel's own behaviour, `run_own(request, closed)`."""
    if not peer_allowed(socket):
        await socket.close(code=1008)
        return
    await socket.accept()
    entry = channel_scenarios.open_socket(route)
    inbox = CommandInbox()
    closed = asyncio.Event()
    try:
        raw = await socket.receive_text()
    except WebSocketDisconnect:
        return
    try:
        request = json.loads(raw)
    except json.JSONDecodeError:
        request = raw
    channel_scenarios.record(entry, request)

    async def listen():
        try:
            while True:
                text = await socket.receive_text()
                try:
                    frame = json.loads(text)
                except json.JSONDecodeError:
                    frame = text
                channel_scenarios.record(entry, frame)
                await inbox.queue.put(frame)
        except (WebSocketDisconnect, RuntimeError):
            pass
        finally:
            closed.set()
            await inbox.queue.put(None)

    listener = asyncio.ensure_future(listen())
    channel_inbox.set(inbox)
    try:
        steps = channel_scenarios.take(route)
        if steps is None:
            await run_own(request, closed)
        else:
            await play_scenario(socket, steps, inbox, lambda: run_own(request, closed))
    except Exception:  # the peer went away mid-send; the run's own clean-up has run
        pass
    finally:
        # The page closes its socket once the run has ended; until then the listener still records what the
        # page sent just before (a Stop sends "stop" twice), so it gets a moment to end by itself.
        await asyncio.wait({listener}, timeout=0.5)
        listener.cancel()
        try:
            await socket.close()
        except (RuntimeError, ConnectionError):
            pass


# ----- the router --------------------------------------------------------------------------------------------


def create_router(origins: list[str], origin_regex: str | None) -> APIRouter:
    channel_origins.origins = list(origins)
    channel_origins.origin_regex = origin_regex
    router = APIRouter()

    @router.websocket(RUN_ROUTE)
    async def run_channel(socket: WebSocket):
        await serve_channel(socket, RUN_ROUTE, lambda request, closed: run_request(socket, request, closed))

    @router.post(CONTROL_PREFIX + "/scenario")
    async def set_scenario(request: Request):
        try:
            route, steps, times = _parse_steps(await request.json())
        except (ValueError, json.JSONDecodeError) as exc:
            return JSONResponse({"success": False, "error": str(exc)}, 400)
        channel_scenarios.set(route, steps, times)
        return {"ok": True}

    @router.delete(CONTROL_PREFIX + "/scenario")
    async def clear_scenario(route: str | None = None):
        channel_scenarios.clear(route)
        return {"ok": True}

    @router.get(CONTROL_PREFIX + "/received")
    async def received(route: str | None = None):
        return channel_scenarios.received(route)

    @router.get(CONTROL_PREFIX + "/runs")
    async def runs():
        return channel_scenarios.list_runs()

    @router.post(CONTROL_PREFIX + "/channels/reset")
    async def reset():
        channel_scenarios.reset()
        return {"ok": True}

    return router
