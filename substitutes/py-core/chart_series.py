"""`ChartIndicatorSeries`: the indicator lines and histograms a strategy adds to its backtest result.

Standard library only: a strategy's own process loads it. Points are `{time, value}` rows; times become Unix
seconds, rows with a bad time or a non-finite value are dropped.
"""

import math
import uuid
from dataclasses import dataclass, field
from datetime import date, datetime, timezone
from typing import Any, Literal, Optional

DEFAULT_RESULT_KEY = "chart_indicator_series"
Pane = Literal["main", "separate"]
RenderKind = Literal["line", "histogram"]
LineStyle = Literal["solid", "dotted"]


def coerce_chart_time(t: Any) -> Optional[int]:
    """Unix seconds from a datetime (naive is UTC), a date, an ISO text or a number; None when it is none."""
    if isinstance(t, bool):
        return None
    if isinstance(t, (int, float)):
        return int(t) if math.isfinite(t) else None
    if isinstance(t, datetime):
        return int((t if t.tzinfo else t.replace(tzinfo=timezone.utc)).timestamp())
    if isinstance(t, date):
        return int(datetime(t.year, t.month, t.day, tzinfo=timezone.utc).timestamp())
    if isinstance(t, str) and t.strip():
        try:
            return coerce_chart_time(datetime.fromisoformat(t.strip().replace("Z", "+00:00")))
        except ValueError:
            return None
    return None


@dataclass
class SeriesEntry:
    id: str
    name: str
    pane: str
    render: str
    line_style: Optional[str]
    points: list = field(default_factory=list)
    color: Optional[str] = None
    symbol: Optional[str] = None
    pane_id: Optional[str] = None

    def to_json_dict(self) -> dict:
        out = {
            "id": self.id,
            "name": self.name,
            "pane": self.pane,
            "render": self.render,
            "line_style": self.line_style,
            "points": self.points,
        }
        for key in ("color", "symbol", "pane_id"):
            if getattr(self, key):
                out[key] = getattr(self, key)
        return out


def _points(rows: Any) -> list[dict]:
    out = []
    for row in rows or []:
        if not isinstance(row, dict):
            continue
        time = coerce_chart_time(row.get("time"))
        value = row.get("value")
        if time is None or isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isfinite(value):
            continue
        out.append({"time": time, "value": float(value)})
    return out


class ChartIndicatorSeries:
    def __init__(self) -> None:
        self.entries: list[SeriesEntry] = []

    def __len__(self) -> int:
        return len(self.entries)

    def add(
        self,
        points: Any,
        *,
        pane: str,
        render: str,
        line_style: Optional[str] = None,
        id: Optional[str] = None,
        name: Optional[str] = None,
        color: Optional[str] = None,
        symbol: Optional[str] = None,
        pane_id: Optional[str] = None,
    ) -> SeriesEntry:
        if pane not in ("main", "separate"):
            raise ValueError('pane must be "main" or "separate"')
        if render not in ("line", "histogram"):
            raise ValueError('render must be "line" or "histogram"')
        if render == "line" and line_style not in ("solid", "dotted"):
            raise ValueError('a line needs line_style "solid" or "dotted"')
        series_id = id or f"series_{uuid.uuid4().hex[:8]}"
        entry = SeriesEntry(
            id=series_id,
            name=name or series_id,
            pane=pane,
            render=render,
            line_style=line_style if render == "line" else None,
            points=_points(points),
            color=color,
            symbol=(symbol or "").strip().upper() or None,
            pane_id=(pane_id or None) if pane == "separate" else None,
        )
        self.entries.append(entry)
        return entry

    def to_payload(self) -> list[dict]:
        return [entry.to_json_dict() for entry in self.entries]

    def to_result_dict(self, key: str = DEFAULT_RESULT_KEY) -> dict:
        return {key: self.to_payload()}

    def merge_into(self, result: dict, key: str = DEFAULT_RESULT_KEY) -> dict:
        merged = dict(result)
        merged[key] = self.to_payload()
        return merged
