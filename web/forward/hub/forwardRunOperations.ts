// What the rest of the interface calls to drive runs on the engine's hub: starts through the one start chain
// (the engine starts one run at a time), stops, the local bulk job, the chart stream and broker-token hand-overs.
import type { BrokerAccount } from '../../frame';
import type { BulkForwardStatus } from './bulkStatus';
import { bulkClearRevision } from './bulkStatus';
import { chartWatchRunId, type ForwardRunHub, type HubFrame } from './forwardRunHub';

export const forwardStartGapMs = 1000;
export const runStartedWaitMs = 120000;
export const runStoppedWaitMs = 4000;
export const bulkStartWaitMs = 600000;
export const bulkStatusPollMs = 1500;
export const brokerTokenRefreshMs = 840000;
const minBrokerTokenRefreshMs = 60000;
export const restartStopTimeoutMs = 12000;
export const restartPauseMs = 1500;
export const bulkRunWsPrefix = '__bulk_forward__';

export interface ScriptInputEntry {
  name: string;
  type: string;
  value: string;
}

/** The body of a `start` action, besides `action` and `run_id`. */
export interface ForwardStartPayload {
  code: string;
  entry_filename: string;
  workspace_modules: Array<{ filename: string; content: string }>;
  symbol: [string];
  alpaca: { api_key: string; secret: string } | { oauth_token: string };
  paper: boolean;
  account: { starting_balance: number };
  inputs: ScriptInputEntry[];
  asset_type: 'crypto' | 'equity';
  data_feed: 'iex';
  warmup_bars: number;
  timeframe_ui: string;
  timer_interval_ms?: number;
  fundamentals?: Record<string, unknown>;
  factors?: { token: string; baseUrl: string };
  client_meta: { chartTabId: string; symbol: string; bundleLabel: string };
}

export type RunFinished = (error?: string) => void;

export interface ForwardRunOperationsDeps {
  hub: ForwardRunHub;
  fetchBulkForwardStatus(options: { logFailure?: boolean }): Promise<BulkForwardStatus>;
}

