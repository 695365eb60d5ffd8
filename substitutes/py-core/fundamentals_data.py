"""`ZvFundamentals`: one company's statements as date-keyed tables, newest period first, and the as-of snapshots
a backtest hands its callbacks (`BacktestFundamentals`).

Standard library only: a strategy's own process loads it. There is no data service behind it: a bundle is
invented from the ticker (seeded, so a period always carries the same figures, whatever today is), with the
sections and the decimal-text figures of the service's files.
"""

import hashlib
import random
import re
from datetime import date, datetime, timezone
from typing import Any, Optional

SECTIONS = ("balanceSheet", "cashFlow", "incomeStatement", "earnings")
_FIELDS = {
    "balanceSheet": ("totalAssets", "totalLiab", "cash", "totalStockholderEquity", "commonStockSharesOutstanding"),
    "cashFlow": ("totalCashFromOperatingActivities", "capitalExpenditures", "freeCashFlow", "dividendsPaid"),
    "incomeStatement": ("totalRevenue", "grossProfit", "operatingIncome", "netIncome", "ebitda"),
}
_FIRST_YEAR = 2015
_DATE_KEY = re.compile(r"\d{4}-\d{2}-\d{2}\Z")


def _rng(*parts: object) -> random.Random:
    digest = hashlib.sha256("|".join(str(p) for p in parts).encode("utf-8")).digest()
    return random.Random(int.from_bytes(digest[:8], "big"))


def _completed_periods(today: date) -> tuple[list[str], list[str]]:
    """Quarter ends and year ends from the first year up to the last completed one, oldest first."""
    quarters, years = [], []
    for year in range(_FIRST_YEAR, today.year + 1):
        for month, day in ((3, 31), (6, 30), (9, 30), (12, 31)):
            if date(year, month, day) < today:
                quarters.append(f"{year:04d}-{month:02d}-{day:02d}")
        if date(year, 12, 31) < today:
            years.append(f"{year:04d}-12-31")
    return quarters, years


def invented_bundle(ticker: str, today: Optional[date] = None) -> dict:
    quarters, years = _completed_periods(today or datetime.now(timezone.utc).date())
    scale = _rng("scale", ticker).uniform(5e8, 9e10)

    def row(section: str, period: str, factor: float) -> dict:
        rng = _rng(ticker, section, period)
        out = {"date": period, "filing_date": period, "currency_symbol": "USD"}
        for name in _FIELDS[section]:
            out[name] = f"{scale * factor * rng.uniform(0.2, 1.2):.2f}"
        return out

    bundle: dict[str, Any] = {"symbol": ticker, "updatedAt": f"{quarters[-1]}T00:00:00Z", "source": "stand-in"}
    for section in _FIELDS:
        bundle[section] = {
            "quarterly": {p: row(section, p, 1.0) for p in quarters},
            "yearly": {p: row(section, p, 4.0) for p in years},
        }
    history, trend = {}, {}
    for period in quarters:
        rng = _rng(ticker, "eps", period)
        estimate = round(rng.uniform(0.5, 3.0), 2)
        actual = round(estimate * rng.uniform(0.9, 1.1), 2)
        history[period] = {
            "date": period,
            "reportDate": period,
            "currency": "USD",
            "epsActual": actual,
            "epsEstimate": estimate,
            "epsDifference": round(actual - estimate, 2),
            "surprisePercent": round((actual - estimate) / estimate * 100, 2),
        }
    for period in quarters[-4:]:
        rng = _rng(ticker, "trend", period)
        trend[period] = {"date": period, "period": "0q", "earningsEstimateAvg": f"{rng.uniform(0.5, 3.5):.4f}"}
    annual = {p: {"date": p, "epsActual": round(_rng(ticker, "annual", p).uniform(2, 12), 2)} for p in years}
    bundle["earnings"] = {"History": history, "Trend": trend, "Annual": annual}
    return bundle


def normalize_fundamentals_symbol_key(value: Any) -> str:
    return str(value or "").strip().upper()


