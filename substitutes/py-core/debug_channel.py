"""The engine's debug channel as the stand-in serves it: the code is debugged for real with the standard `bdb`.

  WebSocket /ws/debug_run   the first frame {code, breakpoints?, workspace_modules?, entry_filename?} is written
                            into a fresh private temporary folder (the checks of the run channel) and the entry
                            runs under a debugger in a child process group of its own. Breakpoints are set by
                            file key (the flat file name); a breakpoint on a line the file does not have is
                            ignored. A "status" frame names the entry as the run starts. At each stop the child sends "paused" {file, line, reason}, "stack"
                            {frames} (innermost first) and "variables" for the innermost frame, unasked. While
                            paused: "stackFrame" {frameId} is answered by "variables", "variables"
                            {variablesReference} by "variablesChildren", "continue" and "step" {command:
                            stepOver | stepIn | stepOut} by "continued" and then "paused" or "done". "stop" (at
                            any time) ends the child and is answered by "stopped". Frames of the workspace's
                            files carry their file keys, other frames their real paths. Standard output and
                            error stream as "stdout" / "stderr"; a closed socket ends the child.

The child speaks to the channel over two pipes of its own (commands on its standard input, events on a further
descriptor), so the program's own output stays apart from the protocol.

Scenario option ({"run": {...}} of the scenario knobs): "ignore_stop": true leaves every "stop" unanswered and
the program running, as an engine that never reacts to it.
"""

import bdb
import json
import os
import sys
import traceback
import types
from typing import Any

DEBUG_ROUTE = "/ws/debug_run"
MAX_CHILDREN = 10_000
MAX_VALUE_CHARS = 1_000


# ---------------------------------------------------------------------------------------------------------
# The child: a debugger over the entry, driven by commands read from its standard input.


def _value_text(value: Any) -> str:
    try:
        text = repr(value)
    except Exception:  # noqa: BLE001 - a broken __repr__ still gives a row
        text = f"<{type(value).__name__} object>"
    return text if len(text) <= MAX_VALUE_CHARS else text[: MAX_VALUE_CHARS - 1] + "…"


def _children(value: Any) -> list[tuple[str, Any]] | None:
    """The named children of an expandable value, or None when it has none to show."""
    if isinstance(value, dict):
        items = [(_value_text(k), v) for k, v in value.items()]
    elif isinstance(value, (list, tuple)):
        items = [(str(i), v) for i, v in enumerate(value)]
    elif isinstance(value, (set, frozenset)):
        items = [(str(i), v) for i, v in enumerate(sorted(value, key=_value_text))]
    elif isinstance(value, (types.ModuleType, types.FunctionType, types.BuiltinFunctionType, type)):
        return None
    else:
        try:
            attributes = vars(value)
        except TypeError:
            return None
        if not isinstance(attributes, dict):
            return None
        items = [(str(k), v) for k, v in attributes.items()]
    return items or None


def _shown_global(name: str, value: Any) -> bool:
    return not (name.startswith("__") and name.endswith("__")) and not isinstance(value, types.ModuleType)


