"""Failure rules and the requests seen: the test-control part that the broker and IDE routers share.

A test adds rules under `<prefix>/failures` (one rule or a list: {route, status?, json? | text?, times?,
delay_ms?}), drops them with DELETE on the same path, and reads what the routes received from `<prefix>/requests`.
"""

from __future__ import annotations

import threading
from dataclasses import dataclass, field
from typing import Any

from fastapi import APIRouter, Request
from fastapi.responses import JSONResponse, Response


@dataclass
class FailureRule:
    route: str
    status: int
    body: Any
    text: str | None
    times: int
    delay_ms: int
    # False for a rule that only delays: the route then answers as usual.
    answers: bool = True

    @staticmethod
    def parse(raw: Any) -> "FailureRule":
        if not isinstance(raw, dict) or not isinstance(raw.get("route"), str) or not raw["route"].startswith("/"):
            raise ValueError("a rule needs a route that starts with /")
        text = raw.get("text")
        if text is not None and not isinstance(text, str):
            raise ValueError("text must be a string")
        return FailureRule(
            route=raw["route"],
            status=int(raw.get("status", 200)),
            body=raw["json"] if "json" in raw else None,
            text=text,
            times=int(raw.get("times", 1)),
            delay_ms=int(raw.get("delay_ms", 0)),
            answers=any(key in raw for key in ("status", "json", "text")),
        )

    def response(self) -> Response:
        if self.body is not None:
            return JSONResponse(self.body, status_code=self.status)
        if self.text is not None:
            return Response(self.text, status_code=self.status, media_type="text/plain; charset=utf-8")
        return Response(b"", status_code=self.status)


@dataclass
class ControlledRoutes:
    """The rules waiting for their routes and the requests the routes received, under one lock."""

    rules: list[FailureRule] = field(default_factory=list)
    requests: list[dict] = field(default_factory=list)
    lock: threading.Lock = field(default_factory=threading.Lock)

    def take_rule(self, route: str) -> FailureRule | None:
        """The first rule for `route`, used up once; a rule of `times` 0 or less stays for good."""
        with self.lock:
            for i, rule in enumerate(self.rules):
                if rule.route == route:
                    if rule.times == 1:
                        del self.rules[i]
                    elif rule.times > 1:
                        rule.times -= 1
                    return rule
        return None

    def record(self, request: dict) -> None:
        with self.lock:
            self.requests.append(request)

    def add_control_routes(self, router: APIRouter, prefix: str) -> None:
        @router.post(prefix + "/failures")
        async def add_failures(request: Request):
            raw = await request.json()
            try:
                rules = [FailureRule.parse(r) for r in (raw if isinstance(raw, list) else [raw])]
            except (ValueError, TypeError) as exc:
                return JSONResponse({"success": False, "error": str(exc)}, 400)
            with self.lock:
                self.rules.extend(rules)
            return {"ok": True, "count": len(rules)}

        @router.delete(prefix + "/failures")
        async def clear_failures():
            with self.lock:
                self.rules.clear()
            return {"ok": True}

        @router.get(prefix + "/requests")
        async def requests_seen():
            with self.lock:
                return list(self.requests)
