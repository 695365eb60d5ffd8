import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  chartWatchRunId,
  hubFrameFailureText,
  hubReconnectDelayMs,
  serializeHubAction,
  staleStopWindowMs,
  type HubFrame,
} from './forwardRunHub';
import { RunEventLogStore } from '../../workspace';
import { fakeHubRig, type FakeHubRig } from './testing/fakeHubSocket';

let rig: FakeHubRig;

beforeEach(() => {
  vi.useFakeTimers();
  RunEventLogStore.getState().clear();
  rig = fakeHubRig();
});
afterEach(() => vi.useRealTimers());

async function openHub(): Promise<void> {
  const connected = rig.hub.connectForwardHub();
  await rig.settle();
  rig.latest().open();
  await connected;
}

const events = () => RunEventLogStore.getState().logs;

describe('connection', () => {
  it('moves closed → connecting → open, sharing one pending connection', async () => {
    expect(rig.hub.state).toBe('closed');
    const first = rig.hub.connectForwardHub();
    const second = rig.hub.connectForwardHub();
    expect(second).toBe(first);
    expect(rig.hub.state).toBe('connecting');
    await rig.settle();
    expect(rig.sockets).toHaveLength(1);
    expect(rig.latest().url).toBe('ws://127.0.0.1:8000/ws/forward_run');
    rig.latest().open();
    await first;
    expect(rig.hub.state).toBe('open');
    await rig.hub.connectForwardHub();
    expect(rig.sockets).toHaveLength(1);
  });

  it('reports a socket error and rejects', async () => {
    const connected = rig.hub.connectForwardHub();
    await rig.settle();
    rig.latest().error();
    await expect(connected).rejects.toThrow('Forward run hub: WebSocket error');
    expect(rig.reports).toEqual([
      {
        operation: 'py-core.ws.forward_run',
        kind: 'connection',
        message: 'Forward run hub: WebSocket error',
        body: undefined,
      },
    ]);
  });

  it('reports an address that cannot be found as resolve_url', async () => {
    const failure = new Error('engine port not found');
    rig = fakeHubRig({ socketUrl: () => Promise.reject(failure) });
    await expect(rig.hub.connectForwardHub()).rejects.toBe(failure);
    expect(rig.reports).toEqual([
      { operation: 'py-core.ws.forward_run', kind: 'resolve_url', message: 'engine port not found', body: failure },
    ]);
    expect(rig.hub.state).toBe('closed');
  });
});

describe('reconnect schedule', () => {
  it('lists the delays of the twelve attempts', () => {
    expect(Array.from({ length: 12 }, (_, i) => hubReconnectDelayMs(i))).toEqual([
      800, 1200, 1800, 2700, 4050, 6075, 9113, 13669, 20503, 30000, 30000, 30000,
    ]);
  });

  it('retries on schedule after an unclean close, stops after twelve failures, and a send still connects', async () => {
    await openHub();
    rig.latest().close(1006);
    expect(rig.hub.state).toBe('waiting');
    expect(events().at(-1)).toMatchObject({
      level: 'warn',
      eventType: 'hub_disconnected',
      summary: 'Forward run hub disconnected; reconnecting…',
    });
    for (let attempt = 0; attempt < 12; attempt += 1) {
      const before = rig.sockets.length;
      await vi.advanceTimersByTimeAsync(hubReconnectDelayMs(attempt) - 1);
      expect(rig.sockets.length).toBe(before);
      await vi.advanceTimersByTimeAsync(1);
      await rig.settle();
      expect(rig.sockets.length).toBe(before + 1);
      expect(rig.hub.reconnectAttempts).toBe(attempt + 1);
      rig.latest().error();
      rig.latest().close(1006);
      await rig.settle();
    }
    expect(rig.hub.state).toBe('closed');
    await vi.advanceTimersByTimeAsync(120000);
    expect(rig.sockets).toHaveLength(13);
    rig.hub.sendHubAction({ action: 'stop', run_id: 'a' });
    await rig.settle();
    expect(rig.sockets).toHaveLength(14);
    rig.latest().open();
    await rig.settle();
    expect(rig.latest().actions()).toEqual([{ action: 'stop', run_id: 'a' }]);
    expect(rig.hub.reconnectAttempts).toBe(0);
  });

  it.each([
    [1000, true, false],
    [1001, true, false],
    [1000, false, true],
    [4001, true, true],
  ])('a close with code %i, clean %s, reconnects: %s', async (code, clean, reconnects) => {
    await openHub();
    rig.latest().close(code, clean);
    expect(rig.hub.state).toBe(reconnects ? 'waiting' : 'closed');
    expect(events().at(-1)?.summary).toBe(
      reconnects ? 'Forward run hub disconnected; reconnecting…' : 'Forward run hub disconnected.',
    );
    await vi.advanceTimersByTimeAsync(800);
    expect(rig.sockets).toHaveLength(reconnects ? 2 : 1);
  });

  it('a clean close resets the attempt count', async () => {
    await openHub();
    rig.latest().close(1006);
    await vi.advanceTimersByTimeAsync(800);
    await rig.settle();
    rig.latest().close(1006);
    await rig.settle();
    expect(rig.hub.reconnectAttempts).toBe(1);
    await vi.advanceTimersByTimeAsync(1200);
    await rig.settle();
    rig.latest().open();
    await rig.settle();
    rig.latest().close(1000, true);
    expect(rig.hub.reconnectAttempts).toBe(0);
    expect(rig.hub.state).toBe('closed');
  });
});

