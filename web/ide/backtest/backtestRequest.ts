// The backtest request: the form's checks, the request the engine receives as the first frame of its backtest
// channel, what the backtest modal hands to the workbench, and the broker token fetched right before a run.
import {
  commaRefusalText,
  isPaperAccount,
  remoteServerBaseUrl,
  resolveBrokerAuth,
  withoutThousandsCommas,
  type BrokerAuth,
  type TradingAccount,
} from '../../frame';
import {
  b2TimeframeCodes,
  buildFactorsPayload,
  buildFundamentalsPayload,
  fundamentalsPathRefusal,
  normalizeFundamentalsPath,
  parseFundamentalsPathList,
  type FactorsPayload,
  type FundamentalsPayload,
  type ScriptInput,
  type ScriptParamSetting,
} from '../../workspace';

export type PriceFeed = 'alpaca' | 'b2';
export type AssetType = 'equity' | 'crypto';

/** The record the backtest modal edits. */
export interface BacktestForm {
  symbols: string[];
  startingBalance: string;
  startDate: string;
  endDate: string;
  warmupBars: string;
  ohlcvSource: PriceFeed;
  timeframeAlpaca: string;
  timeframeB2: string;
  assetType: AssetType;
  minBars: string;
  includeFundamentals: boolean;
  fundamentalsPickerValues: string[];
  fundamentalsExtraPaths: string;
  includeFactors: boolean;
  slPct: string;
  slDollars: string;
  tpPct: string;
  tpDollars: string;
  riskPctPerTrade: string;
  riskFixedPerTrade: string;
  inputParamsByName: Record<string, ScriptParamSetting>;
  optimize: boolean;
  optimizeMode: 'brute' | 'genetic';
  geneticPopulationSize: string;
  geneticGenerations: string;
  geneticElitism: string;
  geneticCrossoverRate: string;
  geneticMutationRate: string;
  geneticFitnessMetric: string;
  geneticSeed: string;
}

/** The paper account's defaults the engine takes from the request. */
export interface BacktestAccount {
  starting_balance: number;
  sl_pct?: number;
  sl_dollars?: number;
  tp_pct?: number;
  tp_dollars?: number;
  risk_pct_per_trade?: number;
  risk_fixed_per_trade?: number;
}

export type FormErrors = Record<string, string>;

export type BacktestFormCheck =
  { ok: false; errors: FormErrors } | { ok: true; errors: FormErrors; account: BacktestAccount; minBars?: number };

interface AlpacaRange {
  symbol: string[];
  timeframe_ui: string;
  asset_type: string;
  start_date: string;
  end_date: string;
  min_bars?: number;
}
export type AlpacaKeyPairBlock = { api_key: string; secret: string } & AlpacaRange;
export type AlpacaOAuthBlock = { oauth_token: string; paper: boolean } & AlpacaRange;

export interface B2Block {
  token: string;
  symbol: string[];
  timeframe_ui: string;
  start_date: string;
  end_date: string;
}

export type BacktestOhlcv =
  | { source: 'alpaca'; warmup_bars: number; alpaca: AlpacaKeyPairBlock | AlpacaOAuthBlock }
  | { source: 'b2'; warmup_bars: number; b2: B2Block };

export interface WorkspaceModule {
  filename: string;
  content: string;
}

/** The first and only frame the client sends on the backtest channel. */
export interface BacktestRequest {
  symbol: string[];
  account: BacktestAccount;
  ohlcv: BacktestOhlcv;
  fundamentals?: FundamentalsPayload;
  factors?: FactorsPayload;
  inputs?: ScriptInput[];
  code?: string;
  entry_filename?: string;
  workspace_modules?: WorkspaceModule[];
}

