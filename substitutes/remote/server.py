"""Stand-in for the maker's remote service, for tests and local runs.

Serves the routes the web interface calls, on 127.0.0.1 only, with invented data (see seed.py), a seeded
demo user and in-memory state. Test-only routes under /__test__/ let a test choose any answer for any
route (failure shapes, odd bodies, slow answers), read the client-log entries that were posted and the
requests that came in, and open a session for the demo user.

Start:  /usr/bin/python3 server.py [--port N]     (port 0 or none: a free port is chosen)
It prints one line "ORV_REMOTE_READY port=N" on standard output once it accepts connections.

Environment:
  ORV_REMOTE_PORT              port when --port is not given
  ORV_REMOTE_ALLOWED_ORIGINS   extra origins allowed by CORS, separated by commas
  ORV_REMOTE_CORS_ANY=1        allow every origin (the request's origin is echoed)
  ORV_REMOTE_OVERRIDES         JSON list of answer overrides active from the start (same form as the
                               body of POST /__test__/overrides)
  ORV_REMOTE_DEMO_EMAIL / ORV_REMOTE_DEMO_PASSWORD   the demo user's sign-in
  ORV_REMOTE_MACRO_MISSING      macro series ids left out of the macro answer, separated by commas
  ORV_REMOTE_MACRO_EMPTY_NEWEST macro series ids whose newest observation is an empty text
  ORV_REMOTE_CLOUD_RUNNERS      the cloud runner directory's answer, as JSON (see cloud_routes.py)
  ORV_REMOTE_STATE_FILE        file that keeps users, sessions and connected broker accounts across restarts,
                               when --state-file is not given (none: they live in memory only)
(POST /__test__/settings takes the same two as `macro_missing` and `macro_empty_newest` lists.)
"""

from __future__ import annotations

import argparse
import asyncio
import hashlib
import hmac
import json
import os
import secrets
import sys
import tempfile
import threading
from dataclasses import dataclass, field
from typing import Any

from fastapi import FastAPI, Request
from fastapi.responses import JSONResponse, Response
from starlette.middleware.cors import CORSMiddleware

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import auth_routes  # noqa: E402
import cloud_routes  # noqa: E402
import loopback_serve  # noqa: E402
import oauth_routes  # noqa: E402
import trading_routes  # noqa: E402
import seed  # noqa: E402

# The desktop host's own pages and the development server; test servers come through
# ORV_REMOTE_ALLOWED_ORIGINS (or ORV_REMOTE_CORS_ANY for tests).
DEFAULT_ORIGINS = (
    "orvantelix-app://localhost",
    "http://localhost:1420",
    "http://127.0.0.1:1420",
)
LOG_LEVELS = ("debug", "info", "warn", "warning", "error")
CONTROL_PREFIX = "/__test__/"

_MISSING = object()


def _id_list(text: str) -> list[str]:
    return [part.strip().upper() for part in text.split(",") if part.strip()]


def _hash_password(password: str, salt: bytes) -> bytes:
    return hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, 100_000)


@dataclass
class User:
    id: str
    email: str
    first_name: str
    last_name: str
    username: str
    salt: bytes
    password_hash: bytes
    avatar: str | None = None
    active: bool = True

    def public(self) -> dict:
        return {
            "id": self.id,
            "email": self.email,
            "first_name": self.first_name,
            "last_name": self.last_name,
            "username": self.username,
            "avatar": self.avatar,
        }

    def password_matches(self, password: str) -> bool:
        return hmac.compare_digest(self.password_hash, _hash_password(password, self.salt))

    def set_password(self, password: str) -> None:
        self.salt = secrets.token_bytes(16)
        self.password_hash = _hash_password(password, self.salt)


