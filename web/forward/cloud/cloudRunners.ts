// The cloud runners of the signed-in user: the directory on the remote service, and each runner's own API.
// A runner's bearer key lives in memory only; it travels in its own runner's Authorization header and
// events-socket subprotocol and nowhere else.

import { holdLatestSecret, remoteFetch, toWebSocketOrigin, isObject } from '../../frame';
import { readAllPagedLogs, type PagedLogsResult } from '../../workspace';
import type { BulkForwardStatus } from '../hub/bulkStatus';

export interface CloudRunner {
  base_url: string;
  api_key: string;
  endpoint_id: string;
  label: string;
  created_at?: string;
}

export interface CloudRunnerDirectory {
  ok: boolean;
  status: 'active' | 'provisioning' | number;
  runners: CloudRunner[];
  expected_count?: number;
  received_count?: number;
  message?: string;
}

export const cloudRunnerWarmupMs = 300_000;
export const cloudPageRoute = '/sarnevolt';
export const cloudSubprotocolPrefix = 'zv.cloud.v1.';
export const cloudDirectoryRoutes = ['/api/v1/cloud/runners', '/api/v1/cloud/runner'] as const;
export const cloudDirectoryOperation = 'zv.cloud.runner';
const bulkRunIdPrefix = '__bulk_forward__';

const packagesHint = 'The cloud runner may be restarting after installing packages. Wait a few seconds and refresh.';
const bulkHint = 'The cloud runner may be starting up or temporarily unavailable. Try again in a moment.';
export const cloudWarmupText = 'Cloud runner is still warming up. Try again in a few minutes.';

const present = (value: unknown) => value !== undefined && value !== null;
const textOf = (value: unknown) => (present(value) ? String(value).trim() : '');

// ---------------------------------------------------------------------------------------------------------------
// Directory records

const loopbackHosts = new Set(['127.0.0.1', 'localhost', '[::1]', '::1']);

/** https anywhere; plain http only on a loopback host (local stand-ins). */
export function isAllowedRunnerBaseUrl(baseUrl: string): boolean {
  try {
    const url = new URL(baseUrl);
    if (url.protocol === 'https:') return true;
    return url.protocol === 'http:' && loopbackHosts.has(url.hostname);
  } catch {
    return false;
  }
}

/** A runner record as the system uses it, or nothing for a record that lacks a required field. */
export function normalizeCloudRunner(record: unknown): CloudRunner | undefined {
  if (!isObject(record)) return undefined;
  const base_url = textOf(record.base_url).replace(/\/+$/, '');
  const api_key = textOf(record.api_key);
  const endpoint_id = textOf(record.endpoint_id);
  if (base_url === '' || api_key === '' || endpoint_id === '') return undefined;
  if (!isAllowedRunnerBaseUrl(base_url)) return undefined;
  const label = textOf(present(record.label) ? record.label : record.name) || endpoint_id;
  const created = textOf(present(record.created_at) ? record.created_at : record.createdAt);
  const runner: CloudRunner = { base_url, api_key, endpoint_id, label };
  if (created !== '') runner.created_at = created;
  return runner;
}

export function normalizeCloudRunnerList(answer: unknown): CloudRunner[] {
  const records = Array.isArray(answer)
    ? answer
    : isObject(answer) && Array.isArray(answer.runners)
      ? answer.runners
      : isObject(answer)
        ? [answer]
        : [];
  return records.map(normalizeCloudRunner).filter((runner): runner is CloudRunner => runner !== undefined);
}

function directoryCount(value: unknown): number | undefined {
  if (value === undefined) return undefined;
  const count = value === null ? 0 : Number(value);
  return Number.isFinite(count) ? count : undefined;
}

export function parseCloudRunnerDirectory(answer: unknown): {
  runners: CloudRunner[];
  status: 'active' | 'provisioning';
  expected_count?: number;
  received_count?: number;
} {
  const fields = isObject(answer) ? answer : {};
  const status = textOf(fields.status).toLowerCase() === 'provisioning' ? 'provisioning' : 'active';
  const out: ReturnType<typeof parseCloudRunnerDirectory> = { runners: normalizeCloudRunnerList(answer), status };
  const expected = directoryCount(fields.expected_count);
  const received = directoryCount(fields.received_count);
  if (expected !== undefined) out.expected_count = expected;
  if (received !== undefined) out.received_count = received;
  return out;
}

let cachedCloudRunners: CloudRunner[] = [];

export const loadCachedCloudRunners = (): CloudRunner[] => cachedCloudRunners;

