// The bulk run editor's values, option lists, hints, validation and the start record it sends. Pure
// functions: the modal owns the state and calls these, so new and edit mode share every rule.
import { isObject, numberOrNull, readNumberText, type NumberRules, type SelectItem } from '../../frame';
import {
  applyBulkForwardPreset,
  buildFactorsPayload,
  bulkForwardPresetSettings,
  buildFundamentalsPayload,
  fundamentalsSymbolFromPath,
  mergeParamValues,
  scriptParamNames,
  validateParamValue,
} from '../../workspace';
import { chartTimeframeOptions } from '../../markets';
import {
  bundleRunModules,
  bulkScopeIds,
  bulkTimeframeKeys,
  defaultFundamentalsPath,
  emptyBulkFormErrors,
  fundamentalsPathsOf,
  primarySymbolFor,
  scopeToTargetMode,
  scriptInputsFromRows,
  selectedFundamentalsPaths,
  targetModeToScope,
  timerIntervalRules,
  type BulkFormErrors,
  type BulkScopeId,
  type BulkTargetMode,
} from '../hub/runPayloads';
import { algoLabelFromPath, normalizeForwardParams, type ChartTab, type ForwardParamMap } from '../../markets';

export type ParamRows = Record<string, { type: string; value: string }>;

export interface BulkRunFormState {
  algoId: string;
  targetScope: string;
  selectedStocks: string[];
  selectedCrypto: string[];
  periodMinutes: string;
  timeframeUi: string;
  timerIntervalMs: string;
  inputRows: ParamRows;
  includeFundamentals: boolean;
  includeFactors: boolean;
  fundamentalsPickerValues: string[];
}

export function defaultBulkRunForm(): BulkRunFormState {
  return {
    algoId: '',
    targetScope: 'all_stocks',
    selectedStocks: [],
    selectedCrypto: [],
    periodMinutes: '60',
    timeframeUi: '1D',
    timerIntervalMs: '',
    inputRows: {},
    includeFundamentals: false,
    includeFactors: true,
    fundamentalsPickerValues: [],
  };
}

// ---- Tabs and their errors ----

export type BulkEditorTabKey = 'algorithm' | 'targets' | 'schedule';
export const bulkEditorTabKeys: readonly BulkEditorTabKey[] = ['algorithm', 'targets', 'schedule'];
const tabLabels: Record<BulkEditorTabKey, string> = {
  algorithm: 'Algorithm',
  targets: 'Targets',
  schedule: 'Schedule & data',
};

export interface BulkEditorTabContext {
  formErrors: BulkFormErrors;
  paramFieldErrors: Record<string, string>;
  paramNames: readonly string[];
  algoParamsError: string | null;
  showAlgoParamsSection: boolean;
}

export function bulkEditorTabHasError(key: string, context: BulkEditorTabContext): boolean {
  const { formErrors } = context;
  switch (key) {
    case 'algorithm':
      return (
        formErrors.algorithm !== '' ||
        (context.showAlgoParamsSection && Boolean(context.algoParamsError)) ||
        context.paramNames.some((name) => Boolean(context.paramFieldErrors[name]))
      );
    case 'targets':
      return formErrors.targets !== '' || formErrors.selection !== '';
    case 'schedule':
      return formErrors.period !== '' || formErrors.timeframe !== '' || formErrors.timer !== '';
    default:
      return false;
  }
}

export function bulkEditorTabItems(context: BulkEditorTabContext) {
  return bulkEditorTabKeys.map((key) => ({ key, label: tabLabels[key], error: bulkEditorTabHasError(key, context) }));
}

export function firstBulkEditorTabWithError(context: BulkEditorTabContext): BulkEditorTabKey | undefined {
  return bulkEditorTabKeys.find((key) => bulkEditorTabHasError(key, context));
}

// ---- Validation ----

export const bulkFormTexts = {
  savedScriptMissing: 'Saved bulk script is not available. Wait until the run has persisted, then try again.',
  noBundles: 'No algorithm bundles are available yet.',
  selectBundle: 'Select an algorithm bundle.',
  fixBundle: 'Fix the bundle or environment issue above before running.',
  chooseScope: 'Choose a target scope.',
  enterPeriod: 'Enter the period in minutes.',
  periodPositive: 'Period must be a positive number.',
  chooseTimeframe: 'Choose an OHLCV timeframe.',
  selectSymbols: 'Select at least one stock or one crypto pair.',
} as const;

