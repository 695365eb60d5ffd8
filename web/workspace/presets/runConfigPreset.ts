// Run-configuration presets: the file that the backtest dialog, the bulk forward-run editor and the chart
// forward-test dialog save their settings to, the builders that read each form into preset settings and the
// appliers that lay a preset over each form. A preset from any of the three loads into any other: an applier
// takes what fits, maps what has a counterpart and ignores the rest silently. Pure: nothing here throws.

import { b2TimeframeCodes, fundamentalsPathRefusal, type ScriptParamSetting } from '../params/scriptParams';
import { isObject } from '../../frame';

export const RUN_CONFIG_FORMAT = 'orvantelix-run-config-v1';

export type RunConfigKind = 'backtest' | 'bulk_forward' | 'chart_forward';

export const RUN_CONFIG_TEXTS = {
  empty: 'File is empty.',
  invalidJson: 'File is not valid JSON.',
  unrecognized: `Unrecognized config format (expected ${RUN_CONFIG_FORMAT}).`,
} as const;

export const runConfigDefaultFileNames: Readonly<Record<RunConfigKind, string>> = {
  backtest: 'backtest-config.zvs',
  bulk_forward: 'bulk-forward-config.zvs',
  chart_forward: 'chart-forward-config.zvs',
};

export const runConfigDialogFilters = [{ name: 'Orvantelix settings', extensions: ['zvs'] }];

export function runConfigDefaultFileName(kind: unknown): string {
  return typeof kind === 'string' && Object.hasOwn(runConfigDefaultFileNames, kind)
    ? runConfigDefaultFileNames[kind as RunConfigKind]
    : 'run-config.zvs';
}

/** The 23 text settings of the backtest dialog. */
export const backtestStringSettingKeys = [
  'startingBalance',
  'startDate',
  'endDate',
  'warmupBars',
  'ohlcvSource',
  'timeframeAlpaca',
  'timeframeB2',
  'minBars',
  'fundamentalsExtraPaths',
  'slPct',
  'slDollars',
  'tpPct',
  'tpDollars',
  'riskPctPerTrade',
  'riskFixedPerTrade',
  'optimizeMode',
  'geneticPopulationSize',
  'geneticGenerations',
  'geneticElitism',
  'geneticCrossoverRate',
  'geneticMutationRate',
  'geneticFitnessMetric',
  'geneticSeed',
] as const;

export type BulkTargetScope = 'all_stocks' | 'all_crypto' | 'selected';
const targetScopes: readonly string[] = ['all_stocks', 'all_crypto', 'selected'];

export interface PresetParam {
  type: string;
  value: string;
  optStep?: string;
  optMax?: string;
}

/** Name -> {type, value}: the parameter rows of the forward dialogs. */
export type ParamRows = Record<string, { type: string; value: string }>;

export interface RunConfigPresetSettings {
  symbols?: string[];
  assetType?: 'equity' | 'crypto';
  optimize?: boolean;
  includeFundamentals?: boolean;
  includeFactors?: boolean;
  fundamentalsPickerValues?: string[];
  inputParams?: Record<string, PresetParam>;
  algoId?: string;
  targetScope?: BulkTargetScope;
  selectedStocks?: string[];
  selectedCrypto?: string[];
  periodMinutes?: string;
  timeframeUi?: string;
  timerIntervalMs?: string;
  [textKey: string]: unknown;
}

export interface RunConfigPreset {
  format: typeof RUN_CONFIG_FORMAT;
  savedFrom: RunConfigKind | string;
  savedAt: string;
  settings: RunConfigPresetSettings;
}

// ---- The file ----

export function serializeRunConfigPreset(kind: RunConfigKind, settings: RunConfigPresetSettings, now = new Date()): string {
  const preset: RunConfigPreset = { format: RUN_CONFIG_FORMAT, savedFrom: kind, savedAt: now.toISOString(), settings };
  return JSON.stringify(preset, null, 2);
}

export function isRunConfigPreset(value: unknown): value is RunConfigPreset {
  return isObject(value) && value.format === RUN_CONFIG_FORMAT && isObject(value.settings);
}

export type ParsedRunConfig = { ok: true; config: RunConfigPreset } | { ok: false; error: string };

export function parseRunConfigPreset(text: unknown): ParsedRunConfig {
  if (typeof text !== 'string' || text.trim() === '') return { ok: false, error: RUN_CONFIG_TEXTS.empty };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ok: false, error: RUN_CONFIG_TEXTS.invalidJson };
  }
  return isRunConfigPreset(parsed) ? { ok: true, config: parsed } : { ok: false, error: RUN_CONFIG_TEXTS.unrecognized };
}

