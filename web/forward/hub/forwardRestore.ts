// Restarts the chart-attached forward runs that were going: armed when the chart tabs load, fired once the
// active chart's live stream is up, one run after another with the settings saved on each algo.
import { normalizeFundamentalsPath } from '../../workspace';
import {
  activeAccountOf,
  buildForwardStartPayload,
  createTokenRefreshes,
  bundleLabelOf,
  failureText,
  forwardRunEnv,
  isPlaceholderChartAsset,
  isUsableAccount,
  readBundle,
  runSymbol,
  timerIntervalOf,
  type AttachedAlgo,
  type ChartTab,
  type ForwardRunEnv,
} from './forwardRunEnv';
import { runStartedWaitMs } from './forwardRunOperations';
import type { RunEventContext } from '../../workspace';
import { isObject } from '../../frame';

export const restoreGapMs = 2000;
export const restoreStopTimeoutMs = 12000;
export const restoreAccountsWaitMs = 20000;
export const restoreAccountsPollMs = 150;
export const restoreDebounceMs = 1000;
const restoreAccountChecks = Math.ceil(restoreAccountsWaitMs / restoreAccountsPollMs);

export { isPlaceholderChartAsset };

const trimmed = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

/** Equal ignoring case, or equal once everything but letters and digits is dropped (BTC/USD = btcusd). */
export function symbolsMatch(a: unknown, b: unknown): boolean {
  const left = trimmed(a);
  const right = trimmed(b);
  if (left === '' || right === '') return false;
  if (left.toLowerCase() === right.toLowerCase()) return true;
  const strip = (text: string) => text.replace(/[^A-Za-z0-9]/g, '').toUpperCase();
  const strippedLeft = strip(left);
  return strippedLeft !== '' && strippedLeft === strip(right);
}

/** Whether a hub frame's `symbols` (when a non-empty list) or `symbol` matches the symbol. */
export function frameMatchesSymbol(frame: unknown, symbol: unknown): boolean {
  const record = frame !== null && typeof frame === 'object' ? (frame as Record<string, unknown>) : {};
  if (Array.isArray(record.symbols) && record.symbols.length > 0)
    return record.symbols.some((entry) => symbolsMatch(entry, symbol));
  return symbolsMatch(typeof record.symbol === 'string' ? record.symbol : '', symbol);
}

/** Running now, started once, or failed: every attached algo that was ever started. */
export function wasForwardRunActive(algo: Partial<AttachedAlgo> | null | undefined): boolean {
  if (!algo) return false;
  if (algo.forwardRunActive === true) return true;
  if (typeof algo.forwardRunStartedAtMs === 'number' && algo.forwardRunStartedAtMs > 0) return true;
  return typeof algo.forwardRunError === 'string' && algo.forwardRunError.trim() !== '';
}

export interface RestorableRun {
  tabId: string;
  runId: string;
  bundlePath: string;
  forwardParams: Record<string, unknown>;
  fundamentalsPaths: string[];
  timerIntervalMs: number | null;
  asset: string;
  timeframe: string;
  bundleLabel: string;
}

/** The algos to restore, in tab order then algo order; tabs without a ticker are skipped. */
export function collectRestorableRuns(tabs: readonly ChartTab[] | unknown): RestorableRun[] {
  const runs: RestorableRun[] = [];
  if (!Array.isArray(tabs)) return runs;
  for (const tab of tabs as ChartTab[]) {
    const tabId = trimmed(tab?.tabId);
    if (tabId === '' || isPlaceholderChartAsset(tab.asset)) continue;
    for (const algo of Array.isArray(tab.orvantelixAlgos) ? tab.orvantelixAlgos : []) {
      const runId = trimmed(algo?.id);
      const bundlePath = trimmed(algo?.bundlePath);
      if (!wasForwardRunActive(algo) || runId === '' || bundlePath === '') continue;
      runs.push({
        tabId,
        runId,
        bundlePath,
        forwardParams: isObject(algo.forwardParams) ? algo.forwardParams : {},
        fundamentalsPaths: (Array.isArray(algo.fundamentalsPaths) ? algo.fundamentalsPaths : [])
          .map(normalizeFundamentalsPath)
          .filter((path) => path !== ''),
        timerIntervalMs: timerIntervalOf(algo.timerIntervalMs),
        asset: trimmed(tab.asset),
        timeframe: trimmed(tab.timeframe) || 'D1',
        bundleLabel: bundleLabelOf(bundlePath),
      });
    }
  }
  return runs;
}