export interface BacktestPayloadArgs {
  source: string;
  activeAccount?: TradingAccount | null;
  zvToken?: string;
  symbols: readonly string[];
  timeframeUi: string;
  assetType?: string;
  minBars?: number;
  warmupBars?: string | number;
  startDate: string;
  endDate: string;
  account: BacktestAccount;
  includeFundamentals?: boolean;
  includeFactors?: boolean;
  fundamentalsPaths?: readonly string[];
  fundamentalsExtraPaths?: string;
  inputs?: readonly ScriptInput[];
}

export interface GeneticGene {
  name: string;
  type: string;
  alleles: string[];
}

export interface GeneticRunSettings {
  paramNames: string[];
  genes: GeneticGene[];
  populationSize: number;
  generations: number;
  elitism: number;
  crossoverRate: number;
  mutationRate: number;
  fitnessMetric: string;
  seed: string;
}

/** What the backtest modal hands to the workbench once every check passed. */
export type BacktestSubmission =
  | { type: 'single'; payload: BacktestRequest }
  | { type: 'optimization'; runs: { label: string; payload: BacktestRequest }[] }
  | { type: 'genetic_optimization'; payloadBase: Omit<BacktestPayloadArgs, 'inputs'>; genetic: GeneticRunSettings };

export const DEFAULT_WARMUP_BARS = 45;

const blank = (value: unknown): boolean => typeof value !== 'string' || value.trim() === '';
const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

const decimalLiteral = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;

/**
 * A numeric field read as a whole text: surrounding blanks and thousands commas allowed, nothing else
 * ("100k" and "12abc" are no numbers). Undefined when it does not read as a finite number.
 */
export function readFormNumber(value: unknown): number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  const bare = withoutThousandsCommas(text(value));
  if (bare === null || !decimalLiteral.test(bare)) return undefined;
  const number = Number(bare);
  return Number.isFinite(number) ? number : undefined;
}

export type BacktestNumberField = 'startingBalance' | 'warmupBars' | 'minBars';

/**
 * Why a typed number field of the dialog is refused, or undefined when it reads: the dialog shows the same text
 * beside the field when it loses focus and on Continue. A comma that does not group thousands gets its own text.
 */
export function backtestNumberRefusal(field: BacktestNumberField, value: unknown): string | undefined {
  if (field === 'startingBalance' && blank(value)) return 'Starting balance is required.';
  if (blank(value)) return undefined;
  if (typeof value === 'string' && withoutThousandsCommas(value.trim()) === null) return commaRefusalText;
  const number = readFormNumber(value);
  if (field === 'startingBalance') return number === undefined || number <= 0 ? 'Enter a positive number.' : undefined;
  if (field === 'warmupBars') {
    return number === undefined || number < 0 ? 'Warmup bars must be a non-negative integer.' : undefined;
  }
  return number === undefined || Math.trunc(number) < 1 ? 'Min bars must be a positive integer.' : undefined;
}

/** A calendar day written YYYY-MM-DD that exists (2024-02-30 does not), as a local date. */
export function parseCalendarDate(value: unknown): Date | undefined {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text(value));
  if (match === null) return undefined;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(year, month - 1, day);
  date.setFullYear(year);
  const same = date.getFullYear() === year && date.getMonth() === month - 1 && date.getDate() === day;
  return same ? date : undefined;
}

/** The chosen symbols: trimmed, upper-cased, blanks dropped, in order. */
export function normalizeSymbols(symbols: unknown): string[] {
  if (!Array.isArray(symbols)) return [];
  return symbols.map((symbol) => text(symbol).toUpperCase()).filter((symbol) => symbol !== '');
}

const symbolPattern = /^[A-Z0-9][A-Z0-9.-]{0,29}$/;

/** A valid symbol; a crypto pair may hold one "/" between two valid parts, as the broker lists crypto. */
export function isValidBacktestSymbol(symbol: string, crypto: boolean): boolean {
  if (symbolPattern.test(symbol)) return true;
  if (!crypto || symbol.length > 30) return false;
  const parts = symbol.split('/');
  return parts.length === 2 && parts.every((part) => symbolPattern.test(part));
}

