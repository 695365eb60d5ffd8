"""Result frames of the engine stand-in's backtest: 5,000 bars of one symbol for a few crossover windows,
written as one JSON object {"FAST,SLOW": frame text} to the file named by the first argument."""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "substitutes", "py-core"))

import backtest_channel  # noqa: E402

BARS = 5000
request = {
    "symbol": ["AAPL"],
    "account": {"starting_balance": 100000},
    "ohlcv": {
        "source": "alpaca",
        "warmup_bars": 45,
        "alpaca": {
            "api_key": "bench",
            "secret": "bench",
            "timeframe_ui": "1Hour",
            "start_date": "2023-01-01",
            "end_date": "2024-12-31",
            "min_bars": BARS + 45,
        },
    },
}
job = {**backtest_channel.request_bars(request), "account": request["account"]}
frames = {}
for fast in (2, 3, 4, 5):
    for slow in (10, 20):
        result = backtest_channel.backtest_result(job, fast, slow)
        assert len(result["ohlcv"]["bars"]) == BARS
        frames[f"{fast},{slow}"] = json.dumps({"type": "result", "payload": result})
with open(sys.argv[1], "w", encoding="utf-8") as out:
    json.dump(frames, out)
