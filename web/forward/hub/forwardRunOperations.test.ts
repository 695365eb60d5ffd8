import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BulkForwardStatus } from './bulkStatus';
import { chartWatchRunId } from './forwardRunHub';
import {
  bulkRunWsId,
  createForwardRunOperations,
  type ForwardRunOperations,
  type ForwardStartPayload,
} from './forwardRunOperations';
import { RunEventLogStore } from '../../workspace';
import { fakeHubRig, type FakeHubRig } from './testing/fakeHubSocket';

const payload = { code: 'print(1)', symbol: ['AAPL'] } as unknown as ForwardStartPayload;

let rig: FakeHubRig;
let ops: ForwardRunOperations;
let status: BulkForwardStatus | Error;
let statusCalls: Array<{ logFailure?: boolean }>;

beforeEach(async () => {
  vi.useFakeTimers();
  RunEventLogStore.getState().clear();
  rig = fakeHubRig();
  status = { running: false, clear_revision: 7 };
  statusCalls = [];
  ops = createForwardRunOperations({
    hub: rig.hub,
    fetchBulkForwardStatus: (options) => {
      statusCalls.push(options);
      return status instanceof Error ? Promise.reject(status) : Promise.resolve(status);
    },
  });
  const open = rig.hub.connectForwardHub();
  await rig.settle();
  rig.latest().open();
  await open;
});
afterEach(() => vi.useRealTimers());

const sent = () => rig.latest().actions();
const receive = (frame: Record<string, unknown>) => rig.latest().receive(frame);
const flush = () => vi.advanceTimersByTimeAsync(0);

describe('the start chain', () => {
  it('sends the next start only after the previous started plus one second', async () => {
    ops.enqueueForwardStart('a', payload);
    ops.enqueueForwardStart(' b ', payload);
    await flush();
    expect(sent().map((a) => a.run_id)).toEqual(['a']);
    expect(sent()[0]).toEqual({ action: 'start', run_id: 'a', code: 'print(1)', symbol: ['AAPL'] });
    receive({ type: 'started', run_id: 'a' });
    await vi.advanceTimersByTimeAsync(999);
    expect(sent()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent().map((a) => a.run_id)).toEqual(['a', 'b']);
  });

  it('moves on 121 s after a start that never answers, and after a failure plus one second', async () => {
    ops.enqueueForwardStart('a', payload);
    ops.enqueueForwardStart('b', payload);
    ops.enqueueForwardStart('c', payload);
    await flush();
    await vi.advanceTimersByTimeAsync(120999);
    expect(sent()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent()).toHaveLength(2);
    receive({ type: 'error', run_id: 'b', message: 'already active' });
    await vi.advanceTimersByTimeAsync(1000);
    expect(sent().map((a) => a.run_id)).toEqual(['a', 'b', 'c']);
  });

  it('a stop bypasses the chain and overtakes queued starts', async () => {
    ops.enqueueForwardStart('a', payload);
    ops.enqueueForwardStart('b', payload);
    ops.stopForwardRun(' b ');
    ops.stopForwardRun('  ');
    await flush();
    expect(sent().map((a) => [a.action, a.run_id])).toEqual([
      ['stop', 'b'],
      ['start', 'a'],
    ]);
  });

  it.each([
    [{ type: 'stopped' }, undefined],
    [{ type: 'error', message: '' }, 'error'],
    [{ type: 'user_error', where: 'on_bar', message: 'x' }, 'on_bar: x'],
    [{ type: 'user_error', message: 'x' }, 'x'],
  ])('the finish listener reports %j as %j, once', async (frame, error) => {
    const onFinished = vi.fn();
    ops.sendForwardStart('a', payload, { onFinished });
    receive({ type: 'started', run_id: 'a' });
    receive({ type: 'stdout', run_id: 'a', text: 'x' });
    expect(onFinished).not.toHaveBeenCalled();
    receive({ ...frame, run_id: 'a' });
    receive({ type: 'stopped', run_id: 'a' });
    expect(onFinished.mock.calls).toEqual([[error]]);
  });
});

