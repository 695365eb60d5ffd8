/// <reference types="node" />
// Starts the engine stand-in (this folder) the way the shell starts a loose engine folder, on a free port
// of 127.0.0.1, and stops it again. Also a small client for its broker and IDE test-control routes.

import { controlClient, findInRepo, freePort, startLimit, startProcess } from '../launch';

export interface BrokerFailureRule {
  route: string;
  status?: number;
  json?: unknown;
  text?: string;
  /** How many requests get this answer (default 1; 0: until cleared). */
  times?: number;
  delay_ms?: number;
}

/** A chosen answer for an IDE route; a rule with only `delay_ms` delays the request, which is then served. */
export type IdeFailureRule = BrokerFailureRule;

export interface IdeRequest {
  route: string;
  /** The parsed JSON body, or null. */
  body: unknown;
}

export interface HubReceivedFrame {
  action: string | null;
  run_id?: string | null;
  symbol?: string[] | string | null;
  timeframe_ui?: string | null;
  fields: string[] | null;
}

/** The routes of the engine's channels that play scripted scenarios. */
export type ChannelRoute = '/ws/run' | '/ws/backtest' | '/ws/debug_run';

/** One step of a channel scenario, played after the socket's first frame. */
export type ChannelScenarioStep =
  | { frame: Record<string, unknown> }
  /** A text message as given (not JSON). */
  | { text: string }
  | { delay_ms: number }
  /** `lines` numbered lines in "stdout" frames of `per_frame` lines each. */
  | { stdout_flood: { lines: number; per_frame?: number } }
  | { plot: 'matplotlib' | 'plotly' }
  /** Waits for a received frame of that type (commands of interactive channels). */
  | { await: { type?: string } }
  | { close: number }
  /** Breaks the connection with a frame the browser refuses: its error event, then a close. */
  | { socket_error: true }
  /** The channel's own behaviour from here (a real run); the debugger's option leaves "stop" unanswered. */
  | { run: true | { ignore_stop?: boolean } };

export interface ChannelReceived {
  route: string;
  /** The frames of one socket, oldest first; the first is the request. */
  frames: unknown[];
}

export interface ChannelRun {
  route: string;
  pid: number;
  running: boolean;
  exit_code: number | null;
}

/** The engine stand-in's test-control routes, wherever it runs (started here or beside the program). */
export interface EngineControl {
  resetBroker(): Promise<void>;
  failBroker(rules: BrokerFailureRule | BrokerFailureRule[]): Promise<void>;
  /** The broker requests received: route and the names of the body's fields. */
  brokerRequests(): Promise<{ route: string; fields: string[] | null }[]>;
  /** Seeded invented equities beside the fixed ones (0: none). */
  setUniverse(count: number): Promise<void>;
  /** How many bars a bars request without a start returns (200 unless set, at most 5,000). */
  setDefaultBars(count: number): Promise<void>;
  /** How many market-summary rows (null: every equity) and whether their change reads "N/A". */
  setMarket(settings: { summary_rows?: number | null; change_pct_na?: boolean }): Promise<void>;
  /** The key id `apiKey` reaches the broker account of the key id `sameAs` (a rotated key of one account). */
  rotateKey(apiKey: string, sameAs: string): Promise<void>;
  /** The order records (any shape) an account's order history lists after its placed orders. */
  seedOrderHistory(
    account: { apiKey: string; paper?: boolean } | { oauth: true; paper?: boolean },
    orders: object[],
  ): Promise<void>;
  /** Whether every limit order rests in the book unfilled (a reset restores the start value). */
  setRestingLimits(resting: boolean): Promise<void>;
  /** Drops the IDE routes' rules and recorded requests. */
  resetIde(): Promise<void>;
  failIde(rules: IdeFailureRule | IdeFailureRule[]): Promise<void>;
  clearIdeFailures(): Promise<void>;
  /** The IDE requests received, oldest first. */
  ideRequests(): Promise<IdeRequest[]>;
  /** How many names the completion index gives per list before its pages (2,000 until reset). */
  setCompletionIndexSlice(size: number): Promise<void>;
  /** The forward-run hub's chart stream: paused (stale), or its frames under another symbol (null: off). */
  setHubStream(settings: { paused?: boolean; foreign_symbol?: string | null }): Promise<void>;
  /** Closes every open connection of the forward-run hub. */
  closeHub(): Promise<void>;
  /** The frames the hub received, without credentials. */
  hubReceived(): Promise<HubReceivedFrame[]>;
  resetHub(): Promise<void>;
  /** The next `times` sockets of the route (default 1; 0: until cleared) play the steps instead. */
  setChannelScenario(route: ChannelRoute, steps: ChannelScenarioStep[], times?: number): Promise<void>;
  /** Drops the scenarios of one route, or of every route. */
  clearChannelScenarios(route?: ChannelRoute): Promise<void>;
  /** The frames each socket of the channels received (of one route, or all), oldest first. */
  channelReceived(route?: ChannelRoute): Promise<ChannelReceived[]>;
  /** The real runs of the channels, with their process ids. */
  channelRuns(): Promise<ChannelRun[]>;
  /** Drops scenarios, received frames and finished runs. */
  resetChannels(): Promise<void>;
}