const riskFields = [
  { key: 'sl', pair: ['slPct', 'slDollars'], names: ['sl_pct', 'sl_dollars'], labels: ['Stop-loss %', 'Stop-loss $'] },
  { key: 'tp', pair: ['tpPct', 'tpDollars'], names: ['tp_pct', 'tp_dollars'], labels: ['Take-profit %', 'Take-profit $'] },
  {
    key: 'risk',
    pair: ['riskPctPerTrade', 'riskFixedPerTrade'],
    names: ['risk_pct_per_trade', 'risk_fixed_per_trade'],
    labels: ['Risk % per trade', 'Fixed risk $ per trade'],
  },
] as const;

const bothGiven: Record<string, string> = {
  sl: 'Use either stop-loss % or $, not both.',
  tp: 'Use either take-profit % or $, not both.',
  risk: 'Use either risk % per trade or fixed $, not both.',
};

type ValidatedFields = Pick<
  BacktestForm,
  | 'symbols'
  | 'startingBalance'
  | 'startDate'
  | 'endDate'
  | 'warmupBars'
  | 'timeframeB2'
  | 'assetType'
  | 'minBars'
  | 'includeFundamentals'
  | 'fundamentalsPickerValues'
  | 'fundamentalsExtraPaths'
  | 'includeFactors'
  | 'slPct'
  | 'slDollars'
  | 'tpPct'
  | 'tpDollars'
  | 'riskPctPerTrade'
  | 'riskFixedPerTrade'
>;

/** The fundamentals paths as given: the chosen files, then the pieces of the extra-path text. */
function givenFundamentalsPaths(chosen: unknown, extra: unknown): string[] {
  const picked = Array.isArray(chosen) ? chosen.map(text) : [];
  const pieces = typeof extra === 'string' ? extra.split(/[\n\r,]+/).map(text) : [];
  return [...picked, ...pieces].filter((path) => path !== '');
}

/** The fundamentals paths of a form: the chosen files, normalised, then the extra paths; each once. */
function formFundamentalsPaths(chosen: unknown, extra: unknown): string[] {
  const picked = Array.isArray(chosen) ? chosen.map(text).filter((path) => path !== '') : [];
  const paths = [...picked.map(normalizeFundamentalsPath), ...parseFundamentalsPathList(extra)];
  return [...new Set(paths.filter((path) => path !== ''))];
}

