"""The engine's IDE routes, as the stand-in serves them.

  POST /format-python   {code}: formats the code with Debian's black; answers {formatted, error: null}, or for
                        code black cannot parse {formatted: code, error: <black's message>}
  GET  /ide/packages    {packages: [{name, version}]}: the distributions of this interpreter's environment and
                        those added, less those removed
  POST /ide/packages/install, /ide/packages/remove   {package}: recorded in memory only (no package index is
                        reachable here); {ok: true}, or {ok: false, error} for a text that is not a project name
                        with optional extras and version clauses, or for removing what is not listed
  GET  /ide/completion-index        {modules, continuation}: dir() of a fixed list of modules (math, json,
                        datetime, and numpy when installed); a list longer than the slice (2,000 names unless set)
                        keeps its first slice and is announced in `continuation` as {key, total}
  GET  /ide/completion-index/part   ?key=&offset=: {names}, the next slice of that key's names from the offset

Test control, in the style of /__test__/broker/:
  POST   /__test__/ide/failures   one rule or a list: {route, status?, json? | text?, times?, delay_ms?}; a rule
                                  with only a delay (no status, json or text) delays the request, which is then
                                  served as usual
  DELETE /__test__/ide/failures   drops every rule
  GET    /__test__/ide/requests   the requests received: {route, body} (the parsed JSON body, or null)
  POST   /__test__/ide/completion-index   {slice}: the length of the first slices and of the pages
  POST   /__test__/ide/reset      drops rules, recorded requests and package changes; the slice is 2,000 again
"""

import asyncio
import importlib
import importlib.metadata
import json
import re
from dataclasses import dataclass, field
from typing import Any, Awaitable, Callable

from fastapi import APIRouter, Request
from fastapi.responses import JSONResponse, Response

from test_controls import ControlledRoutes

CONTROL_PREFIX = "/__test__/ide"

DEFAULT_INDEX_SLICE = 2000
INDEXED_MODULES = ("math", "json", "datetime", "numpy")

# A project name, optional extras, optional version clauses: options, paths and addresses never match.
_NAME = r"[A-Za-z0-9](?:[A-Za-z0-9._-]*[A-Za-z0-9])?"
_CLAUSE = r"\s*(?:===|==|!=|<=|>=|~=|<|>)\s*[A-Za-z0-9.*+!_-]+"
REQUIREMENT = re.compile(
    rf"^(?P<name>{_NAME})(?:\[\s*{_NAME}(?:\s*,\s*{_NAME})*\s*\])?(?P<spec>{_CLAUSE}(?:\s*,{_CLAUSE})*)?$"
)
PINNED = re.compile(r"^\s*===?\s*(?P<version>[A-Za-z0-9.*+!_-]+)$")


def parse_requirement(text: Any) -> tuple[str, str] | None:
    """The lower-case project name and the pinned version (empty unless pinned with ==) of a requirement."""
    if not isinstance(text, str):
        return None
    match = REQUIREMENT.match(text.strip())
    if match is None:
        return None
    pinned = PINNED.match(match.group("spec") or "")
    return match.group("name").lower(), pinned.group("version") if pinned else ""


def environment_packages() -> dict[str, str]:
    found: dict[str, str] = {}
    for dist in importlib.metadata.distributions():
        name = (dist.metadata["Name"] or "").strip().lower()
        if name:
            found[name] = dist.version or ""
    return found


def module_names() -> dict[str, list[str]]:
    modules: dict[str, list[str]] = {}
    for name in INDEXED_MODULES:
        try:
            module = importlib.import_module(name)
        except ImportError:
            continue
        modules[name] = sorted(dir(module))
    return modules


@dataclass
class IdeState(ControlledRoutes):
    added: dict[str, str] = field(default_factory=dict)
    removed: set[str] = field(default_factory=set)
    index_slice: int = DEFAULT_INDEX_SLICE

    def packages(self) -> list[dict]:
        with self.lock:
            listed = {**environment_packages(), **self.added}
            for name in self.removed:
                listed.pop(name, None)
        return [{"name": name, "version": listed[name]} for name in sorted(listed)]


def format_python(code: str) -> dict:
    try:
        import black  # imported on first use: it takes a while and only this route needs it
    except ImportError:
        return {"formatted": code, "error": "The Python formatter black is not installed beside the engine"}
    try:
        return {"formatted": black.format_str(code, mode=black.Mode()), "error": None}
    except black.InvalidInput as exc:
        return {"formatted": code, "error": str(exc)}


