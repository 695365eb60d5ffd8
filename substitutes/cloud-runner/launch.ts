/// <reference types="node" />
// Starts one cloud-runner stand-in for a test on a free port of 127.0.0.1, waits until it accepts connections,
// and stops it again. Also a small client for its test-control routes.

import { controlClient, findInRepo, startLimit, startProcess } from '../launch';

const readyLine = /ORV_CLOUD_RUNNER_READY port=(\d+)/;

/** The key the stand-in accepts unless `key` says otherwise. */
export const standInRunnerKey = 'stand-in-runner-key';

export interface RunnerOverride {
  path: string;
  method?: string;
  status?: number;
  json?: unknown;
  text?: string;
  html?: string;
  /** How many requests get this answer (default 1; 0: until cleared). */
  times?: number;
  delay_ms?: number;
}

export interface RunnerKnobs {
  socket?: 'ok' | 'refuse' | 'close';
  delay_ms?: number;
  install_fails?: boolean;
  /** An install started while this is true waits after its start until it is false again. */
  install_held?: boolean;
  /** How long the health route answers ok false after an install (-1: for good). */
  restart_ms?: number;
  tick_ms?: number;
}

export interface RunnerRequest {
  method: string;
  path: string;
  query: string;
  /** Whether the request carried this runner's key; the key itself is never recorded. */
  key: 'valid' | 'wrong' | 'none';
  origin: string | null;
  protocols?: number;
}

export interface CloudRunnerSubstitute {
  /** Base address, without a trailing "/". */
  url: string;
  port: number;
  key: string;
  override(rules: RunnerOverride | RunnerOverride[]): Promise<void>;
  clearOverrides(): Promise<void>;
  knobs(values: RunnerKnobs): Promise<void>;
  preload(count: number, bulkRunId?: string): Promise<void>;
  emit(event: Record<string, unknown>): Promise<void>;
  /** `rate` events a second of the current job for `seconds`; resolves once the flood has begun. */
  flood(rate: number, seconds: number): Promise<void>;
  requests(): Promise<RunnerRequest[]>;
  clearRequests(): Promise<void>;
  sockets(): Promise<{ open: number; accepted: number; refused: number }>;
  reset(): Promise<void>;
  stop(): Promise<void>;
}

export interface StartOptions {
  key?: string;
  /** Extra environment (ORV_CLOUD_RUNNER_ALLOWED_ORIGINS, ORV_CLOUD_RUNNER_CORS_ANY, ...). */
  env?: Record<string, string>;
  python?: string;
  timeoutMs?: number;
  port?: number;
}

export async function startCloudRunnerSubstitute(options: StartOptions = {}): Promise<CloudRunnerSubstitute> {
  const python = options.python ?? process.env.ORV_PYTHON ?? '/usr/bin/python3';
  const key = options.key ?? standInRunnerKey;
  const server = await startProcess(
    'cloud-runner stand-in',
    python,
    [findInRepo('substitutes/cloud-runner/server.py'), '--port', String(options.port ?? 0)],
    {
      env: { ...process.env, PYTHONUNBUFFERED: '1', ORV_CLOUD_RUNNER_KEY: key, ...options.env },
      ready: { line: readyLine },
      timeoutMs: options.timeoutMs ?? startLimit(15_000),
    },
  );
  const port = Number(server.match?.[1]);
  const url = `http://127.0.0.1:${port}`;
  const control = controlClient(url);
  return {
    url,
    port,
    key,
    override: async (rules) => void (await control('POST', '/__test__/overrides', rules)),
    clearOverrides: async () => void (await control('DELETE', '/__test__/overrides')),
    knobs: async (values) => void (await control('POST', '/__test__/knobs', values)),
    preload: async (count, bulkRunId) =>
      void (await control('POST', '/__test__/preload', { count, bulk_run_id: bulkRunId })),
    emit: async (event) => void (await control('POST', '/__test__/emit', event)),
    flood: async (rate, seconds) => void (await control('POST', '/__test__/flood', { rate, seconds })),
    requests: async () => (await control('GET', '/__test__/requests')) as RunnerRequest[],
    clearRequests: async () => void (await control('DELETE', '/__test__/requests')),
    sockets: async () => (await control('GET', '/__test__/sockets')) as { open: number; accepted: number; refused: number },
    reset: async () => void (await control('POST', '/__test__/reset')),
    stop: () => server.stop(),
  };
}