/** Checks the form for a price feed; every error is collected. */
export function validateBacktestForm(form: ValidatedFields, feed: PriceFeed, sessionToken: unknown): BacktestFormCheck {
  const errors: FormErrors = {};
  const signedIn = !blank(sessionToken);
  if (feed === 'b2' && !signedIn) {
    errors.auth = 'Sign in to Orvantelix to use built-in market data (no Alpaca account connected).';
  }

  if (blank(form.startDate)) errors.startDate = 'Start date is required.';
  if (blank(form.endDate)) errors.endDate = 'End date is required.';
  if (!blank(form.startDate) && !blank(form.endDate)) {
    const start = parseCalendarDate(form.startDate);
    const end = parseCalendarDate(form.endDate);
    if (start === undefined) errors.startDate = 'Use a valid start date (YYYY-MM-DD).';
    if (end === undefined) errors.endDate = 'Use a valid end date (YYYY-MM-DD).';
    if (start !== undefined && end !== undefined && start.getTime() > end.getTime()) {
      errors.endDate = 'End date must be on or after start date.';
    }
  }

  const warmupRefusal = backtestNumberRefusal('warmupBars', form.warmupBars);
  if (warmupRefusal !== undefined) errors.warmupBars = warmupRefusal;

  const symbols = normalizeSymbols(form.symbols);
  const crypto = feed === 'alpaca' && form.assetType === 'crypto';
  if (symbols.length === 0) errors.symbol = 'Select at least one symbol.';
  else if (!symbols.every((symbol) => isValidBacktestSymbol(symbol, crypto))) {
    errors.symbol = 'Use valid symbols (letters, numbers, dot, hyphen).';
  }

  const balance = readFormNumber(form.startingBalance);
  const balanceRefusal = backtestNumberRefusal('startingBalance', form.startingBalance);
  if (balanceRefusal !== undefined) errors.startingBalance = balanceRefusal;

  const minBarsNumber = readFormNumber(form.minBars);
  const minBarsRefusal = backtestNumberRefusal('minBars', form.minBars);
  if (feed === 'alpaca' && minBarsRefusal !== undefined) errors.minBars = minBarsRefusal;

  if (feed === 'b2' && !b2TimeframeCodes.has(text(form.timeframeB2).toLowerCase())) {
    errors.timeframeB2 = 'Choose a valid B2 timeframe.';
  }

  for (const { key, pair, labels } of riskFields) {
    const [first, second] = [form[pair[0]], form[pair[1]]];
    if (!blank(first) && !blank(second)) errors[key] = bothGiven[key]!;
    else {
      const given = blank(first) ? 1 : 0;
      const value = given === 0 ? first : second;
      if (!blank(value) && readFormNumber(value) === undefined) errors[key] = `${labels[given]} must be a number.`;
    }
  }

  if (form.includeFundamentals === true) {
    const paths = formFundamentalsPaths(form.fundamentalsPickerValues, form.fundamentalsExtraPaths);
    const given = givenFundamentalsPaths(form.fundamentalsPickerValues, form.fundamentalsExtraPaths);
    const refused = given.map(fundamentalsPathRefusal).find((refusal) => refusal !== null);
    if (!signedIn) errors.fundamentalsPath = 'Sign in to Orvantelix to attach fundamentals data.';
    else if (paths.length === 0) {
      errors.fundamentalsPath = 'Select at least one fundamentals file or add at least one path below.';
    } else if (refused !== undefined && refused !== null) errors.fundamentalsPath = refused;
  }
  if (form.includeFactors === true && !signedIn) {
    errors.includeFactors = 'Sign in to Orvantelix to attach Fama-French factor data.';
  }

  if (Object.keys(errors).length > 0) return { ok: false, errors };
  const account: BacktestAccount = { starting_balance: balance! };
  for (const { pair, names } of riskFields) {
    pair.forEach((field, i) => {
      const value = readFormNumber(form[field]);
      if (!blank(form[field]) && value !== undefined) account[names[i]!] = value;
    });
  }
  const checked: BacktestFormCheck = { ok: true, errors, account };
  if (feed === 'alpaca' && !blank(form.minBars)) checked.minBars = Math.trunc(minBarsNumber!);
  return checked;
}

/** An account that calls the broker through its OAuth link: no key pair, "oauth" and a link id. */
export function usesBrokerOAuth(account: TradingAccount | null | undefined): boolean {
  if (account === null || account === undefined) return false;
  const keyPair = !blank(account.apiKey) && !blank(account.secret);
  return !keyPair && account.alpaca_auth === 'oauth' && !blank(account.zv_oauth_link_id);
}

/** The warm-up sent: a whole-text, finite, non-negative number without its fraction, else 45. */
export function requestWarmupBars(value: unknown): number {
  if (value === undefined || value === null || blank(String(value))) return DEFAULT_WARMUP_BARS;
  const warmup = readFormNumber(value);
  return warmup !== undefined && warmup >= 0 ? Math.trunc(warmup) : DEFAULT_WARMUP_BARS;
}

