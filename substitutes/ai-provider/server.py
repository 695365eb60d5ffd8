"""Stand-in for the AI provider's Messages API, for tests and local runs.

Serves POST /v1/messages on 127.0.0.1 only: checks the headers and the key, validates the body as the provider
does, and streams the answer as server-sent events (message_start, reasoning and text deltas, a signature,
message_delta with usage, message_stop). The reply comes from a script set through the test routes, else a
fixed default per assistant mode (read from the system text): in agent mode a note line added at the end of the
file the request is about (the first file written with @, else the editor's active tab), or a new module
utils/stand_in.py when there is none, and a text-only answer to the agent's follow-up turn. Failure knobs play the provider's refusals and
broken streams. Requests are recorded with the key replaced by a flag.

Start:  /usr/bin/python3 server.py [--port N]     (port 0 or none: a free port is chosen)
It prints one line "ORV_AI_READY port=N" on standard output once it accepts connections.

Environment:
  ORV_AI_KEY               the key the stand-in accepts (default "sk-ant-stand-in")
  ORV_AI_ALLOWED_ORIGINS   extra origins allowed by CORS, separated by commas
  ORV_AI_CORS_ANY=1        allow every origin (the request's origin is echoed)

Test routes (JSON):
  POST   /__test__/script   {reply, thinking, signature, action, chunk_size, usage, crlf, delay_ms, hold}
  DELETE /__test__/script   back to the default replies
  POST   /__test__/knob     {fail: "400"|"401"|"429"|"529"|"error_event"|"cut"|"no_stop"|"slow_first_byte",
                             message (the 400 refusal's text; by default one about the thinking budget),
                             retry_after, first_byte_ms, echo_key}; {} clears it; echo_key quotes the
                             request's key in the refusal and error-event texts, as a careless gateway would
  POST   /__test__/release  lets a held stream go on
  GET    /__test__/requests the recorded requests; DELETE clears them
  POST   /__test__/reset    script, knob, records and hold back to the start
"""

from __future__ import annotations

import argparse
import asyncio
import json
import os
import re
import sys
from typing import Any

from fastapi import FastAPI, Request
from fastapi.responses import JSONResponse, StreamingResponse
from starlette.middleware.cors import CORSMiddleware

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import loopback_serve  # noqa: E402

API_VERSION = "2023-06-01"
DEFAULT_KEY = "sk-ant-stand-in"
# The desktop host's own pages and the development server; test servers come through the environment.
DEFAULT_ORIGINS = ("orvantelix-app://localhost", "http://localhost:1420", "http://127.0.0.1:1420")
PROVIDER_HEADERS = ["content-type", "x-api-key", "anthropic-version", "anthropic-dangerous-direct-browser-access"]
MAX_CACHE_MARKERS = 4

DEFAULT_REPLIES = {
    "chat": {"reply": "Stand-in chat answer.", "action": None},
    "plan": {"reply": "## Summary\n\nStand-in plan.", "action": None},
    # Agent mode without a file in the request; with one, see _agent_reply.
    "agent": {
        "reply": "Created the stand-in module.",
        "action": {"type": "create", "fileName": "utils/stand_in.py", "content": "VALUE = 1\n"},
    },
}
# The agent's default change to the file a request is about: one line at its end.
STAND_IN_NOTE = "Changed by the AI-provider stand-in."
FOLLOW_UP_REPLY = {"reply": "Nothing more to change; the request is done.", "action": None}

# How the assistant lays out the last user message (two text blocks: the mode's instructions, then the workspace
# context and the request).
CONTINUE_LABEL = "\n\n**Continue:**\n"
REQUEST_LABEL = "\n\n**User request:**\n"
ACTIVE_HEADING = "## ACTIVE (user\u2019s current tab): "
OTHER_FILES = "\n\n---\n\nOther workspace files (content may be truncated per file or by total size budget):"
MENTIONS_HEADING = "\n\n---\n\nFiles referenced with @ in this message:\n\n"
BLOCK_SEPARATOR = "\n\n---\n\n"
TRUNCATED_MARKERS = ("/* \u2026truncated for context \u2026 */", "/* \u2026truncated for @ reference \u2026 */")
MENTION_NOT_FOUND = "_(File not found in workspace.)_"
COMMENT_STYLES = {".js": "// {}", ".ts": "// {}", ".tsx": "// {}", ".jsx": "// {}", ".md": "<!-- {} -->",
                  ".html": "<!-- {} -->", ".css": "/* {} */"}


class State:
    def __init__(self) -> None:
        self.key = os.environ.get("ORV_AI_KEY", DEFAULT_KEY)
        self.reset()

    def reset(self) -> None:
        self.script: dict[str, Any] | None = None
        self.knob: dict[str, Any] = {}
        self.requests: list[dict[str, Any]] = []
        self.release = asyncio.Event()


