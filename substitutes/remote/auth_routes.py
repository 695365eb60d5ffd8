"""Account routes of the remote-service stand-in, on the in-memory users of the server's state.

    POST   /api/v1/auth/register                    {first_name, last_name, email, user_name, password, agreedToTerms}
    POST   /api/v1/auth/login                       {email, password}; `email` may hold the user name
    POST   /api/v1/auth/check-username-availability {user_name} -> {taken}
    POST   /api/v1/auth/fp                          {email}: a reset code is "sent"
    PATCH  /api/v1/auth/confirm_password            {email, token, password}
    DELETE /api/v1/auth/delete_account              (user)
    POST   /api/v1/auth/change_password             (user) {password, new_password}
    POST   /api/v1/auth/update_avatar               (user) {avatar: PNG or JPEG data URL}
    POST   /api/v1/auth/update_profile              (user) {first_name, last_name, user_name} -> {user}
    GET    /api/v1/auth/activate/{code}             the activation link of a registration

A registration makes an inactive user, whose sign-in is refused until its activation link is opened.
Nothing is mailed: the activation links and reset codes "sent" are kept per address and listed by
GET /__test__/outbox. Name checks ignore letter case. A password change and an account deletion end
every session of the user. POST /__test__/account-settings {profile_name_key: "username" | "user_name"}
chooses the key under which update_profile answers the user name.
"""

from __future__ import annotations

import base64
import binascii
import json
import re
import secrets
from dataclasses import dataclass, field
from typing import Any

from fastapi import APIRouter, Request
from fastapi.responses import JSONResponse

PREFIX = "/api/v1/auth"
WRONG_CREDENTIALS = "Invalid email/username or password."
NOT_ACTIVATED = "Please activate your account with the link we sent to your email."
AUTH_REQUIRED = "Authentication required"
USERNAME_TAKEN = "Username already taken."
# Avatars are reduced on the client to at most 200 x 200 px; anything far beyond is refused.
AVATAR_MAX_CHARS = 1_000_000
MIN_PASSWORD = 8
MIN_CHANGED_PASSWORD = 6
_AVATAR = re.compile(r"^data:image/(png|jpeg);base64,([A-Za-z0-9+/=]+)$")
_EMAIL = re.compile(r"^[^@\s]+@[^@\s]+\.[^@\s]+$")


@dataclass
class AccountMail:
    """What the stand-in "sent": activation links and reset codes per lower-case address."""

    outbox: dict[str, list[dict]] = field(default_factory=dict)
    activations: dict[str, str] = field(default_factory=dict)  # activation code -> email
    reset_codes: dict[str, str] = field(default_factory=dict)  # email -> latest reset code
    profile_name_key: str = "username"

    def clear(self) -> None:
        self.outbox.clear()
        self.activations.clear()
        self.reset_codes.clear()
        self.profile_name_key = "username"

    def send(self, email: str, entry: dict) -> None:
        self.outbox.setdefault(email, []).append(entry)


def _error(status: int, message: str) -> JSONResponse:
    return JSONResponse({"success": False, "error": message}, status_code=status)


async def _json_object(request: Request) -> dict | JSONResponse:
    try:
        body = json.loads(await request.body() or b"null")
    except (json.JSONDecodeError, UnicodeDecodeError):
        return _error(400, "body must be JSON")
    if not isinstance(body, dict):
        return _error(400, "body must be a JSON object")
    return body


def _text(body: dict, key: str) -> str:
    value = body.get(key)
    return value if isinstance(value, str) else ""


def _find_user(state: Any, identifier: str):
    """The user whose e-mail address (any letter case) or user name equals the identifier as typed."""
    user = state.users.get(identifier.lower())
    if user is not None:
        return user
    return next((u for u in state.users.values() if u.username == identifier), None)


def _name_owner(state: Any, user_name: str):
    wanted = user_name.strip().lower()
    return next((u for u in state.users.values() if u.username.lower() == wanted), None)


