import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { remoteServerBaseUrl, scrubText } from '../../frame';
import {
  clearCloudBulk,
  cloudBulkRunId,
  cloudRouteFailureText,
  cloudRunnerSubprotocols,
  cloudRunnerUrl,
  cloudRunnerWsUrl,
  fetchCloudBulkEditState,
  fetchCloudBulkLogs,
  fetchCloudBulkStatus,
  fetchCloudRunners,
  fetchRunnerDependencies,
  fetchRunnerDependencyLogs,
  installRunnerDependencies,
  isCloudRunnerReady,
  loadCachedCloudRunners,
  normalizeCloudRunner,
  parseCloudRunnerDirectory,
  readAllCloudBulkLogs,
  resumeCloudBulk,
  saveCachedCloudRunners,
  startCloudBulk,
  stopCloudBulk,
  waitForRunnerHealthy,
  warmupRemainingMs,
  type CloudRunner,
} from './cloudRunners';
import { isCloudRoute } from './cloudPageActive';

const runner: CloudRunner = {
  base_url: 'https://r1.example.com/base',
  api_key: 'key-abc123',
  endpoint_id: 'ep-1',
  label: 'One',
};

interface Sent {
  url: string;
  method: string;
  headers: Record<string, string>;
  body?: string;
}

type Answer = { status: number; body?: unknown; raw?: string };

/** A fetch double answering in order; records the runner calls (client-log posts are answered and not kept). */
function stubFetch(...answers: (Answer | ((sent: Sent) => Answer))[]) {
  const sent: Sent[] = [];
  let next = 0;
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      if (String(url).includes('/client-log') || String(url).includes('/log')) {
        if (!String(url).includes('/cloud/')) return new Response('{}', { status: 200 });
      }
      const record: Sent = {
        url: String(url),
        method: init.method ?? 'GET',
        headers: Object.fromEntries(new Headers(init.headers).entries()),
        ...(typeof init.body === 'string' ? { body: init.body } : {}),
      };
      sent.push(record);
      const given = answers[Math.min(next++, answers.length - 1)]!;
      const answer = typeof given === 'function' ? given(record) : given;
      const text = answer.raw ?? (answer.body === undefined ? '' : JSON.stringify(answer.body));
      return new Response(answer.status === 204 ? null : text, { status: answer.status });
    }),
  );
  return sent;
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('runner records', () => {
  it.each([
    [
      'trailing slashes dropped',
      { base_url: 'https://a.io//', api_key: ' k ', endpoint_id: 'e' },
      { base_url: 'https://a.io', api_key: 'k', endpoint_id: 'e', label: 'e' },
    ],
    [
      'name as label',
      { base_url: 'https://a.io', api_key: 'k', endpoint_id: 'e', name: ' Box ' },
      { base_url: 'https://a.io', api_key: 'k', endpoint_id: 'e', label: 'Box' },
    ],
    [
      'an empty label does not fall back to name',
      { base_url: 'https://a.io', api_key: 'k', endpoint_id: 'e', label: '', name: 'N' },
      { base_url: 'https://a.io', api_key: 'k', endpoint_id: 'e', label: 'e' },
    ],
    [
      'numeric endpoint id as text, createdAt read',
      { base_url: 'https://a.io', api_key: 'k', endpoint_id: 42, createdAt: ' 2026-01-01T00:00:00Z ' },
      { base_url: 'https://a.io', api_key: 'k', endpoint_id: '42', label: '42', created_at: '2026-01-01T00:00:00Z' },
    ],
    [
      'plain http on loopback kept',
      { base_url: 'http://127.0.0.1:9000', api_key: 'k', endpoint_id: 'e' },
      { base_url: 'http://127.0.0.1:9000', api_key: 'k', endpoint_id: 'e', label: 'e' },
    ],
    [
      'plain http on another host left out',
      { base_url: 'http://runner.example.com', api_key: 'k', endpoint_id: 'e' },
      undefined,
    ],
    ['no key left out', { base_url: 'https://a.io', endpoint_id: 'e' }, undefined],
    ['not an object', 'text', undefined],
  ])('%s', (_, record, expected) => {
    expect(normalizeCloudRunner(record)).toEqual(expected);
  });

  const record = (id: string, extra: Record<string, unknown> = {}) => ({
    base_url: 'https://a.io',
    api_key: 'k',
    endpoint_id: id,
    ...extra,
  });
  it.each([
    [
      'a list, a keyless record dropped in place',
      [record('a'), { endpoint_id: 'x' }, record('b')],
      ['a', 'b'],
      'active',
      {},
    ],
    [
      'an object with runners and counts',
      { runners: [record('a')], status: 'ACTIVE', expected_count: '3', received_count: null },
      ['a'],
      'active',
      { expected_count: 3, received_count: 0 },
    ],
    [
      'one record carrying directory fields',
      { ...record('solo'), status: ' Provisioning ', expected_count: 'x' },
      ['solo'],
      'provisioning',
      {},
    ],
    ['plain text', 'hello', [], 'active', {}],
  ])('directory shape: %s', (_, answer, ids, status, counts) => {
    const parsed = parseCloudRunnerDirectory(answer);
    expect(parsed.runners.map((r) => r.endpoint_id)).toEqual(ids);
    expect(parsed.status).toBe(status);
    expect({ expected_count: parsed.expected_count, received_count: parsed.received_count }).toEqual({
      expected_count: undefined,
      received_count: undefined,
      ...counts,
    });
  });
});