/** Replaces the in-memory list; the keys it holds are scrubbed from every report from now on. */
export function saveCachedCloudRunners(runners: CloudRunner[]): void {
  cachedCloudRunners = runners;
  for (const runner of runners) holdLatestSecret(`cloud-runner:${runner.endpoint_id}`, runner.api_key);
}

const sessionAuth = { auth: true };

export async function fetchCloudRunners(): Promise<CloudRunnerDirectory> {
  let answer = await remoteFetch(cloudDirectoryOperation, cloudDirectoryRoutes[0], { method: 'GET' }, sessionAuth);
  if (answer.res.status === 404)
    answer = await remoteFetch(cloudDirectoryOperation, cloudDirectoryRoutes[1], { method: 'GET' }, sessionAuth);
  if (answer.failure)
    return {
      ok: false,
      status: answer.res.status,
      runners: [],
      message: answer.failure.message || 'Could not load cloud runners.',
    };
  const parsed = parseCloudRunnerDirectory(answer.data);
  const counts: Pick<CloudRunnerDirectory, 'expected_count' | 'received_count'> = {};
  if (parsed.expected_count !== undefined) counts.expected_count = parsed.expected_count;
  if (parsed.received_count !== undefined) counts.received_count = parsed.received_count;
  if (parsed.status === 'provisioning') return { ok: true, status: 'provisioning', runners: [], ...counts };
  if (parsed.runners.length > 0) {
    saveCachedCloudRunners(parsed.runners);
    return { ok: true, status: 'active', runners: parsed.runners, ...counts };
  }
  return { ok: false, status: 502, runners: [], message: 'Cloud runner response did not include any endpoints.' };
}

// ---------------------------------------------------------------------------------------------------------------
// Warm-up and addresses

export function warmupRemainingMs(createdAt: string | undefined, now: number = Date.now()): number {
  const created = typeof createdAt === 'string' ? Date.parse(createdAt) : Number.NaN;
  if (!Number.isFinite(created)) return 0;
  const remaining = created + cloudRunnerWarmupMs - now;
  return remaining > 0 ? remaining : 0;
}

export const isWarmingUp = (createdAt: string | undefined, now: number = Date.now()): boolean =>
  warmupRemainingMs(createdAt, now) > 0;

export const isCloudRunnerReady = (runner: CloudRunner | null | undefined): boolean =>
  !runner || !isWarmingUp(runner.created_at);

export function cloudRunnerUrl(runner: CloudRunner, path: string): string {
  return runner.base_url + (path.startsWith('/') ? path : `/${path}`);
}

export function cloudRunnerWsUrl(runner: CloudRunner, path: string, query: Record<string, unknown> = {}): string {
  const params = new URLSearchParams();
  for (const [name, value] of Object.entries(query)) {
    if (present(value) && String(value) !== '') params.set(name, String(value));
  }
  const search = params.toString();
  return toWebSocketOrigin(runner.base_url) + (path.startsWith('/') ? path : `/${path}`) + (search ? `?${search}` : '');
}

export function cloudRunnerSubprotocols(runner: CloudRunner): string[] {
  const key = textOf(runner.api_key);
  return key === '' ? [] : [cloudSubprotocolPrefix + key];
}

export const cloudBulkRunId = (bulkRunId: string | null | undefined): string => bulkRunIdPrefix + textOf(bulkRunId);

// HTTP token characters (tchar): a key with anything else could not travel in a header or a subprotocol.
const tokenCharacters = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;

/** The refusal of a runner whose key cannot be sent, naming the runner (never the key). */
export function runnerKeyRefusal(runner: CloudRunner): string | null {
  return tokenCharacters.test(runner.api_key)
    ? null
    : `The key of cloud runner ${runner.endpoint_id} holds characters that cannot be sent.`;
}

// ---------------------------------------------------------------------------------------------------------------
// Requests

export interface CloudFetchResult<T = unknown> {
  res: Response;
  data: T | undefined;
}

function headerPairs(given: HeadersInit | undefined): [string, string][] {
  if (!given) return [];
  if (given instanceof Headers) return [...given.entries()];
  if (Array.isArray(given)) return given.map(([name, value]) => [String(name), String(value)]);
  return Object.entries(given).map(([name, value]) => [name, String(value)]);
}

