"""Trading data sharing routes of the remote-service stand-in.

Keeps, per user and broker account, the sharing settings and every publish payload received; nothing is
published anywhere. Payloads are checked against the publish body's shape so that a test learns when the
interface sends a malformed one.

Routes (all need the user's session):
  PATCH /api/v1/trading/sharing {external_account_id, publishing_enabled?, visibility?, name?,
        account_size?, currency?} -> the account's sharing answer (below); 422 {detail: [...]} for a
        malformed body
  POST  /api/v1/trading/publish <payload> -> the sharing answer with a new last_synced_at; 403 {detail}
        while publishing is off for the account (or it was never switched on); 422 {detail: [...]} for a
        malformed payload
  The sharing answer: {success, account_id (a number), external_account_id, publishing_enabled,
        visibility, public_slug, public_url, last_synced_at}
  GET   /__test__/trading  {accounts: [...], publishes: [{user, external_account_id, payload}]}
  POST  /__test__/trading/settings {public_base_url}  where public addresses point (default the site)
  POST  /__test__/trading/reset  drops accounts, payloads and the setting

Environment:
  ORV_REMOTE_PUBLIC_BASE_URL  the origin of public performance addresses (default https://orvantelix.com)
"""

from __future__ import annotations

import os
import secrets
import threading
from dataclasses import dataclass, field
from datetime import datetime, timezone
from typing import Any, Callable

from fastapi import APIRouter, Request
from fastapi.responses import JSONResponse

PREFIX = "/api/v1/trading"
DEFAULT_PUBLIC_BASE_URL = "https://orvantelix.com"
VISIBILITIES = ("private", "public")


def _default_base() -> str:
    return os.environ.get("ORV_REMOTE_PUBLIC_BASE_URL", "").strip() or DEFAULT_PUBLIC_BASE_URL


