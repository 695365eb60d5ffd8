// Script parameters and run-payload helpers shared by every run modal (backtest, chart forward run, bulk
// editor). Pure: wrong-kind input yields the empty result, never an exception.
import { commaRefusalText, remoteServerBaseUrl, withoutThousandsCommas, type NumberReading } from '../../frame';

export interface ScriptInput {
  name: string;
  type: string;
  value: string;
}

export interface ScriptParamSetting {
  type: string;
  value: string;
  optStep: string;
  optMax: string;
}

export interface ChoiceOption {
  id: string;
  label: string;
}

export const scriptParamTypes: readonly ChoiceOption[] = [
  { id: 'int', label: 'int' },
  { id: 'float', label: 'float' },
  { id: 'str', label: 'str' },
  { id: 'bool', label: 'bool' },
];

export const boolParamOptions: readonly ChoiceOption[] = [
  { id: 'true', label: 'True' },
  { id: 'false', label: 'False' },
];

/** The value a bool select shows: "false" only for a false value, "true" for anything else. */
export function boolParamSelection(value: unknown): 'true' | 'false' {
  return typeof value === 'string' && value.trim().toLowerCase() === 'false' ? 'false' : 'true';
}

const b2Timeframes: readonly ChoiceOption[] = [
  { id: '1s', label: '1 second (1s)' },
  { id: '1m', label: '1 minute (1m)' },
  { id: '2m', label: '2 minutes (2m)' },
  { id: '5m', label: '5 minutes (5m)' },
  { id: '15m', label: '15 minutes (15m)' },
  { id: '30m', label: '30 minutes (30m)' },
  { id: '1h', label: '1 hour (1h)' },
  { id: '2h', label: '2 hours (2h)' },
  { id: '4h', label: '4 hours (4h)' },
  { id: 'd', label: 'Daily (d)' },
  { id: 'w', label: 'Weekly (w)' },
  { id: 'm', label: 'Monthly (m)' },
  { id: 'q', label: 'Quarterly (q)' },
  { id: 'y', label: 'Yearly (y)' },
];

export const b2TimeframeCodes: ReadonlySet<string> = new Set(b2Timeframes.map((option) => option.id));

export function b2TimeframeOptions(): Array<ChoiceOption & { disabled: false }> {
  return b2Timeframes.map((option) => ({ ...option, disabled: false }));
}

export function normalizeB2Timeframe(value: unknown): string {
  const code = (value === undefined || value === null ? '' : String(value)).trim().toLowerCase();
  return b2TimeframeCodes.has(code) ? code : 'd';
}

const paramsImportLine = /^[ \t]*from\s+(?:ide|orvantelix)\.(?:inputs_module|inputs)\s+import\s+params(?![A-Za-z0-9_])/m;
const paramsUse = /(?<![A-Za-z0-9_])params\.([A-Za-z_][A-Za-z0-9_]*)/g;

/** Parameter names a script reads from `params`, in order of first use; none without the import line. */
export function scriptParamNames(script: unknown): string[] {
  if (typeof script !== 'string' || !paramsImportLine.test(script)) return [];
  const names = new Set<string>();
  for (const match of script.matchAll(paramsUse)) names.add(match[1]!);
  return [...names];
}

export type ParamCheck = { ok: true } | { ok: false; message: string };

const maxExactInteger = BigInt(Number.MAX_SAFE_INTEGER);
const decimalNumber = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;
const radixInteger = /^0(?:[xX][0-9a-fA-F]+|[bB][01]+|[oO][0-7]+)$/;

function fail(message: string): ParamCheck {
  return { ok: false, message };
}

/** Checks a typed value; the value itself is sent unchanged (trimmed, commas kept). */
export function validateParamValue(type: unknown, value: unknown): ParamCheck {
  const kind = typeof type === 'string' ? type.trim().toLowerCase() : '';
  const text = typeof value === 'string' ? value.trim() : '';
  const isBoolText = /^(?:true|false)$/i.test(text);
  if (kind === 'bool' || kind === 'boolean') {
    if (isBoolText) return { ok: true };
    return fail(text === '' ? 'Value is required.' : 'Value must be True or False.');
  }
  if (text === '') return fail('Value is required.');
  const numeric = ['int', 'integer', 'float', 'double', 'number'].includes(kind);
  const bare = numeric ? withoutThousandsCommas(text) : text;
  // "101,25" is no number: read either way it would differ from what was meant.
  if (bare === null) return fail(commaRefusalText);
  if (kind === 'int' || kind === 'integer') {
    if (!/^-?\d+$/.test(bare)) return fail('Value must be a whole number (integer).');
    const magnitude = BigInt(bare.replace('-', ''));
    return magnitude > maxExactInteger ? fail('Integer is out of range or invalid.') : { ok: true };
  }
  if (kind === 'float' || kind === 'double' || kind === 'number') {
    if (isBoolText) return fail('Value must be a number, not true or false.');
    const literal = decimalNumber.test(bare) || radixInteger.test(bare);
    return literal && Number.isFinite(Number(bare)) ? { ok: true } : fail('Value must be a valid number.');
  }
  return { ok: true };
}