/** The period: a number of minutes above zero, decimals allowed (0.5 is half a minute). */
export const periodMinutesRules: NumberRules = {
  min: 0,
  aboveMin: true,
  messages: {
    empty: bulkFormTexts.enterPeriod,
    range: bulkFormTexts.periodPositive,
    notNumber: bulkFormTexts.periodPositive,
  },
};

export interface BulkValidationInput {
  form: BulkRunFormState;
  isEdit: boolean;
  /** The saved run's script (edit mode). */
  savedCode?: unknown;
  algoOptionCount: number;
  algoParamsError: string | null;
  paramNames: readonly string[];
}

export interface BulkValidation {
  formErrors: BulkFormErrors;
  paramFieldErrors: Record<string, string>;
  ok: boolean;
}

/** Every check runs, in the editor's order; each sets its own text. */
export function validateBulkRunForm(input: BulkValidationInput): BulkValidation {
  const { form } = input;
  const errors: BulkFormErrors = { ...emptyBulkFormErrors };
  if (input.isEdit) {
    if (typeof input.savedCode !== 'string' || input.savedCode.trim() === '')
      errors.algorithm = bulkFormTexts.savedScriptMissing;
  } else if (input.algoOptionCount === 0) errors.algorithm = bulkFormTexts.noBundles;
  else if (form.algoId.trim() === '') errors.algorithm = bulkFormTexts.selectBundle;
  else if (input.algoParamsError) errors.algorithm = bulkFormTexts.fixBundle;

  if (!bulkScopeIds.has(form.targetScope)) errors.targets = bulkFormTexts.chooseScope;

  const period = readNumberText(form.periodMinutes, periodMinutesRules);
  if (!period.ok) errors.period = period.error;

  if (!bulkTimeframeKeys.has(form.timeframeUi.trim())) errors.timeframe = bulkFormTexts.chooseTimeframe;

  const timer = readNumberText(form.timerIntervalMs, timerIntervalRules);
  if (!timer.ok) errors.timer = timer.error;

  if (form.targetScope === 'selected' && form.selectedStocks.length === 0 && form.selectedCrypto.length === 0)
    errors.selection = bulkFormTexts.selectSymbols;

  const paramFieldErrors: Record<string, string> = {};
  for (const name of input.paramNames) {
    const row = form.inputRows[name];
    if (!row) continue;
    const check = validateParamValue(row.type, row.value);
    if (!check.ok && check.message) paramFieldErrors[name] = check.message;
  }
  const ok = Object.values(errors).every((text) => text === '') && Object.keys(paramFieldErrors).length === 0;
  return { formErrors: errors, paramFieldErrors, ok };
}

// ---- Field rules ----

const isBoolType = (type: string) => {
  const lower = type.trim().toLowerCase();
  return lower === 'bool' || lower === 'boolean';
};

/** The row after a change of type or value; a change to "bool" keeps only true/false, leaving "bool" empties. */
export function updateInputRow(rows: ParamRows, name: string, change: { type?: string; value?: string }): ParamRows {
  const old = rows[name] ?? { type: 'int', value: '' };
  const next = { ...old, ...change };
  if (change.type !== undefined) {
    const lowerValue = next.value.trim().toLowerCase();
    if (change.type === 'bool' && lowerValue !== 'true' && lowerValue !== 'false') next.value = 'true';
    else if (isBoolType(old.type) && change.type !== 'bool') next.value = '';
  }
  return { ...rows, [name]: next };
}

/** The chosen fundamentals paths when the check box turns on: kept, else one per chosen stock, else the default. */
export function fundamentalsPathsWhenOn(form: BulkRunFormState, fundamentalsItems: readonly SelectItem[]): string[] {
  if (form.fundamentalsPickerValues.length > 0) return form.fundamentalsPickerValues;
  if (form.targetScope === 'selected' && form.selectedStocks.length > 0) {
    return form.selectedStocks.map((stock) => {
      const upper = stock.toUpperCase();
      const match = fundamentalsItems.find((item) => fundamentalsSymbolFromPath(item.id).toUpperCase() === upper);
      return match ? match.id : `fundamentals/${upper}.json.gz`;
    });
  }
  return [defaultFundamentalsPath(fundamentalsItems)];
}

// ---- Option lists ----

const localeCompare = (a: string, b: string) => a.localeCompare(b, undefined, { sensitivity: 'base' });
const trimmed = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

export interface WorkspaceBundleOption {
  fullPath: string;
  relativePath?: string;
  label?: string;
}

