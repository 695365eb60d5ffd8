"""Broker OAuth routes of the remote-service stand-in.

The real service sends the user to the broker's sign-in page and receives the broker's callback. This
stand-in only pretends: `start` answers an authorize address on the broker's domain that nobody opens,
and a request to the callback route with the `state` of that address completes the sign-in at once
(any `code` is accepted). The connection it creates hands out invented broker tokens, which the engine
stand-in accepts; nothing reaches a broker.

Routes (all need the user's session):
  POST /api/v1/alpaca/oauth/start {return_url, connection_label, env?, scope?} -> {authorizeUrl}
  GET  /api/v1/alpaca/oauth/callback?code=..&state=..  (no session; the state names the user)
       -> 302 to the start's return_url with alpaca_oauth=success added to its query (400 for an unknown
       state); the broker's refusal (?error=..[&error_description=..]&state=..) gives alpaca_oauth=error
       and alpaca_oauth_reason instead, and nothing becomes pending
  GET  /api/v1/alpaca/oauth/pending-account -> 204 (or 200 {success: false}, see settings), or
       {success, account, connection_label, link_id}; a live account carries alpacaPaper false
  POST /api/v1/alpaca/oauth/pending-account/ack -> {success: true}; the pending account is dropped
  GET  /api/v1/alpaca/oauth/broker-token?link_id=.. -> {oauth_token, paper}, or 404 {success: false, error}
  GET  /oauth/authorize?state=..&..  the stand-in's own approval page, in the program's look: "Approve" and
       "Deny" post the decision back to the same address, which sends the browser on to the callback route
       above (a code, or error=access_denied), exactly as the broker's page would; an unknown state gives a
       page that says so. Only the stand-in's own callback is ever the target, whatever redirect_uri says.
  GET  /__test__/oauth/attempts  the starts not yet called back, oldest first: {state, return_url, env,
       connection_label}, so that a test can play the broker's approval
  POST /__test__/oauth/settings {nothing_pending: "204" | "200"}  how "nothing pending" is answered
  POST /__test__/oauth/reset  drops sign-ins under way, pending accounts and links, and the settings

Environment:
  ORV_REMOTE_OAUTH_CLIENT_ID     the client id written into authorize addresses
  ORV_REMOTE_OAUTH_AUTHORIZE_URL the broker's authorize page (default https://app.alpaca.markets/oauth/authorize)
  ORV_REMOTE_OAUTH_OWN_APPROVAL  "1": authorize addresses point at the stand-in's own approval page instead, so
                                 that a local run can connect a paper account without the broker
"""

from __future__ import annotations

import hashlib
import os
import secrets
import threading
from dataclasses import dataclass, field
from datetime import datetime, timezone
from typing import Any, Callable
from urllib.parse import parse_qsl, urlencode, urlsplit, urlunsplit

from fastapi import APIRouter, Request
from fastapi.responses import HTMLResponse, JSONResponse, RedirectResponse, Response

import approval_page

PREFIX = "/api/v1/alpaca/oauth"
APPROVAL_PATH = "/oauth/authorize"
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
    attempts: dict[str, Attempt] = field(default_factory=dict)  # by state, in start order
    pending: dict[str, dict] = field(default_factory=dict)  # by user
    links: dict[str, Link] = field(default_factory=dict)  # by link id
    nothing_pending: str = "204"  # or "200": {success: false}
    lock: threading.Lock = field(default_factory=threading.Lock)

    def clear(self) -> None:
        with self.lock:
            self.attempts.clear()
            self.pending.clear()
            self.links.clear()
            self.nothing_pending = "204"

    def saved_links(self) -> list[dict]:
        """The links in the form the state file keeps, so that a connected account outlives a restart."""
        with self.lock:
            return [{"user": link.user, "link_id": link.link_id, "paper": link.paper} for link in self.links.values()]

    def restore_links(self, saved: list[dict]) -> None:
        with self.lock:
            self.links = {str(k["link_id"]): Link(str(k["user"]), str(k["link_id"]), bool(k["paper"])) for k in saved}


def _with_query(url: str, extra: dict[str, str]) -> str:
    """The address with the keys added to its query (any scheme, the program's deep links included)."""
    parts = urlsplit(url)
    query = [(k, v) for k, v in parse_qsl(parts.query, keep_blank_values=True) if k not in extra]
    return urlunsplit(parts._replace(query=urlencode(query + list(extra.items()))))