describe('a lost engine', () => {
  /** Fails the next reconnect: its socket errs and closes without opening. */
  async function failNextReconnect(delayMs: number): Promise<void> {
    await vi.advanceTimersByTimeAsync(delayMs);
    await rig.settle();
    rig.latest().error();
    rig.latest().close(1006);
    await rig.settle();
  }

  it('is lost from the unclean close until a connection opens, after the reconnect hooks ran', async () => {
    let now = 5_000;
    rig = fakeHubRig({ now: () => now });
    const seen: Array<number | null> = [];
    rig.hub.onLinkChange(() => seen.push(rig.hub.engineLostAtMs));
    let lostDuringHook: number | null = null;
    rig.hub.onHubReconnect(() => (lostDuringHook = rig.hub.engineLostAtMs));
    await openHub();
    expect(rig.hub.engineLostAtMs).toBeNull();
    rig.latest().close(1006);
    expect(rig.hub.engineLostAtMs).toBe(5_000);
    now = 9_000;
    // Failed reconnects keep the time of the loss.
    await failNextReconnect(800);
    expect(rig.hub.engineLostAtMs).toBe(5_000);
    await vi.advanceTimersByTimeAsync(1200);
    await rig.settle();
    rig.latest().open();
    await rig.settle();
    expect(lostDuringHook).toBe(5_000);
    expect(rig.hub.engineLostAtMs).toBeNull();
    expect(seen).toEqual([5_000, null]);
  });

  it.each([
    [1000, true],
    [1001, true],
  ])('a clean close %i is no loss', async (code, clean) => {
    await openHub();
    rig.latest().close(code, clean);
    expect(rig.hub.engineLostAtMs).toBeNull();
  });

  it('keeps reconnecting every 30 s past the twelfth failure while runs are marked active, then restores', async () => {
    let active = true;
    rig = fakeHubRig({ hasActiveRuns: () => active });
    let hooks = 0;
    rig.hub.onHubReconnect(() => (hooks += 1));
    await openHub();
    rig.latest().close(1006);
    for (let attempt = 0; attempt < 12; attempt += 1) await failNextReconnect(hubReconnectDelayMs(attempt));
    // About 150 s gone; the engine comes back after 170 s and more.
    for (let extra = 0; extra < 4; extra += 1) {
      const before = rig.sockets.length;
      await vi.advanceTimersByTimeAsync(29_999);
      expect(rig.sockets).toHaveLength(before);
      await failNextReconnect(1);
      expect(rig.sockets).toHaveLength(before + 1);
      expect(rig.hub.reconnectAttempts).toBe(12);
    }
    rig.hub.sendHubAction({ action: 'stop', run_id: 'queued' });
    await rig.settle();
    rig.latest().open();
    await rig.settle();
    expect(hooks).toBe(2);
    expect(rig.hub.reconnectAttempts).toBe(0);
    expect(rig.hub.engineLostAtMs).toBeNull();
    // Without active runs the twelve attempts bound the reconnects again.
    active = false;
    rig.latest().close(1006);
    for (let attempt = 0; attempt < 12; attempt += 1) await failNextReconnect(hubReconnectDelayMs(attempt));
    const count = rig.sockets.length;
    await vi.advanceTimersByTimeAsync(120_000);
    expect(rig.sockets).toHaveLength(count);
    expect(rig.hub.state).toBe('closed');
  });
});