@dataclass
class Override:
    path: str
    method: str | None
    status: int
    body: Any  # _MISSING: empty body
    text: str | None
    headers: dict[str, str]
    times: int  # 0: until cleared
    delay_ms: int

    @staticmethod
    def parse(raw: dict) -> "Override":
        if not isinstance(raw, dict) or not isinstance(raw.get("path"), str) or not raw["path"].startswith("/"):
            raise ValueError("an override needs a path that starts with /")
        method = raw.get("method")
        text = raw.get("text")
        if text is not None and not isinstance(text, str):
            raise ValueError("text must be a string")
        headers = raw.get("headers") or {}
        if not isinstance(headers, dict):
            raise ValueError("headers must be an object")
        return Override(
            path=raw["path"],
            method=method.upper() if isinstance(method, str) and method else None,
            status=int(raw.get("status", 200)),
            body=raw["json"] if "json" in raw else _MISSING,
            text=text,
            headers={str(k): str(v) for k, v in headers.items()},
            times=int(raw.get("times", 1)),
            delay_ms=int(raw.get("delay_ms", 0)),
        )

    def matches(self, method: str, path: str) -> bool:
        return self.path == path and (self.method is None or self.method == method)

    def response(self) -> Response:
        if self.body is not _MISSING:
            content = json.dumps(self.body).encode("utf-8")
            media = "application/json"
        elif self.text is not None:
            content = self.text.encode("utf-8")
            media = "text/plain; charset=utf-8"
        else:
            content, media = b"", None
        return Response(content=content, status_code=self.status, media_type=media, headers=self.headers)


# How the fundamentals route answers: packed or plain records, or one of the packed faults.
FUNDAMENTALS_FORMS = ("gzip", "plain", "null_data", "invalid_gzip", "oversized_gzip")


@dataclass
class State:
    users: dict[str, User] = field(default_factory=dict)  # by lower-case email
    sessions: dict[str, str] = field(default_factory=dict)  # token -> email
    overrides: list[Override] = field(default_factory=list)
    log_posts: list[dict] = field(default_factory=list)
    requests: list[dict] = field(default_factory=list)
    fundamentals_form: str = "gzip"  # one of FUNDAMENTALS_FORMS
    factors_without_rmw: list[str] = field(default_factory=list)
    factors_source: str = "open-french"
    mail: auth_routes.AccountMail = field(default_factory=auth_routes.AccountMail)
    macro_missing: list[str] = field(default_factory=lambda: _id_list(os.environ.get("ORV_REMOTE_MACRO_MISSING", "")))
    macro_empty_newest: list[str] = field(
        default_factory=lambda: _id_list(os.environ.get("ORV_REMOTE_MACRO_EMPTY_NEWEST", ""))
    )
    lock: threading.Lock = field(default_factory=threading.Lock)
    oauth: oauth_routes.OAuthState = field(default_factory=oauth_routes.OAuthState)
    state_file: str | None = None
    saved_text: str = ""

    # ---- kept in a file, so that a restart keeps the user signed in and the paper account connected ----

    def _saved_form(self) -> str:
        users = [
            {
                "id": u.id,
                "email": u.email,
                "first_name": u.first_name,
                "last_name": u.last_name,
                "username": u.username,
                "salt": u.salt.hex(),
                "password_hash": u.password_hash.hex(),
                "avatar": u.avatar,
                "active": u.active,
            }
            for u in self.users.values()
        ]
        return json.dumps(
            {"users": users, "sessions": self.sessions, "oauth_links": self.oauth.saved_links()}, sort_keys=True
        )

    def keep_in(self, path: str) -> None:
        """Takes users, sessions and broker links from the file when it holds them, and writes them there after."""
        self.state_file = path
        try:
            with open(path, encoding="utf-8") as f:
                saved = json.load(f)
        except FileNotFoundError:
            return
        with self.lock:
            self.users = {
                u["email"]: User(
                    id=u["id"],
                    email=u["email"],
                    first_name=u["first_name"],
                    last_name=u["last_name"],
                    username=u["username"],
                    salt=bytes.fromhex(u["salt"]),
                    password_hash=bytes.fromhex(u["password_hash"]),
                    avatar=u.get("avatar"),
                    active=bool(u.get("active", True)),
                )
                for u in saved["users"]
            }
            self.sessions = {str(t): str(e) for t, e in saved["sessions"].items()}
            # A file written before links were kept has none: its accounts must be connected again.
            self.oauth.restore_links(saved.get("oauth_links", []))
            self.saved_text = self._saved_form()

    def save_if_changed(self) -> None:
        """Writes users, sessions and broker links (mode 0600, replaced whole) when they changed since last written."""
        if self.state_file is None:
            return
        with self.lock:
            text = self._saved_form()
            if text == self.saved_text:
                return
            folder = os.path.dirname(os.path.abspath(self.state_file))
            fd, temporary = tempfile.mkstemp(prefix=".remote-state-", dir=folder)
            try:
                with os.fdopen(fd, "w", encoding="utf-8") as f:
                    f.write(text)
                    f.flush()
                    os.fsync(f.fileno())
                os.replace(temporary, self.state_file)
            except BaseException:
                os.unlink(temporary)
                raise
            self.saved_text = text

    def take_override(self, method: str, path: str) -> Override | None:
        with self.lock:
            for i, rule in enumerate(self.overrides):
                if rule.matches(method, path):
                    if rule.times == 1:
                        del self.overrides[i]
                    elif rule.times > 1:
                        rule.times -= 1
                    return rule
        return None

    def user_for_token(self, token: str | None) -> User | None:
        if not token:
            return None
        email = self.sessions.get(token)
        return self.users.get(email) if email else None

    def open_session(self, email: str) -> str:
        token = secrets.token_urlsafe(32)
        self.sessions[token] = email
        return token

    def create_user(self, email: str, first: str, last: str, username: str, password: str, active: bool) -> User:
        salt = secrets.token_bytes(16)
        user = User(
            id="usr_" + secrets.token_hex(6),
            email=email.strip().lower(),
            first_name=first,
            last_name=last,
            username=username,
            salt=salt,
            password_hash=_hash_password(password, salt),
            active=active,
        )
        self.users[user.email] = user
        return user