export interface EngineSubstitute extends EngineControl {
  port: number;
  /** Base address, without a trailing "/". */
  url: string;
  stop(): Promise<void>;
  /** Ends it at once with SIGKILL, as a crash would; resolves when it has gone. */
  kill(): Promise<void>;
}

/**
 * Node's fetch keeps an idle connection 4 s and the engine's server closes one after 5 s by default: on a loaded
 * machine the two ends cross, and a request sent on a connection the server is closing fails with "other side
 * closed". The stand-in keeps idle connections longer than any of its clients, however it is started (the
 * program starts it with the engine's own command line, so the setting travels in the environment).
 */
export const engineKeepAliveEnv = { UVICORN_TIMEOUT_KEEP_ALIVE: '75' } as const;

export async function startEngineSubstitute(
  options: { origins?: string[]; timeoutMs?: number; env?: Record<string, string>; port?: number } = {},
): Promise<EngineSubstitute> {
  const python = process.env.ORV_PYTHON ?? '/usr/bin/python3';
  const port = options.port ?? (await freePort());
  const url = `http://127.0.0.1:${port}`;
  const server = await startProcess(
    'engine stand-in',
    python,
    ['-m', 'uvicorn', 'main:app', '--host', '127.0.0.1', '--port', String(port)],
    {
      cwd: findInRepo('substitutes/py-core'),
      env: {
        ...process.env,
        PYTHONUNBUFFERED: '1',
        PY_CORE_SUBSTITUTE_ORIGINS: (options.origins ?? []).join(','),
        ...engineKeepAliveEnv,
        ...options.env,
      },
      ready: { answers: `${url}/openapi.json` },
      timeoutMs: options.timeoutMs ?? startLimit(20_000),
    },
  );
  const kill = async () => {
    if (server.child.exitCode !== null || server.child.signalCode !== null) return;
    const gone = new Promise((resolve) => server.child.once('exit', resolve));
    server.child.kill('SIGKILL');
    await gone;
  };
  return { port, url, ...engineControl(url), stop: () => server.stop(), kill };
}

/** A client for the control routes of an engine stand-in listening at `url`. */
export function engineControl(url: string): EngineControl {
  const control = controlClient(url);
  return {
    resetBroker: async () => void (await control('POST', '/__test__/broker/reset')),
    failBroker: async (rules) => void (await control('POST', '/__test__/broker/failures', rules)),
    brokerRequests: async () =>
      (await control('GET', '/__test__/broker/requests')) as { route: string; fields: string[] | null }[],
    setUniverse: async (count) => void (await control('POST', '/__test__/broker/universe', { count })),
    setDefaultBars: async (count) => void (await control('POST', '/__test__/broker/bars', { count })),
    setMarket: async (settings) => void (await control('POST', '/__test__/broker/market', settings)),
    rotateKey: async (apiKey, sameAs) =>
      void (await control('POST', '/__test__/broker/rotate', { api_key: apiKey, same_as: sameAs })),
    seedOrderHistory: async (account, orders) =>
      void (await control('POST', '/__test__/broker/history', {
        ...('oauth' in account ? { oauth: true } : { api_key: account.apiKey }),
        ...(account.paper === undefined ? {} : { paper: account.paper }),
        orders,
      })),
    setRestingLimits: async (resting) => void (await control('POST', '/__test__/broker/resting', { limit: resting })),
    resetIde: async () => void (await control('POST', '/__test__/ide/reset')),
    failIde: async (rules) => void (await control('POST', '/__test__/ide/failures', rules)),
    clearIdeFailures: async () => void (await control('DELETE', '/__test__/ide/failures')),
    ideRequests: async () => (await control('GET', '/__test__/ide/requests')) as IdeRequest[],
    setCompletionIndexSlice: async (size) => void (await control('POST', '/__test__/ide/completion-index', { slice: size })),
    setHubStream: async (settings) => void (await control('POST', '/__test__/hub/stream', settings)),
    closeHub: async () => void (await control('POST', '/__test__/hub/close')),
    hubReceived: async () => (await control('GET', '/__test__/hub/received')) as HubReceivedFrame[],
    resetHub: async () => void (await control('POST', '/__test__/hub/reset')),
    setChannelScenario: async (route, steps, times = 1) =>
      void (await control('POST', '/__test__/ide/scenario', { route, steps, times })),
    clearChannelScenarios: async (route) =>
      void (await control('DELETE', `/__test__/ide/scenario${route ? `?route=${encodeURIComponent(route)}` : ''}`)),
    channelReceived: async (route) =>
      (await control(
        'GET',
        `/__test__/ide/received${route ? `?route=${encodeURIComponent(route)}` : ''}`,
      )) as ChannelReceived[],
    channelRuns: async () => (await control('GET', '/__test__/ide/runs')) as ChannelRun[],
    resetChannels: async () => void (await control('POST', '/__test__/ide/channels/reset')),
  };
}