describe('sessions of one run id', () => {
  it.each([
    ['before the new started', ['stopped', 'started']],
    ['after the new started', ['started', 'stopped']],
  ])('the late stopped of the session stopped before a start (%s) ends nothing of the new one', async (_name, order) => {
    await openHub();
    const heard: string[] = [];
    rig.hub.sendHubAction({ action: 'start', run_id: 'r' });
    rig.latest().receive({ type: 'started', run_id: 'r' });
    // A restart whose stop is answered only after the new start went out.
    rig.hub.sendHubAction({ action: 'stop', run_id: 'r' });
    rig.hub.sendHubAction({ action: 'start', run_id: 'r' });
    rig.hub.addRunListener('r', (frame) => heard.push(String(frame.type)));
    for (const type of order) rig.latest().receive({ type, run_id: 'r' });
    expect(heard).toEqual(['started']);
    expect(rig.hub.isRunStarted('r')).toBe(true);
    expect(events().map((entry) => entry.eventType)).toContain('stopped');
    // The new session's own stop is heard.
    rig.hub.sendHubAction({ action: 'stop', run_id: 'r' });
    rig.latest().receive({ type: 'stopped', run_id: 'r' });
    expect(heard).toEqual(['started', 'stopped']);
    expect(rig.hub.isRunStarted('r')).toBe(false);
  });

  it('a stop answered before the new start leaves the new session’s stopped to it', async () => {
    await openHub();
    const heard: string[] = [];
    rig.hub.sendHubAction({ action: 'stop', run_id: 'r' });
    rig.latest().receive({ type: 'stopped', run_id: 'r' });
    rig.hub.sendHubAction({ action: 'start', run_id: 'r' });
    rig.hub.addRunListener('r', (frame) => heard.push(String(frame.type)));
    rig.latest().receive({ type: 'stopped', run_id: 'r' });
    expect(heard).toEqual(['stopped']);
  });

  it('a stop never answered for a minute no longer takes the new session’s stopped', async () => {
    let now = 0;
    rig = fakeHubRig({ now: () => now });
    await openHub();
    rig.hub.sendHubAction({ action: 'stop', run_id: 'r' });
    now = staleStopWindowMs;
    rig.hub.sendHubAction({ action: 'start', run_id: 'r' });
    const heard: string[] = [];
    rig.hub.addRunListener('r', (frame) => heard.push(String(frame.type)));
    rig.latest().receive({ type: 'stopped', run_id: 'r' });
    expect(heard).toEqual(['stopped']);
  });

  it('a late stopped a minute after the new start is the new session’s', async () => {
    let now = 0;
    rig = fakeHubRig({ now: () => now });
    await openHub();
    rig.hub.sendHubAction({ action: 'stop', run_id: 'r' });
    now = 13_500;
    rig.hub.sendHubAction({ action: 'start', run_id: 'r' });
    now += staleStopWindowMs;
    const heard: string[] = [];
    rig.hub.addRunListener('r', (frame) => heard.push(String(frame.type)));
    rig.latest().receive({ type: 'stopped', run_id: 'r' });
    expect(heard).toEqual(['stopped']);
  });

  it('a close forgets the unanswered stops of the lost engine', async () => {
    await openHub();
    rig.hub.sendHubAction({ action: 'stop', run_id: 'r' });
    rig.latest().close(1006);
    await vi.advanceTimersByTimeAsync(800);
    await rig.settle();
    rig.latest().open();
    await rig.settle();
    rig.hub.sendHubAction({ action: 'start', run_id: 'r' });
    const heard: string[] = [];
    rig.hub.addRunListener('r', (frame) => heard.push(String(frame.type)));
    rig.latest().receive({ type: 'stopped', run_id: 'r' });
    expect(heard).toEqual(['stopped']);
  });
});