Handler = Callable[[Any, Request], Awaitable[Response | dict]]


def create_router() -> APIRouter:
    state = IdeState()
    router = APIRouter()

    def ide_route(route: str, handler: Handler):
        """Serves the route under the test-control rules: a matching rule answers instead, or delays."""

        async def serve(request: Request) -> Response:
            raw = await request.body()
            try:
                body = json.loads(raw) if raw.strip() else None
            except (json.JSONDecodeError, UnicodeDecodeError):
                body = None
            state.record({"route": route, "body": body})
            rule = state.take_rule(route)
            if rule is not None:
                if rule.delay_ms > 0:
                    await asyncio.sleep(rule.delay_ms / 1000)
                if rule.answers:
                    return rule.response()
            answer = await handler(body, request)
            return answer if isinstance(answer, Response) else JSONResponse(answer)

        serve.__name__ = "ide" + route.replace("/", "_").replace("-", "_")
        return serve

    async def format_route(body: Any, _request: Request):
        code = body.get("code") if isinstance(body, dict) else None
        if not isinstance(code, str):
            return JSONResponse({"detail": [{"loc": ["body", "code"], "msg": "code must be a text"}]}, 422)
        return await asyncio.to_thread(format_python, code)

    router.add_api_route("/format-python", ide_route("/format-python", format_route), methods=["POST"])

    async def packages_route(_body: Any, _request: Request):
        return {"packages": await asyncio.to_thread(state.packages)}

    async def install_route(body: Any, _request: Request):
        raw = body.get("package") if isinstance(body, dict) else None
        requirement = parse_requirement(raw)
        if requirement is None:
            return {"ok": False, "error": f"Not a package name: {raw}"}
        name, version = requirement
        with state.lock:
            state.added[name] = version
            state.removed.discard(name)
        return {"ok": True, "package": name}

    async def remove_route(body: Any, _request: Request):
        raw = body.get("package") if isinstance(body, dict) else None
        requirement = parse_requirement(raw)
        if requirement is None:
            return {"ok": False, "error": f"Not a package name: {raw}"}
        name = requirement[0]
        if name not in {entry["name"] for entry in await asyncio.to_thread(state.packages)}:
            return {"ok": False, "error": f"Package {name} is not installed"}
        with state.lock:
            state.added.pop(name, None)
            state.removed.add(name)
        return {"ok": True, "package": name}

    async def index_route(_body: Any, _request: Request):
        size = state.index_slice
        modules: dict[str, list[str]] = {}
        continuation = []
        for key, names in (await asyncio.to_thread(module_names)).items():
            modules[key] = names[:size]
            if len(names) > size:
                continuation.append({"key": key, "total": len(names)})
        return {"modules": modules, "continuation": continuation}

    async def index_part_route(_body: Any, request: Request):
        key = request.query_params.get("key", "")
        try:
            offset = int(request.query_params.get("offset", ""))
        except ValueError:
            return JSONResponse({"error": "offset must be a whole number"}, 400)
        names = (await asyncio.to_thread(module_names)).get(key)
        if names is None:
            return JSONResponse({"error": f"No completion index for {key}"}, 404)
        return {"names": names[max(0, offset) : max(0, offset) + state.index_slice]}

    for path, handler, method in (
        ("/ide/packages", packages_route, "GET"),
        ("/ide/packages/install", install_route, "POST"),
        ("/ide/packages/remove", remove_route, "POST"),
        ("/ide/completion-index", index_route, "GET"),
        ("/ide/completion-index/part", index_part_route, "GET"),
    ):
        router.add_api_route(path, ide_route(path, handler), methods=[method])

    @router.post(CONTROL_PREFIX + "/completion-index")
    async def set_index_slice(request: Request):
        raw = await request.json()
        size = raw.get("slice") if isinstance(raw, dict) else None
        if not isinstance(size, int) or isinstance(size, bool) or size < 1:
            return JSONResponse({"success": False, "error": "slice must be a whole number above 0"}, 400)
        state.index_slice = size
        return {"ok": True}

    state.add_control_routes(router, CONTROL_PREFIX)

    @router.post(CONTROL_PREFIX + "/reset")
    async def reset():
        with state.lock:
            state.rules.clear()
            state.requests.clear()
            state.added.clear()
            state.removed.clear()
            state.index_slice = DEFAULT_INDEX_SLICE
        return {"ok": True}

    return router
