"""`ZvOhlcv`: a symbol's candles as parallel lists, newest first (`close[0]` is the last close).

Standard library only: a strategy's own process loads it. There is no broker or data service behind it: a load
takes the invented bars of the stand-in's seeded prices (`bars_source`, set by the module's installer), the
same numbers the trading view and the backtests show. Credentials are checked for presence only.
"""

from datetime import datetime, timedelta, timezone
from typing import Any, Callable, Optional

ALPACA_MAX_BARS_PER_REQUEST = 10000
# Alpaca bar keys and their lengths in seconds.
ALPACA_STEPS = {
    "1Min": 60,
    "5Min": 300,
    "15Min": 900,
    "30Min": 1800,
    "1Hour": 3600,
    "4Hour": 14400,
    "1D": 86400,
    "1Week": 604800,
}
# Daily, weekly and monthly (a month of fixed length) files of the built-in data.
B2_STEPS = {"d": 86400, "w": 604800, "m": 2_592_000}
_ALPACA_LABELS = {
    "d1": "1D",
    "d": "1D",
    "1d": "1D",
    "1h": "1Hour",
    "4h": "4Hour",
    "1w": "1Week",
    "1m": "1Min",
    "5m": "5Min",
    "15m": "15Min",
    "30m": "30Min",
}
_B2_LABELS = {"d": "d", "d1": "d", "1d": "d", "1day": "d", "w": "w", "w1": "w", "1w": "w", "1week": "w", "1month": "m"}

# (symbol, timeframe key, start, end, step seconds) -> bars {t, o, h, l, c, v}, oldest first.
bars_source: Optional[Callable[..., list]] = None


def to_alpaca_timeframe(tf: str) -> str:
    text = str(tf or "").strip()
    if text in ALPACA_STEPS:
        return text
    return _ALPACA_LABELS.get(text.lower(), text)


def to_b2_timeframe(tf: str) -> str:
    text = str(tf or "").strip()
    found = "m" if text == "m" else _B2_LABELS.get(text.lower())
    if found is None:
        raise ValueError(f"no built-in price file for timeframe {tf!r}: use d, w or m (or load_alpaca)")
    return found


def _day(value: Any, name: str) -> datetime:
    try:
        return datetime.strptime(str(value).strip(), "%Y-%m-%d").replace(tzinfo=timezone.utc)
    except ValueError:
        raise ValueError(f"{name} must be a calendar day (YYYY-MM-DD)") from None


def _float(value: Any) -> float:
    try:
        return float(value)
    except (TypeError, ValueError):
        return float("nan")


def _normalised(raw: dict) -> dict:
    bar = {key: _float(raw.get(key, raw.get(key[0]))) for key in ("open", "high", "low", "close", "volume")}
    if raw.get("t") is not None:
        bar["t"] = raw["t"]
    return bar


class ZvOhlcv:
    def __init__(self) -> None:
        self._set([])
        self.execution_start_utc: Optional[str] = None
        self.execution_end_exclusive_utc: Optional[str] = None

    def _set(self, oldest_first: list) -> None:
        bars = [_normalised(b) for b in reversed(oldest_first)]
        self.bars = bars
        for key in ("open", "high", "low", "close", "volume"):
            setattr(self, key, [b[key] for b in bars])
        self.time = [b["t"] for b in bars if "t" in b]

    def _load(self, symbol: str, key: str, step: int, start_date, end_date, warmup_bars) -> list:
        if bars_source is None:
            raise RuntimeError("no market data source in this process")
        symbol = str(symbol or "").strip().upper()
        if not symbol:
            raise ValueError("symbol must not be empty")
        start = _day(start_date, "start_date") if start_date else None
        end = _day(end_date, "end_date") if end_date else None
        self.execution_start_utc = self.execution_end_exclusive_utc = None
        if start is not None and warmup_bars and int(warmup_bars) > 0:
            self.execution_start_utc = start.isoformat().replace("+00:00", "Z")
            start -= timedelta(seconds=int(warmup_bars) * step)
        if end is not None:
            end_exclusive = end + timedelta(days=1)
            if self.execution_start_utc:
                self.execution_end_exclusive_utc = end_exclusive.isoformat().replace("+00:00", "Z")
            end = end_exclusive - timedelta(seconds=1)
        return bars_source(symbol, key, start, end, step=step)

    def load_alpaca(
        self,
        api_key: Optional[str],
        secret: Optional[str],
        symbol: str,
        timeframe_ui: str,
        *,
        oauth_token: Optional[str] = None,
        asset_type: str = "equity",
        min_bars: Optional[int] = None,
        start_date: Optional[str] = None,
        end_date: Optional[str] = None,
        warmup_bars: Optional[int] = None,
    ) -> "ZvOhlcv":
        if not (api_key and secret) and not oauth_token:
            raise RuntimeError("Alpaca credentials are missing: an API key and secret, or an OAuth token")
        if asset_type not in ("equity", "crypto"):
            raise ValueError('asset_type must be "equity" or "crypto"')
        key = to_alpaca_timeframe(timeframe_ui)
        if key not in ALPACA_STEPS:
            raise RuntimeError(f"unsupported timeframe {timeframe_ui!r}: use one of " + ", ".join(ALPACA_STEPS))
        bars = self._load(symbol, key, ALPACA_STEPS[key], start_date, end_date, warmup_bars)
        if min_bars is not None and int(min_bars) >= 1:
            bars = bars[-int(min_bars) :]
        self._set(bars)
        return self

    def load_b2(
        self,
        token: Optional[str],
        symbol: str,
        timeframe_ui: str,
        *,
        start_date: Optional[str] = None,
        end_date: Optional[str] = None,
        warmup_bars: Optional[int] = None,
    ) -> "ZvOhlcv":
        if not token:
            raise RuntimeError("Built-in market data needs the Orvantelix session token")
        code = to_b2_timeframe(timeframe_ui)
        self._set(self._load(symbol, "1D", B2_STEPS[code], start_date, end_date, warmup_bars))
        return self

    def load_bars(self, oldest_first: list, *, execution_start_utc: Optional[str] = None) -> "ZvOhlcv":
        """Takes bars already loaded (the backtest's own), oldest first."""
        self._set(oldest_first)
        self.execution_start_utc = execution_start_utc
        return self


zv_ohlcv = ZvOhlcv()
