"""The public modules a strategy imports, made importable in the child process that runs it.

Script runs, debug runs and backtests all call `install_strategy_modules` before the entry file is loaded, so
`from orvantelix.inputs import params` (and its legacy spellings) works in each. A backtest hands in the
modal's typed inputs; a script or debug run hands in none, so `params` is an empty namespace and a strategy
written as documented (`NAME = params.NAME if hasattr(params, "NAME") else default`) takes its defaults.

The other modules of the strategy API are there too: the paper account (`paper_account.py`), the OHLCV loader
over the stand-in's invented prices (`ohlcv_data.py`, `invented_prices.py`), the chart series formatter
(`chart_series.py`), invented fundamentals (`fundamentals_data.py`) and the Fama-French helpers. The runtime
module has nothing set (`account`, `chart_indicators` and the data objects are None) until a backtest fills
it; `fama_french.zv` stays None, as no factor data is loaded here.

These sibling files are loaded by their paths under private names, so the run's own folder stays the only
addition to the import path. Standard library only, no `from __future__` line.
"""

import importlib.util
import os
import re
import sys
import types

_IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")
_TRUE = {"1", "true", "yes", "y", "on"}
_FALSE = {"0", "false", "no", "n", "off"}

# Module path -> the legacy paths that are the same module object.
_ALIASES = {
    "orvantelix.inputs": ("orvantelix.inputs_module", "ide.inputs", "ide.inputs_module"),
    "orvantelix.backtest.runtime": ("ide.backtest.runtime",),
    "orvantelix.fama_french": ("ide.factors_module",),
    "orvantelix.account": (
        "orvantelix.account_module",
        "orvantelix.backtest.account",
        "orvantelix.backtest.account_module",
        "ide.account_module",
        "ide.backtest.account_module",
    ),
    "orvantelix.backtest.ohlcv": ("orvantelix.backtest.ohlcv_module", "ide.backtest.ohlcv_module"),
    "orvantelix.backtest.indicator_series": (
        "orvantelix.backtest.indicator_series_module",
        "orvantelix.indicator_series",
        "orvantelix.indicator_series_module",
        "ide.indicator_series_module",
        "ide.backtest.indicator_series_module",
    ),
    "orvantelix.fundamentals": ("orvantelix.fundamentals_module", "ide.fundamentals_module"),
}
# Public module path -> (sibling file, the names it offers).
_API_FILES = {
    "orvantelix.account": ("paper_account", ("PaperAccount", "OpenPosition")),
    "orvantelix.backtest.ohlcv": (
        "ohlcv_data",
        ("ZvOhlcv", "zv_ohlcv", "to_alpaca_timeframe", "to_b2_timeframe", "ALPACA_MAX_BARS_PER_REQUEST"),
    ),
    "orvantelix.backtest.indicator_series": (
        "chart_series",
        (
            "ChartIndicatorSeries",
            "coerce_chart_time",
            "DEFAULT_RESULT_KEY",
            "SeriesEntry",
            "Pane",
            "RenderKind",
            "LineStyle",
        ),
    ),
    "orvantelix.fundamentals": (
        "fundamentals_data",
        (
            "ZvFundamentals",
            "DateKeyedTable",
            "BacktestFundamentals",
            "fundamentals_payload_for_bar",
            "fundamentals_as_of_bar",
            "get_data_with_offset",
            "fundamentals_symbol_key_from_path",
            "normalize_fundamentals_symbol_key",
            "pick_primary_fundamentals_key",
            "load_zv_fundamentals_map_from_config",
        ),
    ),
}


def _coerce(kind, value):
    kind = (kind or "str").strip().lower()
    if kind in ("int", "integer"):
        return int(value.replace(",", ""), 10)
    if kind in ("float", "double", "number"):
        return float(value.replace(",", ""))
    if kind in ("bool", "boolean"):
        lowered = value.lower()
        if lowered in _TRUE:
            return True
        if lowered in _FALSE:
            return False
        raise ValueError(f"not a boolean: {value!r}")
    return value


