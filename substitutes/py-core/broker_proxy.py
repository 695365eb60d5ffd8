"""Broker proxy routes of the engine stand-in.

The real engine forwards these requests to the broker. This stand-in never reaches a broker: market
data is invented by a seeded formula (the same symbol and time always give the same numbers), and
orders go to an in-memory paper book kept per account (key id or OAuth, paper or live).

Every route is POST with a JSON body. Key-pair routes carry `api_key` and `secret`; the "-oauth" twins
carry `oauth_token`. Answers are JSON objects with `success` and, on failure, `error`.

Failure shapes for tests (the rules are tried before the route runs):
  POST   /__test__/broker/failures   one rule or a list: {route, status?, json? | text?, times?, delay_ms?}
                                     (no json and no text: an empty body; times 0: until cleared)
  DELETE /__test__/broker/failures   drops every rule
  POST   /__test__/broker/reset      drops rules, books and recorded requests
  GET    /__test__/broker/requests   the requests received: {route, fields} (field names only, no values)
  POST   /__test__/broker/rotate     {api_key, same_as}: the key id `api_key` (a rotated key) reaches the
                                     broker account of the key id `same_as`, as a new pair of one account does
  POST   /__test__/broker/universe   {count}: N seeded invented equities beside the fixed ones (0: none)
  POST   /__test__/broker/bars       {count}: how many bars a bars request without a start returns (1 to the
                                     most a request returns: 5,000 unless ORV_ENGINE_MAX_BARS says otherwise)
  POST   /__test__/broker/history    {api_key? | oauth: true, paper?, orders}: the order records (any shape:
                                     legs, equal or missing times) that the account's order history lists
                                     after its placed orders; each call replaces the earlier seed
  POST   /__test__/broker/market     {summary_rows?, change_pct_na?}: how many market-summary rows (null:
                                     every equity) and whether their change reads "N/A"
Environment: ORV_ENGINE_BROKER_FAILURES, a JSON list of rules active from the start; ORV_ENGINE_SYMBOLS=N,
the invented equities present from the start (reset keeps them); ORV_ENGINE_BARS=N, the bars a request
without a start returns from the start (200 unless set; reset keeps it); ORV_ENGINE_MAX_BARS=N, the most bars
a request returns (5,000 unless set), raised by benchmarks of long histories.
"""

from __future__ import annotations

import asyncio
import hashlib
import json
import math
import os
import re
import threading
import uuid
from dataclasses import dataclass, field
from datetime import datetime, timedelta, timezone
from typing import Any, Callable

from fastapi import APIRouter, Request
from fastapi.responses import JSONResponse, Response

from invented_prices import (  # noqa: F401 - re-exported for the other routes of the stand-in
    CRYPTO,
    DEFAULT_BARS,
    MAX_BARS,
    TIMEFRAMES,
    _iso,
    _now,
    _unit,
    bars_for,
    price_at,
    set_default_bars,
    set_max_bars,
)
from test_controls import ControlledRoutes, FailureRule

CONTROL_PREFIX = "/__test__/broker"
STARTING_CASH = 100_000.0

# Key ids: the broker's paper-trading ids begin with "PK", live-trading ids with "AK".
KEY_PATTERN = re.compile(r"^(PK|AK)[A-Z0-9]{6,}$")

EQUITIES = {
    "AAPL": "Apple Inc.",
    "MSFT": "Microsoft Corporation",
    "NVDA": "NVIDIA Corporation",
    "AMZN": "Amazon.com, Inc.",
    "GOOGL": "Alphabet Inc. Class A",
    "META": "Meta Platforms, Inc.",
    "TSLA": "Tesla, Inc.",
    "JPM": "JPMorgan Chase & Co.",
    "V": "Visa Inc.",
    "XOM": "Exxon Mobil Corporation",
    "JNJ": "Johnson & Johnson",
    "WMT": "Walmart Inc.",
    "KO": "The Coca-Cola Company",
    "SPY": "SPDR S&P 500 ETF Trust",
    "QQQ": "Invesco QQQ Trust",
    "IWM": "iShares Russell 2000 ETF",
}


ORDER_TYPES = ("market", "limit", "stop", "stop_limit", "trailing_stop")
TIME_IN_FORCE = ("day", "gtc", "opg", "cls", "ioc", "fok")
OPEN_STATUSES = ("new", "accepted", "partially_filled", "pending_new")