export async function cloudRunnerFetch<T = unknown>(
  runner: CloudRunner,
  path: string,
  init: RequestInit = {},
): Promise<CloudFetchResult<T>> {
  if (!isCloudRunnerReady(runner)) throw new Error(cloudWarmupText);
  const refusal = runnerKeyRefusal(runner);
  if (refusal) throw new Error(refusal);
  if (!isAllowedRunnerBaseUrl(runner.base_url))
    throw new Error(`Cloud runner ${runner.endpoint_id} does not use a secure address.`);
  holdLatestSecret(`cloud-runner:${runner.endpoint_id}`, runner.api_key);
  const headers = new Map<string, [string, string]>();
  const put = (name: string, value: string) => headers.set(name.toLowerCase(), [name, value]);
  put('Content-Type', 'application/json');
  put('Authorization', `Bearer ${runner.api_key}`);
  for (const [name, value] of headerPairs(init.headers)) put(name, value);
  const res = await fetch(cloudRunnerUrl(runner, path), {
    ...init,
    method: init.method ?? 'GET',
    headers: Object.fromEntries(headers.values()),
    // The key is for this runner alone: no redirect may carry it elsewhere.
    redirect: 'error',
  });
  const text = await res.text();
  let data: unknown;
  if (text.trim() !== '') {
    try {
      data = JSON.parse(text) as unknown;
    } catch {
      data = text;
    }
  }
  return { res, data: data as T | undefined };
}

type Hint = 'packages' | 'bulk';

/** The failure text of a runner route: the answer's `detail`, else the fixed text; a 503 adds its hint. */
export function cloudRouteFailureText(status: number, data: unknown, fixed: string, hint: Hint): string {
  const base = isObject(data) && present(data.detail) ? detailText(data.detail) : `${fixed} (${status})`;
  return status === 503 ? `${base} ${hint === 'packages' ? packagesHint : bulkHint}` : base;
}

function detailText(detail: unknown): string {
  if (typeof detail === 'string') return detail;
  try {
    return JSON.stringify(detail);
  } catch {
    return String(detail);
  }
}

async function runnerCall<T>(
  runner: CloudRunner,
  path: string,
  init: RequestInit,
  fixed: string,
  hint: Hint,
  accept: (status: number) => boolean = (status) => status >= 200 && status < 300,
): Promise<CloudFetchResult<T>> {
  const answer = await cloudRunnerFetch<T>(runner, path, init);
  if (!accept(answer.res.status)) throw new Error(cloudRouteFailureText(answer.res.status, answer.data, fixed, hint));
  return answer;
}

const json = (body: unknown): RequestInit => ({ method: 'POST', body: JSON.stringify(body) });
const query = (values: Record<string, unknown>) => {
  const params = new URLSearchParams();
  for (const [name, value] of Object.entries(values)) if (value !== undefined) params.set(name, String(value));
  return `?${params.toString()}`;
};

export interface RunnerDependenciesAnswer {
  packages?: unknown;
  installing?: unknown;
}
export interface RunnerDependencyLogPage {
  events?: unknown;
  latest_seq?: unknown;
}
export interface CloudBulkLogPage {
  events: unknown[];
  has_more: boolean;
  bulk_run_id?: unknown;
}

export const fetchRunnerDependencies = async (runner: CloudRunner): Promise<RunnerDependenciesAnswer | undefined> =>
  (
    await runnerCall<RunnerDependenciesAnswer>(
      runner,
      '/cloud/v1/runner/dependencies',
      {},
      'Could not load runner packages',
      'packages',
    )
  ).data;

export const fetchRunnerDependencyLogs = async (
  runner: CloudRunner,
  afterSeq = 0,
  limit = 100,
): Promise<RunnerDependencyLogPage | undefined> =>
  (
    await runnerCall<RunnerDependencyLogPage>(
      runner,
      `/cloud/v1/runner/dependencies/logs${query({ after_seq: Math.max(0, Number(afterSeq) || 0), limit })}`,
      {},
      'Could not load dependency logs',
      'packages',
    )
  ).data;

// Options, addresses and paths are refused before anything is sent: the runner's installer must only ever see
// package names.
export function packageEntryRefusal(packagesText: string): string | null {
  for (const raw of packagesText.split(',')) {
    const entry = raw.trim();
    if (entry === '') continue;
    if (entry.startsWith('-') || entry.includes('://') || entry.includes('/') || entry.includes('\\'))
      return `Not a package name: ${entry}`;
  }
  return null;
}