describe('queue and hooks', () => {
  it('sends actions given while closed in order on one socket, before the reconnect hooks', async () => {
    const hookSent: string[] = [];
    rig.hub.onHubReconnect(() => {
      hookSent.push(...rig.latest().sent);
      rig.hub.sendHubAction({ action: 'chart_watch', run_id: chartWatchRunId });
    });
    rig.hub.onHubReconnect(() => {
      throw new Error('a broken hook');
    });
    const third = vi.fn();
    rig.hub.onHubReconnect(third);
    rig.hub.sendHubAction({ action: 'stop', run_id: 'a' });
    rig.hub.sendHubAction({ action: 'start', run_id: 'b' });
    await rig.settle();
    expect(rig.sockets).toHaveLength(1);
    rig.latest().open();
    await rig.settle();
    expect(hookSent.map((t) => JSON.parse(t).action)).toEqual(['stop', 'start']);
    expect(
      rig
        .latest()
        .actions()
        .map((a) => a.action),
    ).toEqual(['stop', 'start', 'chart_watch']);
    expect(third).toHaveBeenCalledTimes(1);
  });

  it('keeps an action whose send threw and sends it with the next flush', async () => {
    await openHub();
    rig.latest().failSends = true;
    rig.hub.sendHubAction({ action: 'stop', run_id: 'a' });
    expect(rig.hub.queuedTexts).toHaveLength(1);
    rig.hub.flushHubQueue();
    expect(rig.hub.queuedTexts).toHaveLength(1);
    rig.latest().failSends = false;
    rig.hub.flushHubQueue();
    expect(rig.latest().actions()).toEqual([{ action: 'stop', run_id: 'a' }]);
  });

  it('ignores a hook that is not a function and unregisters hooks', async () => {
    const hook = vi.fn();
    const off = rig.hub.onHubReconnect(hook);
    expect(rig.hub.onHubReconnect('no')).toBeTypeOf('function');
    off();
    await openHub();
    expect(hook).not.toHaveBeenCalled();
  });
});

describe('bulk generation', () => {
  it('never sends a bulk start queued before a stop, sends one made after it', async () => {
    rig.hub.sendHubAction({ action: 'bulk_start', _bulkWireGen: 0, bulk_run_id: 'old' });
    rig.hub.sendHubAction({ action: 'bulk_start', bulk_run_id: 'untagged' });
    rig.hub.bumpBulkGeneration();
    rig.hub.sendHubAction({ action: 'bulk_stop' });
    rig.hub.sendHubAction({ action: 'BULK_START', _bulkWireGen: 1, bulk_run_id: 'new' });
    rig.hub.sendHubAction({ action: 'bulk_start', _bulkWireGen: 0, bulk_run_id: 'stale' });
    await rig.settle();
    rig.latest().open();
    await rig.settle();
    expect(rig.latest().sent).toEqual(['{"action":"bulk_stop"}', '{"action":"BULK_START","bulk_run_id":"new"}']);
  });

  it.each([
    [{ action: 'bulk_start' }, 0, true],
    [{ action: 'bulk_start' }, 1, false],
    [{ action: 'bulk_resume', _bulkWireGen: '2' }, 1, false],
    [{ action: 'bulk_resume', _bulkWireGen: 2 }, 2, true],
    [{ action: 'start', _bulkWireGen: 0 }, 3, true],
    ['text', 3, true],
  ])('isCurrentBulkGeneration(%j) at generation %i is %s', (action, generation, current) => {
    for (let i = 0; i < generation; i += 1) rig.hub.bumpBulkGeneration();
    expect(rig.hub.isCurrentBulkGeneration(action)).toBe(current);
  });

  it('drops queued bulk starts only, keeping order', () => {
    rig.hub.sendHubAction({ action: 'stop', run_id: 'a' });
    rig.hub.sendHubAction({ action: 'bulk_start', _bulkWireGen: 0 });
    rig.hub.sendHubAction({ action: 'bulk_resume' });
    rig.hub.sendHubAction({ action: 'start', run_id: 'b' });
    rig.hub.dropQueuedBulkStarts();
    expect(rig.hub.queuedTexts.map((t) => JSON.parse(t).action)).toEqual(['stop', 'start']);
  });

  it.each([
    [{ action: 'bulk_start', _bulkWireGen: 3, a: 1 }, '{"action":"bulk_start","a":1}'],
    [{ action: 'bulk_resume', _bulkWireGen: 3 }, '{"action":"bulk_resume"}'],
    [{ action: 'start', _bulkWireGen: 3 }, '{"action":"start","_bulkWireGen":3}'],
  ])('serializeHubAction(%j)', (action, wire) => {
    expect(serializeHubAction(action)).toBe(wire);
  });
});

