// What the chart's forward runs and their restore reach outside themselves: the shell, the chart-tab and global stores,
// the broker credentials, the hub and the run-event log. Tests hand in doubles; the page uses `forwardRunEnv`.
import {
  AppStore,
  brokerWireCredentials,
  isInsideShell,
  readTextFile,
  resolveBrokerAuth,
  type TradingAccount,
  isFilledString,
  isObject,
} from '../../frame';
import { buildFactorsPayload, buildFundamentalsPayload, bundleEntryFile, parseRunnableBundle } from '../../workspace';
import {
  connectForwardHub,
  enqueueForwardStart,
  isRunStarted,
  scheduleBrokerTokenRefresh,
  sendOauthRefresh,
  stopForwardRun,
  waitForRunStarted,
  waitForRunStopped,
} from './hubInstance';
import type { ForwardStartPayload, RunFinished } from './forwardRunOperations';
import { appendRunEvent, type RunEventContext, type RunEventLevel } from '../../workspace';
import { bundleRunModules } from './runPayloads';
import type { AttachedAlgo, ChartTab } from '../../markets';
import { ChartTabStore } from '../../markets';

export interface AlgoPatch {
  forwardParams?: unknown;
  fundamentalsPaths?: unknown;
  includeFactors?: unknown;
  timerIntervalMs?: unknown;
  forwardRunError?: string | null;
}

export interface ForwardRunEnv {
  isDesktopShell(): boolean;
  readBundleText(path: string): Promise<string>;
  chartTabs(): ChartTab[];
  activeChartTabId(): string | null;
  accounts(): TradingAccount[];
  sessionToken(): string;
  setAlgoRunActive(tabId: string, algoId: string, active: boolean): void;
  patchAlgo(tabId: string, algoId: string, patch: AlgoPatch): void;
  brokerWireCredentials(account: TradingAccount): Promise<{ alpacaWire: ForwardStartPayload['alpaca']; paper: boolean }>;
  resolveBrokerAuth(account: TradingAccount): Promise<{ mode: string; paper: boolean; oauthToken?: string | null }>;
  connectForwardHub(): Promise<void>;
  stopForwardRun(runId: string): void;
  waitForRunStopped(runId: string, timeoutMs: number): Promise<void>;
  waitForRunStarted(runId: string, timeoutMs: number): Promise<void>;
  enqueueForwardStart(runId: string, payload: ForwardStartPayload, onFinished: RunFinished): void;
  scheduleBrokerTokenRefresh(runId: string, refresh: () => unknown): () => void;
  sendOauthRefresh(runId: string, credentials: { oauth_token: string; paper: boolean }): void;
  isRunStarted(runId: string): boolean;
  appendRunEvent(event: { level: RunEventLevel; eventType: string; summary: string }, context?: RunEventContext): void;
  sleep(ms: number): Promise<void>;
  now(): number;
  remoteBaseUrl?: string;
}

export const forwardRunEnv: ForwardRunEnv = {
  isDesktopShell: isInsideShell,
  readBundleText: (path) => readTextFile(path),
  chartTabs: () => ChartTabStore.getState().chartTabs ?? [],
  activeChartTabId: () => ChartTabStore.getState().activeChartTabId ?? null,
  accounts: () => AppStore.getState().accounts ?? [],
  sessionToken: () => (AppStore.getState().user?.token ?? '').trim(),
  setAlgoRunActive: (tabId, algoId, active) =>
    ChartTabStore.getState().setOrvantelixAlgoForwardRunActive(tabId, algoId, active),
  patchAlgo: (tabId, algoId, patch) => ChartTabStore.getState().patchChartTabOrvantelixAlgoById(tabId, algoId, patch),
  brokerWireCredentials: (account) =>
    brokerWireCredentials(account) as Promise<{ alpacaWire: ForwardStartPayload['alpaca']; paper: boolean }>,
  resolveBrokerAuth: (account) => resolveBrokerAuth(account),
  connectForwardHub,
  stopForwardRun,
  waitForRunStopped: (runId, timeoutMs) => waitForRunStopped(runId, { timeoutMs }),
  waitForRunStarted: (runId, timeoutMs) => waitForRunStarted(runId, { timeoutMs }),
  enqueueForwardStart: (runId, payload, onFinished) => enqueueForwardStart(runId, payload, { onFinished }),
  scheduleBrokerTokenRefresh: (runId, refresh) => scheduleBrokerTokenRefresh(runId, { refreshFn: refresh }),
  sendOauthRefresh,
  isRunStarted,
  appendRunEvent: (event, context) => appendRunEvent(event, context),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  now: () => Date.now(),
};

/** The active trading account (the first with `torvane_active`). */
export function activeAccountOf(accounts: readonly TradingAccount[]): TradingAccount | undefined {
  return accounts.find((account) => account.torvane_active === true);
}

/** A key pair, or an OAuth account with a link id. */
export function isUsableAccount(account: TradingAccount | undefined): account is TradingAccount {
  if (!account) return false;
  if (isFilledString(account.apiKey) && isFilledString(account.secret)) return true;
  return account.alpaca_auth === 'oauth' && isFilledString(account.zv_oauth_link_id);
}

/** The last segment of a bundle path, backslashes read as slashes; empty when none. */
export function bundleLabelOf(path: unknown): string {
  if (typeof path !== 'string') return '';
  return (path.replace(/\\/g, '/').split('/').pop() ?? '').trim();
}

