"""Independent numerical reference for the chart indicators, written with NumPy's vectorised and rolling
operations rather than the per-index loops of the web computation.

Reads {"bars": [{time,o,h,l,c,v}...], "cases": [{"id", "params"}...]} as JSON on stdin, with numeric
parameters already clamped, and writes one map per case: output key -> list of one value per bar, null where
the value is undefined. The MACD histogram colours are left to the web tests.
"""

import json
import sys

import numpy as np
from numpy.lib.stride_tricks import sliding_window_view


def undefined(n):
    return np.full(n, np.nan)


def windows(x, p):
    """Rows of the full windows; row k covers indexes k..k+p-1 and so ends at index k+p-1."""
    if len(x) < p:
        return np.empty((0, p))
    return sliding_window_view(x, p)


def place(n, p, values):
    out = undefined(n)
    out[p - 1 : p - 1 + len(values)] = values
    return out


def sma(x, p):
    return place(len(x), p, windows(x, p).mean(axis=1))


def recursive(x, p, seed_index, seed, step):
    out = undefined(len(x))
    out[seed_index] = seed
    for i in range(seed_index + 1, len(x)):
        out[i] = step(out[i - 1], x[i])
    return out


def ema(x, p):
    if len(x) < p:
        return undefined(len(x))
    a = 2.0 / (p + 1)
    return recursive(x, p, p - 1, x[:p].mean(), lambda prev, v: v * a + prev * (1 - a))


def wma(x, p):
    weights = np.arange(1, p + 1, dtype=float)
    return place(len(x), p, windows(x, p) @ weights / weights.sum())


def wilder(x, p):
    if len(x) < p:
        return undefined(len(x))
    return recursive(x, p, p - 1, x[:p].mean(), lambda prev, v: (prev * (p - 1) + v) / p)


def wilder_full(x, p):
    full = np.all(np.isfinite(windows(x, p)), axis=1)
    if not full.any():
        return undefined(len(x))
    start = int(np.argmax(full)) + p - 1
    seed = x[start - p + 1 : start + 1].mean()
    return recursive(x, p, start, seed, lambda prev, v: (prev * (p - 1) + v) / p)


def rolling_max(x, p):
    return place(len(x), p, windows(x, p).max(axis=1))


def rolling_min(x, p):
    return place(len(x), p, windows(x, p).min(axis=1))


def true_range(h, l, c):
    prev = np.concatenate(([np.nan], c[:-1]))
    tr = np.fmax(h - l, np.fmax(np.abs(h - prev), np.abs(l - prev)))
    tr[0] = h[0] - l[0]
    return tr


def source(cols, name):
    o, h, l, c = cols["o"], cols["h"], cols["l"], cols["c"]
    return {
        "open": o,
        "high": h,
        "low": l,
        "hl2": (h + l) / 2,
        "hlc3": (h + l + c) / 3,
        "ohlc4": (o + h + l + c) / 4,
    }.get(name, c)


