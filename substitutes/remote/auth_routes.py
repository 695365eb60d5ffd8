"""Account sign-in route of the remote-service stand-in.

POST /api/v1/auth/login {email, password}: `email` holds what the user typed as e-mail address or user
name. A known user with the right password gets {success: true, user: {..., token}} with a new session
token; anything else gets 401 {success: false, error}. Only the seeded demo user exists (its sign-in is
a setting of the stand-in: ORV_REMOTE_DEMO_EMAIL / ORV_REMOTE_DEMO_PASSWORD).
"""

from __future__ import annotations

import json
from typing import Any

from fastapi import APIRouter, Request
from fastapi.responses import JSONResponse

PREFIX = "/api/v1/auth"
WRONG_CREDENTIALS = "Invalid email/username or password."


def _error(status: int, message: str) -> JSONResponse:
    return JSONResponse({"success": False, "error": message}, status_code=status)


def _find_user(state: Any, identifier: str):
    """The user whose e-mail address (any letter case) or user name equals the identifier as typed."""
    user = state.users.get(identifier.lower())
    if user is not None:
        return user
    return next((u for u in state.users.values() if u.username == identifier), None)


def create_router(state: Any) -> APIRouter:
    """`state` holds `users` (by lower-case e-mail), `lock` and `open_session(email)`."""
    router = APIRouter()

    @router.post(PREFIX + "/login")
    async def login(request: Request):
        try:
            body = json.loads(await request.body() or b"null")
        except (json.JSONDecodeError, UnicodeDecodeError):
            return _error(400, "body must be JSON")
        if not isinstance(body, dict):
            return _error(400, "body must be a JSON object")
        email, password = body.get("email"), body.get("password")
        if not isinstance(email, str) or not isinstance(password, str) or email == "" or password == "":
            return _error(400, "email and password are required")
        with state.lock:
            user = _find_user(state, email)
            if user is None or not user.password_matches(password):
                return _error(401, WRONG_CREDENTIALS)
            token = state.open_session(user.email)
        return {"success": True, "user": {**user.public(), "token": token}}

    return router
