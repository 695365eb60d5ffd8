"""`OhlcvBarView`, the `bar` a backtest hands `on_bar`: the current row as a read-only mapping, plus the history
of each field by offset (`bar.close[0]` now, `bar.close[1]` the bar before, warm-up included; None beyond)."""

from collections.abc import Mapping
from typing import Any

FIELDS = ("open", "high", "low", "close", "volume", "t")


class OhlcvOffsetSeries:
    def __init__(self, bars: list, index: int, field: str):
        self._bars, self._index, self._field = bars, index, field

    def __len__(self) -> int:
        return self._index + 1

    def __getitem__(self, offset: int) -> Any:
        if not isinstance(offset, int) or offset < 0 or offset > self._index:
            return None
        return self._bars[self._index - offset].get(self._field)


class OhlcvBarView(Mapping):
    def __init__(self, bars: list, index: int):
        self._row = dict(bars[index])
        self.bars_back = index + 1
        for field in FIELDS:
            setattr(self, field, OhlcvOffsetSeries(bars, index, field))

    def __getitem__(self, key: str) -> Any:
        return self._row[key]

    def __iter__(self):
        return iter(self._row)

    def __len__(self) -> int:
        return len(self._row)

    def __repr__(self) -> str:
        return f"OhlcvBarView({self._row!r})"