describe('the keys held in memory', () => {
  it('are scrubbed from report texts once the runner list holds them, and after a request with one', async () => {
    saveCachedCloudRunners([{ ...runner, endpoint_id: 'held', api_key: 'held-key-5d8e2f9a71' }]);
    expect(scrubText('failed with held-key-5d8e2f9a71 in it')).not.toContain('held-key-5d8e2f9a71');
    stubFetch({ status: 200, body: {} });
    await fetchCloudBulkStatus({ ...runner, endpoint_id: 'other', api_key: 'other-key-93b1c0d4e6' });
    expect(scrubText('other-key-93b1c0d4e6')).not.toContain('other-key-93b1c0d4e6');
  });
});

describe('fetchCloudRunners', () => {
  const good = { base_url: 'https://a.io', api_key: 'key-1', endpoint_id: 'a' };
  it('keeps the last good list through provisioning answers and failures', async () => {
    saveCachedCloudRunners([]);
    stubFetch({ status: 200, body: [good] });
    expect(await fetchCloudRunners()).toMatchObject({ ok: true, status: 'active', runners: [{ endpoint_id: 'a' }] });
    stubFetch({
      status: 200,
      body: { status: 'Provisioning', runners: [{ ...good, endpoint_id: 'b' }], expected_count: 2, received_count: 1 },
    });
    expect(await fetchCloudRunners()).toEqual({
      ok: true,
      status: 'provisioning',
      runners: [],
      expected_count: 2,
      received_count: 1,
    });
    for (const body of [{ runners: [] }, [], 'plain text']) {
      stubFetch({ status: 200, ...(typeof body === 'string' ? { raw: body } : { body }) });
      expect(await fetchCloudRunners()).toEqual({
        ok: false,
        status: 502,
        runners: [],
        message: 'Cloud runner response did not include any endpoints.',
      });
    }
    expect(loadCachedCloudRunners().map((r) => r.endpoint_id)).toEqual(['a']);
  });

  it('falls back once to the single-runner route after a 404, which then decides', async () => {
    const sent = stubFetch({ status: 404, body: { detail: 'Not Found' } }, { status: 404, body: { detail: 'No runner' } });
    expect(await fetchCloudRunners()).toEqual({ ok: false, status: 404, runners: [], message: 'No runner' });
    expect(sent.map((s) => s.url)).toEqual([
      `${remoteServerBaseUrl}/api/v1/cloud/runners`,
      `${remoteServerBaseUrl}/api/v1/cloud/runner`,
    ]);
  });

  it('carries the failure record’s message of an answer without a body', async () => {
    stubFetch({ status: 500, raw: '' });
    expect(await fetchCloudRunners()).toEqual({ ok: false, status: 500, runners: [], message: 'HTTP 500' });
  });
});