def _seed_users(state: State) -> None:
    email = os.environ.get("ORV_REMOTE_DEMO_EMAIL", "demo@orvantelix.test").strip().lower()
    password = os.environ.get("ORV_REMOTE_DEMO_PASSWORD", "demo-password")
    salt = secrets.token_bytes(16)
    state.users[email] = User(
        id="usr_demo",
        email=email,
        first_name="Demo",
        last_name="Trader",
        username="demo",
        salt=salt,
        password_hash=_hash_password(password, salt),
    )


def _allowed_origins() -> list[str]:
    extra = [o.strip() for o in os.environ.get("ORV_REMOTE_ALLOWED_ORIGINS", "").split(",") if o.strip()]
    return list(DEFAULT_ORIGINS) + extra


def _error(status: int, message: str) -> JSONResponse:
    return JSONResponse({"success": False, "error": message}, status_code=status)


def create_app() -> FastAPI:
    state = State()
    _seed_users(state)
    preset = os.environ.get("ORV_REMOTE_OVERRIDES", "").strip()
    if preset:
        state.overrides = [Override.parse(r) for r in json.loads(preset)]

    app = FastAPI(openapi_url=None, docs_url=None, redoc_url=None)
    app.state.remote = state
    app.include_router(auth_routes.create_router(state))

    @app.middleware("http")
    async def record_and_override(request: Request, call_next):
        path = request.url.path
        if request.method == "OPTIONS" or path.startswith(CONTROL_PREFIX):
            response = await call_next(request)
            state.save_if_changed()
            return response
        with state.lock:
            state.requests.append(
                {
                    "method": request.method,
                    "path": path,
                    "query": request.url.query,
                    "authorization": "authorization" in request.headers,
                    "origin": request.headers.get("origin"),
                }
            )
        rule = state.take_override(request.method, path)
        if rule is None:
            response = await call_next(request)
            state.save_if_changed()
            return response
        if rule.delay_ms > 0:
            await asyncio.sleep(rule.delay_ms / 1000)
        return rule.response()

    cors_any = os.environ.get("ORV_REMOTE_CORS_ANY", "") == "1"
    app.add_middleware(
        CORSMiddleware,
        allow_origins=[] if cors_any else _allowed_origins(),
        allow_origin_regex=".*" if cors_any else None,
        allow_methods=["GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"],
        allow_headers=["Content-Type", "Authorization", "Accept"],
        max_age=600,
    )

    def signed_in(request: Request) -> User | None:
        return state.user_for_token(request.headers.get("authorization"))

    not_signed_in = lambda: _error(401, "Authentication required")  # noqa: E731
    app.include_router(
        oauth_routes.create_router(lambda request: getattr(signed_in(request), "email", None), state.oauth)
    )
    app.include_router(trading_routes.create_router(lambda request: getattr(signed_in(request), "email", None)))
    app.include_router(cloud_routes.create_router(lambda request: getattr(signed_in(request), "email", None)))

    # ---- data services and client log -------------------------------------------------------

    @app.post("/api/v1/misc/log")
    async def client_log(request: Request):
        try:
            body = await request.json()
        except (json.JSONDecodeError, UnicodeDecodeError):
            return _error(400, "body must be JSON")
        if not isinstance(body, dict):
            return _error(400, "body must be a JSON object")
        error, error_type, level = body.get("error"), body.get("errorType"), body.get("logLevel")
        if not isinstance(error, str) or not error.strip():
            return _error(400, "error is required")
        if not isinstance(error_type, str) or not error_type.strip():
            return _error(400, "errorType is required")
        if not isinstance(level, str) or level.strip().lower() not in LOG_LEVELS:
            return _error(400, "logLevel must be one of: " + ", ".join(LOG_LEVELS))
        with state.lock:
            state.log_posts.append({"body": body, "headers": {k.lower(): v for k, v in request.headers.items()}})
        return {"success": True}

    @app.get("/api/v1/misc/software_updates")
    async def software_updates():
        return seed.software_updates()

    @app.get("/api/v1/misc/all_symbols")
    async def all_symbols(request: Request):
        if signed_in(request) is None:
            return not_signed_in()
        return seed.catalogue()

    @app.get("/api/v1/misc/fundamentals")
    async def fundamentals(request: Request, ticker: str = ""):
        if signed_in(request) is None:
            return not_signed_in()
        symbol = seed.known_ticker(ticker)
        if symbol is None:
            return _error(404, f"No fundamentals for {ticker.strip() or 'an empty ticker'}")
        form = state.fundamentals_form
        if form == "plain":
            return {"symbolData": seed.fundamentals_record(symbol)}
        if form == "null_data":
            return {"symbolData": {"data": None}}
        if form == "invalid_gzip":
            return {"symbolData": {"data": seed.INVALID_GZIP_BYTES}}
        if form == "oversized_gzip":
            return {"symbolData": {"data": seed.oversized_gzip_bytes()}}
        return {"symbolData": {"data": seed.gzip_bytes(seed.fundamentals_record(symbol))}}

    @app.get("/api/v1/misc/factors")
    async def factors(request: Request):
        if signed_in(request) is None:
            return not_signed_in()
        return {
            "data": seed.factors_data(without_rmw=tuple(state.factors_without_rmw), source=state.factors_source)
        }

    @app.get("/api/v1/misc/macro")
    async def macro(request: Request):
        if signed_in(request) is None:
            return not_signed_in()
        return {"data": seed.macro_data(tuple(state.macro_missing), tuple(state.macro_empty_newest))}

    # ---- test control ------------------------------------------------------------------------

    @app.post("/__test__/reset")
    async def reset():
        with state.lock:
            state.overrides.clear()
            state.log_posts.clear()
            state.requests.clear()
            state.sessions.clear()
            state.fundamentals_form = "gzip"
            state.factors_without_rmw = []
            state.factors_source = "open-french"
            # Registered users go; the demo user comes back as seeded (a test may have changed it).
            state.users.clear()
            _seed_users(state)
            state.mail.clear()
            state.macro_missing = _id_list(os.environ.get("ORV_REMOTE_MACRO_MISSING", ""))
            state.macro_empty_newest = _id_list(os.environ.get("ORV_REMOTE_MACRO_EMPTY_NEWEST", ""))
        return {"ok": True}

    @app.post("/__test__/overrides")
    async def add_overrides(request: Request):
        raw = await request.json()
        try:
            rules = [Override.parse(r) for r in (raw if isinstance(raw, list) else [raw])]
        except (ValueError, TypeError) as exc:
            return _error(400, str(exc))
        with state.lock:
            state.overrides.extend(rules)
        return {"ok": True, "count": len(rules)}

    @app.delete("/__test__/overrides")
    async def clear_overrides():
        with state.lock:
            state.overrides.clear()
        return {"ok": True}

    @app.get("/__test__/log-posts")
    async def log_posts():
        with state.lock:
            return list(state.log_posts)

    @app.delete("/__test__/log-posts")
    async def clear_log_posts():
        with state.lock:
            state.log_posts.clear()
        return {"ok": True}

    @app.get("/__test__/requests")
    async def requests_seen():
        with state.lock:
            return list(state.requests)

    @app.delete("/__test__/requests")
    async def clear_requests():
        with state.lock:
            state.requests.clear()
        return {"ok": True}

    @app.post("/__test__/session")
    async def open_session(request: Request):
        raw = await request.body()
        body = json.loads(raw) if raw.strip() else {}
        email = str(body.get("email") or next(iter(state.users))).strip().lower()
        user = state.users.get(email)
        if user is None:
            return _error(404, "no such user")
        token = state.open_session(email)
        return {"token": token, "user": {**user.public(), "token": token}}

    @app.post("/__test__/settings")
    async def settings(request: Request):
        body = await request.json()
        form = body.get("fundamentals_form") if isinstance(body, dict) else None
        if form is not None:
            if form not in FUNDAMENTALS_FORMS:
                return _error(400, f"fundamentals_form must be one of {', '.join(FUNDAMENTALS_FORMS)}")
            state.fundamentals_form = form
        months = body.get("factors_without_rmw") if isinstance(body, dict) else None
        if months is not None:
            if not isinstance(months, list) or not all(isinstance(m, str) and len(m) == 6 and m.isdigit() for m in months):
                return _error(400, "factors_without_rmw must be a list of YYYYMM months")
            state.factors_without_rmw = list(months)
        source = body.get("factors_source") if isinstance(body, dict) else None
        if source is not None:
            if not isinstance(source, str):
                return _error(400, "factors_source must be a text")
            state.factors_source = source
        for name in ("macro_missing", "macro_empty_newest"):
            ids = body.get(name) if isinstance(body, dict) else None
            if ids is not None:
                if not isinstance(ids, list) or not all(isinstance(i, str) for i in ids):
                    return _error(400, f"{name} must be a list of series ids")
                setattr(state, name, [i.strip().upper() for i in ids if i.strip()])
        return {
            "ok": True,
            "fundamentals_form": state.fundamentals_form,
            "factors_without_rmw": state.factors_without_rmw,
            "factors_source": state.factors_source,
            "macro_missing": state.macro_missing,
            "macro_empty_newest": state.macro_empty_newest,
        }

    return app


app = create_app()


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description="Remote-service stand-in (127.0.0.1 only)")
    parser.add_argument("--port", type=int, default=int(os.environ.get("ORV_REMOTE_PORT", "0") or 0))
    parser.add_argument("--state-file", default=os.environ.get("ORV_REMOTE_STATE_FILE") or None)
    args = parser.parse_args(argv)
    if args.state_file:
        app.state.remote.keep_in(args.state_file)
    return loopback_serve.serve(app, args.port, "ORV_REMOTE_READY")


if __name__ == "__main__":
    sys.exit(main())