def _inputs_module(values):
    module = types.ModuleType("orvantelix.inputs")
    module.params = types.SimpleNamespace(**values)

    def apply_inputs_from_wire(wire):
        """Replaces `params` from the wire list [{name, type, value}]; malformed entries are skipped."""
        found = {}
        for item in wire if isinstance(wire, list) else []:
            if not isinstance(item, dict):
                continue
            name = item.get("name")
            if not isinstance(name, str) or not _IDENTIFIER.match(name.strip()):
                continue
            value = item.get("value")
            found[name.strip()] = _coerce(item.get("type"), str("" if value is None else value).strip())
        module.params = types.SimpleNamespace(**found)

    module.apply_inputs_from_wire = apply_inputs_from_wire
    return module


def _runtime_module():
    module = types.ModuleType("orvantelix.backtest.runtime")
    for name in ("account", "chart_indicators", "zv_fundamentals", "zv_fama_french", "zv_ohlcv", "zv_ohlcv_by_symbol"):
        setattr(module, name, None)
    return module


class ZvFamaFrench:
    """The monthly factor datasets: `datasets[name]["rows"]` maps YYYYMM to the factor values (decimal texts)."""

    def __init__(self, raw):
        self.raw = raw if isinstance(raw, dict) else {}
        datasets = self.raw.get("datasets")
        self.datasets = datasets if isinstance(datasets, dict) else {}
        self.updated_at = self.raw.get("updated_at") or self.raw.get("updatedAt")

    def dataset(self, name):
        return self.datasets.get(name)

    def rows_chronological(self, name):
        return _factor_rows_chronological(self.dataset(name))

    def latest_row(self, name):
        rows = self.rows_chronological(name)
        return rows[-1][1] if rows else None

    def row(self, name, yyyymm):
        rows = (self.dataset(name) or {}).get("rows")
        return rows.get(str(yyyymm)) if isinstance(rows, dict) else None


def _factor_rows_chronological(dataset):
    """The dataset's rows as (YYYYMM, values) pairs, oldest first."""
    rows = dataset.get("rows") if isinstance(dataset, dict) else None
    return sorted(rows.items()) if isinstance(rows, dict) else []


def _fama_french_module():
    module = types.ModuleType("orvantelix.fama_french")
    module.zv = None
    module.ZvFamaFrench = ZvFamaFrench

    def latest_factor_row(dataset):
        """The newest (YYYYMM, values) pair, or None when the dataset has no rows."""
        rows = _factor_rows_chronological(dataset)
        return rows[-1] if rows else None

    def load_zv_fama_french_from_config(config):
        """No factor data is served to a strategy's process here: the module's `zv` stays None."""
        module.zv = None
        return None

    module.factor_rows_chronological = _factor_rows_chronological
    module.latest_factor_row = latest_factor_row
    module.load_zv_fama_french_from_config = load_zv_fama_french_from_config
    return module


def _sibling(name):
    """A file of this folder, loaded once under a private name (the import path is left alone)."""
    key = "_orv_strategy_api_" + name
    module = sys.modules.get(key)
    if module is None:
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name + ".py")
        spec = importlib.util.spec_from_file_location(key, path)
        module = importlib.util.module_from_spec(spec)
        sys.modules[key] = module
        spec.loader.exec_module(module)
    return module


def _api_module(path, file_name, names):
    source = _sibling(file_name)
    module = types.ModuleType(path)
    for name in names:
        setattr(module, name, getattr(source, name))
    return module


def _package(name):
    module = sys.modules.get(name)
    if module is None:
        module = types.ModuleType(name)
        module.__path__ = []
        sys.modules[name] = module
        parent, _, leaf = name.rpartition(".")
        if parent:
            setattr(_package(parent), leaf, module)
    return module


def _place(path, module):
    parent, _, leaf = path.rpartition(".")
    sys.modules[path] = module
    setattr(_package(parent), leaf, module)


def install_strategy_modules(values=None):
    """Makes the strategy modules importable; `values` (name -> typed value) become the attributes of `params`.

    Returns the public modules by path, so a backtest can fill the runtime and preload `zv_ohlcv`.
    """
    _sibling("ohlcv_data").bars_source = _sibling("invented_prices").bars_for
    made = {
        "orvantelix.inputs": _inputs_module(dict(values or {})),
        "orvantelix.backtest.runtime": _runtime_module(),
        "orvantelix.fama_french": _fama_french_module(),
    }
    for path, (file_name, names) in _API_FILES.items():
        made[path] = _api_module(path, file_name, names)
    for path, module in made.items():
        _place(path, module)
        for alias in _ALIASES[path]:
            _place(alias, module)
    return made