describe('warm-up by the local clock', () => {
  const now = Date.parse('2026-05-01T12:00:00Z');
  it.each([
    ['one minute old', '2026-05-01T11:59:00Z', 240_000],
    ['five minutes old', '2026-05-01T11:55:00Z', 0],
    ['in the future', '2026-05-01T12:01:00Z', 360_000],
    ['unparseable', 'soon', 0],
    ['missing', undefined, 0],
  ])('%s', (_, createdAt, remaining) => {
    expect(warmupRemainingMs(createdAt, now)).toBe(remaining);
  });

  it('refuses every runner route while warming up and sends nothing', async () => {
    const sent = stubFetch({ status: 200, body: {} });
    const warm = { ...runner, created_at: new Date(Date.now() - 60_000).toISOString() };
    expect(isCloudRunnerReady(warm)).toBe(false);
    expect(isCloudRunnerReady(undefined)).toBe(true);
    for (const call of [
      () => fetchRunnerDependencies(warm),
      () => fetchCloudBulkStatus(warm),
      () => stopCloudBulk(warm),
      () => fetchCloudBulkLogs(warm),
    ])
      await expect(call()).rejects.toThrow('Cloud runner is still warming up. Try again in a few minutes.');
    expect(sent).toEqual([]);
  });
});

describe('addresses', () => {
  it('joins paths, builds the socket address from the origin and the key subprotocol', () => {
    expect(cloudRunnerUrl(runner, 'cloud/v1/health')).toBe('https://r1.example.com/base/cloud/v1/health');
    expect(
      cloudRunnerWsUrl({ ...runner, base_url: 'https://r1.example.com:8443/prefix' }, '/cloud/v1/bulk-forward-runs/events', {
        since_seq: 5,
        bulk_run_id: '',
        other: undefined,
      }),
    ).toBe('wss://r1.example.com:8443/cloud/v1/bulk-forward-runs/events?since_seq=5');
    expect(cloudRunnerWsUrl({ ...runner, base_url: 'http://127.0.0.1:9001' }, 'x')).toBe('ws://127.0.0.1:9001/x');
    expect(cloudRunnerSubprotocols(runner)).toEqual(['zv.cloud.v1.key-abc123']);
    expect(cloudRunnerSubprotocols({ ...runner, api_key: ' ' })).toEqual([]);
    expect([cloudBulkRunId(' a1 '), cloudBulkRunId('')]).toEqual(['__bulk_forward__a1', '__bulk_forward__']);
  });

  it('tells the cloud page’s route', () => {
    expect([
      isCloudRoute('/sarnevolt/'),
      isCloudRoute('/sarnevolt'),
      isCloudRoute('/sarnevolt/x'),
      isCloudRoute('/'),
    ]).toEqual([true, true, false, false]);
  });
});

