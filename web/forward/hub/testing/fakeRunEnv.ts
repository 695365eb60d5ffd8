// Surroundings for the chart's forward runs and their restore in unit tests: an in-memory store of chart tabs
// and accounts, a hub that records its actions and answers each start as the test says, and a log of events.
import { vi } from 'vitest';
import type { TradingAccount } from '../../../frame';
import type { ForwardRunEnv } from '../forwardRunEnv';
import type { ForwardStartPayload, RunFinished } from '../forwardRunOperations';
import type { AttachedAlgo, ChartTab } from '../../../markets';

export const bundleText = (code = 'from orvantelix.inputs import params\nx = params.fast\n') =>
  JSON.stringify({
    format: 'orvantelix-runnable-v1',
    entryFlatFilename: 'main.py',
    entryModulePath: 'main',
    files: [
      { flatFilename: 'main.py', modulePath: 'main', content: code },
      { flatFilename: 'lib.py', modulePath: 'lib', content: 'y = 1\n' },
    ],
  });

/** An idle attached algo without parameters, its bundle at /ws/<id>.morvex.json; fields override. */
export function attachedAlgo(id: string, fields: Partial<AttachedAlgo> = {}): AttachedAlgo {
  return {
    id,
    bundlePath: `/ws/${id}.morvex.json`,
    label: id,
    forwardParams: {},
    fundamentalsPaths: [],
    includeFactors: false,
    timerIntervalMs: null,
    forwardRunActive: false,
    forwardRunError: null,
    attachedAtMs: 1,
    forwardRunStartedAtMs: null,
    ...fields,
  };
}

export const keyAccount: TradingAccount = {
  torvane_active: true,
  apiKey: 'PK1',
  secret: 'S1',
} as TradingAccount;

/** How the fake engine answers the next start of a run: started, or a failure text. */
export type StartAnswer = 'started' | { error: string } | 'silent';

export function fakeRunEnv(options: { tabs?: ChartTab[]; activeTabId?: string | null; accounts?: TradingAccount[] } = {}) {
  const state = {
    tabs: options.tabs ?? [],
    activeTabId: options.activeTabId ?? options.tabs?.[0]?.tabId ?? null,
    accounts: options.accounts ?? [keyAccount],
    files: new Map<string, string>(),
    actions: [] as Array<{ action: string; runId: string; payload?: ForwardStartPayload }>,
    events: [] as Array<{ level: string; eventType: string; summary: string; context?: Record<string, unknown> }>,
    answers: [] as StartAnswer[],
    started: new Set<string>(),
    finishers: new Map<string, RunFinished>(),
    inShell: true,
    hubFails: false,
  };
  const startedWaiters = new Map<string, { resolve(): void; reject(error: Error): void }>();
  const setAlgo = (tabId: string, algoId: string, fields: Record<string, unknown>) => {
    state.tabs = state.tabs.map((tab) =>
      tab.tabId !== tabId
        ? tab
        : {
            ...tab,
            orvantelixAlgos: tab.orvantelixAlgos.map((algo) => (algo.id === algoId ? { ...algo, ...fields } : algo)),
          },
    );
  };
  const env: ForwardRunEnv = {
    isDesktopShell: () => state.inShell,
    readBundleText: async (path) => {
      const text = state.files.get(path);
      if (text === undefined) throw new Error(`No such file: ${path}`);
      return text;
    },
    chartTabs: () => state.tabs,
    activeChartTabId: () => state.activeTabId,
    accounts: () => state.accounts,
    sessionToken: () => 'session-token',
    setAlgoRunActive: (tabId, algoId, active) =>
      setAlgo(
        tabId,
        algoId,
        active ? { forwardRunActive: true, forwardRunError: null, forwardRunStartedAtMs: 1 } : { forwardRunActive: false },
      ),
    patchAlgo: (tabId, algoId, patch) => setAlgo(tabId, algoId, patch as Record<string, unknown>),
    brokerWireCredentials: async (account) => {
      if (account.apiKey && account.secret)
        return { alpacaWire: { api_key: account.apiKey, secret: account.secret }, paper: true };
      throw new Error('Could not get OAuth broker token.');
    },
    resolveBrokerAuth: async () => ({ mode: 'apiKey', paper: true }),
    connectForwardHub: async () => {
      if (state.hubFails) throw new Error('Forward run hub: WebSocket error');
    },
    stopForwardRun: (runId) => {
      state.actions.push({ action: 'stop', runId });
      state.started.delete(runId);
    },
    waitForRunStopped: () => Promise.resolve(),
    waitForRunStarted: (runId) => new Promise<void>((resolve, reject) => startedWaiters.set(runId, { resolve, reject })),
    enqueueForwardStart: (runId, payload, onFinished) => {
      state.actions.push({ action: 'start', runId, payload });
      state.finishers.set(runId, onFinished);
      const answer = state.answers.shift() ?? 'started';
      const waiter = startedWaiters.get(runId);
      startedWaiters.delete(runId);
      queueMicrotask(() => {
        if (answer === 'started') {
          state.started.add(runId);
          waiter?.resolve();
        } else if (answer !== 'silent') {
          waiter?.reject(new Error(answer.error));
          onFinished(answer.error);
        }
      });
    },
    scheduleBrokerTokenRefresh: () => () => undefined,
    sendOauthRefresh: vi.fn(),
    isRunStarted: (runId) => state.started.has(runId),
    appendRunEvent: (event, context) => state.events.push({ ...event, context: context as Record<string, unknown> }),
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    now: () => Date.now(),
    remoteBaseUrl: 'https://remote.test',
  };
  return { env, state, eventTypes: () => state.events.map((event) => event.eventType) };
}