# ---- the symbol universe ---------------------------------------------------------------------------


# Invented equities added by the universe knob: seeded, so a count always gives the same symbols.
_INVENTED: dict[str, str] = {}
_INVENTED_LOCK = threading.Lock()
_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
MAX_INVENTED = 50_000


def _invented_symbol(i: int) -> str:
    """A ticker of 4 or 5 letters that no fixed symbol has, fixed by its index."""
    digest = hashlib.sha256(f"universe|{i}".encode("utf-8")).digest()
    length = 4 + digest[0] % 2
    letters = "".join(_LETTERS[b % 26] for b in digest[1 : 1 + length])
    return f"{letters}{i:05d}"[: length + 5]


def set_universe(count: int) -> None:
    if count < 0 or count > MAX_INVENTED:
        raise ValueError(f"count must be between 0 and {MAX_INVENTED}")
    table = {}
    for i in range(count):
        symbol = _invented_symbol(i)
        table[symbol] = f"Invented Equity {i + 1:05d} Holdings"
    with _INVENTED_LOCK:
        _INVENTED.clear()
        _INVENTED.update(table)


def equities() -> dict[str, str]:
    with _INVENTED_LOCK:
        return {**EQUITIES, **_INVENTED}


def known_symbol(raw: Any) -> str | None:
    if not isinstance(raw, str):
        return None
    symbol = raw.strip().upper()
    if symbol in EQUITIES or symbol in CRYPTO:
        return symbol
    with _INVENTED_LOCK:
        return symbol if symbol in _INVENTED else None


def _parse_time(raw: Any) -> datetime | None:
    if not isinstance(raw, str) or not raw.strip():
        return None
    text = raw.strip().replace("Z", "+00:00")
    moment = datetime.fromisoformat(text)
    return moment if moment.tzinfo else moment.replace(tzinfo=timezone.utc)