/** The request without the workbench's keys (code and workspace modules). */
export function buildBacktestPayload(args: BacktestPayloadArgs): BacktestRequest {
  const symbol = normalizeSymbols(args.symbols);
  const range = {
    symbol,
    timeframe_ui: args.timeframeUi,
    start_date: text(args.startDate),
    end_date: text(args.endDate),
  };
  const warmup_bars = requestWarmupBars(args.warmupBars);
  let ohlcv: BacktestOhlcv;
  if (args.source === 'alpaca') {
    const account = args.activeAccount ?? undefined;
    const rest = { ...range, asset_type: args.assetType ?? 'equity' };
    const minBars =
      typeof args.minBars === 'number' && Number.isFinite(args.minBars) ? { min_bars: Math.trunc(args.minBars) } : {};
    const alpaca = usesBrokerOAuth(account)
      ? { oauth_token: '', paper: isPaperAccount(account?.apiKey, account), ...rest, ...minBars }
      : { api_key: account?.apiKey ?? '', secret: account?.secret ?? '', ...rest, ...minBars };
    ohlcv = { source: 'alpaca', warmup_bars, alpaca };
  } else {
    ohlcv = { source: 'b2', warmup_bars, b2: { token: args.zvToken ?? '', ...range } };
  }
  const request: BacktestRequest = { symbol, account: args.account, ohlcv };
  const token = text(args.zvToken);
  if (args.includeFundamentals === true && token !== '') {
    const paths = formFundamentalsPaths(args.fundamentalsPaths, args.fundamentalsExtraPaths);
    const fundamentals = buildFundamentalsPayload({ zvToken: token, fundamentalsPaths: paths, primarySymbol: symbol[0] });
    if (fundamentals !== undefined) request.fundamentals = fundamentals;
  }
  const factors = buildFactorsPayload({ zvToken: token, includeFactors: args.includeFactors ?? false }, remoteServerBaseUrl);
  if (factors !== undefined) request.factors = factors;
  if (Array.isArray(args.inputs) && args.inputs.length > 0) {
    request.inputs = args.inputs.map((input) => ({
      name: text(input.name),
      type: text(input.type) || 'str',
      value: text(input.value),
    }));
  }
  return request;
}

export const BROKER_TOKEN_REFUSAL = 'Could not get Alpaca broker token for backtest.';

/**
 * Fills the OAuth form of the request's broker block with a token fetched now for the account; the token
 * lives only in the request. Throws when it cannot be had.
 */
export async function attachBrokerTokenToBacktest(
  request: unknown,
  account: TradingAccount | null | undefined,
  resolve: (account: TradingAccount) => Promise<BrokerAuth> = resolveBrokerAuth,
): Promise<void> {
  if (typeof request !== 'object' || request === null) return;
  const ohlcv = (request as { ohlcv?: unknown }).ohlcv as { source?: unknown; alpaca?: unknown } | undefined;
  if (typeof ohlcv !== 'object' || ohlcv === null || ohlcv.source !== 'alpaca') return;
  const alpaca = ohlcv.alpaca as Record<string, unknown> | undefined;
  if (typeof alpaca !== 'object' || alpaca === null) return;
  if ((!blank(alpaca.api_key) && !blank(alpaca.secret)) || !blank(alpaca.oauth_token)) return;
  if (account === null || account === undefined || account.alpaca_auth !== 'oauth' || blank(account.zv_oauth_link_id)) {
    return;
  }
  const auth = await resolve(account);
  if (auth.mode !== 'oauth' || blank(auth.oauthToken)) throw new Error(BROKER_TOKEN_REFUSAL);
  alpaca.oauth_token = auth.oauthToken;
  alpaca.paper = auth.paper;
}

/** The secret values a request carries, held for its run so that reports are scrubbed of them. */
export function backtestRequestSecrets(request: BacktestRequest): string[] {
  const values: unknown[] = [request.fundamentals?.token, request.factors?.token];
  if (request.ohlcv.source === 'b2') values.push(request.ohlcv.b2.token);
  else {
    const alpaca = request.ohlcv.alpaca as Partial<AlpacaKeyPairBlock & AlpacaOAuthBlock>;
    values.push(alpaca.api_key, alpaca.secret, alpaca.oauth_token);
  }
  return values.filter((value): value is string => typeof value === 'string' && value !== '');
}