def fundamentals_symbol_key_from_path(path: Any) -> str:
    """"fundamentals/AAPL.json.gz" -> "AAPL" (also for "fundamentals-open/..." and bare names)."""
    name = str(path or "").strip().rsplit("/", 1)[-1]
    for suffix in (".json.gz", ".json", ".gz"):
        if name.lower().endswith(suffix):
            name = name[: -len(suffix)]
            break
    return normalize_fundamentals_symbol_key(name)


def _is_table(value: Any) -> bool:
    if not isinstance(value, dict) or not value:
        return False
    if any(v is not None and not isinstance(v, dict) for v in value.values()):
        return False
    dated = sum(1 for k in value if _DATE_KEY.match(str(k)))
    return dated * 2 >= len(value)


class DateKeyedTable:
    def __init__(self, path: str, rows: dict):
        self.path = path
        self.periods = sorted((k for k in rows if _DATE_KEY.match(str(k))), reverse=True)
        names: list[str] = []
        for period in self.periods:
            for name in rows[period] or {}:
                if name not in names:
                    names.append(name)
        self.columns = {name: [(rows[p] or {}).get(name) for p in self.periods] for name in names}

    def __getitem__(self, name: str) -> list:
        return self.get(name)

    def get(self, name: str) -> list:
        return self.columns.get(name, [])

    def iter_columns(self):
        return iter(self.columns.items())


def _bar_day(bar_time: Any) -> str:
    """The UTC calendar day of a datetime (naive: UTC), a date, an ISO text or Unix seconds."""
    if isinstance(bar_time, datetime):
        moment = bar_time if bar_time.tzinfo else bar_time.replace(tzinfo=timezone.utc)
    elif isinstance(bar_time, date):
        return bar_time.isoformat()
    elif isinstance(bar_time, (int, float)) and not isinstance(bar_time, bool):
        moment = datetime.fromtimestamp(bar_time, timezone.utc)
    else:
        text = str(bar_time or "").strip().replace("Z", "+00:00")
        if len(text) > 10 and text[10] == " ":
            text = text[:10] + "T" + text[11:]
        moment = datetime.fromisoformat(text)
        moment = moment if moment.tzinfo else moment.replace(tzinfo=timezone.utc)
    return moment.astimezone(timezone.utc).date().isoformat()


def _number(value: Any) -> Any:
    if isinstance(value, str):
        try:
            return float(value)
        except ValueError:
            return value
    return value


class ZvFundamentals:
    def __init__(self, token: Optional[str], symbol: str):
        if not isinstance(token, str) or not token.strip():
            raise ValueError("fundamentals need the Orvantelix session token")
        key = fundamentals_symbol_key_from_path(symbol)
        if not key:
            raise ValueError("symbol must name a fundamentals file, for example fundamentals/AAPL.json.gz")
        self.request_path = str(symbol)
        self.raw = invented_bundle(key)
        self.symbol = self.raw.get("symbol") or self.request_path
        self.tables: dict[str, DateKeyedTable] = {}
        self._walk(self.raw, "")
        self.lists = {f"{path}.{name}": values for path, t in self.tables.items() for name, values in t.iter_columns()}

    def _walk(self, node: Any, prefix: str) -> None:
        if not isinstance(node, dict):
            return
        for key, value in node.items():
            path = f"{prefix}.{key}" if prefix else str(key)
            if _is_table(value):
                self.tables[path] = DateKeyedTable(path, value)
            else:
                self._walk(value, path)

    def table(self, path: str) -> Optional[DateKeyedTable]:
        return self.tables.get(path)

    def _snapshot(self, bar_time: Any, offset: int, print_on_shortfall: bool) -> dict:
        day = _bar_day(bar_time)
        out: dict[str, Any] = {"barTime": f"{day}T00:00:00+00:00", "symbol": self.symbol}
        for section in SECTIONS:
            subsections: dict[str, Any] = {}
            for path, table in self.tables.items():
                head, _, sub = path.partition(".")
                if head != section or "." in sub:
                    continue
                eligible = [p for p in table.periods if p <= day]
                if len(eligible) <= offset:
                    subsections[sub] = None
                    if offset and print_on_shortfall:
                        print(
                            f"[fundamentals] offset {offset} not available for '{path}': only {len(eligible)} "
                            f"period(s) on or before bar (need index {offset})"
                        )
                    continue
                period = eligible[offset]
                index = table.periods.index(period)
                row = {"periodEnd": period}
                row.update({name: _number(values[index]) for name, values in table.columns.items()})
                subsections[sub] = row
            out[section] = subsections
        return out

    def get_data_with_offset(self, bar_time: Any, offset: int, *, print_on_shortfall: bool = True) -> dict:
        if not isinstance(offset, int) or offset < 0:
            raise ValueError("offset must be a non-negative integer")
        return {**self._snapshot(bar_time, offset, print_on_shortfall), "offset": offset}