def _end_sessions(state: Any, email: str) -> None:
    for token in [t for t, owner in state.sessions.items() if owner == email]:
        del state.sessions[token]


def create_router(state: Any) -> APIRouter:
    """`state` holds `users` (by lower-case e-mail), `sessions`, `lock`, `mail` (an AccountMail),
    `open_session(email)`, `user_for_token(token)` and `create_user(...)`."""
    router = APIRouter()
    mail: AccountMail = state.mail

    def signed_in(request: Request):
        return state.user_for_token(request.headers.get("authorization"))

    @router.post(PREFIX + "/register")
    async def register(request: Request):
        body = await _json_object(request)
        if isinstance(body, JSONResponse):
            return body
        first, last = _text(body, "first_name"), _text(body, "last_name")
        email, user_name, password = _text(body, "email").strip(), _text(body, "user_name"), _text(body, "password")
        if not first.strip() or not last.strip() or not email or not user_name.strip() or not password:
            return _error(400, "All fields are required.")
        if not _EMAIL.match(email):
            return _error(400, "Please enter a valid email address.")
        if len(password) < MIN_PASSWORD:
            return _error(400, "Password must be at least 8 characters.")
        if body.get("agreedToTerms") is not True:
            return _error(400, "You must agree to the terms and conditions.")
        with state.lock:
            if email.lower() in state.users:
                return _error(409, "An account with this email already exists.")
            if _name_owner(state, user_name) is not None:
                return _error(409, USERNAME_TAKEN)
            user = state.create_user(email, first, last, user_name, password, active=False)
            code = secrets.token_urlsafe(24)
            mail.activations[code] = user.email
            link = str(request.base_url).rstrip("/") + f"{PREFIX}/activate/{code}"
            mail.send(user.email, {"kind": "activation", "link": link})
        return {"success": True, "message": "Registration successful. Check your email to activate your account."}

    @router.get(PREFIX + "/activate/{code}")
    async def activate(code: str):
        with state.lock:
            email = mail.activations.pop(code, None)
            user = state.users.get(email) if email else None
            if user is None:
                return _error(404, "This activation link is not valid.")
            user.active = True
        return {"success": True, "message": "Your account is activated. You can sign in now."}

    @router.post(PREFIX + "/login")
    async def login(request: Request):
        body = await _json_object(request)
        if isinstance(body, JSONResponse):
            return body
        email, password = body.get("email"), body.get("password")
        if not isinstance(email, str) or not isinstance(password, str) or email == "" or password == "":
            return _error(400, "email and password are required")
        with state.lock:
            user = _find_user(state, email)
            if user is None or not user.password_matches(password):
                return _error(401, WRONG_CREDENTIALS)
            if not user.active:
                return _error(403, NOT_ACTIVATED)
            token = state.open_session(user.email)
        return {"success": True, "user": {**user.public(), "token": token}}

    @router.post(PREFIX + "/check-username-availability")
    async def check_username(request: Request):
        body = await _json_object(request)
        if isinstance(body, JSONResponse):
            return body
        user_name = _text(body, "user_name")
        if not user_name.strip():
            return _error(400, "user_name is required")
        with state.lock:
            return {"taken": _name_owner(state, user_name) is not None}

    @router.post(PREFIX + "/fp")
    async def forgot_password(request: Request):
        body = await _json_object(request)
        if isinstance(body, JSONResponse):
            return body
        email = _text(body, "email").strip().lower()
        if not email:
            return _error(400, "Email is required.")
        with state.lock:
            if email not in state.users:
                return _error(404, "No account uses this email address.")
            code = f"{secrets.randbelow(1_000_000):06d}"
            mail.reset_codes[email] = code
            mail.send(email, {"kind": "reset", "code": code})
        return {"success": True, "message": "A reset code was sent to your email."}

    @router.patch(PREFIX + "/confirm_password")
    async def confirm_password(request: Request):
        body = await _json_object(request)
        if isinstance(body, JSONResponse):
            return body
        email, code, password = _text(body, "email").strip().lower(), _text(body, "token"), _text(body, "password")
        if not email or not code or not password:
            return _error(400, "email, token and password are required")
        if len(password) < MIN_PASSWORD:
            return _error(400, "Password must be at least 8 characters.")
        with state.lock:
            user = state.users.get(email)
            expected = mail.reset_codes.get(email)
            if user is None or expected is None or not secrets.compare_digest(expected, code.strip()):
                return _error(400, "Invalid or expired reset code.")
            del mail.reset_codes[email]
            user.set_password(password)
            _end_sessions(state, email)
        return {"success": True, "message": "Your password has been reset."}

    @router.delete(PREFIX + "/delete_account")
    async def delete_account(request: Request):
        with state.lock:
            user = signed_in(request)
            if user is None:
                return _error(401, AUTH_REQUIRED)
            del state.users[user.email]
            _end_sessions(state, user.email)
            mail.reset_codes.pop(user.email, None)
        return {"success": True, "message": "Your account has been deleted."}

    @router.post(PREFIX + "/change_password")
    async def change_password(request: Request):
        body = await _json_object(request)
        if isinstance(body, JSONResponse):
            return body
        current, new = _text(body, "password"), _text(body, "new_password")
        with state.lock:
            user = signed_in(request)
            if user is None:
                return _error(401, AUTH_REQUIRED)
            if not user.password_matches(current):
                return _error(400, "Current password is incorrect.")
            if len(new) < MIN_CHANGED_PASSWORD:
                return _error(400, "Password must be at least 6 characters.")
            user.set_password(new)
            _end_sessions(state, user.email)
        return {"success": True, "message": "Your password has been changed."}

    @router.post(PREFIX + "/update_avatar")
    async def update_avatar(request: Request):
        body = await _json_object(request)
        if isinstance(body, JSONResponse):
            return body
        avatar = _text(body, "avatar")
        if len(avatar) > AVATAR_MAX_CHARS:
            return _error(413, "The picture is too large.")
        match = _AVATAR.match(avatar)
        if match is None:
            return _error(400, "The avatar must be a PNG or JPEG data URL.")
        try:
            base64.b64decode(match.group(2), validate=True)
        except (binascii.Error, ValueError):
            return _error(400, "The avatar must be a PNG or JPEG data URL.")
        with state.lock:
            user = signed_in(request)
            if user is None:
                return _error(401, AUTH_REQUIRED)
            user.avatar = avatar
        return {"success": True, "avatar": avatar}

    @router.post(PREFIX + "/update_profile")
    async def update_profile(request: Request):
        body = await _json_object(request)
        if isinstance(body, JSONResponse):
            return body
        first, last, user_name = (_text(body, k).strip() for k in ("first_name", "last_name", "user_name"))
        if not first or not last or not user_name:
            return _error(400, "first_name, last_name and user_name are required")
        with state.lock:
            user = signed_in(request)
            if user is None:
                return _error(401, AUTH_REQUIRED)
            owner = _name_owner(state, user_name)
            if owner is not None and owner is not user:
                return _error(409, USERNAME_TAKEN)
            user.first_name, user.last_name, user.username = first, last, user_name
            answer = user.public()
        if mail.profile_name_key == "user_name":
            answer["user_name"] = answer.pop("username")
        return {"success": True, "user": answer}

    @router.get("/__test__/outbox")
    async def outbox():
        with state.lock:
            return {email: list(entries) for email, entries in mail.outbox.items()}

    @router.post("/__test__/account-settings")
    async def account_settings(request: Request):
        body = await _json_object(request)
        if isinstance(body, JSONResponse):
            return body
        key = body.get("profile_name_key")
        if key is not None:
            if key not in ("username", "user_name"):
                return _error(400, "profile_name_key must be username or user_name")
            mail.profile_name_key = key
        return {"ok": True, "profile_name_key": mail.profile_name_key}

    return router