/** The restore with its module state, over the given surroundings (one per page; tests make their own). */
export function createForwardRestore(env: ForwardRunEnv) {
  let chain: Promise<void> = Promise.resolve();
  let restoreArmed = false;
  let pending: ReturnType<typeof setTimeout> | null = null;
  let restoreSkippedForAccounts = false;
  const tokenRefreshes = createTokenRefreshes(env);

  function activeTab(): ChartTab | undefined {
    const id = env.activeChartTabId();
    return env.chartTabs().find((tab) => tab.tabId === id);
  }

  function isActiveTabSymbol(symbol: unknown): boolean {
    const tab = activeTab();
    return tab !== undefined && !isPlaceholderChartAsset(tab.asset) && symbolsMatch(tab.asset, symbol);
  }

  async function stopRunAndWait(runId: string): Promise<void> {
    const stopped = env.waitForRunStopped(runId, restoreStopTimeoutMs);
    env.stopForwardRun(runId);
    await stopped;
  }

  async function restoreOne(run: RestorableRun, index: number, count: number): Promise<void> {
    const last = index === count;
    const gap = () => (last ? Promise.resolve() : env.sleep(restoreGapMs));
    const symbol = runSymbol(run.asset);
    const context: RunEventContext = {
      chartTabId: run.tabId,
      symbol,
      bundleLabel: run.bundleLabel || undefined,
      runId: run.runId,
    };
    const labelPart = run.bundleLabel ? ` (${run.bundleLabel})` : '';
    // A run that could not be restored is not running, and its chip and card say why.
    const recordFailure = (text: string) => {
      env.setAlgoRunActive(run.tabId, run.runId, false);
      env.patchAlgo(run.tabId, run.runId, { forwardRunError: text });
    };
    try {
      const startedAt = env.now();
      env.appendRunEvent(
        {
          level: 'info',
          eventType: 'forward_restore_starting',
          summary: `[${index}/${count}] Starting restore ${symbol}${labelPart} at ${new Date(env.now()).toISOString()}`,
        },
        context,
      );
      const bundle = readBundle(await env.readBundleText(run.bundlePath));
      if (!bundle.ok) {
        env.appendRunEvent({ level: 'error', eventType: 'bundle_invalid', summary: bundle.error }, context);
        recordFailure(bundle.error);
        return;
      }
      const account = activeAccountOf(env.accounts());
      let wire;
      try {
        if (!account) throw new Error('Could not get OAuth broker token.');
        wire = await env.brokerWireCredentials(account);
      } catch (error) {
        const text = failureText(error, 'Could not get OAuth broker token.');
        env.appendRunEvent({ level: 'error', eventType: 'oauth_token', summary: text }, context);
        recordFailure(text);
        await gap();
        return;
      }
      const payload = buildForwardStartPayload({
        artifact: bundle.artifact,
        code: bundle.code,
        asset: run.asset,
        timeframe: run.timeframe,
        forwardParams: run.forwardParams,
        timerIntervalMs: run.timerIntervalMs,
        fundamentalsPaths: run.fundamentalsPaths,
        includeFactors: false,
        sessionToken: env.sessionToken(),
        alpaca: wire.alpacaWire,
        paper: wire.paper,
        clientMeta: { chartTabId: run.tabId, symbol, bundleLabel: run.bundleLabel },
      });
      const isOauth = 'oauth_token' in wire.alpacaWire;
      let started = false;
      for (let attempt = 1; attempt <= 2 && !started; attempt += 1) {
        if (attempt === 2)
          env.appendRunEvent(
            {
              level: 'info',
              eventType: 'forward_restore_retry',
              summary: `Stale session for ${run.runId}; stopping and retrying start…`,
            },
            context,
          );
        await stopRunAndWait(run.runId);
        env.setAlgoRunActive(run.tabId, run.runId, true);
        const wait = env.waitForRunStarted(run.runId, runStartedWaitMs);
        let finished = false;
        env.enqueueForwardStart(run.runId, payload, (error) => {
          if (finished) return;
          finished = true;
          tokenRefreshes.cancel(run.runId);
          env.setAlgoRunActive(run.tabId, run.runId, false);
          if (error) {
            env.appendRunEvent({ level: 'error', eventType: 'connection', summary: error }, context);
            env.patchAlgo(run.tabId, run.runId, { forwardRunError: error });
          }
        });
        try {
          await wait;
          started = true;
          if (isOauth) tokenRefreshes.arm(run.runId, context);
        } catch (error) {
          tokenRefreshes.cancel(run.runId);
          const text = failureText(error, 'Forward run failed to start.');
          if (attempt === 1 && /already active/i.test(text)) continue;
          env.appendRunEvent({ level: 'error', eventType: 'forward_restore_start_failed', summary: text }, context);
          recordFailure(text);
          await gap();
          return;
        }
      }
      if (!started) return;
      env.appendRunEvent(
        {
          level: 'info',
          eventType: 'forward_restore_initialized',
          summary:
            `[${index}/${count}] Initialized ${symbol}${labelPart} at ${new Date(env.now()).toISOString()}` +
            ` (${Math.round(env.now() - startedAt)}ms since restore start for this algo)`,
        },
        context,
      );
      if (!last) {
        env.appendRunEvent(
          { level: 'info', eventType: 'forward_restore_gap', summary: `Waiting ${restoreGapMs}ms before next forward run…` },
          context,
        );
        await env.sleep(restoreGapMs);
      }
    } catch (error) {
      const text = failureText(error, 'Forward run restore failed.');
      env.appendRunEvent({ level: 'error', eventType: 'forward_restore_failed', summary: text }, context);
      recordFailure(text);
      await gap();
    }
  }

  /** Restores the runs of the given tabs; resolves when done and never rejects. */
  async function restoreForwardRuns(tabs: readonly ChartTab[]): Promise<void> {
    if (!env.isDesktopShell()) return;
    // D45: a run this page started and still holds is left alone.
    const runs = collectRestorableRuns(tabs).filter((run) => !env.isRunStarted(run.runId));
    if (runs.length === 0) {
      restoreSkippedForAccounts = false;
      return;
    }
    for (let check = 0; check < restoreAccountChecks && env.accounts().length === 0; check += 1)
      await env.sleep(restoreAccountsPollMs);
    if (!isUsableAccount(activeAccountOf(env.accounts()))) {
      restoreSkippedForAccounts = true;
      env.appendRunEvent({
        level: 'warn',
        eventType: 'forward_restore_skipped',
        summary: 'Skipped restoring forward runs: connect an Alpaca account in Settings (API keys or Alpaca sign-in).',
      });
      return;
    }
    restoreSkippedForAccounts = false;
    env.appendRunEvent({
      level: 'info',
      eventType: 'forward_restore_batch',
      summary: `Restoring ${runs.length} persisted forward run(s); ${restoreGapMs}ms between each after server reports started.`,
    });
    try {
      await env.connectForwardHub();
    } catch (error) {
      env.appendRunEvent({
        level: 'error',
        eventType: 'hub_connect',
        summary: `Forward hub connect for restore: ${failureText(error, 'error')}`,
      });
      return;
    }
    const ids = [...new Set(runs.map((run) => run.runId))];
    await Promise.all(ids.map((id) => stopRunAndWait(id)));
    for (let index = 0; index < runs.length; index += 1) await restoreOne(runs[index]!, index + 1, runs.length);
  }

  function queueForwardRestore(tabs: readonly ChartTab[]): Promise<void> {
    chain = chain.then(() => restoreForwardRuns(tabs)).catch(() => undefined);
    return chain;
  }

  function armForwardRestore(): void {
    restoreArmed = true;
  }

  function cancelPendingRestore(): void {
    if (pending !== null) clearTimeout(pending);
    pending = null;
  }

  function onChartStreamReady(chart: { symbol?: unknown; timeframe?: unknown } | null | undefined): void {
    const symbol = chart?.symbol;
    if (!restoreArmed || !isActiveTabSymbol(symbol)) return;
    cancelPendingRestore();
    pending = setTimeout(() => {
      pending = null;
      if (!restoreArmed || !isActiveTabSymbol(symbol)) return;
      restoreArmed = false;
      const tabs = env.chartTabs();
      if (tabs.length === 0) return;
      env.appendRunEvent(
        {
          level: 'info',
          eventType: 'forward_restore_chart_ready',
          summary: 'Chart live stream ready — restoring attached forward run(s).',
        },
        { symbol: trimmed(symbol) },
      );
      void queueForwardRestore(tabs);
    }, restoreDebounceMs);
  }

  function retryRestoreAfterAccounts(): void {
    if (!restoreSkippedForAccounts) return;
    restoreSkippedForAccounts = false;
    restoreArmed = true;
    const tab = activeTab();
    if (tab && !isPlaceholderChartAsset(tab.asset))
      onChartStreamReady({ symbol: tab.asset, timeframe: trimmed(tab.timeframe) || 'D1' });
  }

  return {
    restoreForwardRuns,
    queueForwardRestore,
    armForwardRestore,
    cancelPendingRestore,
    onChartStreamReady,
    retryRestoreAfterAccounts,
    isActiveTabSymbol,
    /** Whether the restore waits for its trigger (tests and the lost-engine hook). */
    isArmed: () => restoreArmed,
    /** Whether the last restore found runs but no usable account. */
    wasSkippedForAccounts: () => restoreSkippedForAccounts,
  };
}

export type ForwardRestore = ReturnType<typeof createForwardRestore>;

export const forwardRestore = createForwardRestore(forwardRunEnv);
export const {
  restoreForwardRuns,
  armForwardRestore,
  cancelPendingRestore,
  onChartStreamReady,
  retryRestoreAfterAccounts,
  isActiveTabSymbol,
} = forwardRestore;