/**
 * A parameter value's check as the reading of a number field, which shows it beside the field when it loses
 * focus; an optional field (a search's step or max) may stay empty.
 */
export function paramValueReading(type: string, text: string, optional = false): NumberReading {
  const check = optional && text.trim() === '' ? ({ ok: true } as const) : validateParamValue(type, text);
  return check.ok ? { ok: true, value: null, decimals: 0 } : { ok: false, error: check.message, reason: 'notNumber' };
}

function trimmedText(value: unknown): string {
  return value === undefined || value === null ? '' : String(value).trim();
}

export function normalizeFundamentalsPath(value: unknown): string {
  if (typeof value !== 'string') return '';
  let path = value.trim();
  if (path === '') return '';
  const lower = path.toLowerCase();
  if (!lower.includes('fundamentals-open/') && !lower.includes('fundamentals/')) {
    path = 'fundamentals-open/' + path.replace(/^\/+/, '');
  }
  if (!path.toLowerCase().includes('.json.gz')) {
    path = path.replace(/\/+$/, '');
    path += path.toLowerCase().endsWith('.json') ? '.gz' : '.json.gz';
  }
  return path;
}

export function parseFundamentalsPathList(text: unknown): string[] {
  if (typeof text !== 'string') return [];
  const paths = text
    .split(/[\n\r,]+/)
    .map((piece) => normalizeFundamentalsPath(piece.trim()))
    .filter((path) => path !== '');
  return [...new Set(paths)];
}

export function fundamentalsSymbolFromPath(value: unknown): string {
  if (typeof value !== 'string') return '';
  const trimmed = value.trim();
  if (trimmed === '') return '';
  const symbol = trimmed
    .replace(/^fundamentals-open\//i, '')
    .replace(/^fundamentals\//i, '')
    .replace(/\.json\.gz$/i, '')
    .replace(/\.json$/i, '');
  return symbol === '' ? trimmed : symbol;
}

const fundamentalsKeyPath = /^(?:fundamentals|fundamentals-open)\/[A-Za-z0-9._-]+\.json\.gz$/;

/** The refusal of a fundamentals path that does not name one store file after normalisation, or null. */
export function fundamentalsPathRefusal(value: unknown): string | null {
  const path = normalizeFundamentalsPath(value);
  return fundamentalsKeyPath.test(path) ? null : `Invalid fundamentals path: ${trimmedText(value)}`;
}

export type FundamentalsPayload =
  { token: string; path: string; primary?: string } | { token: string; paths: string[]; primary?: string; symbol: string[] };

export function buildFundamentalsPayload(input: {
  zvToken?: unknown;
  fundamentalsPaths?: unknown;
  primarySymbol?: unknown;
}): FundamentalsPayload | undefined {
  const token = trimmedText(input?.zvToken);
  const given = Array.isArray(input?.fundamentalsPaths) ? input.fundamentalsPaths : [];
  const paths = [...new Set(given.map(trimmedText).filter((path) => path !== ''))];
  if (token === '' || paths.length === 0) return undefined;
  const primary = trimmedText(input.primarySymbol).toUpperCase();
  const withPrimary = primary === '' ? {} : { primary };
  if (paths.length === 1) return { token, path: paths[0]!, ...withPrimary };
  return { token, paths, ...withPrimary, symbol: paths.map((path) => fundamentalsSymbolFromPath(path).toUpperCase()) };
}

export interface FactorsPayload {
  token: string;
  baseUrl: string;
}

/** The factors block; the remote service's address is the frame's unless a caller names another. */
export function buildFactorsPayload(
  input: { zvToken?: unknown; includeFactors?: unknown },
  remoteBaseUrl: string = remoteServerBaseUrl,
): FactorsPayload | undefined {
  if (input?.includeFactors !== true) return undefined;
  const token = trimmedText(input.zvToken);
  const baseUrl = trimmedText(remoteBaseUrl).replace(/\/+$/, '');
  return token !== '' && baseUrl !== '' ? { token, baseUrl } : undefined;
}