state = State()


def _error(status: int, kind: str, message: str, headers: dict[str, str] | None = None) -> JSONResponse:
    return JSONResponse({"type": "error", "error": {"type": kind, "message": message}}, status, headers=headers)


def _count_markers(value: Any) -> int:
    if isinstance(value, dict):
        return (1 if "cache_control" in value else 0) + sum(_count_markers(item) for item in value.values())
    if isinstance(value, list):
        return sum(_count_markers(item) for item in value)
    return 0


def _valid_content(content: Any) -> bool:
    if isinstance(content, str):
        return True
    if not isinstance(content, list) or not content:
        return False
    for block in content:
        if not isinstance(block, dict) or block.get("type") not in ("text", "thinking"):
            return False
        if block["type"] == "text" and not isinstance(block.get("text"), str):
            return False
        if block["type"] == "thinking" and not isinstance(block.get("thinking"), str):
            return False
    return True


def validate(body: Any) -> str | None:
    """The provider's refusal text for a body it would refuse, else None."""
    if not isinstance(body, dict):
        return "body: Input should be an object"
    if not isinstance(body.get("model"), str) or not body["model"].strip():
        return "model: Field required"
    max_tokens = body.get("max_tokens")
    if not isinstance(max_tokens, int) or isinstance(max_tokens, bool) or max_tokens < 1:
        return "max_tokens: Input should be a positive integer"
    messages = body.get("messages")
    if not isinstance(messages, list) or not messages:
        return "messages: at least one message is required"
    for index, message in enumerate(messages):
        if not isinstance(message, dict) or message.get("role") not in ("user", "assistant"):
            return f"messages.{index}.role: Input should be 'user' or 'assistant'"
        if not _valid_content(message.get("content")):
            return f"messages.{index}.content: Input should be a text or a non-empty list of blocks"
    if messages[0].get("role") != "user":
        return "messages: first message must use the \"user\" role"
    system = body.get("system")
    if system is not None and not isinstance(system, str) and not _valid_content(system):
        return "system: Input should be a text or a list of text blocks"
    if body.get("stream") is not True:
        return "stream: this stand-in answers streamed requests only"
    thinking = body.get("thinking")
    if thinking is not None:
        kind = thinking.get("type") if isinstance(thinking, dict) else None
        if kind == "enabled":
            budget = thinking.get("budget_tokens")
            if not isinstance(budget, int) or budget < 1024:
                return "thinking.enabled.budget_tokens: Input should be greater than or equal to 1024"
            if budget >= max_tokens:
                return "`max_tokens` must be greater than `thinking.budget_tokens`"
        elif kind != "adaptive":
            return "thinking: Input tag does not match any of the expected tags: 'enabled', 'adaptive'"
    if _count_markers(body) > MAX_CACHE_MARKERS:
        return f"A maximum of {MAX_CACHE_MARKERS} blocks with cache_control may be provided."
    return None


def _mode_of(body: dict[str, Any]) -> str:
    system = body.get("system")
    text = system if isinstance(system, str) else json.dumps(system)
    if "(Chat mode)" in text:
        return "chat"
    if "(Plan mode)" in text:
        return "plan"
    return "agent"


def _last_user_text(body: dict[str, Any]) -> str:
    messages = body.get("messages") or []
    content = messages[-1].get("content") if messages and messages[-1].get("role") == "user" else ""
    if isinstance(content, str):
        return content
    return "".join(block.get("text", "") for block in content if isinstance(block, dict) and block.get("type") == "text")


def _mentions(text: str) -> list[str]:
    """The files written as "@path" in the user's request, as the assistant reads them."""
    found: list[str] = []
    for match in re.finditer(r"@([^\s@]+)", text):
        candidate = match.group(1).strip().replace("\\", "/")
        if candidate and candidate.lower() not in (seen.lower() for seen in found):
            found.append(candidate)
    return found


def _mentioned_files(context: str) -> dict[str, str]:
    """The texts of the @-referenced files the context carries, by reference."""
    at = context.find(MENTIONS_HEADING)
    if at < 0:
        return {}
    files: dict[str, str] = {}
    for block in context[at + len(MENTIONS_HEADING):].split(BLOCK_SEPARATOR + "## "):
        heading, _, text = block.removeprefix("## ").partition("\n\n")
        files.setdefault(heading, text)
    return files


