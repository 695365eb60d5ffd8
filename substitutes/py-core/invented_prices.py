"""Invented, deterministic market data: the seeded prices and bars every part of the engine stand-in serves.

Nothing here is real: the same symbol and moment always give the same numbers. Standard library only, so a
strategy's own process can load it too.
"""

from __future__ import annotations

import hashlib
import math
from datetime import datetime, timezone
from typing import Any

TIMEFRAMES = {
    "1Min": 60,
    "5Min": 300,
    "15Min": 900,
    "30Min": 1800,
    "1Hour": 3600,
    "4Hour": 14400,
    "1D": 86400,
    "1Week": 604800,
}
DEFAULT_BARS = 200
MAX_BARS = 5000
# How many bars a request without a start gets; the bars knob raises it so a chart can hold long histories.
_default_bars = DEFAULT_BARS
# The most bars one request returns, whatever its range asks.
_max_bars = MAX_BARS


def set_max_bars(count: int) -> None:
    global _max_bars
    if count < 1:
        raise ValueError("the most bars a request returns must be at least 1")
    _max_bars = count


def set_default_bars(count: int) -> None:
    global _default_bars
    if count < 1 or count > _max_bars:
        raise ValueError(f"count must be between 1 and {_max_bars}")
    _default_bars = count


CRYPTO = {
    "BTC/USD": "Bitcoin",
    "ETH/USD": "Ethereum",
    "SOL/USD": "Solana",
}


def _unit(*parts: Any) -> float:
    """A number in [0, 1) fixed by its parts."""
    digest = hashlib.sha256("|".join(str(p) for p in parts).encode("utf-8")).digest()
    return int.from_bytes(digest[:8], "big") / 2**64


def _base_price(symbol: str) -> float:
    if symbol in CRYPTO:
        return 20.0 + _unit("base", symbol) * 60_000.0
    return 15.0 + _unit("base", symbol) * 480.0


def price_at(symbol: str, epoch_seconds: int) -> float:
    """The invented price of a symbol at a moment: smooth waves plus a small fixed jitter."""
    base = _base_price(symbol)
    phase = _unit("phase", symbol) * 2 * math.pi
    t = epoch_seconds / 86400.0
    wave = 0.12 * math.sin(t / 37.0 + phase) + 0.05 * math.sin(t / 5.3 + 2 * phase) + 0.01 * math.sin(t * 9.1 + phase)
    jitter = (_unit("jitter", symbol, epoch_seconds // 60) - 0.5) * 0.004
    return round(base * (1.0 + wave + jitter), 4 if base < 1 else 2)


def _iso(moment: datetime) -> str:
    return moment.astimezone(timezone.utc).isoformat().replace("+00:00", "Z")


def _now() -> datetime:
    return datetime.now(timezone.utc)


def bars_for(
    symbol: str, timeframe: str, start: datetime | None, end: datetime | None, step: int | None = None
) -> list[dict]:
    """Seeded bars of a symbol; `step` (seconds) serves bar lengths the broker does not list."""
    step = step or TIMEFRAMES[timeframe]
    last = int((end or _now()).timestamp()) // step * step
    first = int(start.timestamp()) // step * step if start else last - (_default_bars - 1) * step
    first = max(first, last - (_max_bars - 1) * step)
    bars = []
    for moment in range(first, last + 1, step):
        open_price = price_at(symbol, moment)
        close_price = price_at(symbol, moment + step - 1)
        spread = abs(close_price - open_price) + open_price * 0.002
        high = round(max(open_price, close_price) + spread * _unit("high", symbol, moment), 2)
        low = round(min(open_price, close_price) - spread * _unit("low", symbol, moment), 2)
        volume = int(1_000 + _unit("volume", symbol, moment) * 2_000_000 * (step / 86400) ** 0.5)
        bars.append(
            {
                "t": _iso(datetime.fromtimestamp(moment, timezone.utc)),
                "o": open_price,
                "h": high,
                "l": low,
                "c": close_price,
                "v": volume,
            }
        )
    return bars
