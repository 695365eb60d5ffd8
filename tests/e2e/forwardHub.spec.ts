import type { Page } from '@playwright/test';
import { startEngineSubstitute, type EngineSubstitute } from '../../substitutes/py-core/launch';
import { expect, startSignedIn, test } from './appFixtures';
import { installShellHost, type FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

// The page's forward-run hub in Chromium against an engine stand-in of its own (killed and restarted here)
// and the remote stand-in's client log. One page serves the whole file; every step leaves the hub closed.

interface Hub {
  readonly state: string;
  sendHubAction(action: Record<string, unknown>): void;
  connectForwardHub(): Promise<void>;
  addRunListener(runId: string, listener: (frame: { type?: string }) => void): void;
  onHubReconnect(hook: () => void): () => void;
}
interface Hooks {
  forwardRunHub: Hub;
  forwardRunOperations: {
    sendForwardStart(runId: string, payload: Record<string, unknown>): void;
    stopForwardRun(runId: string): void;
  };
  hubReconnectDelayMs(attempts: number): number;
}
/** The forward-run sockets the page made: when, and what happened to each (put on `window` before start). */
interface SocketProbe {
  sockets: Array<{ madeAt: number; events: Array<{ what: string; at: number }> }>;
  /** Runs once, right after the hub's own error handler of the next socket error. */
  afterError: (() => void) | null;
  frames: Record<string, string[]>;
}
declare global {
  interface Window {
    __orvTestHooks: Hooks;
    hubProbe: SocketProbe;
  }
}

function probeForwardSockets() {
  const Native = window.WebSocket;
  const setOnError = Object.getOwnPropertyDescriptor(Native.prototype, 'onerror')!.set!;
  const probe: SocketProbe = { sockets: [], afterError: null, frames: {} };
  window.hubProbe = probe;
  class ProbedSocket extends Native {
    constructor(url: string | URL, protocols?: string | string[]) {
      super(url, protocols);
      if (!String(url).includes('/ws/forward_run')) return;
      const entry: SocketProbe['sockets'][number] = { madeAt: performance.now(), events: [] };
      probe.sockets.push(entry);
      const note = (what: string) => entry.events.push({ what, at: performance.now() });
      this.addEventListener('open', () => note('open'));
      this.addEventListener('error', () => note('error'));
      this.addEventListener('close', (event) => note(`close ${event.code}`));
      let handler: ((event: Event) => void) | null = null;
      Object.defineProperty(this, 'onerror', {
        get: () => handler,
        set: (listener: ((event: Event) => void) | null) => {
          handler = listener;
          setOnError.call(this, (event: Event) => {
            listener?.call(this, event);
            const after = probe.afterError;
            probe.afterError = null;
            after?.();
          });
        },
      });
    }
  }
  window.WebSocket = ProbedSocket as typeof WebSocket;
}

const enginePortEnv = { ORV_ENGINE_STREAM_MS: '200' };
let engine: EngineSubstitute;
let page: Page;
let shell: FakeShellHost;

async function knobs(route: string, body: unknown = {}): Promise<void> {
  const answer = await fetch(`${engine.url}/__test__/forward/${route}`, { method: 'POST', body: JSON.stringify(body) });
  expect(answer.ok).toBe(true);
}

async function receivedRunIds(): Promise<unknown[]> {
  const actions = (await (await fetch(`${engine.url}/__test__/forward/received`)).json()) as Array<{ run_id?: unknown }>;
  return actions.map((action) => action.run_id);
}

const hubState = () => page.evaluate(() => window.__orvTestHooks.forwardRunHub.state);
const socketCount = () => page.evaluate(() => window.hubProbe.sockets.length);

/** Ends the hub's connection cleanly, so that the next step starts closed. */
async function closeCleanly(): Promise<void> {
  if ((await hubState()) === 'closed') return;
  await expect.poll(hubState).toBe('open');
  await knobs('close', { code: 1000 });
  await expect.poll(hubState).toBe('closed');
}

test.describe.configure({ mode: 'serial' });

test.beforeAll(async ({ browser, appSite, remote }) => {
  engine = await startEngineSubstitute({ env: enginePortEnv });
  page = await browser.newPage({ baseURL: appSite });
  await page.addInitScript(probeForwardSockets);
  await remote.reset();
  shell = await installShellHost(page);
  shell.handle('get_backend_port', () => engine.port);
  await startSignedIn(page, shell, remote, '/notifications');
  await page.waitForFunction(() => window.__orvTestHooks?.forwardRunHub !== undefined);
});

test.afterAll(async () => {
  await page?.close();
  shell?.dispose();
  await engine?.stop();
});

test.beforeEach(async () => {
  await closeCleanly();
  await knobs('reset');
});

test.describe('the page’s forward-run hub against the engine stand-in', () => {
  test('actions given while closed leave in order on one socket', async () => {
    const before = await socketCount();
    await page.evaluate(() => {
      const hub = window.__orvTestHooks.forwardRunHub;
      hub.sendHubAction({ action: 'stop', run_id: 'one' });
      hub.sendHubAction({ action: 'refresh_oauth', run_id: 'two', alpaca: { oauth_token: 'oauth-e2e-0002' } });
      hub.sendHubAction({ action: 'stop', run_id: 'three' });
    });
    await expect.poll(receivedRunIds).toEqual(['one', 'two', 'three']);
    expect((await socketCount()) - before).toBe(1);
  });

  test('a clean close does not reconnect', async () => {
    await page.evaluate(() => window.__orvTestHooks.forwardRunHub.connectForwardHub());
    const before = await socketCount();
    await knobs('close', { code: 1000 });
    await expect.poll(hubState).toBe('closed');
    // Longer than the first two reconnect delays.
    await page.waitForTimeout(2500);
    expect(await hubState()).toBe('closed');
    expect(await socketCount()).toBe(before);
  });

  test('an error followed at once by a send leaves the new socket’s listeners intact', async () => {
    // The next socket is refused at its handshake: Chromium gives it an error, then a close (1006).
    await knobs('knobs', { refuse_next: 1 });
    const before = await socketCount();
    await page.evaluate(() => {
      const hub = window.__orvTestHooks.forwardRunHub;
      const frames = (window.hubProbe.frames['after-error'] = [] as string[]);
      window.hubProbe.afterError = () => {
        hub.addRunListener('after-error', (frame) => frames.push(String(frame.type)));
        hub.sendHubAction({ action: 'start', run_id: 'after-error', symbol: ['AAPL'], timeframe_ui: '1m' });
      };
      hub.sendHubAction({ action: 'stop', run_id: 'before-error' });
    });
    await expect.poll(hubState).toBe('open');
    const frames = () => page.evaluate(() => window.hubProbe.frames['after-error'] ?? []);
    await expect.poll(async () => (await frames()).slice(0, 2)).toEqual(['started', 'stdout']);
    const sockets = await page.evaluate(() => window.hubProbe.sockets.map((s) => s.events.map((e) => e.what)));
    expect(sockets.slice(before)).toEqual([['error', 'close 1006'], ['open']]);
    expect(await receivedRunIds()).toEqual(['before-error', 'after-error']);
    // The old socket's close scheduled nothing: no third socket comes.
    await page.waitForTimeout(1500);
    expect(await socketCount()).toBe(before + 2);
    await page.evaluate(() => window.__orvTestHooks.forwardRunOperations.stopForwardRun('after-error'));
    await expect.poll(async () => (await frames()).at(-1)).toBe('stopped');
  });

  test('a stand-in killed and restarted on its port is reconnected on schedule, queued actions first', async () => {
    test.setTimeout(scaledTime(90_000));
    await page.evaluate(async () => {
      const hub = window.__orvTestHooks.forwardRunHub;
      await hub.connectForwardHub();
      const release = hub.onHubReconnect(() => {
        release();
        hub.sendHubAction({ action: 'stop', run_id: 'from-hook' });
      });
    });
    const first = (await socketCount()) - 1;
    await engine.kill();
    await expect.poll(hubState).not.toBe('open');
    // Down for longer than the first two delays: the schedule's refused attempts come first.
    await page.waitForTimeout(2800);
    const { sockets, delays } = await page.evaluate((first) => {
      const made = window.hubProbe.sockets.slice(first);
      return {
        sockets: made.map((s) => ({ madeAt: s.madeAt, events: s.events })),
        delays: made.map((_s, n) => window.__orvTestHooks.hubReconnectDelayMs(n)),
      };
    }, first);
    expect(sockets.length).toBeGreaterThanOrEqual(3);
    // Each attempt waits the schedule's delay after the end of the one before: never sooner, and not much
    // later (the address lookup and a loaded machine add a little).
    for (let n = 1; n < sockets.length; n++) {
      const closed = sockets[n - 1]!.events.find((e) => e.what.startsWith('close'))!;
      const waited = sockets[n]!.madeAt - closed.at;
      expect(waited, `wait before attempt ${n}`).toBeGreaterThanOrEqual(delays[n - 1]! - 50);
      expect(waited, `wait before attempt ${n}`).toBeLessThan(delays[n - 1]! + 3000);
    }
    // Given while the stand-in is down, its own connection fails too: only the schedule reconnects.
    await page.evaluate(() => window.__orvTestHooks.forwardRunHub.sendHubAction({ action: 'stop', run_id: 'queued' }));
    engine = await startEngineSubstitute({ env: enginePortEnv, port: engine.port });
    await expect.poll(hubState, { timeout: scaledTime(30_000) }).toBe('open');
    await expect.poll(receivedRunIds).toEqual(['queued', 'from-hook']);
    await closeCleanly();
  });
});

test.describe('failure reports of the forward-run hub', () => {
  test('error and user_error frames reach the client log without the request’s key, secret or token', async ({ remote }) => {
    const secrets = {
      apiKey: 'PKFWDE2E00KEY7731',
      secret: 'fwd-e2e-secret-55190',
      oauth: 'fwd-e2e-oauth-token-4401',
      factors: 'fwd-e2e-factor-token-8812',
    };
    await page.evaluate((s) => {
      const operations = window.__orvTestHooks.forwardRunOperations;
      operations.sendForwardStart('leaky-key', {
        symbol: ['AAPL'],
        timeframe_ui: '1m',
        alpaca: { api_key: s.apiKey, secret: s.secret },
        factors: { token: s.factors, baseUrl: 'http://127.0.0.1:9' },
      });
      operations.sendForwardStart('leaky-oauth', { symbol: ['MSFT'], timeframe_ui: '1m', alpaca: { oauth_token: s.oauth } });
    }, secrets);
    await expect.poll(receivedRunIds).toEqual(['leaky-key', 'leaky-oauth']);
    const quoted = `key ${secrets.apiKey}, secret ${secrets.secret}, factors ${secrets.factors}`;
    await knobs('frame', {
      type: 'user_error',
      run_id: 'leaky-key',
      where: 'on_bar',
      message: `Broker refused ${quoted}`,
      alpaca: { api_key: secrets.apiKey, secret: secrets.secret },
    });
    await knobs('frame', {
      type: 'error',
      run_id: 'leaky-oauth',
      code: 'auth',
      message: `Token ${secrets.oauth} expired (Bearer ${secrets.oauth})`,
      request: { oauth_token: secrets.oauth },
    });
    const hubPosts = async () =>
      (await remote.logPosts())
        .filter((post) => post.body.errorType === 'py-core.ws.forward_run' && /wsType=(user_)?error\b/.test(post.body.error))
        .map((post) => post.body.error);
    await expect.poll(async () => (await hubPosts()).length).toBe(2);
    const [userError, error] = await hubPosts();
    expect(userError).toContain('wsType=user_error');
    expect(userError).toContain('on_bar: Broker refused key [REDACTED]');
    expect(error).toContain('wsType=error');
    expect(error).toContain('[auth] Token [REDACTED] expired');
    for (const line of [userError!, error!]) {
      for (const value of Object.values(secrets)) expect(line).not.toContain(value);
    }
  });
});
