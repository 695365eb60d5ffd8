// The forward-run side of one chart: starting, re-initializing and restarting the strategies attached to the
// chart tab. Every step goes to the run-event log and its outcome onto the algo (`forwardRunActive`,
// `forwardRunError`), which the chips show.
import { normalizeFundamentalsPath } from '../../workspace';
import {
  activeAccountOf,
  buildForwardStartPayload,
  createTokenRefreshes,
  bundleLabelOf,
  failureText,
  isPlaceholderChartAsset,
  isUsableAccount,
  readBundle,
  timerIntervalOf,
  type AlgoPatch,
  type ForwardRunEnv,
} from '../hub/forwardRunEnv';
import { restartPauseMs, restartStopTimeoutMs, runStartedWaitMs } from '../hub/forwardRunOperations';
import type { RunEventContext } from '../../workspace';
import { isObject } from '../../frame';

export const needsDesktopText = 'Forward run needs the desktop app.';
export const noTickerEventText = 'Select a ticker on this chart tab to stream forward-run data.';
export const noTickerErrorText = 'Select a ticker on this chart tab to stream data.';
export const noAccountEventText = 'Connect an Alpaca account in Settings (API keys or Alpaca sign-in).';
export const noAccountErrorText = 'Add Alpaca credentials in Settings → Accounts.';

/** What one start needs to know about its chart at the moment it runs. */
export interface ChartSnapshot {
  tabId: string | null;
  asset: string;
  timeframe: string;
}

/** The store actions a start writes the algo's state through. */
export interface ChartAlgoActions {
  patchAlgo(tabId: string, algoId: string, patch: AlgoPatch): void;
  setAlgoRunActive(tabId: string, algoId: string, active: boolean): void;
}

export interface ChartStartRequest {
  runId: string;
  bundlePath: string;
  forwardParams: Record<string, unknown>;
  fundamentalsPaths: readonly string[];
  includeFactors: boolean;
  timerIntervalMs: number | null;
  stopFirst: boolean;
  label: string;
}

/** Fundamentals paths normalised, empty ones and duplicates dropped. */
export function normalizedFundamentalsPaths(paths: unknown): string[] {
  const list = Array.isArray(paths) ? paths : [];
  return [...new Set(list.map(normalizeFundamentalsPath).filter((path) => path !== ''))];
}

/** A start request for an attached algo with its saved settings. */
export function savedStartRequest(
  algo: {
    id: string;
    bundlePath: string;
    forwardParams?: unknown;
    fundamentalsPaths?: unknown;
    includeFactors?: unknown;
    timerIntervalMs?: unknown;
  },
  stopFirst: boolean,
  label: string,
): ChartStartRequest {
  const params = algo.forwardParams;
  return {
    runId: algo.id,
    bundlePath: algo.bundlePath,
    forwardParams: isObject(params) ? params : {},
    fundamentalsPaths: normalizedFundamentalsPaths(algo.fundamentalsPaths),
    includeFactors: algo.includeFactors === true,
    timerIntervalMs: timerIntervalOf(algo.timerIntervalMs),
    stopFirst,
    label,
  };
}

/** The chart's starter over the given surroundings; token refreshes are held per run. */
export function createChartForwardStarter(env: ForwardRunEnv) {
  const tokenRefreshes = createTokenRefreshes(env, 'Refreshed Alpaca OAuth broker token for forward run.');
  const cancelTokenRefresh = tokenRefreshes.cancel;

  /** Checks, builds and sends one start; never throws, every failure is logged and kept on the algo. */
  async function startChartForwardRun(
    request: ChartStartRequest,
    chart: ChartSnapshot,
    actions: ChartAlgoActions,
  ): Promise<void> {
    const runId = request.runId.trim();
    const tabId = chart.tabId ?? '';
    const asset = chart.asset.trim();
    const label = bundleLabelOf(request.bundlePath);
    const context: RunEventContext = {
      chartTabId: tabId || undefined,
      symbol: asset || undefined,
      bundleLabel: label || undefined,
      runId,
    };
    const recordError = (text: string) => {
      if (tabId !== '' && runId !== '') actions.patchAlgo(tabId, runId, { forwardRunError: text.trim() || 'Run failed' });
    };
    const clearError = () => {
      if (tabId !== '' && runId !== '') actions.patchAlgo(tabId, runId, { forwardRunError: null });
    };
    const fail = (level: 'warn' | 'error', eventType: string, summary: string, stored = summary) => {
      env.appendRunEvent({ level, eventType, summary }, context);
      recordError(stored);
    };

    if (!env.isDesktopShell()) return fail('warn', 'apply_skipped', needsDesktopText);
    if (isPlaceholderChartAsset(asset)) return fail('warn', 'apply_skipped', noTickerEventText, noTickerErrorText);
    const account = activeAccountOf(env.accounts());
    if (!isUsableAccount(account)) return fail('warn', 'apply_skipped', noAccountEventText, noAccountErrorText);
    try {
      const bundle = readBundle(await env.readBundleText(request.bundlePath.trim()));
      if (!bundle.ok) return fail('error', 'bundle_invalid', bundle.error);
      let wire;
      try {
        wire = await env.brokerWireCredentials(account);
      } catch (error) {
        return fail('error', 'oauth_token', failureText(error, 'Could not get OAuth broker token.'));
      }
      const sessionToken = env.sessionToken();
      const payload = buildForwardStartPayload({
        artifact: bundle.artifact,
        code: bundle.code,
        asset,
        timeframe: chart.timeframe,
        forwardParams: request.forwardParams,
        timerIntervalMs: request.timerIntervalMs,
        fundamentalsPaths: request.fundamentalsPaths,
        includeFactors: request.includeFactors,
        sessionToken,
        alpaca: wire.alpacaWire,
        paper: wire.paper,
        clientMeta: { chartTabId: tabId, symbol: asset, bundleLabel: label },
        ...(env.remoteBaseUrl === undefined ? {} : { remoteBaseUrl: env.remoteBaseUrl }),
      });
      env.appendRunEvent(
        {
          level: 'info',
          eventType: 'connecting',
          summary: `${request.label} forward run for ${asset}${label ? ` (${label})` : ''}`,
        },
        context,
      );
      try {
        await env.connectForwardHub();
      } catch (error) {
        return fail('error', 'hub_connect', failureText(error, 'Forward run hub: WebSocket error'));
      }
      if (request.stopFirst) {
        const stopped = env.waitForRunStopped(runId, restartStopTimeoutMs);
        env.stopForwardRun(runId);
        await stopped;
        await env.sleep(restartPauseMs);
      }
      if (tabId !== '') actions.setAlgoRunActive(tabId, runId, true);
      const started = env.waitForRunStarted(runId, runStartedWaitMs);
      env.enqueueForwardStart(runId, payload, (error) => {
        cancelTokenRefresh(runId);
        if (tabId !== '') actions.setAlgoRunActive(tabId, runId, false);
        if (error) fail('error', 'connection', error);
        else clearError();
      });
      try {
        await started;
        if ('oauth_token' in wire.alpacaWire) tokenRefreshes.arm(runId, context);
        clearError();
      } catch (error) {
        cancelTokenRefresh(runId);
        fail('error', 'connection', failureText(error, 'Run failed'));
      }
    } catch (error) {
      const text = failureText(error, 'Run failed');
      env.appendRunEvent(
        { level: 'error', eventType: 'apply_failed', summary: text },
        { ...context, symbol: asset || undefined },
      );
      recordError(text);
    }
  }

  return { startChartForwardRun, cancelTokenRefresh };
}