function runIdOf(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

function frameMessage(frame: HubFrame, fallback: string): string {
  return typeof frame.message === 'string' && frame.message !== '' ? frame.message : fallback;
}

/** "where: message", or the message alone. */
function userErrorText(frame: HubFrame): string {
  const message = frameMessage(frame, 'user_error');
  return frame.where !== undefined && frame.where !== null ? `${String(frame.where)}: ${message}` : message;
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function bulkRunWsId(bulkRunId: unknown): string {
  const id = runIdOf(bulkRunId);
  return id === '' ? '' : bulkRunWsPrefix + id;
}

export function createForwardRunOperations(deps: ForwardRunOperationsDeps) {
  const { hub } = deps;
  let startChain: Promise<unknown> = Promise.resolve();

  /** Runs the task after every earlier one settled; a failure does not end the chain. */
  function chain<T>(task: () => Promise<T>): Promise<T> {
    const run = startChain.then(task);
    startChain = run.catch(() => undefined);
    return run;
  }

  function sendForwardStart(runId: string, payload: ForwardStartPayload, options: { onFinished?: RunFinished } = {}): void {
    const id = runIdOf(runId);
    const { onFinished } = options;
    if (typeof onFinished === 'function') {
      const listener = (frame: HubFrame) => {
        let error: string | undefined;
        if (frame.type === 'stopped') error = undefined;
        else if (frame.type === 'error') error = frameMessage(frame, 'error');
        else if (frame.type === 'user_error') error = userErrorText(frame);
        else return;
        hub.removeRunListener(id, listener);
        onFinished(error);
      };
      hub.addRunListener(id, listener);
    }
    hub.sendHubAction({ action: 'start', run_id: id, ...payload });
  }

  function waitForRunStarted(runId: string, options: { timeoutMs?: number } = {}): Promise<void> {
    const id = runIdOf(runId);
    if (id === '') return Promise.reject(new Error('run_id is required'));
    const timeoutMs = options.timeoutMs ?? runStartedWaitMs;
    return new Promise<void>((resolve, reject) => {
      const settle = (error?: Error) => {
        clearTimeout(timer);
        hub.removeRunListener(id, listener);
        if (error) reject(error);
        else resolve();
      };
      const listener = (frame: HubFrame) => {
        if (frame.type === 'started') settle();
        else if (frame.type === 'error') settle(new Error(frameMessage(frame, 'Forward run error')));
        else if (frame.type === 'user_error') settle(new Error(userErrorText(frame)));
        else if (frame.type === 'stopped') settle(new Error('Forward run stopped before started was received'));
      };
      const timer = setTimeout(
        () => settle(new Error(`Forward run ${id} did not report started within ${timeoutMs}ms`)),
        timeoutMs,
      );
      hub.addRunListener(id, listener);
    });
  }

  function waitForRunStopped(runId: string, options: { timeoutMs?: number } = {}): Promise<void> {
    const id = runIdOf(runId);
    if (id === '') return Promise.resolve();
    return new Promise<void>((resolve) => {
      const settle = () => {
        clearTimeout(timer);
        hub.removeRunListener(id, listener);
        resolve();
      };
      const listener = (frame: HubFrame) => {
        if (frame.type === 'stopped') settle();
      };
      const timer = setTimeout(settle, options.timeoutMs ?? runStoppedWaitMs);
      hub.addRunListener(id, listener);
    });
  }

  function enqueueForwardStart(
    runId: string,
    payload: ForwardStartPayload,
    options: { onFinished?: RunFinished } = {},
  ): void {
    void chain(async () => {
      const id = runIdOf(runId);
      if (id === '') return;
      const started = waitForRunStarted(id, { timeoutMs: runStartedWaitMs });
      sendForwardStart(id, payload, options);
      await started.catch(() => undefined);
      await pause(forwardStartGapMs);
    });
  }

  function stopForwardRun(runId: string): void {
    const id = runIdOf(runId);
    if (id !== '') hub.sendHubAction({ action: 'stop', run_id: id });
  }

  function waitForBulkStarted(wsRunId: string, options: { timeoutMs?: number } = {}): Promise<void> {
    const ws = runIdOf(wsRunId);
    if (ws === '') return Promise.reject(new Error('bulk run ws id is required'));
    const bulkRunId = ws.startsWith(bulkRunWsPrefix) ? ws.slice(bulkRunWsPrefix.length) : ws;
    const timeoutMs = options.timeoutMs ?? runStartedWaitMs;
    return new Promise<void>((resolve, reject) => {
      let settled = false;
      let poll: ReturnType<typeof setTimeout> | undefined;
      const settle = (error?: Error) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        clearTimeout(poll);
        unhook();
        hub.removeRunListener(ws, listener);
        if (error) reject(error);
        else resolve();
      };
      const listener = (frame: HubFrame) => {
        if (frame.type === 'bulk_started' && frame.run_id === ws) settle();
        else if (frame.type === 'error') settle(new Error(frameMessage(frame, 'Bulk forward error')));
        else if (frame.type === 'user_error') settle(new Error(userErrorText(frame)));
        else if (frame.type === 'stopped') settle(new Error('Forward hub stopped before bulk_started'));
      };
      const checkStatus = async () => {
        try {
          const status = await deps.fetchBulkForwardStatus({ logFailure: false });
          const id = typeof status?.state?.bulk_run_id === 'string' ? status.state.bulk_run_id.trim() : '';
          if (status?.running === true && id === bulkRunId) settle();
        } catch {
          // A failed poll is tried again at the next period.
        }
        if (!settled) poll = setTimeout(() => void checkStatus(), bulkStatusPollMs);
      };
      const timer = setTimeout(
        () =>
          settle(
            new Error(
              `Bulk forward ${ws} did not start within ${timeoutMs}ms. Check that Orvantelix is running and try again.`,
            ),
          ),
        timeoutMs,
      );
      hub.addRunListener(ws, listener);
      const unhook = hub.onHubReconnect(() => {
        if (!settled) hub.addRunListener(ws, listener);
      });
      void checkStatus();
    });
  }

  function startBulkForward(payload: Record<string, unknown> & { bulk_run_id?: unknown }): Promise<void> {
    const generation = hub.currentBulkGeneration;
    const overtaken = () => hub.currentBulkGeneration !== generation;
    return chain(async () => {
      await hub.connectForwardHub();
      if (overtaken()) return;
      const ws = bulkRunWsId(payload.bulk_run_id);
      if (ws === '') throw new Error('bulk_run_id is required on the payload');
      if (overtaken()) return;
      const status = await deps.fetchBulkForwardStatus({ logFailure: true });
      if (overtaken()) return;
      const started = waitForBulkStarted(ws, { timeoutMs: bulkStartWaitMs });
      hub.sendHubAction({
        ...payload,
        action: 'bulk_start',
        clear_revision: bulkClearRevision(status),
        _bulkWireGen: generation,
      });
      await started;
      await pause(forwardStartGapMs);
    });
  }

  function stopBulkForward(): void {
    hub.bumpBulkGeneration();
    hub.dropQueuedBulkStarts();
    hub.sendHubAction({ action: 'bulk_stop' });
  }

  function startChartWatch(request: unknown): void {
    if (request === null || typeof request !== 'object' || Array.isArray(request)) return;
    hub.sendHubAction({ action: 'chart_watch', run_id: chartWatchRunId, ...(request as Record<string, unknown>) });
  }

  function stopChartWatch(): void {
    hub.sendHubAction({ action: 'stop', run_id: chartWatchRunId });
  }

  function sendOauthRefresh(runId: string, credentials: unknown): void {
    const id = runIdOf(runId);
    if (id === '' || credentials === null || typeof credentials !== 'object') return;
    if (!hub.isRunStarted(id)) return;
    const { oauth_token: token, paper } = credentials as { oauth_token?: unknown; paper?: unknown };
    const oauthToken = typeof token === 'string' ? token.trim() : '';
    if (oauthToken === '') return;
    hub.sendHubAction({
      action: 'refresh_oauth',
      run_id: id,
      alpaca: { oauth_token: oauthToken },
      ...(paper === undefined || paper === null ? {} : { paper: Boolean(paper) }),
    });
  }

  function scheduleBrokerTokenRefresh(
    runId: string,
    options: { refreshFn?: () => unknown; intervalMs?: number },
  ): () => void {
    const id = runIdOf(runId);
    const { refreshFn, intervalMs } = options ?? {};
    if (id === '' || typeof refreshFn !== 'function') return () => undefined;
    const period =
      typeof intervalMs === 'number' && intervalMs >= minBrokerTokenRefreshMs ? intervalMs : brokerTokenRefreshMs;
    const refresh = () => {
      try {
        void Promise.resolve(refreshFn()).catch(() => undefined);
      } catch {
        // The refresh functions report their own failures.
      }
    };
    const timer = setInterval(refresh, period);
    const listener = (frame: HubFrame) => {
      if (frame.type === 'request_oauth_refresh') refresh();
    };
    hub.addRunListener(id, listener);
    return () => {
      clearInterval(timer);
      hub.removeRunListener(id, listener);
    };
  }

  /** Hands a fresh OAuth token of the account to a started run; key-pair accounts need none. */
  async function refreshRunBrokerToken(
    runId: string,
    account: BrokerAccount,
    resolveAuth: (account: BrokerAccount) => Promise<{ mode: string; paper: boolean; oauthToken?: string }>,
  ): Promise<void> {
    const auth = await resolveAuth(account);
    if (auth.mode === 'oauth' && auth.oauthToken)
      sendOauthRefresh(runId, { oauth_token: auth.oauthToken, paper: auth.paper });
  }

  return {
    sendForwardStart,
    enqueueForwardStart,
    stopForwardRun,
    waitForRunStarted,
    waitForRunStopped,
    waitForBulkStarted,
    startBulkForward,
    stopBulkForward,
    startChartWatch,
    stopChartWatch,
    sendOauthRefresh,
    scheduleBrokerTokenRefresh,
    refreshRunBrokerToken,
  };
}

export type ForwardRunOperations = ReturnType<typeof createForwardRunOperations>;