describe('dispatch', () => {
  it.each([
    [{ type: 'error', code: 'E1', where: 'init', message: 'boom', retryable: true }, '[E1] init: boom (retryable)'],
    [{ type: 'user_error' }, 'user_error'],
    [{ type: 'error', message: '', where: 'run' }, 'run: error'],
  ])('failure text of %j', (frame, text) => {
    expect(hubFrameFailureText(frame as HubFrame)).toBe(text);
  });

  it('orders started set, report, log entry, listeners; ending frames drop the run listeners', async () => {
    await openHub();
    const seen: string[] = [];
    const listener = (frame: HubFrame) => {
      seen.push(`${frame.type}:${rig.hub.isRunStarted('A')}:${rig.reports.length}:${events().length}`);
      rig.hub.addRunListener('A', late);
    };
    const late = vi.fn();
    rig.hub.addRunListener(' A ', listener);
    rig.hub.addRunListener('A', listener);
    rig.hub.addRunListener('A', () => {
      throw new Error('a broken listener');
    });
    const socket = rig.latest();
    socket.receive({ type: 'started', run_id: 'A' });
    socket.receive({ type: 'user_error', run_id: 'A', message: 'bad' });
    expect(rig.hub.isRunStarted('A')).toBe(true);
    socket.receive({ type: 'stopped', run_id: 'A' });
    expect(seen).toEqual(['started:true:0:1', 'user_error:true:1:2', 'stopped:false:1:3']);
    expect(late).toHaveBeenCalledTimes(2);
    socket.receive({ type: 'stdout', run_id: 'A', text: 'after' });
    expect(seen).toHaveLength(3);
    expect(late).toHaveBeenCalledTimes(2);
    expect(rig.reports[0]).toMatchObject({ kind: 'user_error', message: 'bad', body: { type: 'user_error', run_id: 'A' } });
  });

  it('keeps chart-watch listeners and never counts the chart stream as a run', async () => {
    await openHub();
    const listener = vi.fn();
    rig.hub.addRunListener(chartWatchRunId, listener);
    rig.latest().receive({ type: 'started', run_id: chartWatchRunId });
    rig.latest().receive({ type: 'stopped', run_id: chartWatchRunId });
    rig.latest().receive({ type: 'chart_tick', run_id: chartWatchRunId });
    expect(listener).toHaveBeenCalledTimes(3);
    expect(rig.hub.isRunStarted(chartWatchRunId)).toBe(false);
    expect(events().map((e) => e.eventType)).toEqual(['started', 'stopped']);
  });

  it('logs a frame without run id and ignores malformed ones', async () => {
    await openHub();
    rig.latest().receive({ type: 'heartbeat' });
    rig.latest().receive('not json');
    rig.latest().receive([1, 2]);
    expect(events().map((e) => [e.eventType, e.runId])).toEqual([['heartbeat', undefined]]);
  });

  it('an error frame ends the run; a close empties listeners and started runs', async () => {
    await openHub();
    const listener = vi.fn();
    rig.hub.addRunListener('B', listener);
    rig.latest().receive({ type: 'started', run_id: 'B' });
    rig.latest().receive({ type: 'started', run_id: 'C' });
    rig.latest().receive({ type: 'error', run_id: 'B', message: 'already active' });
    expect(rig.hub.isRunStarted('B')).toBe(false);
    rig.hub.addRunListener('C', listener);
    rig.latest().close(1006);
    expect(rig.hub.isRunStarted('C')).toBe(false);
    await vi.advanceTimersByTimeAsync(800);
    await rig.settle();
    rig.latest().open();
    rig.latest().receive({ type: 'stdout', run_id: 'C', text: 'x' });
    expect(listener).toHaveBeenCalledTimes(2);
  });

  it('an old socket failing after a newer one exists leaves the newer one alone', async () => {
    await openHub();
    const old = rig.latest();
    old.error();
    rig.hub.sendHubAction({ action: 'stop', run_id: 'Z' });
    await rig.settle();
    const listener = vi.fn();
    rig.hub.addRunListener('Z', listener);
    old.close(1006);
    expect(rig.hub.state).toBe('connecting');
    rig.latest().open();
    await rig.settle();
    rig.latest().receive({ type: 'stopped', run_id: 'Z' });
    expect(listener).toHaveBeenCalledTimes(1);
    expect(rig.latest().actions()).toEqual([{ action: 'stop', run_id: 'Z' }]);
    expect(events().filter((e) => e.eventType === 'hub_disconnected')).toHaveLength(0);
  });
});

