// The state of the algo trading parameters dialog and the rules it follows, apart from its drawing: the
// parameter rows, the timer field, the fundamentals picker and the settings handed to the chart on Apply.
import { readNumberText } from '../../frame';
import { fundamentalsSymbolFromPath, normalizeFundamentalsPath, validateParamValue } from '../../workspace';
import { defaultFundamentalsPath, timerIntervalRules } from '../hub/runPayloads';
import { normalizeForwardParams, type ForwardParamMap } from '../../markets';

/** What the dialog hands its owner on Apply. */
export interface AlgoRunSettings {
  forwardParams: ForwardParamMap;
  fundamentalsPaths?: string[];
  includeFactors?: true;
  timerIntervalMs: number | null;
}

export interface AlgoModalValues {
  rows: ForwardParamMap;
  timerIntervalMs: string;
  includeFundamentals: boolean;
  includeFactors: boolean;
  fundamentalsPickerValues: string[];
}

export interface AlgoModalSaved {
  savedForwardParams?: unknown;
  savedFundamentalsPaths?: unknown;
  savedIncludeFactors?: unknown;
  savedTimerIntervalMs?: unknown;
}

/** The values a load starts from: checkboxes, picker and timer from the saved settings, no rows yet. */
export function initialModalValues(saved: AlgoModalSaved): AlgoModalValues {
  const paths = (Array.isArray(saved.savedFundamentalsPaths) ? saved.savedFundamentalsPaths : [])
    .map(normalizeFundamentalsPath)
    .filter((path) => path !== '');
  const timer = saved.savedTimerIntervalMs;
  return {
    rows: {},
    timerIntervalMs: typeof timer === 'number' && Number.isFinite(timer) && timer > 0 ? String(Math.trunc(timer)) : '',
    includeFundamentals: Array.isArray(saved.savedFundamentalsPaths) && saved.savedFundamentalsPaths.length > 0,
    includeFactors: saved.savedIncludeFactors === true,
    fundamentalsPickerValues: paths,
  };
}

/** One row per name: the saved entry, else the forward-parameter default, else an empty `int`. */
export function paramRowsFor(names: readonly string[], saved: unknown, defaults: unknown): ForwardParamMap {
  const savedMap = normalizeForwardParams(saved);
  const defaultMap = normalizeForwardParams(defaults);
  const rows: ForwardParamMap = {};
  for (const name of names) {
    const entry = savedMap[name] ?? defaultMap[name];
    rows[name] = entry ? { type: entry.type || 'int', value: entry.value } : { type: 'int', value: '' };
  }
  return rows;
}

/** A row after its type changed: into bool the value becomes "true" unless already a bool text; out of it, empty. */
export function withRowType(row: { type: string; value: string } | undefined, type: string) {
  const current = row ?? { type: 'int', value: '' };
  const wasBool = /^(?:bool|boolean)$/i.test(current.type.trim());
  if (type === 'bool') {
    return { type, value: /^(?:true|false)$/i.test(current.value.trim()) ? current.value : 'true' };
  }
  return { type, value: wasBool ? '' : current.value };
}

/** The messages of rows that fail their type's check, by parameter name. */
export function paramErrors(names: readonly string[], rows: ForwardParamMap): Record<string, string> {
  const errors: Record<string, string> = {};
  for (const name of names) {
    const row = rows[name] ?? { type: 'int', value: '' };
    const check = validateParamValue(row.type, row.value);
    if (!check.ok) errors[name] = check.message;
  }
  return errors;
}

/** The settings of the current values (rows as typed, fundamentals and factors only when due). */
export function algoRunSettings(values: AlgoModalValues): AlgoRunSettings {
  const settings: AlgoRunSettings = { forwardParams: normalizeForwardParams(values.rows), timerIntervalMs: null };
  const timer = readNumberText(values.timerIntervalMs, timerIntervalRules);
  settings.timerIntervalMs = timer.ok && timer.value !== null ? timer.value : null;
  if (values.includeFundamentals) {
    const paths = [...new Set(values.fundamentalsPickerValues.map(normalizeFundamentalsPath).filter((path) => path !== ''))];
    if (paths.length > 0) settings.fundamentalsPaths = paths;
  }
  if (values.includeFactors) settings.includeFactors = true;
  return settings;
}

/** The picker's items: each catalogue entry, labelled by its symbol. */
export function fundamentalsItems(symbols: readonly string[]): Array<{ id: string; label: string }> {
  return symbols.map((entry) => ({ id: entry, label: fundamentalsSymbolFromPath(entry) }));
}

/** Checking the box picks the default file when nothing is chosen; unchecking empties the picker. */
export function withFundamentalsChecked(
  values: AlgoModalValues,
  checked: boolean,
  items: ReadonlyArray<{ id: string }>,
): AlgoModalValues {
  if (!checked) return { ...values, includeFundamentals: false, fundamentalsPickerValues: [] };
  const picks =
    values.fundamentalsPickerValues.length > 0 ? values.fundamentalsPickerValues : [defaultFundamentalsPath(items)];
  return { ...values, includeFundamentals: true, fundamentalsPickerValues: picks };
}
