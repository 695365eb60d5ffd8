#!/usr/bin/python3
"""Reference for the Fama-French factor regression of the web interface, computed independently with NumPy.

Reads one JSON object on standard input: {"bars": [{t, c}, ...], "payload": <factors payload>,
"windows": [months, ...]} and writes {"<window>": {"ff3": result|null, "ff5": result|null}} to standard
output. A result is {alpha, betas: {column: beta}, rSquared, adjRSquared, observations, startMonth, endMonth}.

Month-end closes are found by sorting the bars by time and keeping each UTC month's last close; the fit is
numpy.linalg.lstsq on [1, factors] (not the normal equations the interface solves).
"""

from __future__ import annotations

import datetime as dt
import json
import sys

import numpy as np

MODELS = {
    "ff3": ("ff3_monthly", ["Mkt-RF", "SMB", "HML"]),
    "ff5": ("ff5_monthly", ["Mkt-RF", "SMB", "HML", "RMW", "CMA"]),
}
MIN_MONTHS = 24


def parse_time(value) -> dt.datetime | None:
    if isinstance(value, (int, float)):
        return dt.datetime.fromtimestamp(value / 1000, tz=dt.timezone.utc)
    if not isinstance(value, str) or not value:
        return None
    try:
        parsed = dt.datetime.fromisoformat(value.replace("Z", "+00:00"))
    except ValueError:
        return None
    return parsed if parsed.tzinfo else parsed.replace(tzinfo=dt.timezone.utc)


def month_returns(bars: list[dict]) -> dict[str, float]:
    dated = []
    for index, bar in enumerate(bars):
        when = parse_time(bar.get("t"))
        try:
            close = float(bar.get("c"))
        except (TypeError, ValueError):
            continue
        if when is None or not np.isfinite(close) or close <= 0:
            continue
        dated.append((when, index, close))
    dated.sort()
    month_end: dict[str, float] = {}
    for when, _, close in dated:
        month_end[when.astimezone(dt.timezone.utc).strftime("%Y%m")] = close
    months = sorted(month_end)
    return {m: month_end[m] / month_end[p] - 1 for p, m in zip(months, months[1:])}


def number(value) -> float | None:
    if value is None:
        return None
    if isinstance(value, str):
        value = value.strip()
        if value == "":
            return 0.0
    try:
        result = float(value)
    except (TypeError, ValueError):
        return None
    return result if np.isfinite(result) else None


def fit(returns: dict[str, float], payload: dict, model: str, window: int) -> dict | None:
    dataset, columns = MODELS[model]
    rows = payload.get("datasets", {}).get(dataset, {}).get("rows", {})
    sample = []
    for month in sorted(k for k in rows if len(k) == 6 and k.isdigit()):
        row = rows[month] or {}
        rf = number(row.get("RF"))
        factors = [number(row.get(c)) for c in columns]
        if month not in returns or rf is None or any(f is None for f in factors):
            continue
        sample.append((month, returns[month] - rf, factors))
    if window > 0:
        sample = sample[-window:]
    if len(sample) < MIN_MONTHS:
        return None
    y = np.array([s[1] for s in sample])
    x = np.column_stack([np.ones(len(sample)), np.array([s[2] for s in sample])])
    beta, *_ = np.linalg.lstsq(x, y, rcond=None)
    residual = y - x @ beta
    sse = float(residual @ residual)
    sst = float(((y - y.mean()) ** 2).sum())
    r2 = 1 - sse / sst if sst > 0 else 0.0
    n, p = x.shape
    adj = 1 - (1 - r2) * (n - 1) / (n - p) if n > p else r2
    return {
        "alpha": float(beta[0]),
        "betas": {c: float(b) for c, b in zip(columns, beta[1:])},
        "rSquared": r2,
        "adjRSquared": adj,
        "observations": n,
        "startMonth": sample[0][0],
        "endMonth": sample[-1][0],
    }


def main() -> None:
    request = json.load(sys.stdin)
    returns = month_returns(request["bars"])
    out = {}
    for window in request.get("windows", [60]):
        out[str(window)] = {model: fit(returns, request["payload"], model, window) for model in MODELS}
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