describe('credentials of a run', () => {
  const start = {
    action: 'start',
    run_id: 'R',
    alpaca: { api_key: 'PKRUNKEY0001', secret: 'run-secret-0001' },
    factors: { token: 'factor-token-01', baseUrl: 'http://127.0.0.1:1' },
    client_meta: { symbol: 'AAPL' },
  };

  function secretsRig() {
    const held = new Map<string, number>();
    const heldNow = () => [...held.keys()].sort();
    const secrets = {
      isSecretKey: (key: string) =>
        ['apikey', 'secret', 'token', 'oauthtoken'].includes(key.replace(/[_-]/g, '').toLowerCase()),
      hold: (values: readonly string[]) => {
        for (const value of values) held.set(value, (held.get(value) ?? 0) + 1);
        return () => {
          for (const value of values) {
            const left = (held.get(value) ?? 1) - 1;
            if (left > 0) held.set(value, left);
            else held.delete(value);
          }
        };
      },
    };
    rig = fakeHubRig({ secrets });
    const heldAtReport: string[][] = [];
    rig.hub.addRunListener('R', () => heldAtReport.push(heldNow()));
    return { heldNow, heldAtReport };
  }

  it.each([
    ['error', { type: 'error', run_id: 'R', message: 'Broker refused PKRUNKEY0001' }],
    ['stopped', { type: 'stopped', run_id: 'R' }],
  ])('are held from the send until a %s frame of the run has been reported', async (_name, end) => {
    const { heldNow, heldAtReport } = secretsRig();
    rig.hub.sendHubAction(start);
    expect(heldNow()).toEqual(['PKRUNKEY0001', 'factor-token-01', 'run-secret-0001']);
    await openHub();
    rig.latest().receive({ type: 'user_error', run_id: 'R', message: 'x' });
    rig.latest().receive({ type: 'started', run_id: 'R' });
    rig.latest().close(1006);
    expect(heldNow()).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(800);
    await rig.settle();
    rig.latest().open();
    rig.latest().receive(end);
    expect(heldAtReport.at(-1)).toHaveLength(3);
    expect(heldNow()).toEqual([]);
  });

  it('holds an OAuth refresh with its run and a bulk start until the bulk job stops', async () => {
    const { heldNow } = secretsRig();
    await openHub();
    rig.hub.sendHubAction({ action: 'refresh_oauth', run_id: 'R', alpaca: { oauth_token: 'oauth-fresh-01' } });
    rig.hub.sendHubAction({ action: 'bulk_start', bulk_run_id: 'b1', alpaca: { oauth_token: 'oauth-bulk-01' } });
    rig.hub.sendHubAction({ action: 'stop', run_id: 'other' });
    expect(heldNow()).toEqual(['oauth-bulk-01', 'oauth-fresh-01']);
    rig.latest().receive({ type: 'stopped', run_id: 'other' });
    expect(heldNow()).toEqual(['oauth-bulk-01', 'oauth-fresh-01']);
    rig.latest().receive({ type: 'bulk_stopped', run_id: '__bulk_forward__b1' });
    expect(heldNow()).toEqual(['oauth-fresh-01']);
    rig.latest().receive({ type: 'stopped', run_id: 'R' });
    expect(heldNow()).toEqual([]);
  });

  it('holds only the newest chart watch’s credentials, until the watch stops', async () => {
    const { heldNow } = secretsRig();
    await openHub();
    const watch = (token: string) => ({ action: 'chart_watch', run_id: chartWatchRunId, alpaca: { oauth_token: token } });
    rig.hub.sendHubAction(watch('oauth-watch-01'));
    rig.hub.sendHubAction(watch('oauth-watch-02'));
    expect(heldNow()).toEqual(['oauth-watch-02']);
    rig.latest().receive({ type: 'stopped', run_id: chartWatchRunId });
    expect(heldNow()).toEqual([]);
  });
});
