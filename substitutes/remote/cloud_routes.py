"""Cloud runner directory of the remote-service stand-in.

  GET  /api/v1/cloud/runners  the directory answer (needs the user's session)
  GET  /api/v1/cloud/runner   the same answer (the older single-runner route)
  POST /__test__/cloud/directory {answer}  sets the answer (any JSON: a list of runner records, an object with
                              `runners` and `status`/`expected_count`/`received_count`, or one record)
  POST /__test__/cloud/reset  back to the start

Failure shapes (404 on the first route, 500, HTML bodies, slow answers) come from the overrides.

Environment:
  ORV_REMOTE_CLOUD_RUNNERS  the answer at the start, as JSON (default {"runners": []})
"""

from __future__ import annotations

import json
import os
import threading
from typing import Any, Callable

from fastapi import APIRouter, Request
from fastapi.responses import JSONResponse


def _initial() -> Any:
    text = os.environ.get("ORV_REMOTE_CLOUD_RUNNERS", "").strip()
    return json.loads(text) if text else {"runners": []}


def create_router(signed_in_email: Callable[[Request], str | None]) -> APIRouter:
    router = APIRouter()
    lock = threading.Lock()
    directory: dict[str, Any] = {"answer": _initial()}

    def answer(request: Request):
        if signed_in_email(request) is None:
            return JSONResponse({"success": False, "error": "Authentication required"}, status_code=401)
        with lock:
            return JSONResponse(directory["answer"])

    router.add_api_route("/api/v1/cloud/runners", answer, methods=["GET"])
    router.add_api_route("/api/v1/cloud/runner", answer, methods=["GET"])

    @router.post("/__test__/cloud/directory")
    async def set_directory(request: Request):
        body = await request.json()
        if not isinstance(body, dict) or "answer" not in body:
            return JSONResponse({"success": False, "error": "answer is required"}, status_code=400)
        with lock:
            directory["answer"] = body["answer"]
        return {"ok": True}

    @router.post("/__test__/cloud/reset")
    async def reset():
        with lock:
            directory["answer"] = _initial()
        return {"ok": True}

    return router
