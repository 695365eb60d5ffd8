"""`PaperAccount`, the cash account a strategy trades in: opens and closes move the cash, marks move the equity.

Standard library only: a strategy's own process loads it. The backtest harness builds one from the request's
account block and ticks it at every bar; scripts may build their own. No margin, fees or automatic stops.
"""

import math
import statistics
import uuid
from dataclasses import asdict, dataclass
from datetime import datetime
from typing import Any, Optional

_SIDES = ("long", "short")


@dataclass
class OpenPosition:
    id: str
    symbol: str
    side: str
    qty: float
    entry_price: float
    sl_price: Optional[float] = None
    tp_price: Optional[float] = None
    entry_time: Optional[str] = None


def _pct_to_fraction(value: float) -> float:
    """A value above 1 is a whole percent (2 means 2 %); 1 or less is already a fraction."""
    return value / 100.0 if value > 1 else value


def _time_text(value: Any) -> Optional[str]:
    if value is None:
        return None
    return value.isoformat() if isinstance(value, datetime) else str(value)


def _one_of(first: Any, second: Any, what: str) -> None:
    if first is not None and second is not None:
        raise ValueError(f"give at most one of the {what} settings")


class PaperAccount:
    def __init__(
        self,
        starting_balance: float,
        *,
        sl_pct: Optional[float] = None,
        sl_dollars: Optional[float] = None,
        tp_pct: Optional[float] = None,
        tp_dollars: Optional[float] = None,
        risk_pct_per_trade: Optional[float] = None,
        risk_fixed_per_trade: Optional[float] = None,
    ):
        if not isinstance(starting_balance, (int, float)) or not starting_balance > 0:
            raise ValueError("starting_balance must be above 0")
        _one_of(sl_pct, sl_dollars, "stop-loss")
        _one_of(tp_pct, tp_dollars, "take-profit")
        _one_of(risk_pct_per_trade, risk_fixed_per_trade, "risk")
        self.starting_balance = float(starting_balance)
        self.cash = float(starting_balance)
        self.realized_pnl = 0.0
        self.sl_pct, self.sl_dollars, self.tp_pct, self.tp_dollars = sl_pct, sl_dollars, tp_pct, tp_dollars
        self.risk_pct_per_trade, self.risk_fixed_per_trade = risk_pct_per_trade, risk_fixed_per_trade
        self.equity_history: list[dict] = []
        self._positions: dict[str, OpenPosition] = {}
        self._closed: list[dict] = []
        self._last_prices: dict[str, float] = {}
        self._last_equity: Optional[float] = None
        self._last_tick_time: Any = None
        self._exposure_history: list[float] = []
        for name in (
            "max_drawdown",
            "calmar_ratio",
            "sharpe_ratio",
            "sortino_ratio",
            "volatility",
            "risk_adjusted_return",
            "average_trade_expectancy",
            "average_win",
            "average_loss",
            "profit_factor",
            "cagr",
            "current_exposure",
            "average_exposure",
            "max_exposure",
        ):
            setattr(self, name, 0.0)

    # ---- the book

    @property
    def balance(self) -> float:
        return self.cash

    @property
    def open_positions(self) -> list[dict]:
        return [asdict(p) for p in self._positions.values()]

    @property
    def closed_trades(self) -> list[dict]:
        return self._closed

    def _mark(self, position: OpenPosition, prices: dict) -> float:
        mark = prices.get(position.symbol)
        return float(mark) if isinstance(mark, (int, float)) and math.isfinite(mark) else position.entry_price

    @staticmethod
    def _marks(prices: Any) -> dict:
        return {str(k).strip().upper(): v for k, v in (prices or {}).items()} if isinstance(prices, dict) else {}

    def unrealized_pnl(self, prices: Any = None) -> float:
        marks = self._marks(prices)
        total = 0.0
        for p in self._positions.values():
            move = self._mark(p, marks) - p.entry_price
            total += move * p.qty if p.side == "long" else -move * p.qty
        return total

    def equity(self, prices: Any = None) -> float:
        marks = self._marks(prices)
        value = 0.0
        for p in self._positions.values():
            value += self._mark(p, marks) * p.qty * (1 if p.side == "long" else -1)
        return self.cash + value

    def _snapshot(self, prices: dict, time: Any = None) -> dict:
        equity = self.equity(prices)
        self._last_prices = dict(prices)
        self._last_equity = equity
        self.equity_history.append({"equity": equity, "balance": self.cash, "time": _time_text(time)})
        notional = sum(abs(p.qty) * p.entry_price for p in self._positions.values())
        self._exposure_history.append(notional / equity if equity > 0 else 0.0)
        return {
            "starting_balance": self.starting_balance,
            "cash": self.cash,
            "balance": self.cash,
            "equity": equity,
            "unrealized_pnl": self.unrealized_pnl(prices),
            "realized_pnl": self.realized_pnl,
            "open_positions": self.open_positions,
            "closed_trades": list(self._closed),
            "tick_prices": dict(prices),
        }

    def prime_bar_time(self, time: Any) -> None:
        self._last_tick_time = time

    def tick(self, prices: Any, *, time: Any = None) -> dict:
        if time is not None:
            self._last_tick_time = time
        return self._snapshot(self._marks(prices), time)

    def _default_level(self, side: str, entry: float, pct: Optional[float], dollars: Optional[float], sign: int):
        # sign -1: the stop (below a long's entry), +1: the target (above it); shorts the reverse.
        direction = sign if side == "long" else -sign
        if pct is not None:
            return entry * (1 + direction * _pct_to_fraction(float(pct)))
        if dollars is not None:
            return entry + direction * float(dollars)
        return None

    def open_trade(
        self,
        symbol: str,
        side: str,
        qty: float,
        entry_price: float,
        *,
        sl_price: Optional[float] = None,
        tp_price: Optional[float] = None,
        position_id: Optional[str] = None,
    ) -> dict:
        symbol = str(symbol or "").strip().upper()
        if not symbol:
            raise ValueError("symbol must not be empty")
        if side not in _SIDES:
            raise ValueError('side must be "long" or "short"')
        qty, entry_price = float(qty), float(entry_price)
        if not qty > 0 or not entry_price > 0:
            raise ValueError("qty and entry_price must be above 0")
        position_id = str(position_id) if position_id is not None else str(uuid.uuid4())
        if position_id in self._positions:
            raise ValueError(f"position {position_id} is already open")
        if side == "long" and qty * entry_price > self.cash:
            raise ValueError(f"not enough cash: {qty * entry_price:.2f} needed, {self.cash:.2f} held")
        if sl_price is None:
            sl_price = self._default_level(side, entry_price, self.sl_pct, self.sl_dollars, -1)
        if tp_price is None:
            tp_price = self._default_level(side, entry_price, self.tp_pct, self.tp_dollars, 1)
        position = OpenPosition(
            id=position_id,
            symbol=symbol,
            side=side,
            qty=qty,
            entry_price=entry_price,
            sl_price=sl_price,
            tp_price=tp_price,
            entry_time=_time_text(self._last_tick_time),
        )
        self._positions[position_id] = position
        self.cash += -qty * entry_price if side == "long" else qty * entry_price
        return self._snapshot({symbol: entry_price})

    def close_trade(self, position_id: str, exit_price: float) -> dict:
        position = self._positions.pop(str(position_id), None)
        if position is None:
            raise KeyError(f"no open position {position_id}")
        pnl = (exit_price - position.entry_price) * position.qty
        pnl = pnl if position.side == "long" else -pnl
        self.cash += exit_price * position.qty if position.side == "long" else -exit_price * position.qty
        self.realized_pnl += pnl
        self._closed.append(
            {
                "position_id": position.id,
                "symbol": position.symbol,
                "side": position.side,
                "qty": position.qty,
                "entry_price": position.entry_price,
                "exit_price": exit_price,
                "realized_pnl": pnl,
                "entry_time": position.entry_time,
                "exit_time": _time_text(self._last_tick_time),
            }
        )
        return self._snapshot({})

    def _close_all(self, side: str, exit_price: float, symbol: str) -> list[dict]:
        key = str(symbol or "").strip().upper()
        chosen = [p.id for p in self._positions.values() if p.side == side and p.symbol == key]
        return [self.close_trade(position_id, exit_price) for position_id in chosen]

    def close_all_longs(self, exit_price: float, *, symbol: str) -> list[dict]:
        return self._close_all("long", exit_price, symbol)

    def close_all_shorts(self, exit_price: float, *, symbol: str) -> list[dict]:
        return self._close_all("short", exit_price, symbol)

    def position_size_for_risk(self, entry_price: float, stop_price: float, *, equity_for_risk=None) -> float:
        distance = abs(float(entry_price) - float(stop_price))
        if distance == 0:
            raise ValueError("entry_price and stop_price must differ")
        if self.risk_pct_per_trade is not None:
            base = float(equity_for_risk) if equity_for_risk is not None else self.cash
            budget = base * float(self.risk_pct_per_trade) / 100.0
        elif self.risk_fixed_per_trade is not None:
            budget = float(self.risk_fixed_per_trade)
        else:
            raise ValueError("no risk setting: give risk_pct_per_trade or risk_fixed_per_trade")
        return budget / distance

    # ---- metrics

    def _returns(self) -> list[float]:
        return [t["realized_pnl"] / self.starting_balance for t in self._closed]

    def _current_equity(self, prices: Any = None) -> float:
        if prices:
            return self.equity(prices)
        if self._last_prices:
            return self.equity(self._last_prices)
        return self._last_equity if self._last_equity is not None else self.cash

    def calculate_total_pnl(self) -> float:
        return self.realized_pnl

    def calculate_total_return(self, prices: Any = None) -> float:
        return (self._current_equity(prices) - self.starting_balance) / self.starting_balance

    def calculate_max_draw_down(self) -> float:
        peak, drawdown = self.starting_balance, 0.0
        for point in self.equity_history:
            peak = max(peak, point["equity"])
            if peak > 0:
                drawdown = max(drawdown, (peak - point["equity"]) / peak)
        self.max_drawdown = drawdown
        return drawdown

    def _span_years(self, start_date: Any, end_date: Any) -> Optional[float]:
        def moment(value: Any) -> Optional[datetime]:
            if isinstance(value, datetime):
                return value
            try:
                return datetime.fromisoformat(str(value).replace("Z", "+00:00")) if value else None
            except ValueError:
                return None

        times = [moment(start_date), moment(end_date)]
        if None in times:
            stamped = [m for m in (moment(p["time"]) for p in self.equity_history) if m is not None]
            times = [stamped[0], stamped[-1]] if len(stamped) >= 2 else [None, None]
        if None in times:
            return None
        first, last = times
        if (first.tzinfo is None) != (last.tzinfo is None):
            return None
        seconds = (last - first).total_seconds()
        return seconds / (365.25 * 86400) if seconds > 0 else None

    def calculate_cagr(self, start_date: Any = None, end_date: Any = None, *, prices: Any = None) -> float:
        years = self._span_years(start_date, end_date) or 1.0
        growth = self._current_equity(prices) / self.starting_balance
        self.cagr = growth ** (1 / years) - 1 if growth > 0 else -1.0
        return self.cagr

    def calculate_calmar_ratio(self, annualized_return: Optional[float] = None, *, prices: Any = None) -> float:
        if annualized_return is None:
            annualized_return = self.calculate_cagr(prices=prices)
            if annualized_return == 0 and self._span_years(None, None) is None:
                annualized_return = self.calculate_total_return(prices)
        drawdown = self.calculate_max_draw_down()
        self.calmar_ratio = annualized_return / drawdown if drawdown > 1e-12 else math.inf
        return self.calmar_ratio

    def calculate_sharpe_ratio(self, risk_free_rate: float = 0) -> float:
        returns = self._returns()
        deviation = statistics.pstdev(returns) if len(returns) > 1 else 0.0
        mean = statistics.fmean(returns) if returns else 0.0
        self.sharpe_ratio = (mean - risk_free_rate) / deviation if deviation > 1e-12 else 0.0
        return self.sharpe_ratio

    def calculate_sortino_ratio(self, risk_free_rate: float = 0) -> float:
        returns = self._returns()
        mean = statistics.fmean(returns) if returns else 0.0
        downside = [r - risk_free_rate for r in returns if r < risk_free_rate]
        if not downside:
            self.sortino_ratio = math.inf if mean > risk_free_rate else 0.0
        else:
            deviation = math.sqrt(sum(d * d for d in downside) / len(returns))
            self.sortino_ratio = (mean - risk_free_rate) / deviation if deviation > 1e-12 else 0.0
        return self.sortino_ratio

    def calculate_volatility(self) -> float:
        returns = self._returns()
        self.volatility = statistics.pstdev(returns) * 100 if len(returns) > 1 else 0.0
        return self.volatility

    def calculate_risk_adjusted_return(self, risk_free_rate: float = 0) -> float:
        returns = self._returns()
        mean = statistics.fmean(returns) if returns else 0.0
        deviation = statistics.pstdev(returns) if len(returns) > 1 else 0.0
        if deviation > 1e-12:
            self.risk_adjusted_return = (mean - risk_free_rate) / deviation
        else:
            self.risk_adjusted_return = math.inf if mean > risk_free_rate else 0.0
        return self.risk_adjusted_return

    def calculate_average_trade_expectancy(self) -> float:
        pnls = [t["realized_pnl"] for t in self._closed]
        wins = [p for p in pnls if p > 0]
        losses = [p for p in pnls if p <= 0]
        self.average_win = statistics.fmean(wins) if wins else 0.0
        self.average_loss = statistics.fmean(losses) if losses else 0.0
        rate = len(wins) / len(pnls) if pnls else 0.0
        self.average_trade_expectancy = rate * self.average_win + (1 - rate) * self.average_loss
        return self.average_trade_expectancy

    def calculate_profit_factor(self) -> float:
        gross_profit = sum(t["realized_pnl"] for t in self._closed if t["realized_pnl"] > 0)
        gross_loss = -sum(t["realized_pnl"] for t in self._closed if t["realized_pnl"] < 0)
        if gross_loss > 0:
            self.profit_factor = gross_profit / gross_loss
        else:
            self.profit_factor = math.inf if gross_profit > 0 else 0.0
        return self.profit_factor

    def calculate_exposure_metrics(self, prices: Any = None) -> dict:
        equity = self._current_equity(prices)
        notional = sum(abs(p.qty) * p.entry_price for p in self._positions.values())
        self.current_exposure = notional / equity if equity > 0 else 0.0
        history = self._exposure_history or [self.current_exposure]
        self.average_exposure = statistics.fmean(history) * 100
        self.max_exposure = max(history) * 100
        return {
            "current_exposure": self.current_exposure,
            "average_exposure": self.average_exposure,
            "max_exposure": self.max_exposure,
        }

    def refresh_metrics(self, prices: Any = None, *, risk_free_rate: float = 0, calmar_annualized_return=None) -> dict:
        self.calculate_exposure_metrics(prices)
        self.calculate_max_draw_down()
        self.calculate_cagr(prices=prices)
        self.calculate_calmar_ratio(calmar_annualized_return, prices=prices)
        self.calculate_sortino_ratio(risk_free_rate)
        self.calculate_sharpe_ratio(risk_free_rate)
        self.calculate_volatility()
        self.calculate_profit_factor()
        self.calculate_average_trade_expectancy()
        self.calculate_risk_adjusted_return(risk_free_rate)
        return {
            "max_drawdown": self.max_drawdown,
            "calmar_ratio": self.calmar_ratio,
            "sortino_ratio": self.sortino_ratio,
            "sharpe_ratio": self.sharpe_ratio,
            "cagr": self.cagr,
            "volatility": self.volatility,
            "profit_factor": self.profit_factor,
            "average_trade_expectancy": self.average_trade_expectancy,
            "average_win": self.average_win,
            "average_loss": self.average_loss,
            "risk_adjusted_return": self.risk_adjusted_return,
            "current_exposure": self.current_exposure,
            "average_exposure": self.average_exposure,
            "max_exposure": self.max_exposure,
            "total_pnl": self.calculate_total_pnl(),
            "total_return": self.calculate_total_return(prices),
        }
