// Shared vocabulary of run payloads (bulk scopes, timeframes, script inputs, fundamentals paths, symbols)
// and the client of the engine's three local bulk-forward routes.
import { engineClient, type EngineClient, type NumberRules, isObject } from '../../frame';
import { fundamentalsSymbolFromPath, normalizeFundamentalsPath, type ScriptInput } from '../../workspace';
import type { BulkForwardStatus } from './bulkStatus';

export type BulkScopeId = 'all_stocks' | 'all_crypto' | 'selected';
export type BulkTargetMode = 'all_equity' | 'all_crypto' | 'listed';

export const BULK_TARGET_SCOPES: ReadonlyArray<{ id: BulkScopeId; label: string; targetMode: BulkTargetMode }> = [
  { id: 'all_stocks', label: 'All Stocks', targetMode: 'all_equity' },
  { id: 'all_crypto', label: 'All Crypto', targetMode: 'all_crypto' },
  { id: 'selected', label: 'Selected Stocks & Crypto', targetMode: 'listed' },
];
export const BULK_SCOPE_OPTIONS = BULK_TARGET_SCOPES.map(({ id, label }) => ({ id, label }));
export const bulkScopeIds: ReadonlySet<string> = new Set(BULK_TARGET_SCOPES.map((scope) => scope.id));

export function scopeToTargetMode(scope: BulkScopeId): BulkTargetMode {
  return BULK_TARGET_SCOPES.find((entry) => entry.id === scope)?.targetMode ?? 'listed';
}

export function targetModeToScope(mode: BulkTargetMode): BulkScopeId {
  return BULK_TARGET_SCOPES.find((entry) => entry.targetMode === mode)?.id ?? 'selected';
}

export const bulkTimeframeOptions: ReadonlyArray<{ id: string; label: string }> = [
  { id: '1Min', label: '1 Minute' },
  { id: '5Min', label: '5 Minutes' },
  { id: '15Min', label: '15 Minutes' },
  { id: '30Min', label: '30 Minutes' },
  { id: '1Hour', label: '1 Hour' },
  { id: '4Hour', label: '4 Hours' },
  { id: '1D', label: 'Daily' },
  { id: '1Week', label: 'Weekly' },
];
export const bulkTimeframeKeys: ReadonlySet<string> = new Set(bulkTimeframeOptions.map((option) => option.id));

export const emptyBulkFormErrors = { algorithm: '', targets: '', period: '', timeframe: '', timer: '', selection: '' };
export type BulkFormErrors = typeof emptyBulkFormErrors;

/** A run's timer interval: empty for none, else a whole number of milliseconds above zero. */
export const timerIntervalRules: NumberRules = { optional: true, integer: true, min: 0, aboveMin: true };
/** The first script parameter type, the type of a new parameter row (a literal: the IDE module may still be loading here). */
export const defaultScriptParamType = 'int';
export const defaultFundamentalsFile = 'fundamentals/AAPL.json.gz';

export const AlgoModalStyles = {
  modalPanel: 'orv-algo-modal-panel',
  modalBody: 'orv-algo-modal-body',
  footer: 'orv-algo-modal-footer',
  muted: 'orv-algo-modal-muted',
  code: 'orv-algo-modal-code',
  paramTable: 'orv-algo-param-table',
  paramHeaderRow: 'orv-algo-param-header-row',
  paramDataRow: 'orv-algo-param-data-row',
  paramHeaderCell: 'orv-algo-param-header-cell',
  req: 'orv-algo-modal-req',
} as const;