/** The attached algos of every chart tab, then the workspace's bundles; the first entry for a path wins. */
export function bulkAlgoItems(tabs: readonly ChartTab[], bundles: readonly WorkspaceBundleOption[]): SelectItem[] {
  const byPath = new Map<string, SelectItem>();
  for (const tab of tabs) {
    for (const algo of Array.isArray(tab.orvantelixAlgos) ? tab.orvantelixAlgos : []) {
      const path = trimmed(algo.bundlePath);
      if (path === '' || byPath.has(path)) continue;
      byPath.set(path, { id: path, label: trimmed(algo.label) || algoLabelFromPath(path), supportingText: path });
    }
  }
  for (const bundle of bundles) {
    const path = trimmed(bundle.fullPath);
    if (path === '' || byPath.has(path)) continue;
    byPath.set(path, {
      id: path,
      label: trimmed(bundle.label) || algoLabelFromPath(path),
      supportingText: trimmed(bundle.relativePath) || path,
    });
  }
  return [...byPath.values()].sort((a, b) => localeCompare(String(a.label), String(b.label)));
}

/** Catalogue entries as symbol options: stocks skip pairs and lose the file suffix; crypto keeps only pairs. */
export function catalogSymbolItems(entries: readonly string[], kind: 'equity' | 'crypto'): SelectItem[] {
  const items = new Map<string, SelectItem>();
  for (const entry of entries) {
    const rest = trimmed(entry).replace(/\.json(\.gz)?$/i, '');
    if (rest === '') continue;
    if (kind === 'equity') {
      if (rest.includes('/')) continue;
      const id = rest.toUpperCase();
      items.set(id, { id, label: id });
    } else if (rest.includes('/')) items.set(rest, { id: rest, label: rest });
  }
  return [...items.values()].sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

export function fundamentalsItemsOf(entries: readonly string[]): SelectItem[] {
  return entries.map((path) => ({ id: path, label: fundamentalsSymbolFromPath(path) }));
}

// ---- Hints ----

export interface SymbolListView {
  loading: boolean;
  error?: string | null;
}

export function stocksHint(list: SymbolListView, catalogLoading: boolean, optionCount: number): string | undefined {
  if (list.loading) return 'Loading equity symbols…';
  if (list.error) return list.error;
  if (catalogLoading) return 'Loading symbol catalog…';
  if (optionCount === 0) return 'No stock list yet (sign in with a trading account or wait for the fundamentals catalog).';
  return undefined;
}

export function cryptoHint(list: SymbolListView, catalogLoading: boolean, optionCount: number): string | undefined {
  if (list.loading) return 'Loading crypto symbols…';
  if (list.error) return list.error;
  if (catalogLoading) return 'Loading symbol catalog…';
  if (optionCount === 0) return 'No crypto list yet.';
  return undefined;
}

export const fullUniverseHintText =
  'When you target all stocks, all crypto, or every symbol in both lists, a higher period is safe and gives the run enough time to analyze each asset.';

export function fullUniversePeriodHint(form: BulkRunFormState, stockCount: number, cryptoCount: number): string | undefined {
  if (form.targetScope === 'all_stocks' || form.targetScope === 'all_crypto') return fullUniverseHintText;
  if (
    form.targetScope === 'selected' &&
    stockCount > 0 &&
    cryptoCount > 0 &&
    form.selectedStocks.length === stockCount &&
    form.selectedCrypto.length === cryptoCount
  )
    return fullUniverseHintText;
  return undefined;
}

export function fundamentalsHint(
  form: BulkRunFormState,
  catalog: { loading: boolean; loaded: boolean; count: number },
): string {
  if (form.targetScope === 'selected' && form.selectedStocks.length > 0)
    return 'Defaults to selected stock symbols when empty. Loaded bundles are available in on_tick/on_bar via fundamentals.current(..., symbol=...).';
  if (catalog.loaded && !catalog.loading && catalog.count === 0) return 'No fundamentals paths returned from the server.';
  return 'Loaded bundles are available in on_tick/on_bar via fundamentals.current(..., symbol=...).';
}

// ---- The saved run (edit state) ----

/** True when the engine or runner answered with a saved run at all (an empty object counts as none). */
export function hasSavedRun(value: unknown): value is Record<string, unknown> {
  return isObject(value) && Object.keys(value).length > 0;
}

const finiteNumber = (value: unknown): number | undefined => {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    return Number.isFinite(n) ? n : undefined;
  }
  return undefined;
};