def fundamentals_payload_for_bar(zv: Optional[ZvFundamentals], bar_time: Any) -> Optional[dict]:
    return zv._snapshot(bar_time, 0, False) if zv is not None else None


def fundamentals_as_of_bar(zv: Optional[ZvFundamentals], bar_time: Any, **_deprecated: Any) -> Optional[dict]:
    return fundamentals_payload_for_bar(zv, bar_time)


def get_data_with_offset(zv: Optional[ZvFundamentals], bar_time: Any, offset: int, *, print_on_shortfall=True):
    return zv.get_data_with_offset(bar_time, offset, print_on_shortfall=print_on_shortfall) if zv is not None else None


def pick_primary_fundamentals_key(keys: Any, primary: Any = None, traded: Any = None) -> Optional[str]:
    keys = [normalize_fundamentals_symbol_key(k) for k in keys or []]
    for wanted in (primary, traded):
        if normalize_fundamentals_symbol_key(wanted) in keys:
            return normalize_fundamentals_symbol_key(wanted)
    return keys[0] if keys else None


def load_zv_fundamentals_map_from_config(config: Any) -> dict:
    """{ticker: ZvFundamentals} from a backtest's fundamentals block ({token, path | paths + symbol? | symbols})."""
    if not isinstance(config, dict) or not config.get("token"):
        return {}
    token = config["token"]
    if isinstance(config.get("symbols"), dict):
        pairs = list(config["symbols"].items())
    else:
        paths = config.get("paths") if isinstance(config.get("paths"), list) else [config.get("path")]
        paths = [p for p in paths if isinstance(p, str) and p.strip()]
        names = config.get("symbol")
        if isinstance(names, list) and len(names) == len(paths):
            pairs = list(zip(names, paths))
        else:
            pairs = [(fundamentals_symbol_key_from_path(p), p) for p in paths]
    return {normalize_fundamentals_symbol_key(k): ZvFundamentals(token, p) for k, p in pairs}


class BacktestFundamentals:
    """The `fundamentals` argument of `on_bar` / `on_tick`: as-of snapshots of every loaded bundle."""

    def __init__(self, bundles: dict, primary: Optional[str] = None):
        self._bundles = dict(bundles)
        self.symbols = tuple(self._bundles)
        self._primary = pick_primary_fundamentals_key(self.symbols, primary)

    def primary_symbol(self) -> Optional[str]:
        return self._primary

    def _bundle(self, symbol: Optional[str]) -> Optional[ZvFundamentals]:
        key = normalize_fundamentals_symbol_key(symbol) if symbol else self._primary
        return self._bundles.get(key)

    def current(self, bar_time: Any, symbol: Optional[str] = None) -> Optional[dict]:
        return fundamentals_payload_for_bar(self._bundle(symbol), bar_time)

    def get_data_with_offset(
        self, bar_time: Any, offset: int, *, symbol: Optional[str] = None, print_on_shortfall: bool = True
    ) -> Optional[dict]:
        return get_data_with_offset(self._bundle(symbol), bar_time, offset, print_on_shortfall=print_on_shortfall)
