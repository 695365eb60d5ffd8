import type { Page } from '@playwright/test';
import { startCloudRunnerSubstitute, type CloudRunnerSubstitute } from '../../substitutes/cloud-runner/launch';
import { startRemoteSubstitute } from '../../substitutes/remote/launch';
import { expect, test } from './galleryFixtures';
import { scaledTime } from '../support/timeScale';

// The cloud runner client in Chromium against the runner stand-in: the key in its header and subprotocol only,
// the failure texts, the warm-up gate, one shared events socket, the back-off of a refused one.

interface Runner {
  base_url: string;
  api_key: string;
  endpoint_id: string;
  label: string;
  created_at?: string;
}

/** What the test page puts on `window` (gallery/cloudRunnerPage.tsx). */
interface CloudClient {
  call(name: string, runner: Runner, ...args: unknown[]): Promise<{ value?: unknown; error?: string }>;
  listen(runner: Runner, name: string): void;
  frames(name: string): unknown[];
  disconnect(runner?: Runner): void;
}
declare global {
  interface Window {
    cloudClient: CloudClient;
  }
}

let stand: CloudRunnerSubstitute;
let runner: Runner;
const seen = { console: [] as string[], logPosts: [] as string[] };

test.beforeAll(async ({ galleryBuild }) => {
  stand = await startCloudRunnerSubstitute({
    key: 'runner-key-7f3a9c',
    env: { ORV_CLOUD_RUNNER_ALLOWED_ORIGINS: galleryBuild.origin, ORV_CLOUD_RUNNER_TICK_MS: '100' },
  });
  runner = { base_url: stand.url, api_key: stand.key, endpoint_id: 'ep-stand', label: 'Stand-in' };
});
test.afterAll(async () => {
  await stand?.stop();
});

async function openPage(page: Page, galleryUrl: string) {
  await stand.reset();
  page.on('console', (message) => seen.console.push(message.text()));
  await page.route('**/api/v1/misc/log', async (route) => {
    seen.logPosts.push(route.request().postData() ?? '');
    await route.fulfill({ status: 200, contentType: 'application/json', body: '{"success":true}' });
  });
  await page.goto(galleryUrl.replace('gallery/index.html', 'gallery/cloud-runner.html'));
  await page.waitForFunction(() => window.cloudClient !== undefined);
}

const call = (page: Page, name: string, who: Runner, ...args: unknown[]) =>
  page.evaluate(({ name, who, args }) => window.cloudClient.call(name, who, ...args), { name, who, args });

test.afterEach(() => {
  // The key never shows in a console line or a client-log post, whatever the test did.
  for (const text of [...seen.console, ...seen.logPosts]) expect(text).not.toContain(stand.key);
  seen.console = [];
  seen.logPosts = [];
});

test('every runner route carries the key in its header, with the fixed texts, hints and a 204 stop', async ({
  page,
  gallery,
}) => {
  await openPage(page, gallery);
  expect((await call(page, 'fetchRunnerDependencies', runner)).value).toEqual({
    packages: [{ name: 'numpy', version: '1.26.4' }],
    installing: false,
  });
  expect(await call(page, 'fetchCloudBulkEditState', runner)).toEqual({ value: null });
  const started = await call(page, 'startCloudBulk', runner, { symbols: ['AAPL', 'MSFT'] });
  expect(started.value).toMatchObject({ ok: true });
  await expect
    .poll(async () => ((await call(page, 'fetchCloudBulkStatus', runner)).value as { running: boolean }).running)
    .toBe(true);
  expect((await call(page, 'fetchCloudBulkEditState', runner)).value).toEqual({ symbols: ['AAPL', 'MSFT'] });
  expect(await call(page, 'stopCloudBulk', runner)).toEqual({ value: null });
  expect(await call(page, 'resumeCloudBulk', runner, { alpaca: { oauth_token: 'x' } })).toEqual({
    value: { ok: true, resumed: false },
  });
  const logs = (await call(page, 'readAllCloudBulkLogs', runner, '')).value as { events: { type: string }[] };
  expect(logs.events[0]!.type).toBe('bulk_started');
  expect(logs.events.at(-1)!.type).toBe('bulk_stopped');
  expect(await call(page, 'clearCloudBulk', runner)).toEqual({ value: null });
  expect(((await call(page, 'fetchCloudBulkStatus', runner)).value as { clear_revision: number }).clear_revision).toBe(1);
  expect((await call(page, 'fetchRunnerDependencyLogs', runner, -5, 200)).value).toEqual({ events: [], latest_seq: 0 });

  const seenByRunner = await stand.requests();
  expect(seenByRunner.length).toBeGreaterThanOrEqual(11);
  for (const request of seenByRunner) expect(request).toMatchObject({ key: 'valid' });
  expect(seenByRunner.map((r) => `${r.method} ${r.path}`)).toEqual(
    expect.arrayContaining([
      'POST /cloud/v1/bulk-forward-runs/stop',
      'POST /cloud/v1/bulk-forward-runs/resume',
      'POST /cloud/v1/bulk-forward-runs/clear',
      'GET /cloud/v1/runner/dependencies/logs',
    ]),
  );
  expect(seenByRunner.find((r) => r.path.endsWith('/dependencies/logs'))?.query).toBe('after_seq=0&limit=200');

  await stand.override([
    { path: '/cloud/v1/bulk-forward-runs/status', status: 503, json: { detail: 'restarting' } },
    { path: '/cloud/v1/runner/dependencies', method: 'GET', status: 503, html: '<html>down</html>' },
    { path: '/cloud/v1/bulk-forward-runs/logs', status: 500, html: '<html><body>oops</body></html>' },
  ]);
  expect(await call(page, 'fetchCloudBulkStatus', runner)).toEqual({
    error: 'restarting The cloud runner may be starting up or temporarily unavailable. Try again in a moment.',
  });
  expect(await call(page, 'fetchRunnerDependencies', runner)).toEqual({
    error:
      'Could not load runner packages (503) The cloud runner may be restarting after installing packages. Wait a few seconds and refresh.',
  });
  expect(await call(page, 'fetchCloudBulkLogs', runner)).toEqual({ error: 'Bulk logs failed (500)' });
  // A wrong key gets the runner's own refusal text.
  expect(await call(page, 'fetchCloudBulkStatus', { ...runner, api_key: 'wrong-key' })).toEqual({
    error: 'Invalid or missing API key',
  });
});