describe('waits', () => {
  it.each([
    [{ type: 'error' }, 'Forward run error'],
    [{ type: 'error', message: 'boom' }, 'boom'],
    [{ type: 'user_error' }, 'user_error'],
    [{ type: 'stopped' }, 'Forward run stopped before started was received'],
  ])('waitForRunStarted rejects on %j', async (frame, text) => {
    const wait = ops.waitForRunStarted('a');
    receive({ ...frame, run_id: 'a' });
    await expect(wait).rejects.toThrow(text);
  });

  it('waitForRunStarted resolves on started, times out with its text, and needs an id', async () => {
    const started = ops.waitForRunStarted('a');
    receive({ type: 'started', run_id: 'a' });
    await expect(started).resolves.toBeUndefined();
    const late = ops.waitForRunStarted('b', { timeoutMs: 5000 });
    const check = expect(late).rejects.toThrow('Forward run b did not report started within 5000ms');
    await vi.advanceTimersByTimeAsync(5000);
    await check;
    await expect(ops.waitForRunStarted(' ')).rejects.toThrow('run_id is required');
  });

  it('waitForRunStopped resolves on stopped or its time-out and never rejects', async () => {
    const done = vi.fn();
    void ops.waitForRunStopped('a').then(done);
    receive({ type: 'error', run_id: 'a' });
    await flush();
    expect(done).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(4000);
    expect(done).toHaveBeenCalledTimes(1);
    const stopped = ops.waitForRunStopped('b');
    receive({ type: 'stopped', run_id: 'b' });
    await expect(stopped).resolves.toBeUndefined();
    await expect(ops.waitForRunStopped('')).resolves.toBeUndefined();
  });
});

describe('the bulk job', () => {
  it.each([
    [' r1 ', '__bulk_forward__r1'],
    ['', ''],
  ])('bulkRunWsId(%j) is %j', (id, ws) => {
    expect(bulkRunWsId(id)).toBe(ws);
  });

  it('sends bulk_start with the clear revision, without the generation tag, and resolves on bulk_started', async () => {
    const done = vi.fn();
    void ops.startBulkForward({ bulk_run_id: 'r1', symbols: ['AAPL'] }).then(done);
    await flush();
    expect(sent()).toEqual([{ bulk_run_id: 'r1', symbols: ['AAPL'], action: 'bulk_start', clear_revision: 7 }]);
    expect(statusCalls[0]).toEqual({ logFailure: true });
    receive({ type: 'bulk_started', run_id: '__bulk_forward__r1' });
    await vi.advanceTimersByTimeAsync(1000);
    expect(done).toHaveBeenCalledTimes(1);
  });

  it('sends clear revision 0 when the status has none', async () => {
    status = { clear_revision: 'x' } as unknown as BulkForwardStatus;
    void ops.startBulkForward({ bulk_run_id: 'r1' });
    await flush();
    expect(sent()[0]).toMatchObject({ action: 'bulk_start', clear_revision: 0 });
  });

  it('a stop at once after a start keeps bulk_start off the wire and resolves the start', async () => {
    const start = ops.startBulkForward({ bulk_run_id: 'r1' });
    ops.stopBulkForward();
    await expect(start).resolves.toBeUndefined();
    expect(sent()).toEqual([{ action: 'bulk_stop' }]);
  });

  it('resolves at the first status poll when the job already runs', async () => {
    const done = vi.fn();
    status = { running: true, state: { bulk_run_id: ' r1 ' } };
    void ops.startBulkForward({ bulk_run_id: 'r1' }).then(done);
    await vi.advanceTimersByTimeAsync(1000);
    expect(done).toHaveBeenCalledTimes(1);
    expect(statusCalls).toEqual([{ logFailure: true }, { logFailure: false }]);
  });

  it('polls every 1500 ms, ignoring failed polls, and re-listens after a reconnect', async () => {
    const wait = ops.waitForBulkStarted('__bulk_forward__r2');
    await flush();
    status = new Error('down');
    await vi.advanceTimersByTimeAsync(1500);
    expect(statusCalls).toHaveLength(2);
    rig.latest().close(1006);
    await vi.advanceTimersByTimeAsync(800);
    await rig.settle();
    rig.latest().open();
    await rig.settle();
    receive({ type: 'bulk_started', run_id: '__bulk_forward__r2' });
    await expect(wait).resolves.toBeUndefined();
    const polls = statusCalls.length;
    await vi.advanceTimersByTimeAsync(6000);
    expect(statusCalls).toHaveLength(polls);
  });

  it.each([
    [{ type: 'error' }, 'Bulk forward error'],
    [{ type: 'user_error', where: 'init', message: 'no' }, 'init: no'],
    [{ type: 'stopped' }, 'Forward hub stopped before bulk_started'],
  ])('the bulk wait rejects on %j', async (frame, text) => {
    const wait = ops.waitForBulkStarted('__bulk_forward__r3');
    receive({ ...frame, run_id: '__bulk_forward__r3' });
    await expect(wait).rejects.toThrow(text);
  });

  it('the bulk wait times out with its text and needs an id', async () => {
    const wait = ops.waitForBulkStarted('__bulk_forward__r4', { timeoutMs: 3000 });
    const check = expect(wait).rejects.toThrow(
      'Bulk forward __bulk_forward__r4 did not start within 3000ms. Check that Orvantelix is running and try again.',
    );
    await vi.advanceTimersByTimeAsync(3000);
    await check;
    await expect(ops.waitForBulkStarted('')).rejects.toThrow('bulk run ws id is required');
  });

  it('a start without a bulk run id or with a failed status read rejects and the chain goes on', async () => {
    await expect(ops.startBulkForward({})).rejects.toThrow('bulk_run_id is required on the payload');
    status = new Error('engine down');
    await expect(ops.startBulkForward({ bulk_run_id: 'r1' })).rejects.toThrow('engine down');
    ops.enqueueForwardStart('a', payload);
    await flush();
    expect(sent().map((a) => a.action)).toEqual(['start']);
  });
});