describe('runner routes', () => {
  it('send the key in the Authorization header with JSON, the caller’s headers on top', async () => {
    const sent = stubFetch({ status: 200, body: { packages: [] } });
    await fetchRunnerDependencies(runner);
    expect(sent[0]).toMatchObject({
      url: 'https://r1.example.com/base/cloud/v1/runner/dependencies',
      method: 'GET',
      headers: { authorization: 'Bearer key-abc123', 'content-type': 'application/json' },
    });
  });

  it.each([
    ['dependencies', () => fetchRunnerDependencies(runner), 'GET', '/cloud/v1/runner/dependencies', undefined],
    [
      'dependency logs with a negative cursor',
      () => fetchRunnerDependencyLogs(runner, -5, 200),
      'GET',
      '/cloud/v1/runner/dependencies/logs?after_seq=0&limit=200',
      undefined,
    ],
    [
      'install, the text trimmed and not split',
      () => installRunnerDependencies(runner, '  pandas, ,numpy  '),
      'POST',
      '/cloud/v1/runner/dependencies',
      { dependencies: 'pandas, ,numpy' },
    ],
    ['status', () => fetchCloudBulkStatus(runner), 'GET', '/cloud/v1/bulk-forward-runs/status', undefined],
    ['edit state', () => fetchCloudBulkEditState(runner), 'GET', '/cloud/v1/bulk-forward-runs/edit-state', undefined],
    ['stop', () => stopCloudBulk(runner), 'POST', '/cloud/v1/bulk-forward-runs/stop', undefined],
    [
      'resume',
      () => resumeCloudBulk(runner, { alpaca: { oauth_token: 't' } }),
      'POST',
      '/cloud/v1/bulk-forward-runs/resume',
      { alpaca: { oauth_token: 't' } },
    ],
    ['clear', () => clearCloudBulk(runner), 'POST', '/cloud/v1/bulk-forward-runs/clear', undefined],
    [
      'logs with a bad limit and an id',
      () => fetchCloudBulkLogs(runner, { afterSeq: 3, limit: Number.NaN, bulkRunId: ' b1 ' }),
      'GET',
      '/cloud/v1/bulk-forward-runs/logs?after_seq=3&limit=500&bulk_run_id=b1',
      undefined,
    ],
    [
      'logs without an id',
      () => fetchCloudBulkLogs(runner),
      'GET',
      '/cloud/v1/bulk-forward-runs/logs?after_seq=0&limit=500',
      undefined,
    ],
  ])('%s', async (_, call, method, path, body) => {
    const sent = stubFetch({ status: 200, body: { ok: true } });
    await call();
    expect(sent).toHaveLength(1);
    expect(sent[0]!.method).toBe(method);
    expect(sent[0]!.url).toBe(`https://r1.example.com/base${path}`);
    expect(sent[0]!.body === undefined ? undefined : JSON.parse(sent[0]!.body)).toEqual(body);
  });

  const packagesHint = 'The cloud runner may be restarting after installing packages. Wait a few seconds and refresh.';
  const bulkHint = 'The cloud runner may be starting up or temporarily unavailable. Try again in a moment.';
  it.each([
    ['dependencies', () => fetchRunnerDependencies(runner), 'Could not load runner packages', packagesHint],
    ['dependency logs', () => fetchRunnerDependencyLogs(runner), 'Could not load dependency logs', packagesHint],
    ['install', () => installRunnerDependencies(runner, 'x'), 'Could not install packages', packagesHint],
    ['status', () => fetchCloudBulkStatus(runner), 'Bulk status failed', bulkHint],
    ['edit state', () => fetchCloudBulkEditState(runner), 'Bulk edit state failed', bulkHint],
    ['start', () => startCloudBulk(runner, {}), 'Bulk status failed', bulkHint],
    ['stop', () => stopCloudBulk(runner), 'Could not stop cloud bulk run', bulkHint],
    ['resume', () => resumeCloudBulk(runner, { alpaca: {} }), 'Could not resume cloud bulk run', bulkHint],
    ['clear', () => clearCloudBulk(runner), 'Could not clear cloud bulk run', bulkHint],
    ['logs', () => fetchCloudBulkLogs(runner), 'Bulk logs failed', bulkHint],
  ])('%s: fixed text, detail, and the 503 hint', async (_, call, fixed, hint) => {
    stubFetch({ status: 500, raw: '<html>oops</html>' });
    await expect(call()).rejects.toThrow(new Error(`${fixed} (500)`));
    stubFetch({ status: 503, body: { detail: 'restarting' } });
    await expect(call()).rejects.toThrow(new Error(`restarting ${hint}`));
    stubFetch({ status: 503, body: { detail: null } });
    await expect(call()).rejects.toThrow(new Error(`${fixed} (503) ${hint}`));
  });

  it('takes a structured detail as its JSON text', () => {
    expect(cloudRouteFailureText(422, { detail: [{ msg: 'x' }] }, 'F', 'bulk')).toBe('[{"msg":"x"}]');
  });

  it('accepts 204 for stop and clear, and 404 of the edit state as no saved job', async () => {
    stubFetch({ status: 204 });
    await expect(stopCloudBulk(runner)).resolves.toBeUndefined();
    await expect(clearCloudBulk(runner)).resolves.toBeUndefined();
    stubFetch({ status: 404, body: { detail: 'none' } });
    await expect(fetchCloudBulkEditState(runner)).resolves.toBeUndefined();
  });

  it.each([
    ['no clear_revision', { running: false }, { clear_revision: 9 }, 0],
    ['clear_revision 7 over the payload’s', { clear_revision: 7 }, { clear_revision: 2 }, 7],
    ['an unusable clear_revision', { clear_revision: 'x' }, {}, 0],
  ])('start with %s', async (_, status, payload, revision) => {
    const sent = stubFetch({ status: 200, body: status }, { status: 200, body: { ok: true } });
    await startCloudBulk(runner, { ...payload, symbols: ['AAPL'] });
    expect(sent.map((s) => `${s.method} ${new URL(s.url).pathname}`)).toEqual([
      'GET /base/cloud/v1/bulk-forward-runs/status',
      'POST /base/cloud/v1/bulk-forward-runs',
    ]);
    expect(JSON.parse(sent[1]!.body!)).toEqual({ symbols: ['AAPL'], clear_revision: revision });
  });

  it.each([
    ['an option', 'pandas, --index-url', 'Not a package name: --index-url'],
    ['an address', 'git+https://x/y', 'Not a package name: git+https://x/y'],
    ['a path', 'numpy, ./wheel', 'Not a package name: ./wheel'],
    ['a Windows path', 'C:\\pkgs\\a', 'Not a package name: C:\\pkgs\\a'],
  ])('refuses %s in an install before sending anything', async (_, text, message) => {
    const sent = stubFetch({ status: 200, body: {} });
    await expect(installRunnerDependencies(runner, text)).rejects.toThrow(message);
    expect(sent).toEqual([]);
  });

  it.each([
    [
      'a key with a blank',
      { ...runner, api_key: 'bad key' },
      'The key of cloud runner ep-1 holds characters that cannot be sent.',
    ],
    [
      'plain http on another host',
      { ...runner, base_url: 'http://runner.example.com' },
      'Cloud runner ep-1 does not use a secure address.',
    ],
  ])('refuses %s without sending, never naming the key', async (_, bad, message) => {
    const sent = stubFetch({ status: 200, body: {} });
    const error = await fetchCloudBulkStatus(bad).catch((e: Error) => e);
    expect(error).toEqual(new Error(message));
    expect(String(error)).not.toContain('bad key');
    expect(sent).toEqual([]);
  });
});

