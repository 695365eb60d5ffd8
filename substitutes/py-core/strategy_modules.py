"""The public modules a strategy imports, made importable in the child process that runs it.

Script runs, debug runs and backtests all call `install_strategy_modules` before the entry file is loaded, so
`from orvantelix.inputs import params` (and its legacy spellings) works in each. A backtest hands in the
modal's typed inputs; a script or debug run hands in none, so `params` is an empty namespace and a strategy
written as documented (`NAME = params.NAME if hasattr(params, "NAME") else default`) takes its defaults.

Besides the inputs, the runtime module is there with nothing set (`account`, `chart_indicators` and the data
objects are None outside an engine's backtest), and the Fama-French module with its two row helpers.

This file is also sent whole as the source of a script run's bootstrap: it imports only the standard library
and has no `from __future__` line.
"""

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


def _fama_french_module():
    module = types.ModuleType("orvantelix.fama_french")
    module.zv = None

    def factor_rows_chronological(dataset):
        """The dataset's rows as (YYYYMM, values) pairs, oldest first."""
        rows = dataset.get("rows") if isinstance(dataset, dict) else None
        return sorted(rows.items()) if isinstance(rows, dict) else []

    def latest_factor_row(dataset):
        """The newest (YYYYMM, values) pair, or None when the dataset has no rows."""
        rows = factor_rows_chronological(dataset)
        return rows[-1] if rows else None

    module.factor_rows_chronological = factor_rows_chronological
    module.latest_factor_row = latest_factor_row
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
    """Makes the strategy modules importable; `values` (name -> typed value) become the attributes of `params`."""
    made = {
        "orvantelix.inputs": _inputs_module(dict(values or {})),
        "orvantelix.backtest.runtime": _runtime_module(),
        "orvantelix.fama_french": _fama_french_module(),
    }
    for path, module in made.items():
        _place(path, module)
        for alias in _ALIASES[path]:
            _place(alias, module)