test('sends nothing while warming up, to an http runner on another host, or with a key holding a blank', async ({
  page,
  gallery,
}) => {
  await openPage(page, gallery);
  await stand.clearRequests();
  const warm = { ...runner, created_at: new Date(Date.now() - 60_000).toISOString() };
  expect(await call(page, 'fetchCloudBulkStatus', warm)).toEqual({
    error: 'Cloud runner is still warming up. Try again in a few minutes.',
  });
  expect(await call(page, 'connectCloudBulkEvents', warm)).toEqual({ value: null });
  expect(await call(page, 'fetchCloudBulkStatus', { ...runner, base_url: 'http://runner.example.com' })).toEqual({
    error: 'Cloud runner ep-stand does not use a secure address.',
  });
  expect(await call(page, 'fetchCloudBulkStatus', { ...runner, api_key: `${stand.key} x` })).toEqual({
    error: 'The key of cloud runner ep-stand holds characters that cannot be sent.',
  });
  expect(await stand.requests()).toEqual([]);
  expect((await stand.sockets()).accepted + (await stand.sockets()).refused).toBe(0);
});

test('two listeners share one socket that offers the key only as its subprotocol', async ({ page, gallery }) => {
  await openPage(page, gallery);
  await stand.preload(5, 'job-1');
  await page.evaluate((who) => {
    window.cloudClient.listen(who, 'first');
    window.cloudClient.listen(who, 'second');
  }, runner);
  const [a, b] = await Promise.all([
    call(page, 'connectCloudBulkEvents', runner, { sinceSeq: 2, bulkRunId: 'job-1' }),
    call(page, 'connectCloudBulkEvents', runner, { sinceSeq: 2, bulkRunId: 'job-1' }),
  ]);
  expect([a, b]).toEqual([{ value: null }, { value: null }]);
  await stand.emit({ type: 'stdout', text: 'live line' });
  for (const name of ['first', 'second'])
    await expect
      .poll(() => page.evaluate((n) => window.cloudClient.frames(n).map((f) => (f as { seq: number }).seq), name))
      .toEqual([3, 4, 5, 6]);
  expect(await stand.sockets()).toMatchObject({ open: 1, accepted: 1 });
  const socketRequest = (await stand.requests()).find((r) => r.method === 'WS')!;
  expect(socketRequest).toMatchObject({ key: 'valid', protocols: 1, query: 'since_seq=2&bulk_run_id=job-1' });
  await page.evaluate(() => window.cloudClient.disconnect());
  await expect.poll(async () => (await stand.sockets()).open).toBe(0);
});

test('a refused socket is tried again after 1 s and 2 s, and connects once the runner accepts', async ({
  page,
  gallery,
}) => {
  await openPage(page, gallery);
  await stand.knobs({ socket: 'refuse' });
  const first = await call(page, 'connectCloudBulkEvents', runner);
  expect(first.error).toMatch(/^WebSocket (error before open|closed before open \(\d+\))$/);
  const started = Date.now();
  await expect.poll(async () => (await stand.sockets()).refused, { timeout: scaledTime(10_000) }).toBe(3);
  // 1 s then 2 s after the first refusal: the third attempt comes no sooner than 3 s later.
  expect(Date.now() - started).toBeGreaterThanOrEqual(2500);
  await stand.knobs({ socket: 'ok' });
  await expect.poll(async () => (await stand.sockets()).accepted, { timeout: scaledTime(15_000) }).toBe(1);
  await page.evaluate(() => window.cloudClient.disconnect());
});

test('the remote stand-in lists the runner set by a test, on both directory routes, for a signed-in user', async () => {
  const remote = await startRemoteSubstitute({ env: { ORV_REMOTE_CLOUD_RUNNERS: JSON.stringify({ runners: [] }) } });
  try {
    const { token } = await remote.openSession();
    const get = async (route: string, auth = true) => {
      const res = await fetch(remote.url + route, { headers: auth ? { Authorization: token } : {} });
      return { status: res.status, body: (await res.json()) as unknown };
    };
    expect(await get('/api/v1/cloud/runners')).toEqual({ status: 200, body: { runners: [] } });
    const listed = [{ base_url: stand.url, api_key: stand.key, endpoint_id: 'ep-stand', label: 'Stand-in' }];
    await remote.cloudDirectory(listed);
    expect(await get('/api/v1/cloud/runners')).toEqual({ status: 200, body: listed });
    expect(await get('/api/v1/cloud/runner')).toEqual({ status: 200, body: listed });
    expect((await get('/api/v1/cloud/runners', false)).status).toBe(401);
    await remote.override({ path: '/api/v1/cloud/runners', status: 404, json: { detail: 'Not Found' } });
    expect(await get('/api/v1/cloud/runners')).toEqual({ status: 404, body: { detail: 'Not Found' } });
    expect((await get('/api/v1/cloud/runner')).status).toBe(200);
  } finally {
    await remote.stop();
  }
});
