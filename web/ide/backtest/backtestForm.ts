// The backtest dialog's form apart from its component: defaults, the stored form and how it is laid over the
// defaults, the parameter table kept in step with the script, the checks of Continue in their order, and the
// submission built from a form that passed them.

import type { TradingAccount } from '../../frame';
import {
  buildBacktestPayload,
  usesBrokerOAuth,
  validateBacktestForm,
  type AssetType,
  type BacktestForm,
  type BacktestPayloadArgs,
  type BacktestSubmission,
  type FormErrors,
  type PriceFeed,
} from './backtestRequest';
import {
  boolParamSelection,
  fundamentalsSymbolFromPath,
  normalizeB2Timeframe,
  scriptParamNames,
  validateParamValue,
  type ChoiceOption,
  type ScriptParamSetting,
} from '../../workspace';
import { buildOptimizationSubmission } from '../optimisation/submission';
import { isObject } from '../../frame';

export const BACKTEST_FORM_STORAGE_KEY = 'zv.ide.backtestTesterDefaults';

export const CONNECT_ALPACA_TEXT = 'Connect an Alpaca account in Settings (API keys or Alpaca sign-in).';
export const TYPE_REQUIRED_TEXT = 'Type is required.';
export const DEFAULT_FUNDAMENTALS_FILE = 'fundamentals/AAPL.json.gz';

export const priceFeedOptions: readonly ChoiceOption[] = [
  { id: 'alpaca', label: 'Alpaca OHLCV' },
  { id: 'b2', label: 'Orvantelix B2' },
];

export const alpacaTimeframeOptions: readonly ChoiceOption[] = [
  { id: '1D', label: '1 Day' },
  { id: '1Hour', label: '1 Hour' },
  { id: '4Hour', label: '4 Hour' },
  { id: '1Week', label: '1 Week' },
  { id: '1Min', label: '1 Min' },
  { id: '5Min', label: '5 Min' },
  { id: '15Min', label: '15 Min' },
  { id: '30Min', label: '30 Min' },
];

export const assetClassOptions: readonly ChoiceOption[] = [
  { id: 'equity', label: 'US equity' },
  { id: 'crypto', label: 'Crypto' },
];

export const optimizeModeOptions: readonly ChoiceOption[] = [
  { id: 'brute', label: 'Brute force' },
  { id: 'genetic', label: 'Genetic' },
];

