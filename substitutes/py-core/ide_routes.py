"""The engine's IDE routes, as the stand-in serves them.

  POST /format-python   {code}: formats the code with Debian's black; answers {formatted, error: null}, or for
                        code black cannot parse {formatted: code, error: <black's message>}

Test control, in the style of /__test__/broker/:
  POST   /__test__/ide/failures   one rule or a list: {route, status?, json? | text?, times?, delay_ms?}; a rule
                                  with only a delay (no status, json or text) delays the request, which is then
                                  served as usual
  DELETE /__test__/ide/failures   drops every rule
  GET    /__test__/ide/requests   the requests received: {route, body} (the parsed JSON body, or null)
  POST   /__test__/ide/reset      drops rules and recorded requests
"""

import asyncio
import json
import threading
from dataclasses import dataclass, field
from typing import Any, Awaitable, Callable

from fastapi import APIRouter, Request
from fastapi.responses import JSONResponse, Response

from broker_proxy import FailureRule

CONTROL_PREFIX = "/__test__/ide"


@dataclass
class IdeRule:
    rule: FailureRule
    # Only a delay: the request is served as usual afterwards.
    delay_only: bool


@dataclass
class IdeState:
    rules: list[IdeRule] = field(default_factory=list)
    requests: list[dict] = field(default_factory=list)
    lock: threading.Lock = field(default_factory=threading.Lock)

    def take_rule(self, route: str) -> IdeRule | None:
        with self.lock:
            for i, entry in enumerate(self.rules):
                if entry.rule.route == route:
                    if entry.rule.times == 1:
                        del self.rules[i]
                    elif entry.rule.times > 1:
                        entry.rule.times -= 1
                    return entry
        return None


def parse_rule(raw: Any) -> IdeRule:
    rule = FailureRule.parse(raw)
    delay_only = not any(key in raw for key in ("status", "json", "text"))
    return IdeRule(rule=rule, delay_only=delay_only)


def format_python(code: str) -> dict:
    try:
        import black  # imported on first use: it takes a while and only this route needs it
    except ImportError:
        return {"formatted": code, "error": "The Python formatter black is not installed beside the engine"}
    try:
        return {"formatted": black.format_str(code, mode=black.Mode()), "error": None}
    except black.InvalidInput as exc:
        return {"formatted": code, "error": str(exc)}


Handler = Callable[[Any], Awaitable[Response | dict]]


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
            with state.lock:
                state.requests.append({"route": route, "body": body})
            entry = state.take_rule(route)
            if entry is not None:
                if entry.rule.delay_ms > 0:
                    await asyncio.sleep(entry.rule.delay_ms / 1000)
                if not entry.delay_only:
                    return entry.rule.response()
            answer = await handler(body)
            return answer if isinstance(answer, Response) else JSONResponse(answer)

        serve.__name__ = "ide" + route.replace("/", "_").replace("-", "_")
        return serve

    async def format_route(body: Any):
        code = body.get("code") if isinstance(body, dict) else None
        if not isinstance(code, str):
            return JSONResponse({"detail": [{"loc": ["body", "code"], "msg": "code must be a text"}]}, 422)
        return await asyncio.to_thread(format_python, code)

    router.add_api_route("/format-python", ide_route("/format-python", format_route), methods=["POST"])

    @router.post(CONTROL_PREFIX + "/failures")
    async def add_failures(request: Request):
        raw = await request.json()
        try:
            rules = [parse_rule(r) for r in (raw if isinstance(raw, list) else [raw])]
        except (ValueError, TypeError) as exc:
            return JSONResponse({"success": False, "error": str(exc)}, 400)
        with state.lock:
            state.rules.extend(rules)
        return {"ok": True, "count": len(rules)}

    @router.delete(CONTROL_PREFIX + "/failures")
    async def clear_failures():
        with state.lock:
            state.rules.clear()
        return {"ok": True}

    @router.post(CONTROL_PREFIX + "/reset")
    async def reset():
        with state.lock:
            state.rules.clear()
            state.requests.clear()
        return {"ok": True}

    @router.get(CONTROL_PREFIX + "/requests")
    async def requests_seen():
        with state.lock:
            return list(state.requests)

    return router