def quote_for(symbol: str, moment: datetime) -> dict:
    seconds = int(moment.timestamp())
    price = price_at(symbol, seconds)
    previous_close = price_at(symbol, seconds // 86400 * 86400 - 1)
    half_spread = max(0.01, round(price * 0.0002, 2))
    change = round(price - previous_close, 2)
    return {
        "symbol": symbol,
        "bid": round(price - half_spread, 2),
        "ask": round(price + half_spread, 2),
        "price": price,
        "change": change,
        "change_percent": round(change / previous_close * 100, 4) if previous_close else 0.0,
        "timestamp": _iso(moment),
    }


# ---- paper book --------------------------------------------------------------------------------------


def _as_number(raw: Any, name: str) -> float | None:
    if raw is None:
        return None
    if isinstance(raw, bool):
        raise ValueError(f"{name} must be a number")
    try:
        value = float(raw)
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be a number") from None
    if not math.isfinite(value):
        raise ValueError(f"{name} must be a number")
    return value


def _text_number(value: float) -> str:
    return f"{value:.9f}".rstrip("0").rstrip(".") or "0"


@dataclass
class Book:
    account_id: str
    created_at: str
    cash: float = STARTING_CASH
    orders: dict[str, dict] = field(default_factory=dict)  # by id, in placing order
    positions: dict[str, dict] = field(default_factory=dict)  # by symbol: {qty, cost}
    # Orders a test seeded as they are (legs, equal or missing fill times): older than every placed order.
    seeded_history: list[dict] = field(default_factory=list)

    def account(self) -> dict:
        now = _now()
        market_value = sum(p["qty"] * price_at(s, int(now.timestamp())) for s, p in self.positions.items())
        equity = round(self.cash + market_value, 2)
        return {
            "id": self.account_id,
            "account_number": "PA" + self.account_id.replace("-", "")[:10].upper(),
            "status": "ACTIVE",
            "currency": "USD",
            "cash": _text_number(round(self.cash, 2)),
            "buying_power": _text_number(round(max(self.cash, 0.0) * 2, 2)),
            "equity": _text_number(equity),
            "last_equity": _text_number(STARTING_CASH),
            "portfolio_value": _text_number(equity),
            "pattern_day_trader": False,
            "trading_blocked": False,
            "created_at": self.created_at,
        }

    def position_rows(self) -> list[dict]:
        now = _now()
        rows = []
        for symbol, p in self.positions.items():
            price = price_at(symbol, int(now.timestamp()))
            qty = p["qty"]
            avg = p["cost"] / qty if qty else 0.0
            market_value = qty * price
            cost = p["cost"]
            rows.append(
                {
                    "asset_id": str(uuid.uuid5(uuid.NAMESPACE_URL, "asset:" + symbol)),
                    "symbol": symbol,
                    "exchange": "CRYPTO" if symbol in CRYPTO else "NASDAQ",
                    "side": "long" if qty >= 0 else "short",
                    "qty": _text_number(abs(qty)),
                    "avg_entry_price": _text_number(round(avg, 4)),
                    "market_value": _text_number(round(market_value, 2)),
                    "unrealized_pl": _text_number(round(market_value - cost, 2)),
                    "unrealized_plpc": _text_number(round((market_value - cost) / abs(cost), 6) if cost else 0.0),
                    "current_price": _text_number(price),
                    "created_at": p["created_at"],
                    "updated_at": _iso(now),
                }
            )
        return rows

    def fill(self, order: dict, price: float) -> None:
        symbol = order["symbol"]
        qty = float(order["qty"]) if order.get("qty") is not None else round(float(order["notional"]) / price, 6)
        signed = qty if order["side"] == "buy" else -qty
        position = self.positions.get(symbol)
        if position is None:
            position = {"qty": 0.0, "cost": 0.0, "created_at": _iso(_now())}
            self.positions[symbol] = position
        exit_pl = None
        if position["qty"] and (position["qty"] > 0) != (signed > 0):
            # Closing (part of) a position: the cost falls in proportion, and the closed part's profit or
            # loss against the average entry is the order's realized P/L.
            closed = min(abs(signed), abs(position["qty"]))
            average = position["cost"] / position["qty"]
            exit_pl = round((price - average) * closed * (1 if position["qty"] > 0 else -1), 2)
            position["cost"] *= max(0.0, 1 - abs(signed) / abs(position["qty"]))
        else:
            position["cost"] += signed * price
        position["qty"] = round(position["qty"] + signed, 9)
        if abs(position["qty"]) < 1e-9:
            del self.positions[symbol]
        self.cash -= signed * price
        now = _iso(_now())
        order.update(
            status="filled",
            filled_qty=_text_number(qty),
            filled_avg_price=_text_number(price),
            filled_at=now,
            updated_at=now,
        )
        if exit_pl is not None:
            order["trade_exit_pl"] = _text_number(exit_pl)


def _marketable_price(order: dict, quote: dict, resting_limits: bool = False) -> float | None:
    """The fill price when the order can fill now, else None (it rests in the book); with `resting_limits`
    every limit order rests, so tests can edit and cancel one."""
    buy = order["side"] == "buy"
    touch = quote["ask"] if buy else quote["bid"]
    kind = order["order_type"]
    if kind == "market":
        return touch
    if kind == "limit":
        if resting_limits:
            return None
        limit = float(order["limit_price"])
        return min(limit, touch) if (touch <= limit if buy else touch >= limit) else None
    return None  # stop, stop-limit and trailing orders wait for a move that never comes here


# ---- state and rules -----------------------------------------------------------------------------------


@dataclass
class BrokerState(ControlledRoutes):
    summary_rows: int | None = None  # None: every equity
    change_pct_na: bool = False
    resting_limits: bool = False  # limit orders never fill (the knob of POST /__test__/broker/resting)
    books: dict[tuple[str, bool], Book] = field(default_factory=dict)
    aliases: dict[str, str] = field(default_factory=dict)  # caller identity -> the identity whose book it uses

    def book(self, identity: str, paper: bool) -> Book:
        with self.lock:
            identity = self.aliases.get(identity, identity)
            key = (identity, paper)
            book = self.books.get(key)
            if book is None:
                account_id = str(uuid.uuid5(uuid.NAMESPACE_URL, f"account:{identity}:{paper}"))
                created = datetime(2023, 1, 3, 14, 30, tzinfo=timezone.utc) + timedelta(days=int(_unit(identity) * 500))
                book = Book(account_id=account_id, created_at=_iso(created))
                self.books[key] = book
            return book


class Refusal(Exception):
    """A request the route answers with a failure."""

    def __init__(self, status: int, message: str, *, validation: bool = False):
        super().__init__(message)
        self.status = status
        self.validation = validation

    def response(self) -> JSONResponse:
        if self.validation:
            return JSONResponse({"detail": [{"loc": ["body"], "msg": str(self), "type": "value_error"}]}, self.status)
        return JSONResponse({"success": False, "error": str(self)}, self.status)


@dataclass
class Caller:
    identity: str
    key_paper: bool | None  # what the key id says; None for OAuth
    body: dict

    def paper(self) -> bool:
        given = self.body.get("paper")
        if isinstance(given, bool):
            return given
        return True if self.key_paper is None else self.key_paper


def _key_pair_caller(body: dict) -> Caller:
    key, secret = body.get("api_key"), body.get("secret")
    if not isinstance(key, str) or not isinstance(secret, str) or not key or not secret:
        raise Refusal(422, "api_key and secret are required", validation=True)
    match = KEY_PATTERN.match(key.strip())
    if not match or len(secret.strip()) < 8:
        raise Refusal(401, "Invalid Alpaca API key or secret.")
    return Caller(identity="key:" + key.strip(), key_paper=match.group(1) == "PK", body=body)


def _oauth_caller(body: dict) -> Caller:
    token = body.get("oauth_token")
    if not isinstance(token, str) or not token.strip():
        raise Refusal(401, "OAuth token is missing or expired.")
    # Tokens are short-lived; the account behind them is the same, so every token shares one book.
    return Caller(identity="oauth", key_paper=None, body=body)


def _symbols_list(raw: Any) -> list[str]:
    if isinstance(raw, str):
        raw = [raw]
    if not isinstance(raw, list) or not raw or not all(isinstance(s, str) for s in raw):
        raise Refusal(422, "symbols must be a non-empty list of texts", validation=True)
    return [s.strip().upper() for s in raw]


def _page_of(items: list, page: Any, limit: Any, default_limit: int) -> tuple[list, bool, bool]:
    size = int(limit) if isinstance(limit, int) and not isinstance(limit, bool) and limit > 0 else default_limit
    number = int(page) if isinstance(page, int) and not isinstance(page, bool) and page > 0 else 1
    start = (number - 1) * size
    return items[start : start + size], start + size < len(items), number > 1


# ---- routes ---------------------------------------------------------------------------------------------


Handler = Callable[[BrokerState, Caller], dict]


def _validate(state: BrokerState, caller: Caller) -> dict:
    return {"success": True, "account": state.book(caller.identity, caller.paper()).account()}


def _overview(state: BrokerState, caller: Caller) -> dict:
    book = state.book(caller.identity, caller.paper())
    orders = [o for o in book.orders.values() if o["status"] in OPEN_STATUSES]
    return {"success": True, "account": book.account(), "positions": book.position_rows(), "orders": orders}


MARKETS = ("NASDAQ", "NYSE", "NYSE Arca", "BATS")


def _summary_rows(state: BrokerState) -> list[dict]:
    """The market-summary rows with numbers; the route writes volume and change as text."""
    now = _now()
    table = list(equities().items())
    if state.summary_rows is not None:
        table = table[: state.summary_rows]
    rows = []
    for symbol, name in table:
        q = quote_for(symbol, now)
        volume = int(500_000 + _unit("daily-volume", symbol, now.date()) * 40_000_000)
        rows.append(
            {
                "symbol": symbol,
                "name": name,
                "market": MARKETS[int(_unit("market", symbol) * len(MARKETS))],
                "price": q["price"],
                "change": q["change"],
                "change_pct": q["change_percent"],
                "volume": volume,
            }
        )
    return rows


def _market_summary(state: BrokerState, _caller: Caller) -> dict:
    rows = []
    for row in _summary_rows(state):
        pct = row["change_pct"]
        rows.append(
            {
                **row,
                "volume": f"{row['volume']:,}",
                "change_pct": "N/A" if state.change_pct_na else f"{'+' if pct >= 0 else ''}{pct:.2f}%",
            }
        )
    return {"success": True, "rows": rows, "generated_at": _iso(_now())}


def _top_movers(state: BrokerState, _caller: Caller) -> dict:
    rows = sorted(_summary_rows(state), key=lambda r: r["change_pct"])
    pick = lambda r: {k: r[k] for k in ("symbol", "price", "change", "change_pct")}  # noqa: E731
    return {
        "success": True,
        "gainers": [pick(r) for r in reversed(rows[-5:])],
        "losers": [pick(r) for r in rows[:5]],
        "generated_at": _iso(_now()),
    }


def _top_news(_state: BrokerState, _caller: Caller) -> dict:
    now = _now()
    symbols = sorted(EQUITIES)
    news = []
    for i in range(8):
        symbol = symbols[int(_unit("news", now.date(), i) * len(symbols))]
        published = now.replace(minute=0, second=0, microsecond=0) - timedelta(hours=i * 3)
        news.append(
            {
                "id": int(_unit("news-id", now.date(), i) * 10**8),
                "headline": f"{EQUITIES[symbol]} in focus as traders weigh the session (invented item {i + 1})",
                "summary": "Stand-in news item; the engine stand-in invents its market data.",
                "source": "stand-in",
                "url": f"https://news.example.org/markets/{now.date().isoformat()}/{i + 1}",
                "symbols": [symbol],
                "created_at": _iso(published),
            }
        )
    return {"success": True, "news": news}


def _symbols(_state: BrokerState, caller: Caller) -> dict:
    kind = caller.body.get("type", "equity")
    if kind not in ("equity", "crypto"):
        raise Refusal(422, "type must be equity or crypto", validation=True)
    table, asset_class, exchange = (
        (equities(), "us_equity", "NASDAQ") if kind == "equity" else (CRYPTO, "crypto", "CRYPTO")
    )
    return {
        "success": True,
        "symbols": [
            {"symbol": s, "name": n, "exchange": exchange, "class": asset_class, "tradable": True}
            for s, n in table.items()
        ],
    }


def _quotes(_state: BrokerState, caller: Caller) -> dict:
    symbols = _symbols_list(caller.body.get("symbols"))
    now = _now()
    quotes = {s: quote_for(s, now) for s in symbols if known_symbol(s)}
    if not quotes:
        raise Refusal(404, "No quotes for " + ", ".join(symbols))
    return {"success": True, "quotes": quotes, "alpaca_request_ms": 12}


def _ohlc(_state: BrokerState, caller: Caller) -> dict:
    body = caller.body
    symbol = known_symbol(body.get("ticker"))
    if not isinstance(body.get("ticker"), str) or not body["ticker"].strip():
        raise Refusal(422, "ticker is required", validation=True)
    if symbol is None:
        raise Refusal(404, f"Unknown symbol {body['ticker'].strip()}")
    timeframe = body.get("timeframe", "1D")
    if timeframe not in TIMEFRAMES:
        raise Refusal(422, "timeframe must be one of " + ", ".join(TIMEFRAMES), validation=True)
    try:
        start, end = _parse_time(body.get("start")), _parse_time(body.get("end"))
    except ValueError:
        raise Refusal(422, "start and end must be ISO-8601 times", validation=True) from None
    if start and end and start > end:
        raise Refusal(422, "start must not be after end", validation=True)
    return {"success": True, "bars": bars_for(symbol, timeframe, start, end), "generated_at": _iso(_now())}


def _new_order(body: dict) -> dict:
    symbol = known_symbol(body.get("symbol"))
    if symbol is None:
        raise Refusal(422, f"Unknown symbol {body.get('symbol')!r}")
    side, kind, tif = body.get("side"), body.get("order_type"), body.get("time_in_force")
    if side not in ("buy", "sell"):
        raise Refusal(422, "side must be buy or sell")
    if kind not in ORDER_TYPES:
        raise Refusal(422, "order_type must be one of " + ", ".join(ORDER_TYPES))
    if tif not in TIME_IN_FORCE:
        raise Refusal(422, "time_in_force must be one of " + ", ".join(TIME_IN_FORCE))
    try:
        qty = _as_number(body.get("qty"), "qty")
        notional = _as_number(body.get("notional"), "notional")
        prices = {k: _as_number(body.get(k), k) for k in ("limit_price", "stop_price", "trail_percent", "trail_price")}
    except ValueError as exc:
        raise Refusal(422, str(exc)) from None
    if (qty is None) == (notional is None):
        raise Refusal(422, "give either qty or notional")
    if (qty is not None and qty <= 0) or (notional is not None and notional <= 0):
        raise Refusal(422, "qty and notional must be above 0")
    if kind in ("limit", "stop_limit") and (prices["limit_price"] is None or prices["limit_price"] <= 0):
        raise Refusal(422, "limit_price is required for limit orders")
    if kind in ("stop", "stop_limit") and (prices["stop_price"] is None or prices["stop_price"] <= 0):
        raise Refusal(422, "stop_price is required for stop orders")
    if kind == "trailing_stop" and prices["trail_percent"] is None and prices["trail_price"] is None:
        raise Refusal(422, "trail_percent or trail_price is required for trailing stop orders")
    now = _iso(_now())
    client_order_id = body.get("client_order_id")
    return {
        "id": str(uuid.uuid4()),
        "client_order_id": client_order_id if isinstance(client_order_id, str) and client_order_id else str(uuid.uuid4()),
        "symbol": symbol,
        "side": side,
        "order_type": kind,
        "type": kind,
        "time_in_force": tif,
        "qty": _text_number(qty) if qty is not None else None,
        "notional": _text_number(notional) if notional is not None else None,
        **{k: (_text_number(v) if v is not None else None) for k, v in prices.items()},
        "extended_hours": body.get("extended_hours") is True,
        "status": "new",
        "filled_qty": "0",
        "filled_avg_price": None,
        "submitted_at": now,
        "created_at": now,
        "updated_at": now,
        "filled_at": None,
        "canceled_at": None,
        "replaced_at": None,
        "replaced_by": None,
        "replaces": None,
    }


def _place(state: BrokerState, caller: Caller) -> dict:
    book = state.book(caller.identity, caller.paper())
    order = _new_order(caller.body)
    price = _marketable_price(order, quote_for(order["symbol"], _now()), state.resting_limits)
    with state.lock:
        book.orders[order["id"]] = order
        if price is not None:
            book.fill(order, price)
    return {"success": True, "order": order}


def _open_orders(state: BrokerState, caller: Caller) -> dict:
    book = state.book(caller.identity, caller.paper())
    wanted = caller.body.get("symbols")
    symbols = set(_symbols_list(wanted)) if wanted is not None else None
    orders = [
        o
        for o in reversed(list(book.orders.values()))
        if o["status"] in OPEN_STATUSES and (symbols is None or o["symbol"] in symbols)
    ]
    limit = caller.body.get("limit")
    if isinstance(limit, int) and not isinstance(limit, bool) and limit > 0:
        orders = orders[:limit]
    positions = [p for p in book.position_rows() if symbols is None or p["symbol"] in symbols]
    return {"success": True, "orders": orders, "positions": positions}


def _order_history(state: BrokerState, caller: Caller) -> dict:
    book = state.book(caller.identity, caller.paper())
    everything = list(reversed(list(book.orders.values()))) + book.seeded_history
    orders, has_next, has_previous = _page_of(everything, caller.body.get("page"), caller.body.get("limit"), 50)
    return {"success": True, "orders": orders, "has_next": has_next, "has_previous": has_previous}


def _find_order(book: Book, body: dict) -> dict:
    order_id = body.get("order_id")
    if not isinstance(order_id, str) or not order_id.strip():
        raise Refusal(422, "order_id is required", validation=True)
    order = book.orders.get(order_id.strip())
    if order is None:
        raise Refusal(404, "Order not found.")
    return order


def _get_order(state: BrokerState, caller: Caller) -> dict:
    book = state.book(caller.identity, caller.paper())
    return {"success": True, "order": _find_order(book, caller.body)}


def _cancel(state: BrokerState, caller: Caller) -> dict:
    book = state.book(caller.identity, caller.paper())
    with state.lock:
        order = _find_order(book, caller.body)
        if order["status"] not in OPEN_STATUSES:
            raise Refusal(422, f"Order is already {order['status']}.")
        now = _iso(_now())
        order.update(status="canceled", canceled_at=now, updated_at=now)
    return {"success": True, "order_id": order["id"]}


def _replace(state: BrokerState, caller: Caller) -> dict:
    book = state.book(caller.identity, caller.paper())
    body = caller.body
    with state.lock:
        old = _find_order(book, body)
        if old["status"] not in OPEN_STATUSES:
            raise Refusal(422, f"Order is already {old['status']}.")
        merged = {
            "symbol": old["symbol"],
            "side": old["side"],
            "order_type": old["order_type"],
            "time_in_force": body.get("time_in_force") or old["time_in_force"],
            "qty": body.get("qty", old["qty"]),
            "notional": None if body.get("qty") is not None else old["notional"],
            "limit_price": body.get("limit_price", old["limit_price"]),
            "stop_price": body.get("stop_price", old["stop_price"]),
            "trail_percent": body.get("trail", old["trail_percent"]) if old["trail_percent"] else None,
            "trail_price": body.get("trail", old["trail_price"]) if old["trail_price"] else None,
            "client_order_id": body.get("client_order_id"),
            "extended_hours": old["extended_hours"],
        }
        new = _new_order(merged)
        now = _iso(_now())
        new["replaces"] = old["id"]
        old.update(status="replaced", replaced_at=now, replaced_by=new["id"], updated_at=now)
        book.orders[new["id"]] = new
        price = _marketable_price(new, quote_for(new["symbol"], _now()), state.resting_limits)
        if price is not None:
            book.fill(new, price)
    return {"success": True, "order": new}


def _close(state: BrokerState, caller: Caller) -> dict:
    book = state.book(caller.identity, caller.paper())
    body = caller.body
    symbol = known_symbol(body.get("symbol"))
    with state.lock:
        position = book.positions.get(symbol or "")
        if position is None:
            raise Refusal(404, f"No open position in {body.get('symbol')}.")
        held = abs(position["qty"])
        try:
            qty = _as_number(body.get("qty"), "qty")
            percentage = _as_number(body.get("percentage"), "percentage")
        except ValueError as exc:
            raise Refusal(422, str(exc)) from None
        if qty is None:
            qty = held * (percentage / 100 if percentage is not None else 1)
        if qty <= 0 or qty > held + 1e-9 or (percentage is not None and not 0 < percentage <= 100):
            raise Refusal(422, "qty or percentage is out of range")
        order = _new_order(
            {
                "symbol": symbol,
                "side": "sell" if position["qty"] > 0 else "buy",
                "order_type": "market",
                "time_in_force": "day",
                "qty": qty,
            }
        )
        book.orders[order["id"]] = order
        book.fill(order, _marketable_price(order, quote_for(symbol, _now())))
    return {"success": True, "order": order}


# route -> (handler, credentials); every key-pair route but the overview has an "-oauth" twin.
_ROUTES: dict[str, Handler] = {
    "/market-summary": _market_summary,
    "/top-movers": _top_movers,
    "/top-news": _top_news,
    "/symbols": _symbols,
    "/quotes": _quotes,
    "/ohlc": _ohlc,
    "/place-order": _place,
    "/open-orders": _open_orders,
    "/order-history": _order_history,
    "/get-order": _get_order,
    "/cancel-order": _cancel,
    "/replace-order": _replace,
    "/close-position": _close,
}


def route_table() -> dict[str, tuple[Handler, Callable[[dict], Caller]]]:
    table: dict[str, tuple[Handler, Callable[[dict], Caller]]] = {
        "/validate-alpaca-api-key": (_validate, _key_pair_caller),
        "/dashboard-overview-oauth": (_overview, _oauth_caller),
    }
    for route, handler in _ROUTES.items():
        table[route] = (handler, _key_pair_caller)
        table[route + "-oauth"] = (handler, _oauth_caller)
    return table


def create_router() -> APIRouter:
    state = BrokerState()
    preset = os.environ.get("ORV_ENGINE_BROKER_FAILURES", "").strip()
    if preset:
        state.rules = [FailureRule.parse(r) for r in json.loads(preset)]
    state.resting_limits = os.environ.get("ORV_ENGINE_RESTING_LIMITS", "") == "1"
    start_universe = int(os.environ.get("ORV_ENGINE_SYMBOLS", "0").strip() or 0)
    set_universe(start_universe)
    set_max_bars(int(os.environ.get("ORV_ENGINE_MAX_BARS", "").strip() or MAX_BARS))
    start_bars = int(os.environ.get("ORV_ENGINE_BARS", "").strip() or DEFAULT_BARS)
    set_default_bars(start_bars)
    router = APIRouter()

    def endpoint(route: str, handler: Handler, caller_of: Callable[[dict], Caller]):
        async def serve(request: Request) -> Response:
            raw = await request.body()
            try:
                body = json.loads(raw) if raw.strip() else {}
            except (json.JSONDecodeError, UnicodeDecodeError):
                body = None
            state.record({"route": route, "fields": sorted(body) if isinstance(body, dict) else None})
            rule = state.take_rule(route)
            if rule is not None:
                if rule.delay_ms > 0:
                    await asyncio.sleep(rule.delay_ms / 1000)
                return rule.response()
            if not isinstance(body, dict):
                return Refusal(422, "body must be a JSON object", validation=True).response()
            try:
                return JSONResponse(handler(state, caller_of(body)))
            except Refusal as refusal:
                return refusal.response()

        serve.__name__ = "broker" + route.replace("/", "_").replace("-", "_")
        return serve

    for route, (handler, caller_of) in route_table().items():
        router.add_api_route(route, endpoint(route, handler, caller_of), methods=["POST"])

    state.add_control_routes(router, CONTROL_PREFIX)

    @router.post(CONTROL_PREFIX + "/reset")
    async def reset():
        with state.lock:
            state.rules.clear()
            state.books.clear()
            state.aliases.clear()
            state.requests.clear()
            state.summary_rows = None
            state.change_pct_na = False
            state.resting_limits = os.environ.get("ORV_ENGINE_RESTING_LIMITS", "") == "1"
        set_universe(start_universe)
        set_default_bars(start_bars)
        return {"ok": True}

    @router.post(CONTROL_PREFIX + "/rotate")
    async def rotate(request: Request):
        body = await request.json()
        keys = [body.get(name) if isinstance(body, dict) else None for name in ("api_key", "same_as")]
        if not all(isinstance(k, str) and KEY_PATTERN.match(k.strip()) for k in keys):
            return JSONResponse({"success": False, "error": "api_key and same_as must be key ids"}, 400)
        new_key, old_key = (k.strip() for k in keys)
        with state.lock:
            target = state.aliases.get("key:" + old_key, "key:" + old_key)
            state.aliases["key:" + new_key] = target
        return {"ok": True}

    @router.post(CONTROL_PREFIX + "/history")
    async def seed_history(request: Request):
        body = await request.json()
        orders = body.get("orders") if isinstance(body, dict) else None
        if not isinstance(orders, list) or not all(isinstance(o, dict) for o in orders):
            return JSONResponse({"success": False, "error": "orders must be a list of objects"}, 400)
        paper = body.get("paper")
        if body.get("oauth") is True:
            identity, key_paper = "oauth", True
        else:
            key = body.get("api_key")
            match = KEY_PATTERN.match(key.strip()) if isinstance(key, str) else None
            if match is None:
                return JSONResponse({"success": False, "error": "api_key must be a key id (or oauth: true)"}, 400)
            identity, key_paper = "key:" + key.strip(), match.group(1) == "PK"
        book = state.book(identity, paper if isinstance(paper, bool) else key_paper)
        with state.lock:
            book.seeded_history = [dict(o) for o in orders]
        return {"ok": True, "count": len(orders)}

    @router.post(CONTROL_PREFIX + "/resting")
    async def resting(request: Request):
        body = await request.json()
        flag = body.get("limit") if isinstance(body, dict) else None
        if not isinstance(flag, bool):
            return JSONResponse({"success": False, "error": "limit must be true or false"}, 400)
        with state.lock:
            state.resting_limits = flag
        return {"ok": True, "limit": flag}

    async def set_count(request: Request, setter: Callable[[int], None], answer: Callable[[int], dict]):
        """A knob taking {count}: a whole number that the setter may still refuse."""
        body = await request.json()
        count = body.get("count") if isinstance(body, dict) else None
        if not isinstance(count, int) or isinstance(count, bool):
            return JSONResponse({"success": False, "error": "count must be a whole number"}, 400)
        try:
            setter(count)
        except ValueError as exc:
            return JSONResponse({"success": False, "error": str(exc)}, 400)
        return {"ok": True, **answer(count)}

    @router.post(CONTROL_PREFIX + "/universe")
    async def universe(request: Request):
        return await set_count(request, set_universe, lambda _count: {"equities": len(equities())})

    @router.post(CONTROL_PREFIX + "/bars")
    async def default_bars(request: Request):
        return await set_count(request, set_default_bars, lambda count: {"bars": count})

    @router.post(CONTROL_PREFIX + "/market")
    async def market(request: Request):
        body = await request.json()
        if not isinstance(body, dict):
            return JSONResponse({"success": False, "error": "body must be a JSON object"}, 400)
        rows = body.get("summary_rows", state.summary_rows)
        if rows is not None and (not isinstance(rows, int) or isinstance(rows, bool) or rows < 0):
            return JSONResponse({"success": False, "error": "summary_rows must be a whole number or null"}, 400)
        with state.lock:
            state.summary_rows = rows
            state.change_pct_na = body.get("change_pct_na", state.change_pct_na) is True
        return {"ok": True, "summary_rows": state.summary_rows, "change_pct_na": state.change_pct_na}

    return router
