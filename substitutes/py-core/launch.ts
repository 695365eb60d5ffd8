/// <reference types="node" />
// Starts the engine stand-in (this folder) the way the shell starts a loose engine folder, on a free port
// of 127.0.0.1, and stops it again. Also a small client for its broker and IDE test-control routes.

import { controlClient, findInRepo, freePort, startProcess } from '../launch';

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

/** One step of a scripted backtest channel: a frame, a raw text, a pause, a close, or a wait for the client. */
export type BacktestScenarioStep =
  { frame: Record<string, unknown> } | { text: string } | { delay_ms: number } | { close: true } | { hold: true };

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
  /** The forward-run hub's chart stream: paused (stale), or its frames under another symbol (null: off). */
  setHubStream(settings: { paused?: boolean; foreign_symbol?: string | null }): Promise<void>;
  /** Closes every open connection of the forward-run hub. */
  closeHub(): Promise<void>;
  /** The frames the hub received, without credentials. */
  hubReceived(): Promise<HubReceivedFrame[]>;
  resetHub(): Promise<void>;
  /** The next `times` backtest connections (0: all until reset) play these steps instead of running. */
  scriptBacktest(steps: BacktestScenarioStep[], times?: number): Promise<void>;
  /** The first frames the backtest channel received, oldest first. */
  backtestRequests(): Promise<unknown[]>;
  resetBacktest(): Promise<void>;
}

export interface EngineSubstitute extends EngineControl {
  port: number;
  /** Base address, without a trailing "/". */
  url: string;
  stop(): Promise<void>;
}

export async function startEngineSubstitute(
  options: { origins?: string[]; timeoutMs?: number; env?: Record<string, string> } = {},
): Promise<EngineSubstitute> {
  const python = process.env.ORV_PYTHON ?? '/usr/bin/python3';
  const port = await freePort();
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
        ...options.env,
      },
      ready: { answers: `${url}/openapi.json` },
      timeoutMs: options.timeoutMs ?? 20_000,
    },
  );
  return { port, url, ...engineControl(url), stop: () => server.stop() };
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
    setHubStream: async (settings) => void (await control('POST', '/__test__/hub/stream', settings)),
    closeHub: async () => void (await control('POST', '/__test__/hub/close')),
    hubReceived: async () => (await control('GET', '/__test__/hub/received')) as HubReceivedFrame[],
    resetHub: async () => void (await control('POST', '/__test__/hub/reset')),
    scriptBacktest: async (steps, times = 1) =>
      void (await control('POST', '/__test__/ide/backtest/scenario', { steps, times })),
    backtestRequests: async () => (await control('GET', '/__test__/ide/backtest/received')) as unknown[],
    resetBacktest: async () => void (await control('POST', '/__test__/ide/backtest/reset')),
  };
}
