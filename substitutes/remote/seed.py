"""Invented, deterministic data served by the remote-service stand-in.

Nothing here is real market data: every number comes from a seeded generator, so the same request
always gets the same answer.
"""

from __future__ import annotations

import datetime as _dt
import gzip
import hashlib
import json
import random

# Catalogue entries as the data service lists them: file names under one of two prefixes. Together they are
# every equity of the engine stand-in's fixed list, so each symbol a chart can show has fundamentals.
CATALOGUE_TICKERS = ("AAPL", "MSFT", "NVDA", "AMZN", "GOOGL", "META", "TSLA", "JPM", "V", "XOM", "JNJ", "WMT", "KO")
OPEN_TICKERS = ("SPY", "QQQ", "IWM")


def catalogue() -> list[str]:
    names = [f"fundamentals/{t}.json.gz" for t in CATALOGUE_TICKERS]
    names += [f"fundamentals-open/{t}.json.gz" for t in OPEN_TICKERS]
    return names


def known_ticker(value: str) -> str | None:
    """The ticker behind a request value such as "aapl", "AAPL.json.gz" or "fundamentals/AAPL.json.gz"."""
    text = value.strip()
    lowered = text.lower()
    for prefix in ("fundamentals-open/", "fundamentals/"):
        if lowered.startswith(prefix):
            text = text[len(prefix):]
            break
    for suffix in (".json.gz", ".json"):
        if text.lower().endswith(suffix):
            text = text[: -len(suffix)]
            break
    ticker = text.upper()
    return ticker if ticker in CATALOGUE_TICKERS + OPEN_TICKERS else None


def _rng(*parts: object) -> random.Random:
    digest = hashlib.sha256("|".join(str(p) for p in parts).encode()).digest()
    return random.Random(int.from_bytes(digest[:8], "big"))


def _quarter_ends(count: int) -> list[str]:
    dates = []
    year, quarter = 2024, 4
    for _ in range(count):
        month = quarter * 3
        day = 31 if month in (3, 12) else 30
        dates.append(f"{year:04d}-{month:02d}-{day:02d}")
        quarter -= 1
        if quarter == 0:
            quarter, year = 4, year - 1
    return dates


def _shift_days(date: str, days: int) -> str:
    return (_dt.date.fromisoformat(date) + _dt.timedelta(days=days)).isoformat()


BALANCE_SHEET_FIELDS = ("totalAssets", "totalLiab", "cash", "totalStockholderEquity", "commonStockSharesOutstanding")
CASH_FLOW_FIELDS = ("totalCashFromOperatingActivities", "capitalExpenditures", "freeCashFlow", "dividendsPaid")
INCOME_STATEMENT_FIELDS = ("totalRevenue", "grossProfit", "operatingIncome", "netIncome", "ebitda")


def fundamentals_record(ticker: str) -> dict:
    """A company's statements (8 quarters, 3 years), earnings history, trend and annual figures.

    Figures are decimal texts as the service writes them; each period also carries its `date`,
    `filing_date` (some weeks after the period) and `currency_symbol`.
    """
    rng = _rng("fundamentals", ticker)
    scale = rng.uniform(5e9, 9e10)

    def statement(fields: tuple[str, ...]) -> dict:
        quarterly = {}
        for i, date in enumerate(_quarter_ends(8)):
            period = {"date": date, "filing_date": _shift_days(date, 35), "currency_symbol": "USD"}
            for f in fields:
                period[f] = f"{scale * rng.uniform(0.2, 1.2) * (1 - i * 0.01):.2f}"
            quarterly[date] = period
        yearly = {}
        for year in (2024, 2023, 2022):
            date = f"{year}-12-31"
            period = {"date": date, "filing_date": f"{year + 1}-02-15", "currency_symbol": "USD"}
            for f in fields:
                period[f] = f"{scale * 4 * rng.uniform(0.2, 1.2):.2f}"
            yearly[date] = period
        return {"quarterly": quarterly, "yearly": yearly}

    history = {}
    for date in _quarter_ends(8):
        estimate = round(rng.uniform(0.5, 3.0), 2)
        actual = round(estimate * rng.uniform(0.9, 1.1), 2)
        history[date] = {
            "reportDate": _shift_days(date, 28),
            "date": date,
            "currency": "USD",
            "epsActual": actual,
            "epsEstimate": estimate,
            "epsDifference": round(actual - estimate, 2),
            "surprisePercent": round((actual - estimate) / estimate * 100, 2),
        }

    def trend(dates: list[str]) -> dict:
        return {
            date: {
                "date": date,
                "period": f"{'+' if i == 0 else ''}{i}q",
                "growth": f"{rng.uniform(-0.1, 0.3):.4f}",
                "earningsEstimateAvg": f"{rng.uniform(0.5, 3.5):.4f}",
                "revenueEstimateAvg": f"{scale * rng.uniform(0.2, 1.2):.2f}",
            }
            for i, date in enumerate(dates)
        }

    return {
        "symbol": ticker,
        "updatedAt": "2025-01-15T00:00:00Z",
        "source": "stand-in",
        "cik": f"{rng.randrange(10**9):010d}",
        "entityName": f"{ticker} Example Holdings",
        "balanceSheet": statement(BALANCE_SHEET_FIELDS),
        "cashFlow": statement(CASH_FLOW_FIELDS),
        "incomeStatement": statement(INCOME_STATEMENT_FIELDS),
        "earnings": {
            "History": history,
            "Trend": {"Quarterly": trend(_quarter_ends(4)), "Annual": trend(["2025-12-31", "2024-12-31"])},
            "Annual": {f"{y}-12-31": {"date": f"{y}-12-31", "epsActual": round(rng.uniform(2, 12), 2)}
                       for y in (2024, 2023, 2022)},
        },
    }