def _error(status: int, message: str) -> JSONResponse:
    return JSONResponse({"success": False, "error": message}, status_code=status)


def _broker_account(link_id: str, paper: bool) -> dict:
    number = hashlib.sha256(link_id.encode("utf-8")).hexdigest()[:10].upper()
    account = {
        "id": f"oauth-{number.lower()}",
        "account_number": ("PA" if paper else "LA") + number,
        "status": "ACTIVE",
        "currency": "USD",
        "created_at": datetime.now(timezone.utc).isoformat().replace("+00:00", "Z"),
    }
    if not paper:
        account["alpacaPaper"] = False
    return account


def create_router(user_of: Callable[[Request], str | None], state: OAuthState | None = None) -> APIRouter:
    """Routes for the user that `user_of` finds in a request's session (None: signed out)."""
    state = state or OAuthState()
    router = APIRouter()
    authorize_url = os.environ.get("ORV_REMOTE_OAUTH_AUTHORIZE_URL", DEFAULT_AUTHORIZE_URL)
    client_id = os.environ.get("ORV_REMOTE_OAUTH_CLIENT_ID", DEFAULT_CLIENT_ID)
    own_approval = os.environ.get("ORV_REMOTE_OAUTH_OWN_APPROVAL", "") == "1"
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
        page = str(request.base_url).rstrip("/") + APPROVAL_PATH if own_approval else authorize_url
        return {"authorizeUrl": f"{page}?{urlencode(query)}"}

    def waiting(token: str) -> Attempt | None:
        with state.lock:
            return state.attempts.get(token)

    @router.get(APPROVAL_PATH)
    async def approval(request: Request):
        token = request.query_params.get("state", "")
        attempt = waiting(token)
        if attempt is None:
            return HTMLResponse(approval_page.unknown_request(), status_code=400)
        return HTMLResponse(approval_page.approval(token, attempt.connection_label, attempt.paper))

    @router.post(APPROVAL_PATH)
    async def decide(request: Request):
        form = dict(parse_qsl((await request.body()).decode("utf-8", "replace"), keep_blank_values=True))
        token, decision = form.get("state", ""), form.get("decision", "")
        attempt = waiting(token)
        if attempt is None or decision not in ("approve", "deny") or (decision == "approve" and not attempt.paper):
            return HTMLResponse(approval_page.unknown_request(), status_code=400)
        answer = {"state": token}
        if decision == "approve":
            answer["code"] = secrets.token_urlsafe(16)
        else:
            answer.update(error="access_denied", error_description="The request was denied.")
        callback = str(request.base_url).rstrip("/") + PREFIX + "/callback"
        return RedirectResponse(f"{callback}?{urlencode(answer)}", status_code=303)

    @router.get(PREFIX + "/callback")
    async def callback(request: Request):
        code = request.query_params.get("code", "")
        token = request.query_params.get("state", "")
        refused = request.query_params.get("error", "")
        with state.lock:
            attempt = state.attempts.pop(token, None)
            if attempt is not None and refused:
                reason = request.query_params.get("error_description") or refused
                back = _with_query(attempt.return_url, {"alpaca_oauth": "error", "alpaca_oauth_reason": reason})
                return RedirectResponse(back, status_code=302)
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
        return RedirectResponse(_with_query(attempt.return_url, {"alpaca_oauth": "success"}), status_code=302)

    @router.get(PREFIX + "/pending-account")
    async def pending_account(request: Request):
        user = user_of(request)
        if user is None:
            return not_signed_in()
        with state.lock:
            pending = state.pending.get(user)
            nothing = state.nothing_pending
        if pending is not None:
            return pending
        return {"success": False} if nothing == "200" else Response(status_code=204)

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

    @router.get("/__test__/oauth/attempts")
    async def attempts():
        with state.lock:
            return [
                {"state": token, "return_url": a.return_url, "env": "paper" if a.paper else "live",
                 "connection_label": a.connection_label}
                for token, a in state.attempts.items()
            ]

    @router.post("/__test__/oauth/settings")
    async def settings(request: Request):
        body: Any = await request.json()
        form = body.get("nothing_pending") if isinstance(body, dict) else None
        if form not in ("204", "200"):
            return _error(400, 'nothing_pending must be "204" or "200"')
        with state.lock:
            state.nothing_pending = form
        return {"ok": True, "nothing_pending": form}

    @router.post("/__test__/oauth/reset")
    async def reset():
        state.clear()
        return {"ok": True}

    return router