export async function installRunnerDependencies(runner: CloudRunner, packagesText: string): Promise<unknown> {
  const dependencies = String(packagesText ?? '').trim();
  const refusal = packageEntryRefusal(dependencies);
  if (refusal) throw new Error(refusal);
  return (
    await runnerCall(
      runner,
      '/cloud/v1/runner/dependencies',
      json({ dependencies }),
      'Could not install packages',
      'packages',
    )
  ).data;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** True once the health route answers `ok: true`; false when every attempt failed. Never throws. */
export async function waitForRunnerHealthy(
  runner: CloudRunner,
  options: { maxAttempts?: number; intervalMs?: number } = {},
): Promise<boolean> {
  const maxAttempts = options.maxAttempts ?? 40;
  const intervalMs = options.intervalMs ?? 1500;
  for (let attempt = 1; attempt <= maxAttempts; attempt++) {
    try {
      const answer = await cloudRunnerFetch(runner, '/cloud/v1/health');
      if (answer.res.ok && isObject(answer.data) && answer.data.ok === true) return true;
    } catch {
      // a runner on its way back refuses connections for a while
    }
    await sleep(intervalMs);
  }
  return false;
}

export const fetchCloudBulkStatus = async (runner: CloudRunner): Promise<BulkForwardStatus> =>
  (await runnerCall<BulkForwardStatus>(runner, '/cloud/v1/bulk-forward-runs/status', {}, 'Bulk status failed', 'bulk'))
    .data as BulkForwardStatus;

/** The runner's saved job, or nothing when it holds none (404). */
export async function fetchCloudBulkEditState(runner: CloudRunner): Promise<unknown> {
  const answer = await runnerCall(
    runner,
    '/cloud/v1/bulk-forward-runs/edit-state',
    {},
    'Bulk edit state failed',
    'bulk',
    (status) => status === 404 || (status >= 200 && status < 300),
  );
  return answer.res.status === 404 ? undefined : answer.data;
}

/** Reads the status first and sends its `clear_revision` back with the payload. */
export async function startCloudBulk(runner: CloudRunner, payload: Record<string, unknown>): Promise<unknown> {
  const status = (await fetchCloudBulkStatus(runner)) as unknown;
  const revision = isObject(status) && present(status.clear_revision) ? Number(status.clear_revision) : 0;
  const clear_revision = Number.isFinite(revision) ? revision : 0;
  return (
    await runnerCall(
      runner,
      '/cloud/v1/bulk-forward-runs',
      json({ ...payload, clear_revision }),
      'Could not start cloud bulk run',
      'bulk',
    )
  ).data;
}

export async function stopCloudBulk(runner: CloudRunner): Promise<void> {
  await runnerCall(runner, '/cloud/v1/bulk-forward-runs/stop', { method: 'POST' }, 'Could not stop cloud bulk run', 'bulk');
}

export const resumeCloudBulk = async (runner: CloudRunner, body: { alpaca: unknown }): Promise<unknown> =>
  (await runnerCall(runner, '/cloud/v1/bulk-forward-runs/resume', json(body), 'Could not resume cloud bulk run', 'bulk'))
    .data;

export async function clearCloudBulk(runner: CloudRunner): Promise<void> {
  await runnerCall(
    runner,
    '/cloud/v1/bulk-forward-runs/clear',
    { method: 'POST' },
    'Could not clear cloud bulk run',
    'bulk',
  );
}

const finiteOr = (value: unknown, fallback: number) => {
  const number = typeof value === 'number' ? value : Number.NaN;
  return Number.isFinite(number) ? number : fallback;
};

export async function fetchCloudBulkLogs(
  runner: CloudRunner,
  options: { afterSeq?: number; limit?: number; bulkRunId?: string } = {},
): Promise<CloudBulkLogPage> {
  const bulkRunId = textOf(options.bulkRunId);
  const path = `/cloud/v1/bulk-forward-runs/logs${query({
    after_seq: finiteOr(options.afterSeq, 0),
    limit: finiteOr(options.limit, 500),
    bulk_run_id: bulkRunId === '' ? undefined : bulkRunId,
  })}`;
  const data = (await runnerCall<CloudBulkLogPage>(runner, path, {}, 'Bulk logs failed', 'bulk')).data;
  return isObject(data)
    ? { ...data, events: Array.isArray(data.events) ? data.events : [], has_more: data.has_more === true }
    : { events: [], has_more: false };
}

/** Every page of the job's log from the start; the last 500 events are kept. */
export function readAllCloudBulkLogs(
  runner: CloudRunner,
  bulkRunId = '',
  options: { maxEvents?: number } = {},
): Promise<PagedLogsResult> {
  return readAllPagedLogs(
    (_id, page) => fetchCloudBulkLogs(runner, { afterSeq: page.afterSeq, limit: page.limit, bulkRunId: page.bulkRunId }),
    runner.endpoint_id,
    bulkRunId,
    options,
  );
}