def gzip_bytes(value: object) -> list[int]:
    """The value as gzip-compressed JSON, given as a list of byte values."""
    packed = gzip.compress(json.dumps(value, separators=(",", ":")).encode("utf-8"), mtime=0)
    return list(packed)


# Packed-fundamentals faults the settings can choose; the page refuses each of them.
INVALID_GZIP_BYTES = [31, 139, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8]
OVERSIZED_TEXT_BYTES = 32 * 1024 * 1024 + 1024
_oversized: list[int] | None = None


def oversized_gzip_bytes() -> list[int]:
    """Gzip bytes of a JSON text a little over 32 MiB (a few tens of kilobytes packed); made once."""
    global _oversized
    if _oversized is None:
        text = b'"' + b" " * (OVERSIZED_TEXT_BYTES - 2) + b'"'
        _oversized = list(gzip.compress(text, compresslevel=9, mtime=0))
    return _oversized


FACTORS_FIRST_MONTH = (1990, 1)
FACTOR_COLUMNS = {
    "ff3_monthly": ["Mkt-RF", "SMB", "HML", "RF"],
    "ff5_monthly": ["Mkt-RF", "SMB", "HML", "RMW", "CMA", "RF"],
}


def factor_months(today: _dt.date | None = None) -> list[str]:
    """Every month from January 1990 to the last completed month before `today` (UTC), oldest first."""
    today = today or _dt.datetime.now(_dt.timezone.utc).date()
    last_year, last_month = (today.year, today.month - 1) if today.month > 1 else (today.year - 1, 12)
    months = []
    year, month = FACTORS_FIRST_MONTH
    while (year, month) <= (last_year, last_month):
        months.append(f"{year:04d}{month:02d}")
        year, month = (year, month + 1) if month < 12 else (year + 1, 1)
    return months


def factor_row(dataset: str, month: str) -> dict[str, str]:
    """One month of a factor table, fixed by the dataset and the month alone (not by today's date)."""
    rng = _rng("factors", dataset, month)
    row = {}
    for col in FACTOR_COLUMNS[dataset]:
        value = rng.uniform(0.0, 0.004) if col == "RF" else rng.gauss(0.005, 0.03)
        row[col] = f"{value:.6f}"
    return row


def factors_data(
    today: _dt.date | None = None, without_rmw: tuple[str, ...] = (), source: str = "open-french"
) -> dict:
    """The factor tables; `without_rmw` months of ff5_monthly lack their RMW entry."""
    months = factor_months(today)
    datasets = {}
    for key, columns in FACTOR_COLUMNS.items():
        rows = {}
        for month in months:
            row = factor_row(key, month)
            if key == "ff5_monthly" and month in without_rmw:
                del row["RMW"]
            rows[month] = row
        datasets[key] = {"columns": columns, "rows": rows}
    return {"source": source, "datasets": datasets, "updatedAt": "2025-01-10T00:00:00Z"}


# The seven FRED series the dashboard shows, with their units and a starting level.
MACRO_SERIES = (
    ("DGS10", "Percent", 4.2, "daily"),
    ("DFF", "Percent", 5.3, "daily"),
    ("T10Y2Y", "Percent", -0.3, "daily"),
    ("UNRATE", "Percent", 3.9, "monthly"),
    ("CPIAUCSL", "Index 1982-1984=100", 310.0, "monthly"),
    ("M2SL", "Billions of Dollars", 21_000.0, "monthly"),
    ("GDP", "Billions of Dollars", 28_000.0, "quarterly"),
)


def macro_data(missing: tuple[str, ...] = (), empty_newest: tuple[str, ...] = ()) -> dict:
    """The macro answer; `missing` series are left out, and `empty_newest` ones get an empty newest value."""
    series = {}
    start = _dt.date(2024, 1, 1)
    steps = {"daily": 7, "monthly": 31, "quarterly": 92}
    for series_id, units, level, frequency in MACRO_SERIES:
        if series_id in missing:
            continue
        rng = _rng("macro", series_id)
        observations: dict[str, object] = {}
        value = level
        for i in range(12):
            date = start + _dt.timedelta(days=steps[frequency] * i)
            if frequency != "daily":
                date = date.replace(day=1)
            value = value * (1 + rng.gauss(0, 0.01))
            observations[date.isoformat()] = round(value, 2)
        if series_id in empty_newest:
            observations[max(observations)] = ""
        series[series_id] = {"units": units, "observations": observations}
    return {"source": "open-fred", "series": series, "updatedAt": "2025-01-12T00:00:00Z"}


def software_updates() -> dict:
    return {
        "updates": [
            {
                "version": "1.1.0",
                "date": "2025-01-20",
                "description": "Current release.",
                "download_url": "https://example.invalid/orvantelix-1.1.0",
                "release_notes": "Stand-in release notes.",
                "mandatory": False,
            }
        ]
    }