/** A chart tab without a ticker: empty, "Chart", or "Chart" followed by blanks and digits. */
export function isPlaceholderChartAsset(asset: unknown): boolean {
  const text = typeof asset === 'string' ? asset.trim() : '';
  return text === '' || /^chart(?:\s+\d+)?$/i.test(text);
}

/** The run's symbol: unchanged when it holds "/" (a crypto pair), else in upper case. */
export function runSymbol(asset: string): string {
  const trimmed = asset.trim();
  return trimmed.includes('/') ? trimmed : trimmed.toUpperCase();
}

/** The integer part of a number above 0, else null. */
export function timerIntervalOf(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.trunc(value) || null : null;
}

export type BundleRead = { ok: true; artifact: Record<string, unknown>; code: string } | { ok: false; error: string };

/** Parses a bundle's text and finds its entry script; the failure texts are the run events' own. */
export function readBundle(text: string): BundleRead {
  const parsed = parseRunnableBundle(text);
  if (!parsed.ok) return { ok: false, error: parsed.error };
  const code = bundleEntryFile(parsed.artifact);
  if (code === null) return { ok: false, error: 'Missing entry script in bundle.' };
  return { ok: true, artifact: parsed.artifact, code };
}

export interface StartPayloadInput {
  artifact: Record<string, unknown>;
  code: string;
  asset: string;
  timeframe: string;
  forwardParams: unknown;
  timerIntervalMs: unknown;
  fundamentalsPaths: readonly string[];
  includeFactors: boolean;
  sessionToken: string;
  alpaca: ForwardStartPayload['alpaca'];
  paper: boolean;
  clientMeta: ForwardStartPayload['client_meta'];
  remoteBaseUrl?: string;
}

/** The body of a forward run's `start`, shared by the chart and the restore. */
export function buildForwardStartPayload(input: StartPayloadInput): ForwardStartPayload {
  const symbol = runSymbol(input.asset);
  const params = isObject(input.forwardParams) ? input.forwardParams : {};
  const inputs = Object.entries(params).map(([name, entry]) => {
    const record = entry !== null && typeof entry === 'object' ? (entry as Record<string, unknown>) : {};
    const value = record.value;
    return {
      name,
      type: typeof record.type === 'string' ? record.type : 'str',
      value: typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value),
    };
  });
  const payload: ForwardStartPayload = {
    code: input.code,
    ...bundleRunModules(input.artifact),
    symbol: [symbol],
    alpaca: input.alpaca,
    paper: input.paper,
    account: { starting_balance: 100000 },
    inputs,
    asset_type: symbol.includes('/') ? 'crypto' : 'equity',
    data_feed: 'iex',
    warmup_bars: 200,
    timeframe_ui: input.timeframe.trim() || 'D1',
    client_meta: input.clientMeta,
  };
  const timer = timerIntervalOf(input.timerIntervalMs);
  if (timer !== null) payload.timer_interval_ms = timer;
  const fundamentals = buildFundamentalsPayload({
    zvToken: input.sessionToken,
    fundamentalsPaths: input.fundamentalsPaths,
    primarySymbol: symbol,
  });
  if (fundamentals) payload.fundamentals = fundamentals as unknown as Record<string, unknown>;
  const factors =
    input.remoteBaseUrl === undefined
      ? buildFactorsPayload({ zvToken: input.sessionToken, includeFactors: input.includeFactors })
      : buildFactorsPayload({ zvToken: input.sessionToken, includeFactors: input.includeFactors }, input.remoteBaseUrl);
  if (factors) payload.factors = factors;
  return payload;
}

/**
 * Broker-token refreshes of OAuth runs, one schedule per run id. Each refresh hands a fresh token to the run;
 * a failure is a warning in the log, a success an info line only when `successText` is given.
 */
export function createTokenRefreshes(env: ForwardRunEnv, successText?: string) {
  const schedules = new Map<string, () => void>();
  const cancel = (runId: string): void => {
    schedules.get(runId)?.();
    schedules.delete(runId);
  };
  const arm = (runId: string, context: RunEventContext): void => {
    cancel(runId);
    const warn = (summary: string) =>
      env.appendRunEvent({ level: 'warn', eventType: 'oauth_token_refresh', summary }, context);
    const stop = env.scheduleBrokerTokenRefresh(runId, async () => {
      try {
        const account = activeAccountOf(env.accounts());
        if (!account) throw new Error('Broker token refresh failed.');
        const auth = await env.resolveBrokerAuth(account);
        if (auth.mode !== 'oauth' || !auth.oauthToken) return warn('Broker token refresh failed.');
        env.sendOauthRefresh(runId, { oauth_token: auth.oauthToken, paper: auth.paper });
        if (successText)
          env.appendRunEvent({ level: 'info', eventType: 'oauth_token_refresh', summary: successText }, context);
      } catch (error) {
        warn(failureText(error, 'Broker token refresh failed.'));
      }
    });
    schedules.set(runId, stop);
  };
  return { arm, cancel };
}

/** An error's text for the run events. */
export function failureText(error: unknown, fallback = ''): string {
  if (error instanceof Error) return error.message || fallback;
  if (typeof error === 'string') return error || fallback;
  return fallback;
}

export type { AttachedAlgo, ChartTab };