class ChannelDebugger(bdb.Bdb):
    def __init__(self, folder: str, events: Any, commands: Any):
        super().__init__(skip=["importlib*", "_frozen_importlib*", "runpy", "encodings*", "codecs"])
        self.folder = os.path.abspath(folder)
        self.events = events
        self.commands = commands
        self.started = False
        self.stepping = False
        self.stack_frames: list[types.FrameType] = []
        self.objects: dict[int, Any] = {}
        self.ref_of: dict[int, int] = {}
        self.own_files = {os.path.abspath(__file__), "<flat-imports>", os.path.abspath(bdb.__file__)}

    def send(self, frame: dict) -> None:
        self.events.write(json.dumps(frame) + "\n")
        self.events.flush()

    def key_of(self, filename: str) -> str:
        path = os.path.abspath(filename)
        return os.path.basename(path) if os.path.dirname(path) == self.folder else filename

    def stop_here(self, frame):
        if os.path.abspath(frame.f_code.co_filename) in self.own_files:
            return False
        return super().stop_here(frame)

    # -- stops

    def user_line(self, frame):
        if not self.started:
            # The run starts free: it stops only at a breakpoint of its first line or later.
            self.started = True
            self.set_continue()
            if not self.get_break(self.canonic(frame.f_code.co_filename), frame.f_lineno):
                return
        self.pause(frame, "step" if self.stepping else "breakpoint")

    def user_return(self, frame, value):
        # A step that leaves a function stops at the caller's next line; leaving the program runs to its end.
        if not self.stepping:
            return
        if frame.f_back is None or frame.f_back is self.botframe:
            self.stepping = False
            self.set_continue()
        else:
            self.set_step()

    def pause(self, frame: types.FrameType, reason: str) -> None:
        frames = []
        walk = frame
        while walk is not None and walk is not self.botframe:
            if os.path.abspath(walk.f_code.co_filename) not in self.own_files:
                frames.append(walk)
            walk = walk.f_back
        self.stack_frames = frames
        self.send({"type": "paused", "file": self.key_of(frame.f_code.co_filename), "line": frame.f_lineno, "reason": reason})
        self.send(
            {
                "type": "stack",
                "frames": [
                    {"id": i + 1, "name": f.f_code.co_name, "file": self.key_of(f.f_code.co_filename), "line": f.f_lineno}
                    for i, f in enumerate(frames)
                ],
            }
        )
        self.send_variables(1)
        self.interact(frame)

    def interact(self, frame: types.FrameType) -> None:
        while True:
            line = self.commands.readline()
            if not line:
                os._exit(1)  # the channel went away
            try:
                command = json.loads(line)
            except ValueError:
                continue
            kind = command.get("type") if isinstance(command, dict) else None
            if kind == "stackFrame":
                self.send_variables(command.get("frameId"))
            elif kind == "variables":
                self.send_children(command.get("variablesReference"))
            elif kind == "continue":
                self.send({"type": "continued"})
                self.stepping = False
                self.set_continue()
                return
            elif kind == "step":
                how = command.get("command")
                self.send({"type": "continued"})
                self.stepping = True
                if how == "stepIn":
                    self.set_step()
                elif how == "stepOut":
                    self.set_return(frame)
                else:
                    self.set_next(frame)
                return

    # -- variables

    def variable(self, name: str, value: Any) -> dict:
        reference = 0
        if _children(value) is not None:
            reference = self.ref_of.get(id(value), 0)
            if reference == 0:
                reference = len(self.objects) + 1
                self.objects[reference] = value
                self.ref_of[id(value)] = reference
        return {"name": name, "value": _value_text(value), "type": type(value).__name__, "variablesReference": reference}

    def send_variables(self, frame_id: Any) -> None:
        if not isinstance(frame_id, int) or not 1 <= frame_id <= len(self.stack_frames):
            return
        frame = self.stack_frames[frame_id - 1]
        scopes = []
        if frame.f_locals is not frame.f_globals:
            scopes.append({"name": "Locals", "variables": [self.variable(k, v) for k, v in frame.f_locals.items()]})
        shown = [(k, v) for k, v in frame.f_globals.items() if _shown_global(k, v)]
        scopes.append({"name": "Globals", "variables": [self.variable(k, v) for k, v in shown]})
        self.send({"type": "variables", "frameId": frame_id, "scopes": scopes})

    def send_children(self, reference: Any) -> None:
        value = self.objects.get(reference) if isinstance(reference, int) else None
        items = _children(value) if value is not None else None
        variables = [self.variable(name, child) for name, child in (items or [])[:MAX_CHILDREN]]
        self.send({"type": "variablesChildren", "parentRef": reference, "variables": variables})


def child_main(folder: str, entry: str, events_fd: int, breakpoints_json: str, flat_imports: str) -> int:
    events = os.fdopen(events_fd, "w", encoding="utf-8")
    commands = os.fdopen(os.dup(0), "r", encoding="utf-8")
    quiet = os.open(os.devnull, os.O_RDONLY)
    os.dup2(quiet, 0)
    sys.stdin = open(0, encoding="utf-8", closefd=False)
    # From this file's folder, before the flat imports put the run's folder in its place on the path.
    from strategy_modules import install_strategy_modules

    install_strategy_modules()
    sys.argv = [sys.argv[0], folder]
    exec(compile(flat_imports, "<flat-imports>", "exec"), {"__name__": "_flat_imports"})

    debugger = ChannelDebugger(folder, events, commands)
    for entry_bp in json.loads(breakpoints_json):
        for line in entry_bp["lines"]:
            debugger.set_break(os.path.join(folder, entry_bp["filename"]), line)
    path = os.path.join(folder, entry)
    with open(path, encoding="utf-8") as source:
        code = compile(source.read(), path, "exec")
    sys.argv = [path]
    scope = {"__name__": "__main__", "__file__": path, "__builtins__": __builtins__}
    try:
        debugger.run(code, scope)
    except SystemExit as leaving:
        sys.settrace(None)
        code_value = leaving.code
        if code_value is None:
            return 0
        if isinstance(code_value, int):
            return code_value
        print(code_value, file=sys.stderr)
        return 1
    except BaseException as error:  # noqa: BLE001 - the program's failure is its traceback and exit code 1
        sys.settrace(None)
        trace = error.__traceback__
        while trace is not None and os.path.abspath(trace.tb_frame.f_code.co_filename) in debugger.own_files:
            trace = trace.tb_next
        sys.stderr.write("".join(traceback.format_exception(type(error), error, trace)))
        return 1
    return 0


# ---------------------------------------------------------------------------------------------------------
# The channel, on the run channel's origin check, private folder, pump and scenario registry.