describe('chart watch and broker tokens', () => {
  it('sends chart_watch with the request fields and the stop for the chart stream', () => {
    ops.startChartWatch({ symbol: ['AAPL'], data_feed: 'iex' });
    ops.startChartWatch('no');
    ops.stopChartWatch();
    expect(sent()).toEqual([
      { action: 'chart_watch', run_id: chartWatchRunId, symbol: ['AAPL'], data_feed: 'iex' },
      { action: 'stop', run_id: chartWatchRunId },
    ]);
  });

  it('hands a token over only to a started run, with paper when known', () => {
    ops.sendOauthRefresh('a', { oauth_token: 't1', paper: true });
    receive({ type: 'started', run_id: 'a' });
    ops.sendOauthRefresh('a', { oauth_token: ' ' });
    ops.sendOauthRefresh('a', null);
    ops.sendOauthRefresh('a', { oauth_token: ' t2 ', paper: null });
    ops.sendOauthRefresh('a', { oauth_token: 't3', paper: 0 });
    expect(sent()).toEqual([
      { action: 'refresh_oauth', run_id: 'a', alpaca: { oauth_token: 't2' } },
      { action: 'refresh_oauth', run_id: 'a', alpaca: { oauth_token: 't3' }, paper: false },
    ]);
  });

  it('refreshes every 14 minutes for a too-short period and at once on request, until cancelled', async () => {
    const refreshFn = vi.fn(() => Promise.reject(new Error('ignored')));
    const cancel = ops.scheduleBrokerTokenRefresh('a', { refreshFn, intervalMs: 30000 });
    await vi.advanceTimersByTimeAsync(839999);
    expect(refreshFn).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(refreshFn).toHaveBeenCalledTimes(1);
    receive({ type: 'request_oauth_refresh', run_id: 'a' });
    expect(refreshFn).toHaveBeenCalledTimes(2);
    cancel();
    receive({ type: 'request_oauth_refresh', run_id: 'a' });
    await vi.advanceTimersByTimeAsync(840000);
    expect(refreshFn).toHaveBeenCalledTimes(2);
    expect(ops.scheduleBrokerTokenRefresh('', { refreshFn })).toBeTypeOf('function');
  });

  it('hands over a fresh OAuth token of the account and nothing for a key-pair account', async () => {
    receive({ type: 'started', run_id: 'a' });
    const account = { id: 'acc' } as never;
    await ops.refreshRunBrokerToken('a', account, () => Promise.resolve({ mode: 'apiKey', paper: true }));
    await ops.refreshRunBrokerToken('a', account, () =>
      Promise.resolve({ mode: 'oauth', paper: true, oauthToken: 'fresh' }),
    );
    expect(sent()).toEqual([{ action: 'refresh_oauth', run_id: 'a', alpaca: { oauth_token: 'fresh' }, paper: true }]);
  });
});