def _now() -> str:
    return datetime.now(timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")


@dataclass
class SharedAccount:
    account_id: int
    user: str
    external_account_id: str
    publishing_enabled: bool = False
    visibility: str = "private"
    public_slug: str = ""
    name: str | None = None
    account_size: float | None = None
    currency: str | None = None
    last_synced_at: str | None = None

    def answer(self, base: str) -> dict:
        return {
            "success": True,
            "account_id": self.account_id,
            "external_account_id": self.external_account_id,
            "publishing_enabled": self.publishing_enabled,
            "visibility": self.visibility,
            "public_slug": self.public_slug,
            "public_url": base.rstrip("/") + "/performance/" + self.public_slug,
            "last_synced_at": self.last_synced_at,
        }


@dataclass
class TradingState:
    accounts: dict[tuple[str, str], SharedAccount] = field(default_factory=dict)
    publishes: list[dict] = field(default_factory=list)
    public_base_url: str = field(default_factory=_default_base)
    next_id: int = 1
    lock: threading.Lock = field(default_factory=threading.Lock)

    def clear(self) -> None:
        with self.lock:
            self.accounts.clear()
            self.publishes.clear()
            self.public_base_url = _default_base()
            self.next_id = 1

    def account(self, user: str, external_id: str) -> SharedAccount:
        key = (user, external_id)
        found = self.accounts.get(key)
        if found is None:
            found = SharedAccount(self.next_id, user, external_id, public_slug="p-" + secrets.token_hex(4))
            self.next_id += 1
            self.accounts[key] = found
        return found


def _is_number(value: Any) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def _is_time(value: Any) -> bool:
    if not isinstance(value, str) or not value.endswith("Z"):
        return False
    try:
        datetime.fromisoformat(value[:-1] + "+00:00")
        return True
    except ValueError:
        return False


class Problems:
    """Collects FastAPI-like validation entries: {loc, msg, type}."""

    def __init__(self) -> None:
        self.items: list[dict] = []

    def add(self, loc: list, msg: str) -> None:
        self.items.append({"loc": ["body", *loc], "msg": msg, "type": "value_error"})

    def need(self, body: dict, key: str, check: Callable[[Any], bool], what: str, loc: list) -> None:
        if key not in body:
            self.add([*loc, key], "field required")
        elif not check(body[key]):
            self.add([*loc, key], f"must be {what}")

    def maybe(self, body: dict, key: str, check: Callable[[Any], bool], what: str) -> None:
        if key in body and not check(body[key]):
            self.add([key], f"must be {what}")


def _text(value: Any) -> bool:
    return isinstance(value, str) and value != ""


def _side(value: Any) -> bool:
    return value in ("BUY", "SELL")


OPEN_TRADE = [
    ("external_id", _text, "a text"),
    ("symbol", _text, "a text"),
    ("symbol_name", _text, "a text"),
    ("side", _side, "BUY or SELL"),
    ("lots", _is_number, "a number"),
    ("open_price", _is_number, "a number"),
    ("open_time", lambda v: isinstance(v, str), "a text"),
]
CLOSED_TRADE = [
    ("external_id", lambda v: isinstance(v, str), "a text"),
    ("symbol", lambda v: isinstance(v, str), "a text"),
    ("symbol_name", lambda v: isinstance(v, str), "a text"),
    ("side", _side, "BUY or SELL"),
    ("lots", _is_number, "a number"),
    ("open_price", _is_number, "a number"),
    ("close_price", _is_number, "a number"),
    ("open_time", _is_time, "an ISO 8601 UTC time"),
    ("close_time", _is_time, "an ISO 8601 UTC time"),
    ("pnl", _is_number, "a number"),
]


def payload_problems(body: Any) -> list[dict]:
    problems = Problems()
    if not isinstance(body, dict):
        problems.add([], "must be a JSON object")
        return problems.items
    problems.need(body, "external_account_id", _text, "a text", [])
    problems.maybe(body, "name", _text, "a non-empty text")
    problems.maybe(body, "account_size", _is_number, "a number")
    problems.need(body, "currency", _text, "a text", [])
    problems.need(body, "balance", _is_number, "a number", [])
    problems.need(body, "equity", _is_number, "a number", [])
    problems.need(body, "recorded_at", _is_time, "an ISO 8601 UTC time", [])
    for key, fields in (("open_trades", OPEN_TRADE), ("closed_trades", CLOSED_TRADE)):
        trades = body.get(key)
        if not isinstance(trades, list):
            problems.add([key], "must be a list")
            continue
        for index, trade in enumerate(trades):
            if not isinstance(trade, dict):
                problems.add([key, index], "must be an object")
                continue
            for name, check, what in fields:
                problems.need(trade, name, check, what, [key, index])
    snapshot = body.get("equity_snapshot")
    if not isinstance(snapshot, dict):
        problems.add(["equity_snapshot"], "must be an object")
    else:
        for name, check, what in (("equity", _is_number, "a number"), ("balance", _is_number, "a number")):
            problems.need(snapshot, name, check, what, ["equity_snapshot"])
        problems.need(snapshot, "recorded_at", _is_time, "an ISO 8601 UTC time", ["equity_snapshot"])
    return problems.items


def sharing_problems(body: Any) -> list[dict]:
    problems = Problems()
    if not isinstance(body, dict):
        problems.add([], "must be a JSON object")
        return problems.items
    problems.need(body, "external_account_id", _text, "a text", [])
    problems.maybe(body, "publishing_enabled", lambda v: isinstance(v, bool), "a boolean")
    problems.maybe(body, "visibility", lambda v: v in VISIBILITIES, "private or public")
    problems.maybe(body, "name", lambda v: isinstance(v, str), "a text")
    problems.maybe(body, "account_size", _is_number, "a number")
    problems.maybe(body, "currency", lambda v: isinstance(v, str), "a text")
    return problems.items


async def _json_body(request: Request) -> Any:
    try:
        return await request.json()
    except ValueError:
        return None


def create_router(user_of: Callable[[Request], str | None]) -> APIRouter:
    state = TradingState()
    router = APIRouter()
    router.trading_state = state  # type: ignore[attr-defined]

    def refused() -> JSONResponse:
        return JSONResponse({"success": False, "error": "Authentication required"}, status_code=401)

    def malformed(items: list[dict]) -> JSONResponse:
        return JSONResponse({"detail": items}, status_code=422)

    async def checked(request: Request, problems_of: Callable[[Any], list[dict]]) -> tuple[str, Any, JSONResponse | None]:
        """The user and the body of a request, or the answer that refuses it (no session, a malformed body)."""
        user = user_of(request)
        if user is None:
            return "", None, refused()
        body = await _json_body(request)
        problems = problems_of(body)
        return user, body, malformed(problems) if problems else None

    @router.patch(PREFIX + "/sharing")
    async def sharing(request: Request):
        user, body, refusal = await checked(request, sharing_problems)
        if refusal is not None:
            return refusal
        with state.lock:
            account = state.account(user, body["external_account_id"])
            if "publishing_enabled" in body:
                account.publishing_enabled = body["publishing_enabled"]
            if "visibility" in body:
                account.visibility = body["visibility"]
            for key in ("name", "account_size", "currency"):
                if key in body:
                    setattr(account, key, body[key])
            return account.answer(state.public_base_url)

    @router.post(PREFIX + "/publish")
    async def publish(request: Request):
        user, body, refusal = await checked(request, payload_problems)
        if refusal is not None:
            return refusal
        with state.lock:
            account = state.accounts.get((user, body["external_account_id"]))
            if account is None or not account.publishing_enabled:
                return JSONResponse({"detail": "Publishing is not enabled for this account."}, status_code=403)
            account.last_synced_at = _now()
            state.publishes.append({"user": user, "external_account_id": account.external_account_id, "payload": body})
            return account.answer(state.public_base_url)

    @router.get("/__test__/trading")
    async def seen():
        with state.lock:
            return {
                "accounts": [vars(a) | {"public_url": a.answer(state.public_base_url)["public_url"]} for a in state.accounts.values()],
                "publishes": list(state.publishes),
            }

    @router.post("/__test__/trading/settings")
    async def settings(request: Request):
        body = await _json_body(request)
        base = body.get("public_base_url") if isinstance(body, dict) else None
        if not isinstance(base, str) or not base.startswith(("http://", "https://")):
            return JSONResponse({"success": False, "error": "public_base_url must be an http(s) address"}, status_code=400)
        with state.lock:
            state.public_base_url = base
        return {"ok": True, "public_base_url": base}

    @router.post("/__test__/trading/reset")
    async def reset():
        state.clear()
        return {"ok": True}

    return router