def checked_breakpoints(request: dict, files: dict[str, str]) -> list[dict]:
    """The request's breakpoints of files that were received, as {filename, lines}; anything else is dropped."""
    found = []
    raw = request.get("breakpoints")
    for item in raw if isinstance(raw, list) else []:
        if not isinstance(item, dict) or item.get("filename") not in files:
            continue
        lines = item.get("lines")
        kept = sorted({n for n in lines if isinstance(n, int) and not isinstance(n, bool) and n >= 1}) if isinstance(lines, list) else []
        if kept:
            found.append({"filename": item["filename"], "lines": kept})
    return found


async def _run(socket: Any, request: dict, closed: Any) -> None:
    import asyncio

    from run_channels import (
        FLAT_IMPORTS,
        RefusedRequest,
        _pump,
        channel_inbox,
        channel_scenarios,
        checked_modules,
        end_child,
        kill_group,
        run_options,
        until_done_or_closed,
        write_private_folder,
    )

    try:
        files, entry = checked_modules(request)
    except RefusedRequest as refused:
        await socket.send_text(json.dumps({"type": "error", "message": str(refused)}))
        return
    breakpoints = checked_breakpoints(request, files)
    ignore_stop = bool(run_options.get().get("ignore_stop"))
    inbox = channel_inbox.get()
    folder = await asyncio.to_thread(write_private_folder, files)
    await socket.send_text(json.dumps({"type": "status", "text": f"Debugging {entry}"}))
    process = None
    run = None
    read_end, write_end = os.pipe()
    try:
        process = await asyncio.create_subprocess_exec(
            sys.executable,
            os.path.abspath(__file__),
            "child",
            folder,
            entry,
            str(write_end),
            json.dumps(breakpoints),
            FLAT_IMPORTS,
            stdin=asyncio.subprocess.PIPE,
            stdout=asyncio.subprocess.PIPE,
            stderr=asyncio.subprocess.PIPE,
            pass_fds=(write_end,),
            cwd=folder,
            env={**os.environ, "PYTHONUNBUFFERED": "1", "PYTHONDONTWRITEBYTECODE": "1"},
            start_new_session=True,
        )
        os.close(write_end)
        write_end = -1
        run = channel_scenarios.add_run(DEBUG_ROUTE, process.pid)
        events = asyncio.StreamReader(limit=64 * 1024 * 1024)
        await asyncio.get_running_loop().connect_read_pipe(
            lambda: asyncio.StreamReaderProtocol(events), os.fdopen(read_end, "rb")
        )
        read_end = -1
        paused = False

        async def relay_events() -> None:
            nonlocal paused
            async for line in events:
                try:
                    frame = json.loads(line)
                except ValueError:
                    continue
                if frame.get("type") == "paused":
                    paused = True
                await socket.send_text(json.dumps(frame))

        async def take_commands() -> None:
            """Returns when "stop" arrives (and is to be answered); commands while running are dropped."""
            nonlocal paused
            while inbox is not None:
                command = await inbox.queue.get()
                if command is None:
                    await asyncio.Event().wait()  # the socket closed: the close ends the run
                kind = command.get("type") if isinstance(command, dict) else None
                if kind == "stop":
                    if not ignore_stop:
                        return
                elif paused and kind in ("continue", "step", "stackFrame", "variables"):
                    if kind in ("continue", "step"):
                        paused = False
                    process.stdin.write((json.dumps(command) + "\n").encode("utf-8"))  # type: ignore[union-attr]
                    await process.stdin.drain()  # type: ignore[union-attr]
            await asyncio.Event().wait()

        async def debug() -> None:
            program = asyncio.ensure_future(
                asyncio.gather(_pump(process.stdout, "stdout", socket), _pump(process.stderr, "stderr", socket), relay_events())
            )
            stop = asyncio.ensure_future(take_commands())
            try:
                finished, _ = await asyncio.wait({program, stop}, return_when=asyncio.FIRST_COMPLETED)
                if stop in finished:
                    kill_group(process.pid)
                    await socket.send_text(json.dumps({"type": "stopped"}))
                    return
                program.result()
                exit_code = await process.wait()
                channel_scenarios.end_run(run, exit_code)
                await socket.send_text(json.dumps({"type": "done", "exit_code": exit_code}))
            finally:
                program.cancel()
                stop.cancel()

        await until_done_or_closed(debug(), closed)
    finally:
        for fd in (read_end, write_end):
            if fd >= 0:
                os.close(fd)
        await end_child(process, run, folder)


def create_router():
    from fastapi import APIRouter, WebSocket

    from run_channels import serve_channel

    router = APIRouter()

    @router.websocket(DEBUG_ROUTE)
    async def debug_run(socket: WebSocket) -> None:
        async def run_own(request: Any, closed: Any) -> None:
            if isinstance(request, dict):
                await _run(socket, request, closed)
            else:
                await socket.send_text(json.dumps({"type": "error", "message": "The debug request is not a JSON object"}))

        await serve_channel(socket, DEBUG_ROUTE, run_own)

    return router


if __name__ == "__main__" and len(sys.argv) == 7 and sys.argv[1] == "child":
    sys.exit(child_main(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5], sys.argv[6]))