/** A local calendar day written YYYY-MM-DD. */
export function formatLocalDay(date: Date): string {
  const pad = (n: number, width = 2) => String(n).padStart(width, '0');
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/**
 * Yesterday, and one calendar month before it. A day the earlier month lacks rolls over into the next month,
 * as the platform's date arithmetic does (31 March gives 3 March, 2 March in a leap year).
 */
export function defaultBacktestDates(now: Date = new Date()): { startDate: string; endDate: string } {
  const end = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  const start = new Date(end.getFullYear(), end.getMonth(), end.getDate());
  start.setMonth(start.getMonth() - 1);
  return { startDate: formatLocalDay(start), endDate: formatLocalDay(end) };
}

export function defaultBacktestForm(now: Date = new Date()): BacktestForm {
  return {
    symbols: ['AAPL'],
    startingBalance: '100000',
    ...defaultBacktestDates(now),
    warmupBars: '45',
    ohlcvSource: 'alpaca',
    timeframeAlpaca: '1D',
    timeframeB2: 'd',
    assetType: 'equity',
    minBars: '',
    includeFundamentals: false,
    fundamentalsPickerValues: [],
    fundamentalsExtraPaths: '',
    includeFactors: true,
    slPct: '',
    slDollars: '',
    tpPct: '',
    tpDollars: '',
    riskPctPerTrade: '',
    riskFixedPerTrade: '',
    inputParamsByName: {},
    optimize: false,
    optimizeMode: 'brute',
    geneticPopulationSize: '16',
    geneticGenerations: '10',
    geneticElitism: '2',
    geneticCrossoverRate: '0.65',
    geneticMutationRate: '0.15',
    geneticFitnessMetric: 'sharpe_ratio',
    geneticSeed: '',
  };
}

const isText = (value: unknown): value is string => typeof value === 'string';

/** A stored list trimmed with blanks dropped, else a stored single text as its only entry, else undefined. */
function storedList(list: unknown, single: unknown, transform: (text: string) => string): string[] | undefined {
  if (Array.isArray(list)) {
    const kept = list
      .filter(isText)
      .map((entry) => entry.trim())
      .filter((entry) => entry !== '');
    if (kept.length > 0) return kept;
  }
  if (isText(single) && single.trim() !== '') return [transform(single.trim())];
  return undefined;
}

function storedParams(value: unknown): Record<string, ScriptParamSetting> | undefined {
  if (!isObject(value)) return undefined;
  const params: Record<string, ScriptParamSetting> = {};
  for (const [name, entry] of Object.entries(value)) {
    if (!isObject(entry) || !isText(entry.type) || !isText(entry.value)) continue;
    params[name] = {
      type: entry.type,
      value: entry.value,
      optStep: isText(entry.optStep) ? entry.optStep : '',
      optMax: isText(entry.optMax) ? entry.optMax : '',
    };
  }
  return params;
}

const booleanFields = ['optimize', 'includeFundamentals', 'includeFactors'] as const;

/** The defaults with each stored field of the right kind laid over them; anything else leaves the default. */
export function mergeStoredBacktestForm(stored: unknown, defaults: BacktestForm): BacktestForm {
  if (!isObject(stored)) return defaults;
  const form: BacktestForm = { ...defaults };
  const writable = form as unknown as Record<string, unknown>;
  for (const key of Object.keys(defaults) as (keyof BacktestForm)[]) {
    const value = stored[key];
    if (key === 'symbols') form.symbols = storedList(value, stored.symbol, (s) => s.toUpperCase()) ?? defaults.symbols;
    else if (key === 'fundamentalsPickerValues') {
      form.fundamentalsPickerValues =
        storedList(value, stored.fundamentalsPickerValue, (s) => s) ?? defaults.fundamentalsPickerValues;
    } else if (key === 'inputParamsByName') form.inputParamsByName = storedParams(value) ?? defaults.inputParamsByName;
    else if ((booleanFields as readonly string[]).includes(key)) {
      if (typeof value === 'boolean') writable[key] = value;
    } else if (key === 'optimizeMode') {
      if (value === 'brute' || value === 'genetic') form.optimizeMode = value;
    } else if (key === 'assetType') {
      if (value === 'equity' || value === 'crypto') form.assetType = value;
    } else if (isText(value)) writable[key] = value;
  }
  return form;
}

type ReadableStorage = Pick<Storage, 'getItem'>;
type WritableStorage = Pick<Storage, 'setItem'>;

const browserStorage = (): Storage | undefined => (typeof localStorage === 'undefined' ? undefined : localStorage);

/** The stored form over the defaults; unreadable storage or damaged JSON leaves the defaults. */
export function readStoredBacktestForm(defaults: BacktestForm, storage: ReadableStorage | undefined = browserStorage()) {
  try {
    const raw = storage?.getItem(BACKTEST_FORM_STORAGE_KEY);
    return raw ? mergeStoredBacktestForm(JSON.parse(raw) as unknown, defaults) : defaults;
  } catch {
    return defaults;
  }
}

/** Keeps the whole form (its fields only) for the next opening; a failure to write is ignored. */
export function storeBacktestForm(form: BacktestForm, storage: WritableStorage | undefined = browserStorage()): void {
  const fields = Object.fromEntries(Object.keys(defaultBacktestForm()).map((key) => [key, form[key as keyof BacktestForm]]));
  try {
    storage?.setItem(BACKTEST_FORM_STORAGE_KEY, JSON.stringify(fields));
  } catch {
    // The form is only a convenience for the next opening.
  }
}

/** Exactly the script's parameters: a known name keeps its setting (a bool reads true or false), a new one is an empty int. */
export function paramsForScript(
  stored: Readonly<Record<string, ScriptParamSetting>>,
  names: readonly string[],
): Record<string, ScriptParamSetting> {
  const params: Record<string, ScriptParamSetting> = {};
  for (const name of names) {
    const known = Object.hasOwn(stored, name) ? stored[name] : undefined;
    if (known === undefined) params[name] = { type: 'int', value: '', optStep: '', optMax: '' };
    else {
      const value = known.type === 'bool' ? boolParamSelection(known.value) : known.value;
      params[name] = { type: known.type, value, optStep: known.optStep, optMax: known.optMax };
    }
  }
  return params;
}

/** The form an opening starts from, with the script's parameter names in discovery order. */
export function openingBacktestForm(
  editorCode: string,
  now: Date = new Date(),
  storage?: ReadableStorage,
): { form: BacktestForm; paramNames: string[] } {
  const form = readStoredBacktestForm(defaultBacktestForm(now), storage ?? browserStorage());
  const paramNames = scriptParamNames(editorCode);
  form.inputParamsByName = paramsForScript(form.inputParamsByName, paramNames);
  form.ohlcvSource = form.ohlcvSource === 'b2' ? 'b2' : 'alpaca';
  if (form.ohlcvSource === 'b2') form.timeframeB2 = normalizeB2Timeframe(form.timeframeB2);
  return { form, paramNames };
}

export const NUMERIC_PARAM_TYPES: ReadonlySet<string> = new Set(['int', 'integer', 'float', 'double', 'number']);

/** A row's new setting when its type changes: to bool reads true unless it already reads true or false; from bool empties. */
export function withParamType(setting: ScriptParamSetting, type: string): ScriptParamSetting {
  if (type === 'bool') {
    const current = setting.value.trim().toLowerCase();
    return { ...setting, type, value: current === 'true' || current === 'false' ? setting.value : 'true' };
  }
  return { ...setting, type, value: setting.type === 'bool' ? '' : setting.value };
}

export const paramErrorKey = (name: string) => `inputParam_${name}`;

/** The parameter table's errors: a blank type, else the value's check for its type. */
export function checkScriptParams(
  names: readonly string[],
  params: Readonly<Record<string, ScriptParamSetting>>,
): FormErrors {
  const errors: FormErrors = {};
  for (const name of names) {
    const setting = params[name];
    const type = setting?.type.trim() ?? '';
    if (type === '') {
      errors[paramErrorKey(name)] = TYPE_REQUIRED_TEXT;
      continue;
    }
    const check = validateParamValue(type, setting?.value ?? '');
    if (!check.ok) errors[paramErrorKey(name)] = check.message;
  }
  return errors;
}

export type BacktestTabKey = 'script' | 'symbolData' | 'simulation';

const symbolDataKeys = ['auth', 'symbol', 'minBars', 'timeframeB2', 'fundamentalsPath', 'includeFactors'];
const simulationKeys = ['startingBalance', 'startDate', 'endDate', 'warmupBars', 'sl', 'tp', 'risk'];

export function tabHoldsError(tab: BacktestTabKey, errors: FormErrors): boolean {
  const keys = Object.keys(errors);
  if (tab === 'script') return keys.some((key) => key === 'optimization' || key.startsWith('inputParam_'));
  const own = tab === 'symbolData' ? symbolDataKeys : simulationKeys;
  return keys.some((key) => own.includes(key));
}

/** The first tab, in the dialog's order, that holds an error (the Script tab only when the script has parameters). */
export function firstErroneousTab(errors: FormErrors, hasScriptTab: boolean): BacktestTabKey | undefined {
  const order: BacktestTabKey[] = hasScriptTab ? ['script', 'symbolData', 'simulation'] : ['symbolData', 'simulation'];
  return order.find((tab) => tabHoldsError(tab, errors));
}

/** The fundamentals file chosen when the switch goes on with none chosen: AAPL's, from the catalogue when it lists it. */
export function defaultFundamentalsPickerValue(catalog: readonly string[]): string {
  const found = catalog.find(
    (entry) => entry === DEFAULT_FUNDAMENTALS_FILE || fundamentalsSymbolFromPath(entry).toUpperCase() === 'AAPL',
  );
  return found ?? DEFAULT_FUNDAMENTALS_FILE;
}

/** An account the broker feed can use: both key and secret, or an OAuth link. */
export function accountCanFetchBars(account: TradingAccount | null | undefined): boolean {
  if (account === null || account === undefined) return false;
  const filled = (value: unknown) => typeof value === 'string' && value.trim() !== '';
  return (filled(account.apiKey) && filled(account.secret)) || usesBrokerOAuth(account);
}

export interface ContinueContext {
  paramNames: readonly string[];
  activeAccount: TradingAccount | undefined;
  sessionToken: string | undefined;
}

/** Continue's outcome: the errors (with the text also shown as a toast), or the submission to hand over. */
export type ContinueOutcome =
  { ok: false; errors: FormErrors; toast?: string } | { ok: true; submission: BacktestSubmission };

/** The arguments every run of the form shares; the parameter inputs are added per run. */
export function basePayloadArgs(
  form: BacktestForm,
  feed: PriceFeed,
  checked: { account: BacktestPayloadArgs['account']; minBars?: number },
  context: Pick<ContinueContext, 'activeAccount' | 'sessionToken'>,
): Omit<BacktestPayloadArgs, 'inputs'> {
  const chosenFiles = form.fundamentalsPickerValues;
  return {
    source: feed,
    ...(feed === 'alpaca' ? { activeAccount: context.activeAccount ?? null } : {}),
    zvToken: context.sessionToken ?? '',
    symbols: form.symbols,
    timeframeUi: feed === 'alpaca' ? form.timeframeAlpaca : form.timeframeB2,
    assetType: form.assetType as AssetType,
    ...(checked.minBars !== undefined ? { minBars: checked.minBars } : {}),
    warmupBars: form.warmupBars,
    startDate: form.startDate,
    endDate: form.endDate,
    account: checked.account,
    includeFundamentals: form.includeFundamentals,
    includeFactors: form.includeFactors,
    ...(form.includeFundamentals && chosenFiles.length > 0 ? { fundamentalsPaths: chosenFiles } : {}),
    fundamentalsExtraPaths: form.fundamentalsExtraPaths,
  };
}

/**
 * Continue's checks in their order (the parameter table, the form, the account of the broker feed) and, when
 * all pass, the search the form asks for, or its single run. The switch only counts when the script has
 * parameters: without any there is nothing to vary.
 */
export function continueBacktestForm(form: BacktestForm, context: ContinueContext): ContinueOutcome {
  const { paramNames } = context;
  const paramErrors = checkScriptParams(paramNames, form.inputParamsByName);
  if (Object.keys(paramErrors).length > 0) return { ok: false, errors: paramErrors };

  const feed: PriceFeed = form.ohlcvSource === 'b2' ? 'b2' : 'alpaca';
  const checked = validateBacktestForm(form, feed, context.sessionToken);
  if (!checked.ok) {
    const auth = checked.errors.auth;
    return { ok: false, errors: checked.errors, ...(auth !== undefined ? { toast: auth } : {}) };
  }
  if (feed === 'alpaca' && !accountCanFetchBars(context.activeAccount)) {
    return { ok: false, errors: { auth: CONNECT_ALPACA_TEXT }, toast: CONNECT_ALPACA_TEXT };
  }

  const base = basePayloadArgs(form, feed, checked, context);
  if (form.optimize && paramNames.length > 0) {
    const search = buildOptimizationSubmission(form, paramNames, base);
    return search.ok ? search : { ok: false, errors: { optimization: search.message } };
  }
  const inputs = paramNames.map((name) => {
    const setting = form.inputParamsByName[name];
    return { name, type: setting?.type.trim() || 'str', value: setting?.value.trim() ?? '' };
  });
  const payload = buildBacktestPayload({ ...base, ...(inputs.length > 0 ? { inputs } : {}) });
  return { ok: true, submission: { type: 'single', payload } };
}
