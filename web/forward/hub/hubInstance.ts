// The page's one hub, on the engine's forward-run socket, and its operations as plain functions.
import {
  backendWebSocketUrl,
  engineSocketRoutes,
  isRedactedKey,
  registerSecretSource,
  reportWebSocketFailure,
  resolveBrokerAuth,
  type BrokerAccount,
} from '../../frame';
import { createForwardRunOperations } from './forwardRunOperations';
import { fetchBulkForwardStatus } from './runPayloads';
import { RunEventLogStore, type RunEvent } from '../../workspace';
import {
  ForwardRunHub,
  hubReconnectDelayMs,
  type HubAction,
  type HubFrame,
  type HubFrameListener,
  type HubSocket,
} from './forwardRunHub';
import { ChartTabStore } from '../../markets';

export const forwardRunHub = new ForwardRunHub({
  socketUrl: () => backendWebSocketUrl(engineSocketRoutes.forwardRun),
  // The hub reads only a close's code and clean flag and a message's data, which every WebSocket gives.
  createSocket: (url) => new WebSocket(url) as unknown as HubSocket,
  reportFailure: reportWebSocketFailure,
  secrets: { isSecretKey: isRedactedKey, hold: (values) => registerSecretSource(() => values) },
  hasActiveRuns: () =>
    (ChartTabStore.getState().chartTabs ?? []).some((tab) =>
      (tab.orvantelixAlgos ?? []).some((algo) => algo.forwardRunActive === true),
    ),
});

export const connectForwardHub = (): Promise<void> => forwardRunHub.connectForwardHub();
export const sendHubAction = (action: HubAction): void => forwardRunHub.sendHubAction(action);
export const flushHubQueue = (): void => forwardRunHub.flushHubQueue();
export const scheduleHubReconnect = (): void => forwardRunHub.scheduleHubReconnect();
export const dispatchHubFrame = (frame: unknown): void => forwardRunHub.dispatchHubFrame(frame);
export const addRunListener = (runId: string, listener: HubFrameListener): void =>
  forwardRunHub.addRunListener(runId, listener);
export const removeRunListener = (runId: string, listener: HubFrameListener): void =>
  forwardRunHub.removeRunListener(runId, listener);
export const onHubReconnect = (hook: unknown): (() => void) => forwardRunHub.onHubReconnect(hook);
export const isRunStarted = (runId: string): boolean => forwardRunHub.isRunStarted(runId);
export const bumpBulkGeneration = (): void => forwardRunHub.bumpBulkGeneration();
export const dropQueuedBulkStarts = (): void => forwardRunHub.dropQueuedBulkStarts();
export const isCurrentBulkGeneration = (action: unknown): boolean => forwardRunHub.isCurrentBulkGeneration(action);
export const notifyRunListeners = (runId: string, frame: HubFrame): void => forwardRunHub.notifyRunListeners(runId, frame);

export const forwardRunOperations = createForwardRunOperations({
  hub: forwardRunHub,
  fetchBulkForwardStatus: (options) => fetchBulkForwardStatus(options),
});

export const {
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
} = forwardRunOperations;

/** Hands a fresh OAuth token of the account to a started run through the frame's broker sign-in. */
export const refreshRunBrokerToken = (runId: string, account: BrokerAccount): Promise<void> =>
  forwardRunOperations.refreshRunBrokerToken(runId, account, resolveBrokerAuth);

// The browser tests drive the page's own hub until the forward-run controls exist.
if (import.meta.env.MODE === 'e2e') {
  const hooks = ((window as unknown as { __orvTestHooks?: Record<string, unknown> }).__orvTestHooks ??= {});
  hooks.forwardRunHub = forwardRunHub;
  hooks.forwardRunOperations = forwardRunOperations;
  hooks.hubReconnectDelayMs = hubReconnectDelayMs;
  hooks.runEvents = (): RunEvent[] => RunEventLogStore.getState().logs;
  // No control changes the symbol of a tab that has one; the tests change it where the tab lives.
  hooks.setChartTabAsset = (tabId: string, asset: string): void => {
    const store = ChartTabStore.getState();
    store.setChartTabs(store.chartTabs.map((tab) => (tab.tabId === tabId ? { ...tab, asset } : tab)));
  };
}