/**
 * The first fundamentals path of the settings that does not name one store file, as its refusal text; null
 * when all pass. Covers the picker's values and the backtest's extra-paths text.
 */
export function presetFundamentalsRefusal(settings: RunConfigPresetSettings): string | null {
  const picked = Array.isArray(settings.fundamentalsPickerValues) ? cleanList(settings.fundamentalsPickerValues) : [];
  const extra = typeof settings.fundamentalsExtraPaths === 'string' ? extraPathPieces(settings.fundamentalsExtraPaths) : [];
  for (const path of [...picked, ...extra]) {
    const refusal = fundamentalsPathRefusal(path);
    if (refusal !== null) return refusal;
  }
  return null;
}

const extraPathPieces = (text: string) =>
  text
    .split(/[\n\r,]+/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');

// ---- Small rules shared by builders and appliers ----

/** Every element as trimmed text, empty ones dropped. */
export function cleanList(list: unknown): string[] {
  if (!Array.isArray(list)) return [];
  return list.map((item) => (item === undefined || item === null ? '' : String(item)).trim()).filter((item) => item !== '');
}

const upperList = (list: unknown) => cleanList(list).map((item) => item.toUpperCase());
const isText = (value: unknown): value is string => typeof value === 'string';
const isBool = (value: unknown): value is boolean => typeof value === 'boolean';
const asForm = (form: unknown): Record<string, unknown> => (isObject(form) ? form : {});
const asText = (value: unknown) => (value === undefined || value === null ? '' : String(value));

/** The chart's timeframe keys ("1Min" … "1Week"), which the chart owns and the caller hands over. */
export type ChartTimeframes = ReadonlyArray<{ key: string }>;

const isChartTimeframe = (value: unknown, timeframes: ChartTimeframes): value is string =>
  isText(value) && timeframes.some((option) => option.key === value.trim());

/** d -> 1D and w -> 1Week (trimmed, any case); nothing else maps. */
export function timeframeUiFromB2(code: unknown): string | undefined {
  const key = isText(code) ? code.trim().toLowerCase() : '';
  return key === 'd' ? '1D' : key === 'w' ? '1Week' : undefined;
}

/** 1D -> d and 1Week -> w (trimmed, exact case); nothing else maps. */
export function timeframeB2FromUi(key: unknown): string | undefined {
  const text = isText(key) ? key.trim() : '';
  return text === '1D' ? 'd' : text === '1Week' ? 'w' : undefined;
}

/** Parameters of a form as preset entries; the optimisation fields only when wanted and held as text. */
export function presetParamsFromForm(map: unknown, withOptimisation: boolean): Record<string, PresetParam> {
  const params: Record<string, PresetParam> = {};
  if (!isObject(map)) return params;
  for (const [name, entry] of Object.entries(map)) {
    if (name === '' || !isObject(entry)) continue;
    params[name] = paramEntry(entry, withOptimisation);
  }
  return params;
}

function paramEntry(entry: Record<string, unknown>, withOptimisation: boolean): PresetParam {
  const type = entry.type === undefined || entry.type === null ? '' : String(entry.type).trim();
  const param: PresetParam = { type: type === '' ? 'str' : type, value: asText(entry.value) };
  if (withOptimisation && isText(entry.optStep)) param.optStep = entry.optStep;
  if (withOptimisation && isText(entry.optMax)) param.optMax = entry.optMax;
  return param;
}

/** The `inputParams` of a loaded file as entries; entries held as lists are skipped. */
export function normalizePresetParams(inputParams: unknown): Record<string, PresetParam> {
  if (!isObject(inputParams)) return {};
  const params: Record<string, PresetParam> = {};
  for (const [name, entry] of Object.entries(inputParams)) {
    if (name === '' || !isObject(entry)) continue;
    params[name] = paramEntry(entry, true);
  }
  return params;
}

// ---- Builders: a form to preset settings ----

function commonFlags(form: Record<string, unknown>, settings: RunConfigPresetSettings): void {
  if (isBool(form.includeFundamentals)) settings.includeFundamentals = form.includeFundamentals;
  if (isBool(form.includeFactors)) settings.includeFactors = form.includeFactors;
  const picked = cleanList(form.fundamentalsPickerValues);
  if (picked.length > 0) settings.fundamentalsPickerValues = picked;
}

function withParams(settings: RunConfigPresetSettings, params: Record<string, PresetParam>): void {
  if (Object.keys(params).length > 0) settings.inputParams = params;
}

export function backtestPresetSettings(form: unknown): RunConfigPresetSettings {
  const f = asForm(form);
  const settings: RunConfigPresetSettings = {};
  const symbols = cleanList(f.symbols);
  if (symbols.length > 0) settings.symbols = symbols;
  if (f.assetType === 'equity' || f.assetType === 'crypto') settings.assetType = f.assetType;
  for (const key of backtestStringSettingKeys) if (isText(f[key])) settings[key] = f[key];
  if (isBool(f.includeFundamentals)) settings.includeFundamentals = f.includeFundamentals;
  if (isBool(f.includeFactors)) settings.includeFactors = f.includeFactors;
  if (isBool(f.optimize)) settings.optimize = f.optimize;
  const picked = cleanList(f.fundamentalsPickerValues);
  if (picked.length > 0) settings.fundamentalsPickerValues = picked;
  withParams(settings, presetParamsFromForm(f.inputParamsByName, true));
  return settings;
}

export function bulkForwardPresetSettings(form: unknown): RunConfigPresetSettings {
  const f = asForm(form);
  const settings: RunConfigPresetSettings = {};
  if (isText(f.algoId) && f.algoId.trim() !== '') settings.algoId = f.algoId.trim();
  const scope = isText(f.targetScope) ? f.targetScope.trim() : '';
  if (targetScopes.includes(scope)) settings.targetScope = scope as BulkTargetScope;
  const stocks = upperList(f.selectedStocks);
  if (stocks.length > 0) settings.selectedStocks = stocks;
  const crypto = cleanList(f.selectedCrypto);
  if (crypto.length > 0) settings.selectedCrypto = crypto;
  for (const key of ['periodMinutes', 'timeframeUi', 'timerIntervalMs'] as const) if (isText(f[key])) settings[key] = f[key];
  commonFlags(f, settings);
  withParams(settings, presetParamsFromForm(f.inputRows, false));
  return settings;
}

export function chartForwardPresetSettings(form: unknown): RunConfigPresetSettings {
  const f = asForm(form);
  const settings: RunConfigPresetSettings = {};
  withParams(settings, presetParamsFromForm(f.rows, false));
  if (isText(f.timerIntervalMs)) settings.timerIntervalMs = f.timerIntervalMs;
  commonFlags(f, settings);
  return settings;
}

// ---- Appliers: preset settings over a form ----

/** The forward-run parameter defaults, name -> {type, value}. */
export type ParamDefaults = Readonly<Record<string, { type?: string; value?: string }>>;

export interface BacktestApplyOptions {
  /** The parameter names of the script in the editor. */
  paramNames: readonly string[];
  /** "b2" when the form's data source is b2, else "alpaca". */
  dataSource: 'alpaca' | 'b2' | string;
  /** The timeframes a preset's chart timeframe may name. */
  chartTimeframes: ChartTimeframes;
}

export interface BulkApplyOptions {
  paramNames: readonly string[];
  stockIds?: ReadonlySet<string>;
  cryptoIds?: ReadonlySet<string>;
  /** Full paths of the workspace's bundles; absent: any path is taken. */
  workspaceBundlePaths?: ReadonlySet<string>;
  isEdit?: boolean;
  globalDefaults?: ParamDefaults;
  /** The timeframes a preset's chart timeframe may name. */
  chartTimeframes: ChartTimeframes;
}

export interface ChartApplyOptions {
  paramNames: readonly string[];
  globalDefaults?: ParamDefaults;
}

/** Picker values that pass the fundamentals path rule; a refused one never reaches a form. */
const acceptedPickerValues = (list: unknown) => cleanList(list).filter((path) => fundamentalsPathRefusal(path) === null);

function applyFlags(settings: RunConfigPresetSettings, next: Record<string, unknown>): void {
  if (isBool(settings.includeFundamentals)) next.includeFundamentals = settings.includeFundamentals;
  if (isBool(settings.includeFactors)) next.includeFactors = settings.includeFactors;
  const picked = acceptedPickerValues(settings.fundamentalsPickerValues);
  if (picked.length > 0) next.fundamentalsPickerValues = picked;
}

/** Bulk targets as backtest symbols: none for the "all" scopes; stocks then crypto otherwise. */
export function symbolsFromTargets(settings: RunConfigPresetSettings): {
  symbols: string[];
  assetType: 'equity' | 'crypto';
} {
  const scope = isText(settings.targetScope) ? settings.targetScope.trim() : '';
  if (scope === 'all_stocks' || scope === 'all_crypto') return { symbols: [], assetType: 'equity' };
  const stocks = upperList(settings.selectedStocks);
  const crypto = cleanList(settings.selectedCrypto);
  return { symbols: [...stocks, ...crypto], assetType: stocks.length === 0 && crypto.length > 0 ? 'crypto' : 'equity' };
}

/** The script's parameters with the preset's values; other names of the form's map stay. */
export function mergePresetParamsIntoBacktest(
  paramNames: readonly string[],
  presetParams: Record<string, PresetParam>,
  formParams: Readonly<Record<string, ScriptParamSetting>>,
): Record<string, ScriptParamSetting> {
  const merged: Record<string, ScriptParamSetting> = { ...formParams };
  for (const name of paramNames) {
    const saved = Object.hasOwn(presetParams, name) ? presetParams[name] : undefined;
    if (saved !== undefined && isText(saved.type) && isText(saved.value)) {
      const value = saved.type === 'bool' ? (saved.value.trim().toLowerCase() === 'false' ? 'false' : 'true') : saved.value;
      merged[name] = { type: saved.type, value, optStep: saved.optStep ?? '', optMax: saved.optMax ?? '' };
    } else if (!Object.hasOwn(merged, name)) {
      merged[name] = { type: 'int', value: '', optStep: '', optMax: '' };
    }
  }
  return merged;
}

export function applyBacktestPreset<F extends object>(settings: unknown, form: F, options: BacktestApplyOptions): F {
  const next = { ...form } as Record<string, unknown>;
  if (!isObject(settings)) return next as F;
  const s = settings as RunConfigPresetSettings;
  const presetSource = s.ohlcvSource === 'alpaca' || s.ohlcvSource === 'b2' ? s.ohlcvSource : null;
  const source = presetSource ?? (options.dataSource === 'b2' ? 'b2' : 'alpaca');

  const targets = symbolsFromTargets(s);
  if (targets.symbols.length > 0) {
    next.symbols = targets.symbols;
    next.assetType = targets.assetType;
  } else {
    const symbols = cleanList(s.symbols);
    if (symbols.length > 0) next.symbols = symbols;
    if (s.assetType === 'equity' || s.assetType === 'crypto') next.assetType = s.assetType;
  }

  for (const key of backtestStringSettingKeys) {
    const value = s[key];
    if (!isText(value)) continue;
    if (key === 'ohlcvSource' && presetSource === null) continue;
    // Extra fundamentals paths that name no store file never reach the form.
    if (key === 'fundamentalsExtraPaths' && extraPathPieces(value).some((path) => fundamentalsPathRefusal(path) !== null))
      continue;
    next[key] = value;
  }

  if (isBool(s.optimize)) next.optimize = s.optimize;
  applyFlags(s, next);

  const presetParams = normalizePresetParams(s.inputParams);
  if (options.paramNames.length > 0 && Object.keys(presetParams).length > 0) {
    const formParams = isObject(next.inputParamsByName)
      ? (next.inputParamsByName as Record<string, ScriptParamSetting>)
      : {};
    next.inputParamsByName = mergePresetParamsIntoBacktest(options.paramNames, presetParams, formParams);
  }

  if (isChartTimeframe(s.timeframeUi, options.chartTimeframes)) {
    const key = s.timeframeUi.trim();
    if (source === 'alpaca') next.timeframeAlpaca = key;
    else {
      const code = timeframeB2FromUi(key);
      if (code !== undefined) next.timeframeB2 = code;
    }
  } else if (source === 'b2') {
    const code = isText(s.timeframeB2) ? s.timeframeB2.trim().toLowerCase() : '';
    if (b2TimeframeCodes.has(code)) next.timeframeB2 = code;
    else {
      const mapped = timeframeB2FromUi(s.timeframeAlpaca);
      if (mapped !== undefined) next.timeframeB2 = mapped;
    }
  }
  return next as F;
}

/** Symbols sorted into the bulk editor's stock and crypto selections, under the scope "selected". */
export function classifySymbolsToTargets(
  symbols: unknown,
  assetType: unknown,
  stockIds: ReadonlySet<string> = new Set(),
  cryptoIds: ReadonlySet<string> = new Set(),
): { targetScope: BulkTargetScope; selectedStocks: string[]; selectedCrypto: string[] } {
  const list = cleanList(symbols);
  if (list.length === 0) return { targetScope: 'all_stocks', selectedStocks: [], selectedCrypto: [] };
  const selectedStocks: string[] = [];
  const selectedCrypto: string[] = [];
  for (const symbol of list) {
    const upper = symbol.toUpperCase();
    const cryptoForm = symbol.includes('/') ? symbol : upper;
    if (cryptoIds.has(symbol) || cryptoIds.has(cryptoForm) || symbol.includes('/')) selectedCrypto.push(cryptoForm);
    else if (stockIds.has(upper) || stockIds.has(symbol)) selectedStocks.push(upper);
    else if (assetType === 'crypto') selectedCrypto.push(cryptoForm);
    else selectedStocks.push(upper);
  }
  return { targetScope: 'selected', selectedStocks, selectedCrypto };
}

/** The script's parameter rows: the saved row, else the global default, else {int, empty}. */
export function mergeParamValues(
  names: readonly string[],
  globalDefaults: ParamDefaults | null | undefined,
  savedRows: ReadonlyArray<{ name?: unknown; type?: unknown; value?: unknown }>,
): ParamRows {
  const saved = new Map<string, { type?: unknown; value?: unknown }>();
  for (const row of savedRows) {
    const name = row.name === undefined || row.name === null ? '' : String(row.name).trim();
    if (name !== '') saved.set(name, row);
  }
  const rows: ParamRows = {};
  for (const name of names) {
    const row = saved.get(name);
    const fallback = globalDefaults && Object.hasOwn(globalDefaults, name) ? globalDefaults[name] : undefined;
    if (row !== undefined) {
      const type = asText(row.type).trim();
      rows[name] = { type: type === '' ? 'str' : type, value: asText(row.value) };
    } else if (fallback !== undefined) {
      rows[name] = { type: fallback.type || 'int', value: fallback.value ?? '' };
    } else rows[name] = { type: 'int', value: '' };
  }
  return rows;
}

const savedRowsOf = (params: Record<string, PresetParam>) =>
  Object.entries(params).map(([name, param]) => ({ name, type: param.type, value: param.value }));

export function applyBulkForwardPreset<F extends object>(settings: unknown, form: F, options: BulkApplyOptions): F {
  const next = { ...form } as Record<string, unknown>;
  if (!isObject(settings)) return next as F;
  const s = settings as RunConfigPresetSettings;

  const algoId = isText(s.algoId) ? s.algoId.trim() : '';
  if (!options.isEdit && algoId !== '' && (options.workspaceBundlePaths?.has(algoId) ?? true)) next.algoId = algoId;

  const scope = isText(s.targetScope) ? s.targetScope.trim() : '';
  const validScope = targetScopes.includes(scope);
  if (validScope) next.targetScope = scope;
  if (Array.isArray(s.selectedStocks)) next.selectedStocks = upperList(s.selectedStocks);
  if (Array.isArray(s.selectedCrypto)) next.selectedCrypto = cleanList(s.selectedCrypto);

  const symbols = cleanList(s.symbols);
  if (symbols.length > 0 && (!validScope || scope === 'selected')) {
    const targets = classifySymbolsToTargets(
      symbols,
      s.assetType === 'crypto' ? 'crypto' : 'equity',
      options.stockIds,
      options.cryptoIds,
    );
    if (!validScope) next.targetScope = targets.targetScope;
    next.selectedStocks = targets.selectedStocks;
    next.selectedCrypto = targets.selectedCrypto;
  }

  if (isText(s.periodMinutes)) next.periodMinutes = s.periodMinutes;

  if (isChartTimeframe(s.timeframeUi, options.chartTimeframes)) next.timeframeUi = s.timeframeUi.trim();
  else if (isChartTimeframe(s.timeframeAlpaca, options.chartTimeframes))
    next.timeframeUi = (s.timeframeAlpaca as string).trim();
  else {
    const mapped = timeframeUiFromB2(s.timeframeB2);
    if (mapped !== undefined) next.timeframeUi = mapped;
  }

  if (isText(s.timerIntervalMs)) next.timerIntervalMs = s.timerIntervalMs;
  applyFlags(s, next);

  const presetParams = normalizePresetParams(s.inputParams);
  if (options.paramNames.length > 0 && Object.keys(presetParams).length > 0)
    next.inputRows = mergeParamValues(options.paramNames, options.globalDefaults, savedRowsOf(presetParams));
  return next as F;
}

export function applyChartForwardPreset<F extends object>(settings: unknown, form: F, options: ChartApplyOptions): F {
  const next = { ...form } as Record<string, unknown>;
  if (!isObject(settings)) return next as F;
  const s = settings as RunConfigPresetSettings;
  const presetParams = normalizePresetParams(s.inputParams);
  if (options.paramNames.length > 0 && Object.keys(presetParams).length > 0)
    next.rows = mergeParamValues(options.paramNames, options.globalDefaults, savedRowsOf(presetParams));
  if (isText(s.timerIntervalMs)) next.timerIntervalMs = s.timerIntervalMs;
  applyFlags(s, next);
  return next as F;
}
