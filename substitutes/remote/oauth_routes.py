"""Broker OAuth routes of the remote-service stand-in.

The real service sends the user to the broker's sign-in page and receives the broker's callback. This
stand-in only pretends: `start` answers an authorize address on the broker's domain that nobody opens,
and a request to the callback route with the `state` of that address completes the sign-in at once
(any `code` is accepted). The connection it creates hands out invented broker tokens, which the engine
stand-in accepts; nothing reaches a broker.

Routes (all need the user's session):
  POST /api/v1/alpaca/oauth/start {return_url, connection_label, env?, scope?} -> {authorizeUrl}
  GET  /api/v1/alpaca/oauth/callback?code=..&state=..  (no session; the state names the user)
       -> 302 to the start's return_url (400 for an unknown state)
  GET  /api/v1/alpaca/oauth/pending-account -> 204, or {success, account, connection_label, link_id}
  POST /api/v1/alpaca/oauth/pending-account/ack -> {success: true}; the pending account is dropped
  GET  /api/v1/alpaca/oauth/broker-token?link_id=.. -> {oauth_token, paper}, or 404 {success: false, error}
  POST /__test__/oauth/reset  drops sign-ins under way, pending accounts and links

Environment:
  ORV_REMOTE_OAUTH_CLIENT_ID     the client id written into authorize addresses
  ORV_REMOTE_OAUTH_AUTHORIZE_URL the broker's authorize page (default https://app.alpaca.markets/oauth/authorize)
"""

from __future__ import annotations

import hashlib
import os
import secrets
import threading
from dataclasses import dataclass, field
from datetime import datetime, timezone
from typing import Any, Callable
from urllib.parse import urlencode

from fastapi import APIRouter, Request
from fastapi.responses import JSONResponse, RedirectResponse, Response

PREFIX = "/api/v1/alpaca/oauth"
DEFAULT_AUTHORIZE_URL = "https://app.alpaca.markets/oauth/authorize"
DEFAULT_CLIENT_ID = "orvantelix-stand-in-client"


@dataclass
class Attempt:
    user: str
    return_url: str
    connection_label: str
    paper: bool


@dataclass
class Link:
    user: str
    link_id: str
    paper: bool


@dataclass
class OAuthState:
    attempts: dict[str, Attempt] = field(default_factory=dict)  # by state
    pending: dict[str, dict] = field(default_factory=dict)  # by user
    links: dict[str, Link] = field(default_factory=dict)  # by link id
    lock: threading.Lock = field(default_factory=threading.Lock)

    def clear(self) -> None:
        with self.lock:
            self.attempts.clear()
            self.pending.clear()
            self.links.clear()


def _error(status: int, message: str) -> JSONResponse:
    return JSONResponse({"success": False, "error": message}, status_code=status)


def _broker_account(link_id: str, paper: bool) -> dict:
    number = hashlib.sha256(link_id.encode("utf-8")).hexdigest()[:10].upper()
    return {
        "id": f"oauth-{number.lower()}",
        "account_number": ("PA" if paper else "LA") + number,
        "status": "ACTIVE",
        "currency": "USD",
        "created_at": datetime.now(timezone.utc).isoformat().replace("+00:00", "Z"),
    }


def create_router(user_of: Callable[[Request], str | None], state: OAuthState | None = None) -> APIRouter:
    """Routes for the user that `user_of` finds in a request's session (None: signed out)."""
    state = state or OAuthState()
    router = APIRouter()
    authorize_url = os.environ.get("ORV_REMOTE_OAUTH_AUTHORIZE_URL", DEFAULT_AUTHORIZE_URL)
    client_id = os.environ.get("ORV_REMOTE_OAUTH_CLIENT_ID", DEFAULT_CLIENT_ID)
    not_signed_in = lambda: _error(401, "Authentication required")  # noqa: E731

    @router.post(PREFIX + "/start")
    async def start(request: Request):
        user = user_of(request)
        if user is None:
            return not_signed_in()
        body: Any = await request.json()
        if not isinstance(body, dict):
            return _error(400, "body must be a JSON object")
        return_url, label = body.get("return_url"), body.get("connection_label")
        if not isinstance(return_url, str) or not return_url.strip():
            return _error(400, "return_url is required")
        if not isinstance(label, str):
            label = ""
        env = body.get("env") or "paper"
        if env not in ("paper", "live"):
            return _error(400, "env must be paper or live")
        token = secrets.token_urlsafe(24)
        with state.lock:
            state.attempts[token] = Attempt(user, return_url.strip(), label.strip(), env == "paper")
        callback = str(request.base_url).rstrip("/") + PREFIX + "/callback"
        query = {
            "response_type": "code",
            "client_id": client_id,
            "redirect_uri": callback,
            "state": token,
            "scope": body.get("scope") or "account:write trading",
            "env": env,
        }
        return {"authorizeUrl": f"{authorize_url}?{urlencode(query)}"}

    @router.get(PREFIX + "/callback")
    async def callback(request: Request):
        code = request.query_params.get("code", "")
        token = request.query_params.get("state", "")
        with state.lock:
            attempt = state.attempts.pop(token, None)
            if attempt is None or not code:
                return _error(400, "Unknown or used OAuth state")
            link_id = "link_" + secrets.token_hex(8)
            state.links[link_id] = Link(attempt.user, link_id, attempt.paper)
            state.pending[attempt.user] = {
                "success": True,
                "account": _broker_account(link_id, attempt.paper),
                "connection_label": attempt.connection_label,
                "link_id": link_id,
            }
        return RedirectResponse(attempt.return_url, status_code=302)

    @router.get(PREFIX + "/pending-account")
    async def pending_account(request: Request):
        user = user_of(request)
        if user is None:
            return not_signed_in()
        with state.lock:
            pending = state.pending.get(user)
        return pending if pending is not None else Response(status_code=204)

    @router.post(PREFIX + "/pending-account/ack")
    async def pending_ack(request: Request):
        user = user_of(request)
        if user is None:
            return not_signed_in()
        with state.lock:
            state.pending.pop(user, None)
        return {"success": True}

    @router.get(PREFIX + "/broker-token")
    async def broker_token(request: Request, link_id: str = ""):
        user = user_of(request)
        if user is None:
            return not_signed_in()
        with state.lock:
            link = state.links.get(link_id.strip())
        if link is None or link.user != user:
            return _error(404, "Unknown OAuth link")
        return {"oauth_token": "stand-in-" + secrets.token_urlsafe(24), "paper": link.paper}

    @router.post("/__test__/oauth/reset")
    async def reset():
        state.clear()
        return {"ok": True}

    return router