function trimmed(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

function nonEmptyTexts(values: unknown): string[] {
  return Array.isArray(values) ? values.map(trimmed).filter((value) => value !== '') : [];
}

export function scriptInputsFromRows(names: unknown, rows: unknown): ScriptInput[] {
  const table = isObject(rows) ? rows : {};
  return nonEmptyTexts(names).map((name) => {
    const row = isObject(table[name]) ? table[name] : {};
    return { name, type: trimmed(row.type) || 'str', value: trimmed(row.value) };
  });
}

export function fundamentalsPathsOf(block: unknown): string[] {
  if (!isObject(block)) return [];
  const single = trimmed(block.path);
  if (single !== '') return [single];
  return nonEmptyTexts(block.paths);
}

/** The catalogue's "fundamentals/AAPL.json.gz" when listed, else the first AAPL file, else that path itself. */
export function defaultFundamentalsPath(options: unknown): string {
  const ids = (Array.isArray(options) ? options : []).map((option) => (isObject(option) ? trimmed(option.id) : ''));
  if (ids.includes(defaultFundamentalsFile)) return defaultFundamentalsFile;
  return ids.find((id) => id !== '' && fundamentalsSymbolFromPath(id).toUpperCase() === 'AAPL') ?? defaultFundamentalsFile;
}

export function selectedFundamentalsPaths(symbols: unknown, chosenPaths: unknown): string[] {
  const chosen = nonEmptyTexts(chosenPaths);
  if (chosen.length > 0) return chosen;
  return nonEmptyTexts(symbols)
    .map(normalizeFundamentalsPath)
    .filter((path) => path !== '');
}

export function primarySymbolFor(_scope: unknown, symbols: unknown, fundamentalsPaths: unknown): string {
  const first = nonEmptyTexts(symbols)[0];
  if (first) return first.toUpperCase();
  const fromPath = fundamentalsSymbolFromPath(nonEmptyTexts(fundamentalsPaths)[0] ?? '').toUpperCase();
  return fromPath !== '' ? fromPath : 'AAPL';
}

export interface SymbolOption {
  id: string;
  label: string;
  supportingText?: string;
}

export function normalizeSymbolEntry(entry: unknown): SymbolOption | null {
  if (!isObject(entry)) return null;
  const symbol = trimmed(entry.symbol);
  if (symbol === '') return null;
  const option: SymbolOption = { id: symbol.includes('/') ? symbol : symbol.toUpperCase(), label: symbol };
  const name = trimmed(entry.name);
  if (name !== '') option.supportingText = name;
  return option;
}

export function objectItems(value: unknown): Record<string, unknown>[] {
  return Array.isArray(value) ? value.filter(isObject) : [];
}

type RouteClient = Pick<EngineClient, 'backendBaseUrl' | 'backendFetch' | 'clearCachedBackendPort'>;

async function bulkRoute(
  client: RouteClient,
  operation: string,
  route: string,
  init: RequestInit,
  logFailure: boolean,
): Promise<unknown> {
  const base = await client.backendBaseUrl();
  const answer = await client.backendFetch(operation, `${base}/${route}`, init, { logFailure });
  if (!answer.res.ok) {
    const classified = answer.failure?.message ?? '';
    throw new Error(classified !== '' ? classified : `${route.split('?')[0]} HTTP ${answer.res.status}`);
  }
  return answer.data;
}

export async function fetchBulkForwardStatus(
  options: { logFailure?: boolean } = {},
  client: RouteClient = engineClient,
): Promise<BulkForwardStatus> {
  const route = `bulk-forward/status?cb=${Date.now()}`;
  const init: RequestInit = { cache: 'no-store' };
  return (await bulkRoute(
    client,
    'py-core.bulkForward.status',
    route,
    init,
    options.logFailure !== false,
  )) as BulkForwardStatus;
}

export async function fetchBulkForwardEditState(client: RouteClient = engineClient): Promise<unknown> {
  const route = `bulk-forward/edit-state?cb=${Date.now()}`;
  return bulkRoute(client, 'py-core.bulkForward.editState', route, { cache: 'no-store' }, true);
}

export async function clearBulkForwardState(client: RouteClient = engineClient): Promise<unknown> {
  const init: RequestInit = {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: '{}',
    cache: 'no-store',
  };
  const body = await bulkRoute(client, 'py-core.bulkForward.clear', 'bulk-forward/clear', init, true);
  client.clearCachedBackendPort();
  return body;
}

/** A run's workspace as the engine reads it: the bundle's entry file name and every file with its text. */
export function bundleRunModules(artifact: Record<string, unknown>): {
  entry_filename: string;
  workspace_modules: Array<{ filename: string; content: string }>;
} {
  const files = Array.isArray(artifact.files) ? artifact.files.filter(isObject) : [];
  return {
    entry_filename: typeof artifact.entryFlatFilename === 'string' ? artifact.entryFlatFilename : '',
    workspace_modules: files.map((file) => ({
      filename: typeof file.flatFilename === 'string' ? file.flatFilename : '',
      content: typeof file.content === 'string' ? file.content : '',
    })),
  };
}