def _active_file(context: str) -> tuple[str, str] | None:
    """The title and text of the editor's active tab as the context carries it."""
    at = context.find(ACTIVE_HEADING)
    if at < 0:
        return None
    title, separator, rest = context[at + len(ACTIVE_HEADING):].partition("\n\n")
    if not separator:
        return None
    # The workspace context puts "\n", the other files and "\n" after the active text; the @-files may follow.
    ends = [rest.find("\n" + OTHER_FILES), rest.find("\n\n" + MENTIONS_HEADING)]
    ends = [end for end in ends if end >= 0] + ([len(rest) - 2] if rest.endswith("\n\n") else [])
    return (title, rest[: min(ends)]) if ends else None


def _with_note(file_name: str, text: str) -> str:
    style = COMMENT_STYLES.get(os.path.splitext(file_name)[1].lower(), "# {}")
    return f"{text}{'' if text == '' or text.endswith(chr(10)) else chr(10)}{style.format(STAND_IN_NOTE)}\n"


def _agent_reply(body: dict[str, Any]) -> dict[str, Any]:
    """The default agent answer: a note line added to the file the request is about (a file written with @, else
    the editor's active tab), else a new module; a follow-up turn of the agent gets a text-only answer, so the
    run ends there. A file whose text arrived cut is never rewritten, as its end is unknown."""
    text = _last_user_text(body)
    if text.rfind(CONTINUE_LABEL) > text.rfind(REQUEST_LABEL):
        return FOLLOW_UP_REPLY
    context, _, request = text.rpartition(REQUEST_LABEL)
    mentioned = _mentioned_files(context)
    for reference in _mentions(request):
        content = mentioned.get(reference)
        if content is None or content == MENTION_NOT_FOUND or content.endswith(TRUNCATED_MARKERS):
            continue
        return {"reply": f"Added a note line at the end of `{reference}`.",
                "action": {"type": "edit_file", "fileName": reference, "content": _with_note(reference, content)}}
    active = _active_file(context)
    if active is not None and not active[1].endswith(TRUNCATED_MARKERS):
        title, content = active
        return {"reply": f"Added a note line at the end of `{title}`.",
                "action": {"type": "edit_active", "content": _with_note(title, content)}}
    return DEFAULT_REPLIES["agent"]


def _record(request: Request, body: Any) -> None:
    headers = {name: value for name, value in request.headers.items() if name != "x-api-key"}
    state.requests.append(
        {"headers": headers, "key": bool(request.headers.get("x-api-key")), "body": body if isinstance(body, dict) else None}
    )


def _event(payload: dict[str, Any], line_end: str) -> bytes:
    return f"event: {payload['type']}{line_end}data: {json.dumps(payload)}{line_end}{line_end}".encode()


def _pieces(text: str, size: int) -> list[str]:
    return [text[at : at + size] for at in range(0, len(text), size)] if text else []


def _answer_text(script: dict[str, Any], body: dict[str, Any]) -> str:
    reply = script.get("reply")
    if reply is None:
        mode = _mode_of(body)
        default = _agent_reply(body) if mode == "agent" else DEFAULT_REPLIES[mode]
        return f"{default['reply']}\n\n```json\n{json.dumps(default)}\n```"
    action = script.get("action", "absent")
    if action == "absent":
        return reply
    return f"{reply}\n\n```json\n{json.dumps({'reply': reply, 'action': action})}\n```"


async def stream(body: dict[str, Any], script: dict[str, Any], knob: dict[str, Any], echo: str = ""):
    line_end = "\r\n" if script.get("crlf") else "\n"
    delay = max(0, int(script.get("delay_ms", 0))) / 1000
    size = max(1, int(script.get("chunk_size", 8)))
    usage = {"input_tokens": 25, "output_tokens": 40, **(script.get("usage") or {})}
    thinking = script.get("thinking", "")
    if thinking == "" and body.get("thinking") and script.get("reply") is None:
        thinking = "Reading the workspace."
    signature = script.get("signature", "sig-stand-in" if thinking else "")
    text = _answer_text(script, body)
    fail = str(knob.get("fail", ""))

    if fail == "slow_first_byte":
        await asyncio.sleep(max(0, int(knob.get("first_byte_ms", 2000))) / 1000)
    events: list[dict[str, Any]] = [
        {
            "type": "message_start",
            "message": {"id": "msg_stand_in", "type": "message", "role": "assistant", "model": body["model"],
                        "content": [], "usage": {"input_tokens": usage["input_tokens"], "output_tokens": 1}},
        }
    ]
    index = 0
    if thinking or signature:
        events.append({"type": "content_block_start", "index": index, "content_block": {"type": "thinking", "thinking": ""}})
        events += [{"type": "content_block_delta", "index": index, "delta": {"type": "thinking_delta", "thinking": piece}}
                   for piece in _pieces(thinking, size)]
        if signature:
            events.append({"type": "content_block_delta", "index": index,
                           "delta": {"type": "signature_delta", "signature": signature}})
        events.append({"type": "content_block_stop", "index": index})
        index += 1
    events.append({"type": "content_block_start", "index": index, "content_block": {"type": "text", "text": ""}})
    text_events = [{"type": "content_block_delta", "index": index, "delta": {"type": "text_delta", "text": piece}}
                   for piece in _pieces(text, size)]
    # A held stream stops after its first text delta until the test releases it.
    hold_at = len(events) + 1 if script.get("hold") else -1
    events += text_events
    events.append({"type": "content_block_stop", "index": index})
    events.append({"type": "message_delta", "delta": {"stop_reason": "end_turn"},
                   "usage": {"output_tokens": usage["output_tokens"]}})
    events.append({"type": "message_stop"})

    middle = len(events) // 2
    for position, payload in enumerate(events):
        if position == hold_at:
            await state.release.wait()
        if fail == "error_event" and position == middle:
            yield _event({"type": "error", "error": {"type": "overloaded_error", "message": "Overloaded" + echo}}, line_end)
            return
        if fail == "cut" and position == middle:
            raise ConnectionAbortedError("the stand-in cut the connection")
        if fail == "no_stop" and payload["type"] == "message_stop":
            return
        yield _event(payload, line_end)
        if delay:
            await asyncio.sleep(delay)