describe('waitForRunnerHealthy', () => {
  it('ends at the first healthy answer and ignores refusals and other bodies before it', async () => {
    vi.useFakeTimers();
    let calls = 0;
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => {
        calls += 1;
        if (calls === 1) throw new TypeError('Failed to fetch');
        return new Response(JSON.stringify({ ok: calls === 3 }), { status: calls === 2 ? 503 : 200 });
      }),
    );
    const done = waitForRunnerHealthy(runner);
    await vi.advanceTimersByTimeAsync(3000);
    await expect(done).resolves.toBe(true);
    expect(calls).toBe(3);
  });

  it('gives up after every attempt answered ok false, sleeping after the last', async () => {
    vi.useFakeTimers();
    const sent = stubFetch({ status: 200, body: { ok: false } });
    let result: boolean | undefined;
    void waitForRunnerHealthy(runner).then((value) => (result = value));
    await vi.advanceTimersByTimeAsync(40 * 1500 - 1);
    expect(result).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(result).toBe(false);
    expect(sent).toHaveLength(40);
  });
});

describe('readAllCloudBulkLogs', () => {
  it('pages after the last seq, follows the runner’s bulk run id and keeps the last 500', async () => {
    const page = (from: number, count: number, hasMore: boolean) => ({
      status: 200,
      body: {
        events: Array.from({ length: count }, (_v, i) => ({ type: 'stdout', seq: from + i, text: `l${from + i}` })),
        has_more: hasMore,
        bulk_run_id: 'b-77',
      },
    });
    const sent = stubFetch(page(1, 500, true), page(501, 100, false));
    const result = await readAllCloudBulkLogs(runner, '');
    expect(sent.map((s) => new URL(s.url).search)).toEqual([
      '?after_seq=0&limit=500',
      '?after_seq=500&limit=500&bulk_run_id=b-77',
    ]);
    expect(result).toMatchObject({ bulkRunId: 'b-77', truncated: true, totalFetched: 600 });
    expect(result.events).toHaveLength(500);
    expect(result.events[0]).toMatchObject({ seq: 101 });
  });
});