/** The form filled from a saved run; unusable values fall back to the new-run defaults. */
export function formFromSavedRun(
  saved: Record<string, unknown>,
  defaults: ForwardParamMap,
): { form: BulkRunFormState; paramNames: string[] } {
  const mode = trimmed(saved.target_mode).toLowerCase() || 'listed';
  const known = ['all_equity', 'all_crypto', 'listed'].includes(mode);
  const scope: BulkScopeId = known ? targetModeToScope(mode as BulkTargetMode) : 'selected';
  const period = finiteNumber(saved.period_minutes);
  const timeframe = trimmed(saved.timeframe_ui);
  const timer = typeof saved.timer_interval_ms === 'number' ? saved.timer_interval_ms : NaN;
  const texts = (value: unknown) =>
    Array.isArray(value) ? value.map((entry) => (typeof entry === 'string' ? entry.trim() : '')).filter(Boolean) : [];
  const paramNames = scriptParamNames(typeof saved.code === 'string' ? saved.code : '');
  const savedInputs = Array.isArray(saved.inputs) ? saved.inputs.filter(isObject) : [];
  return {
    paramNames,
    form: {
      algoId: '',
      targetScope: scope,
      selectedStocks: scope === 'selected' ? texts(saved.equity_symbols).map((s) => s.toUpperCase()) : [],
      selectedCrypto: scope === 'selected' ? texts(saved.crypto_symbols) : [],
      periodMinutes: period !== undefined && saved.period_minutes !== null ? String(period) : '60',
      timeframeUi: bulkTimeframeKeys.has(timeframe) ? timeframe : '1D',
      timerIntervalMs: Number.isFinite(timer) && timer > 0 ? String(Math.floor(timer)) : '',
      inputRows: mergeParamValues(paramNames, defaults, savedInputs),
      includeFundamentals: isObject(saved.fundamentals),
      includeFactors: isObject(saved.factors),
      fundamentalsPickerValues: fundamentalsPathsOf(saved.fundamentals),
    },
  };
}

/** Parameter rows for a new bundle's names: each name's stored default, else {int, empty}. */
export function rowsFromDefaults(names: readonly string[], defaults: ForwardParamMap): ParamRows {
  const rows: ParamRows = {};
  for (const name of names) {
    const stored = Object.hasOwn(defaults, name) ? defaults[name] : undefined;
    rows[name] = stored ? { type: stored.type || 'int', value: stored.value ?? '' } : { type: 'int', value: '' };
  }
  return rows;
}

/** The rows of the given names, normalised, for the forward-parameter defaults. */
export function rowsForDefaults(names: readonly string[], rows: ParamRows): ForwardParamMap {
  const picked: Record<string, unknown> = {};
  for (const name of names) if (rows[name]) picked[name] = rows[name];
  return normalizeForwardParams(picked);
}

// ---- The start record ----

export function newBulkRunId(): string {
  const crypto = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto;
  if (crypto?.randomUUID) return crypto.randomUUID();
  return `${Date.now()}-${Math.random().toString(36).slice(2, 11)}`;
}

export interface BulkScript {
  code: string;
  entry_filename: string;
  workspace_modules: Array<{ filename: string; content: string }>;
}

/** The script of a parsed bundle; null without an entry script. */
export function scriptFromBundle(artifact: Record<string, unknown>, entry: string | null): BulkScript | null {
  if (entry === null) return null;
  return { code: entry, ...bundleRunModules(artifact) };
}

/** The saved run's script; null when it has none. */
export function scriptFromSavedRun(saved: unknown): BulkScript | null {
  if (!isObject(saved) || typeof saved.code !== 'string') return null;
  const modules = Array.isArray(saved.workspace_modules) ? saved.workspace_modules.filter(isObject) : [];
  return {
    code: saved.code,
    entry_filename: trimmed(saved.entry_filename),
    workspace_modules: modules
      .map((entry) => ({
        filename: trimmed(entry.filename),
        content: typeof entry.content === 'string' ? entry.content : entry.content == null ? '' : String(entry.content),
      }))
      .filter((entry) => entry.filename !== ''),
  };
}

export interface BulkStartPayload {
  bulk_run_id: string;
  code: string;
  entry_filename: string;
  workspace_modules: Array<{ filename: string; content: string }>;
  alpaca: unknown;
  paper: boolean;
  account: { starting_balance: number };
  period_minutes: number;
  target_mode: BulkTargetMode;
  equity_symbols: string[];
  crypto_symbols: string[];
  asset_type: 'equity' | 'crypto';
  data_feed: string;
  warmup_bars: number;
  timeframe_ui: string;
  inputs?: Array<{ name: string; type: string; value: string }>;
  timer_interval_ms?: number;
  fundamentals?: Record<string, unknown>;
  factors?: { token: string; baseUrl: string };
  [field: string]: unknown;
}