def _allowed_origins() -> list[str]:
    extra = [origin.strip() for origin in os.environ.get("ORV_AI_ALLOWED_ORIGINS", "").split(",") if origin.strip()]
    return [*DEFAULT_ORIGINS, *extra]


def create_app() -> FastAPI:
    app = FastAPI(openapi_url=None, docs_url=None, redoc_url=None)
    cors_any = os.environ.get("ORV_AI_CORS_ANY", "") == "1"
    app.add_middleware(
        CORSMiddleware,
        allow_origins=[] if cors_any else _allowed_origins(),
        allow_origin_regex=".*" if cors_any else None,
        allow_methods=["POST", "OPTIONS"],
        allow_headers=PROVIDER_HEADERS,
        max_age=600,
    )

    @app.post("/v1/messages")
    async def messages(request: Request):
        try:
            body = json.loads(await request.body())
        except ValueError:
            body = None
        _record(request, body)
        knob = dict(state.knob)
        fail = str(knob.get("fail", ""))
        key = request.headers.get("x-api-key", "")
        echo = f": {key}" if knob.get("echo_key") else ""
        if request.headers.get("anthropic-version") != API_VERSION:
            return _error(400, "invalid_request_error", "anthropic-version: header is required")
        if key != state.key or fail == "401":
            return _error(401, "authentication_error", "invalid x-api-key" + echo)
        if request.headers.get("anthropic-dangerous-direct-browser-access") != "true" and request.headers.get("origin"):
            return _error(401, "authentication_error", "CORS requests must set 'anthropic-dangerous-direct-browser-access' header")
        if not request.headers.get("content-type", "").startswith("application/json"):
            return _error(400, "invalid_request_error", "content-type must be application/json")
        problem = validate(body)
        if problem is not None:
            return _error(400, "invalid_request_error", problem)
        if fail == "400":
            return _error(400, "invalid_request_error",
                          str(knob.get("message", "thinking.budget_tokens: must be less than max_tokens")) + echo)
        if fail == "429":
            return _error(429, "rate_limit_error", "Number of request tokens has exceeded your rate limit.",
                          {"retry-after": str(knob.get("retry_after", 30))})
        if fail == "529":
            return _error(529, "overloaded_error", "Overloaded")
        return StreamingResponse(stream(body, dict(state.script or {}), knob, echo), media_type="text/event-stream",
                                 headers={"cache-control": "no-cache"})

    @app.post("/__test__/script")
    async def set_script(request: Request):
        state.script = await request.json()
        state.release.clear()
        return {"ok": True}

    @app.delete("/__test__/script")
    async def clear_script():
        state.script = None
        return {"ok": True}

    @app.post("/__test__/knob")
    async def set_knob(request: Request):
        state.knob = await request.json() or {}
        return {"ok": True}

    @app.post("/__test__/release")
    async def release():
        state.release.set()
        return {"ok": True}

    @app.get("/__test__/requests")
    async def requests():
        return state.requests

    @app.delete("/__test__/requests")
    async def clear_requests():
        state.requests = []
        return {"ok": True}

    @app.post("/__test__/reset")
    async def reset():
        state.reset()
        return {"ok": True}

    return app


app = create_app()


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description="AI provider stand-in (127.0.0.1 only)")
    parser.add_argument("--port", type=int, default=int(os.environ.get("ORV_AI_PORT", "0") or 0))
    args = parser.parse_args(argv)
    return loopback_serve.serve(app, args.port, "ORV_AI_READY")


if __name__ == "__main__":
    sys.exit(main())