def compute(ident, cols, params):
    n = len(cols["c"])
    h, l, c, v = cols["h"], cols["l"], cols["c"], cols["v"]
    p = params.get("period")
    x = source(cols, params.get("source", "hlc3" if ident == "vwap" else "close"))
    if ident == "sma":
        return {"sma": sma(x, p)}
    if ident == "ema":
        return {"ema": ema(x, p)}
    if ident == "wma":
        return {"wma": wma(x, p)}
    if ident == "bollinger":
        middle = sma(x, p)
        sd = place(n, p, windows(x, p).std(axis=1))
        return {"upper": middle + params["mult"] * sd, "middle": middle, "lower": middle - params["mult"] * sd}
    if ident == "rsi":
        d = np.diff(x, prepend=x[:1])
        g, lo = wilder(np.where(d > 0, d, 0.0), p), wilder(np.where(d < 0, -d, 0.0), p)
        with np.errstate(divide="ignore", invalid="ignore"):
            return {"rsi": np.where(lo == 0, 100.0, 100 - 100 / (1 + g / lo))}
    if ident == "macd":
        line = ema(x, params["fast"]) - ema(x, params["slow"])
        g = params["signal"]
        signal = undefined(n)
        defined = np.flatnonzero(~np.isnan(line))
        if len(defined) and defined[0] + g - 1 < n and np.all(np.isfinite(line[defined[0] : defined[0] + g])):
            b = 2.0 / (g + 1)
            start = defined[0] + g - 1
            signal = recursive(line, g, start, line[defined[0] : start + 1].mean(), lambda prev, m: m * b + prev * (1 - b))
        return {"macd": line, "signal": signal, "histogram": line - signal}
    if ident == "stochastic":
        kp, ks = params["kPeriod"], params["kSmooth"]
        hh, ll = rolling_max(h, kp), rolling_min(l, kp)
        with np.errstate(divide="ignore", invalid="ignore"):
            raw = np.where(hh == ll, 50.0, 100 * (c - ll) / (hh - ll))
        raw[np.isnan(hh)] = np.nan
        k = raw if ks == 1 else sma(raw, ks)
        return {"k": k, "d": sma(k, params["dPeriod"])}
    if ident == "atr":
        return {"atr": wilder(true_range(h, l, c), p)}
    if ident == "obv":
        return {"obv": np.concatenate(([0.0], np.cumsum(np.sign(np.diff(c)) * v[1:])))}
    if ident == "vwap":
        volume = np.cumsum(v)
        with np.errstate(divide="ignore", invalid="ignore"):
            return {"vwap": np.where(volume > 0, np.cumsum(x * v) / volume, np.nan)}
    if ident == "donchian":
        upper, lower = rolling_max(h, p), rolling_min(l, p)
        return {"upper": upper, "middle": (upper + lower) / 2, "lower": lower}
    if ident == "adx":
        up = np.diff(h, prepend=h[:1])
        down = -np.diff(l, prepend=l[:1])
        plus_dm = np.where((up > down) & (up > 0), up, 0.0)
        minus_dm = np.where((down > up) & (down > 0), down, 0.0)
        s_tr = wilder_full(true_range(h, l, c), p)
        positive = np.nan_to_num(s_tr, nan=0.0) > 0
        with np.errstate(divide="ignore", invalid="ignore"):
            plus_di = np.where(positive, 100 * wilder_full(plus_dm, p) / s_tr, np.nan)
            minus_di = np.where(positive, 100 * wilder_full(minus_dm, p) / s_tr, np.nan)
            total = plus_di + minus_di
            dx = np.where(total == 0, 0.0, 100 * np.abs(plus_di - minus_di) / total)
        dx[~positive] = np.nan
        return {"adx": wilder_full(dx, p), "plusDi": plus_di, "minusDi": minus_di}
    if ident == "cci":
        tp = (h + l + c) / 3
        m = sma(tp, p)
        rows = windows(tp, p)
        md = place(n, p, np.abs(rows - rows.mean(axis=1, keepdims=True)).mean(axis=1))
        with np.errstate(divide="ignore", invalid="ignore"):
            return {"cci": np.where(md != 0, (tp - m) / (0.015 * md), np.nan)}
    if ident == "roc":
        prev = np.concatenate((np.full(min(p, n), np.nan), x[: max(n - p, 0)]))
        with np.errstate(divide="ignore", invalid="ignore"):
            return {"roc": np.where(prev != 0, (x - prev) / prev * 100, np.nan)}
    if ident == "williams-r":
        hh, ll = rolling_max(h, p), rolling_min(l, p)
        with np.errstate(divide="ignore", invalid="ignore"):
            out = np.where(hh == ll, -50.0, (hh - c) / (hh - ll) * -100)
        out[np.isnan(hh)] = np.nan
        return {"williamsR": out}
    raise ValueError(f"unknown indicator {ident}")


def main():
    request = json.load(sys.stdin)
    bars = request["bars"]
    cols = {key: np.array([float(bar[key]) for bar in bars]) for key in ("o", "h", "l", "c", "v")}
    answers = []
    for case in request["cases"]:
        result = compute(case["id"], cols, case["params"])
        answers.append({key: [float(value) if np.isfinite(value) else None for value in series] for key, series in result.items()})
    json.dump(answers, sys.stdout)


if __name__ == "__main__":
    main()