export interface BulkPayloadInput {
  form: BulkRunFormState;
  script: BulkScript;
  paramNames: readonly string[];
  /** The saved run in edit mode; none in new mode. */
  saved?: Record<string, unknown> | null;
  alpaca: unknown;
  paper: boolean;
  sessionToken?: unknown;
  remoteBaseUrl?: string;
  newId?: () => string;
  /** The fundamentals options, for the default path when fundamentals are on without a chosen path. */
  fundamentalsItems?: readonly SelectItem[];
}

export function buildBulkStartPayload(input: BulkPayloadInput): BulkStartPayload {
  const { form, saved } = input;
  const scope = (bulkScopeIds.has(form.targetScope) ? form.targetScope : 'selected') as BulkScopeId;
  const selected = scope === 'selected';
  const stocks = selected ? [...form.selectedStocks] : [];
  const crypto = selected ? [...form.selectedCrypto] : [];
  const savedId = saved ? trimmed(saved.bulk_run_id) : '';
  const savedFeed = saved ? trimmed(saved.data_feed).toLowerCase() : '';
  const savedWarmup =
    saved && typeof saved.warmup_bars === 'number' && Number.isFinite(saved.warmup_bars) ? saved.warmup_bars : undefined;
  const payload: BulkStartPayload = {
    bulk_run_id: savedId !== '' ? savedId : (input.newId ?? newBulkRunId)(),
    code: input.script.code,
    entry_filename: input.script.entry_filename,
    workspace_modules: input.script.workspace_modules,
    alpaca: input.alpaca,
    paper: input.paper,
    account: { starting_balance: 100000 },
    // Sent only after `validateBulkRunForm` passed, so the period reads.
    period_minutes: numberOrNull(form.periodMinutes, periodMinutesRules) ?? Number.NaN,
    target_mode: scopeToTargetMode(scope),
    equity_symbols: stocks,
    crypto_symbols: crypto,
    asset_type: scope === 'all_crypto' || (selected && crypto.length > 0 && stocks.length === 0) ? 'crypto' : 'equity',
    data_feed: savedFeed !== '' ? savedFeed : 'iex',
    warmup_bars: savedWarmup !== undefined ? Math.min(10000, Math.max(0, Math.floor(savedWarmup))) : 200,
    timeframe_ui: form.timeframeUi.trim() || '1D',
  };
  if (input.paramNames.length > 0) payload.inputs = scriptInputsFromRows(input.paramNames, form.inputRows);
  const timer = numberOrNull(form.timerIntervalMs, timerIntervalRules);
  if (timer !== null) payload.timer_interval_ms = timer;
  const token = trimmed(input.sessionToken);
  let paths = form.includeFundamentals ? selectedFundamentalsPaths(stocks, form.fundamentalsPickerValues) : [];
  if (form.includeFundamentals && paths.length === 0) paths = [defaultFundamentalsPath(input.fundamentalsItems ?? [])];
  const fundamentals = buildFundamentalsPayload({
    zvToken: token,
    fundamentalsPaths: paths,
    primarySymbol: primarySymbolFor(scope, stocks, paths),
  });
  if (fundamentals) payload.fundamentals = fundamentals as unknown as Record<string, unknown>;
  const factors =
    input.remoteBaseUrl === undefined
      ? buildFactorsPayload({ zvToken: token, includeFactors: form.includeFactors })
      : buildFactorsPayload({ zvToken: token, includeFactors: form.includeFactors }, input.remoteBaseUrl);
  if (factors) payload.factors = factors;
  return payload;
}

// ---- Presets ----

export interface BulkPresetContext {
  isEdit: boolean;
  paramNames: readonly string[];
  stockIds: ReadonlySet<string>;
  cryptoIds: ReadonlySet<string>;
  workspaceBundlePaths: ReadonlySet<string>;
  defaults: ForwardParamMap;
}

/** The form after a loaded preset: the bundle only in new mode and only one of the workspace folder. */
export function formWithPreset(form: BulkRunFormState, settings: unknown, context: BulkPresetContext): BulkRunFormState {
  const next = applyBulkForwardPreset(settings, form, {
    paramNames: context.paramNames,
    stockIds: context.stockIds,
    cryptoIds: context.cryptoIds,
    workspaceBundlePaths: context.workspaceBundlePaths,
    isEdit: context.isEdit,
    globalDefaults: context.defaults,
    chartTimeframes: chartTimeframeOptions,
  });
  return { ...next, algoId: context.isEdit ? form.algoId : next.algoId };
}

export const bulkPresetSettings = (form: BulkRunFormState) => bulkForwardPresetSettings(form);
