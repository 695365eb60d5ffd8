// Display rules shared by the local and cloud bulk cards and the forward-run cards: the status's derived
// values, the summary grid, and the time and parameter formats.
import { isObject } from '../../frame';
import { bulkStatusState, type BulkForwardStatus } from '../hub/bulkStatus';
import { algoLabelFromPath, type AttachedAlgo, type ChartTab } from '../../markets';

export type BulkDisplayState = 'RUNNING' | 'STOPPED' | 'PENDING RESUME';

/** Any true value of `running` and `pending_resume` counts. */
export function bulkDisplayState(status: BulkForwardStatus | null | undefined): BulkDisplayState {
  if (status?.running) return 'RUNNING';
  const id = bulkStatusState(status).bulk_run_id;
  if (!status?.pending_resume && typeof id === 'string' && id.trim() !== '') return 'STOPPED';
  return 'PENDING RESUME';
}

export function bulkBadgeVariant(state: BulkDisplayState): 'accent' | 'section' | undefined {
  return state === 'RUNNING' ? 'accent' : state === 'STOPPED' ? 'section' : undefined;
}

export function cleanStringList(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.map((entry) => (entry == null ? '' : String(entry)).trim()).filter((entry) => entry !== '');
}

export function bulkSymbolCount(state: unknown): number {
  if (state === null || typeof state !== 'object') return 0;
  const s = state as Record<string, unknown>;
  if (Array.isArray(s.symbols) && s.symbols.length > 0) return s.symbols.length;
  return (
    (Array.isArray(s.equity_symbols) ? s.equity_symbols.length : 0) +
    (Array.isArray(s.crypto_symbols) ? s.crypto_symbols.length : 0)
  );
}

const scopeLabels: Record<string, string> = {
  all_equity: 'All equities',
  all_crypto: 'All crypto',
  listed: 'Listed symbols',
};

export function bulkScopeLabel(mode: unknown): string {
  const text = typeof mode === 'string' ? mode.trim() : '';
  if (text === '') return '—';
  return scopeLabels[text] ?? text;
}

const finite = (value: unknown): number | undefined => {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    return Number.isFinite(n) ? n : undefined;
  }
  return undefined;
};

/** A stored value shown as stored when it converts to a finite number, else "—". */
export function storedNumber(value: unknown): string {
  return finite(value) === undefined ? '—' : String(value);
}

/** The four summary terms of a bulk card. */
export function bulkSummary(status: BulkForwardStatus | null | undefined): Array<[string, string]> {
  const state = bulkStatusState(status);
  const count = bulkSymbolCount(state);
  const period =
    state.period_minutes === undefined || state.period_minutes === null ? undefined : finite(state.period_minutes);
  return [
    ['Scope', bulkScopeLabel(state.target_mode)],
    ['Symbols', count > 0 ? `${count} in rotation` : '—'],
    ['Period', period === undefined ? '—' : `${period} min / cycle`],
    ['Paper', state.paper === true ? 'Yes' : state.paper === false ? 'No' : '—'],
  ];
}

/** The state's update time for its row, or none when the row is hidden. */
export function lastUpdatedText(value: unknown, format: (ms: number) => string): string | undefined {
  const text = typeof value === 'string' ? value.trim() : '';
  if (text === '') return undefined;
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? format(ms) : text;
}

// ---- Forward-run cards ----

export function formatElapsed(ms: unknown): string {
  if (typeof ms !== 'number' || !Number.isFinite(ms) || ms < 0) return '—';
  const s = Math.floor(ms / 1000);
  if (s < 60) return `${s}s`;
  const m = Math.floor(s / 60);
  if (m < 60) return `${m}m ${s % 60}s`;
  const h = Math.floor(m / 60);
  if (h < 48) return `${h}h ${m % 60}m`;
  return `${Math.floor(h / 24)}d ${h % 24}h`;
}

export function forwardParamsPreview(params: unknown): { count: number; preview: string } {
  const names = isObject(params) ? Object.keys(params) : [];
  const shown = names.slice(0, 4).join(', ');
  return { count: names.length, preview: names.length > 4 ? `${shown}…` : shown };
}

/** "None", or the count with its noun and the preview. */
export function forwardInputsText(params: unknown): string {
  const { count, preview } = forwardParamsPreview(params);
  if (count === 0) return 'None';
  return `${count} param${count === 1 ? '' : 's'}${preview !== '' ? `: ${preview}` : ''}`;
}

export function hasChartTicker(asset: unknown): boolean {
  const text = typeof asset === 'string' ? asset.trim() : '';
  return text !== '' && !/^chart(\s+\d+)?$/i.test(text);
}

export function activeAttachedAlgos(tab: ChartTab): AttachedAlgo[] {
  return (Array.isArray(tab.orvantelixAlgos) ? tab.orvantelixAlgos : []).filter((algo) => algo.forwardRunActive === true);
}

export function activeForwardRuns(tabs: readonly ChartTab[]): Array<{ tab: ChartTab; algo: AttachedAlgo }> {
  return tabs.flatMap((tab) => activeAttachedAlgos(tab).map((algo) => ({ tab, algo })));
}

export function bundleName(path: unknown): string {
  const text = typeof path === 'string' ? path.trim() : '';
  return text === '' ? '—' : algoLabelFromPath(text);
}

/** The masked address of a runner: the host part between "://" and the next "/" hidden. */
export function maskedRunnerAddress(baseUrl: string): string {
  const at = baseUrl.indexOf('://');
  if (at < 0) return baseUrl;
  const rest = baseUrl.slice(at + 3);
  const slash = rest.indexOf('/');
  return `${baseUrl.slice(0, at + 3)}***${slash < 0 ? '' : rest.slice(slash)}`;
}

function textHash(text: string, modulo: number): number {
  let h = 0;
  for (let i = 0; i < text.length; i += 1) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return Math.abs(h) % modulo;
}

export const cloudAccentIndex = (endpointId: string): number => textHash(endpointId, 4);
export const packageBadgeIndex = (name: string): number => textHash(name.trim().toLowerCase(), 8);

/** A cloud job's error text: a stop reason is rewritten as "Stopped: " and the reason in words. */
export function cloudBulkErrorText(lastError: unknown): string {
  const text = typeof lastError === 'string' ? lastError.trim() : '';
  const prefix = 'bulk_stopped:';
  return text.startsWith(prefix) ? `Stopped: ${text.slice(prefix.length).replace(/_/g, ' ')}` : text;
}
