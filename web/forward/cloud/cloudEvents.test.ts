import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  addCloudBulkListener,
  appendLiveLogRow,
  capLogRows,
  cloudEventConnectionState,
  cloudFrameToLogRow,
  connectCloudBulkEvents,
  disconnectCloudBulkEvents,
  maxLogRowSeq,
  mergeLiveLogRows,
  mergeLogRowsBySeq,
} from './cloudEvents';
import type { CloudRunner } from './cloudRunners';

class FakeSocket extends EventTarget {
  static OPEN = 1;
  static CONNECTING = 0;
  static CLOSED = 3;
  static made: FakeSocket[] = [];
  static refuseAll = false;
  readonly at = Date.now();
  readyState = 0;
  closedByClient = false;
  constructor(
    readonly url: string,
    readonly protocols: string[],
  ) {
    super();
    FakeSocket.made.push(this);
    if (FakeSocket.refuseAll) queueMicrotask(() => this.refuse());
  }
  open() {
    this.readyState = 1;
    this.dispatchEvent(new Event('open'));
  }
  send(text: unknown) {
    this.dispatchEvent(new MessageEvent('message', { data: typeof text === 'string' ? text : text }));
  }
  refuse(code = 1006) {
    this.dispatchEvent(new Event('error'));
    this.drop(code);
  }
  drop(code = 1006) {
    this.readyState = 3;
    this.dispatchEvent(Object.assign(new Event('close'), { code }));
  }
  close() {
    this.closedByClient = true;
    if (this.readyState !== 3) this.drop(1000);
  }
}

const runner: CloudRunner = { base_url: 'https://r.example.com', api_key: 'k-1', endpoint_id: 'ep', label: 'R' };
const last = () => FakeSocket.made[FakeSocket.made.length - 1]!;

beforeEach(() => {
  FakeSocket.made = [];
  FakeSocket.refuseAll = false;
  vi.stubGlobal('WebSocket', FakeSocket);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => new Response('{}')),
  );
});
afterEach(() => {
  disconnectCloudBulkEvents();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('the registry', () => {
  it('shares one socket between two connects and hands every frame to each listener, a throwing one included', async () => {
    const a: unknown[] = [];
    const b: unknown[] = [];
    addCloudBulkListener(runner, () => {
      throw new Error('listener fault');
    });
    addCloudBulkListener(runner, (frame) => a.push(frame));
    const unsubscribe = addCloudBulkListener(runner, (frame) => b.push(frame));
    expect(FakeSocket.made).toHaveLength(0);
    const first = connectCloudBulkEvents(runner, { sinceSeq: 4, bulkRunId: ' b1 ' });
    const second = connectCloudBulkEvents(runner, { sinceSeq: 4, bulkRunId: 'b1' });
    expect(FakeSocket.made).toHaveLength(1);
    expect(last().url).toBe('wss://r.example.com/cloud/v1/bulk-forward-runs/events?since_seq=4&bulk_run_id=b1');
    expect(last().protocols).toEqual(['zv.cloud.v1.k-1']);
    last().open();
    await Promise.all([first, second]);
    last().send('{"type":"stdout","seq":1}');
    last().send('not json');
    last().send('[1,2]');
    unsubscribe();
    last().send('{"type":"stdout","seq":2}');
    expect(a).toEqual([
      { type: 'stdout', seq: 1 },
      { type: 'stdout', seq: 2 },
    ]);
    expect(b).toEqual([{ type: 'stdout', seq: 1 }]);
    await connectCloudBulkEvents({ ...runner, api_key: 'k-2' }, { sinceSeq: 4, bulkRunId: 'b1' });
    expect(FakeSocket.made).toHaveLength(1);
  });

  it('replaces an open socket when the query changes, and that close schedules nothing', async () => {
    vi.useFakeTimers();
    const opening = connectCloudBulkEvents(runner, { bulkRunId: 'b1' });
    last().open();
    await opening;
    const replaced = last();
    void connectCloudBulkEvents({ ...runner, api_key: 'k-2' }, { bulkRunId: 'b2' }).catch(() => undefined);
    expect(replaced.closedByClient).toBe(true);
    expect(FakeSocket.made).toHaveLength(2);
    expect(last().url).toBe('wss://r.example.com/cloud/v1/bulk-forward-runs/events?bulk_run_id=b2');
    expect(last().protocols).toEqual(['zv.cloud.v1.k-2']);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeSocket.made).toHaveLength(2);
  });

  it('leaves no open socket when disposed while opening, and drops the listeners', async () => {
    const frames: unknown[] = [];
    addCloudBulkListener(runner, (frame) => frames.push(frame));
    const opening = connectCloudBulkEvents(runner).catch((error: Error) => error.message);
    const socket = last();
    disconnectCloudBulkEvents(runner);
    expect(socket.closedByClient).toBe(true);
    expect(await opening).toBe('WebSocket closed before open (1000)');
    expect(cloudEventConnectionState(runner)).toBeUndefined();
  });

  it('disposes and connects nothing for a runner in warm-up', async () => {
    addCloudBulkListener(runner, () => undefined);
    await connectCloudBulkEvents({ ...runner, created_at: new Date().toISOString() });
    expect(FakeSocket.made).toEqual([]);
    expect(cloudEventConnectionState(runner)).toBeUndefined();
  });

  it('rejects a runner without an endpoint id, and a listener on one does nothing', async () => {
    await expect(connectCloudBulkEvents({ ...runner, endpoint_id: ' ' })).rejects.toThrow('endpoint_id is required');
    expect(addCloudBulkListener({ ...runner, endpoint_id: '' }, () => undefined)()).toBeUndefined();
  });

  it('rejects a socket the web view refuses to create, without reconnecting', async () => {
    vi.useFakeTimers();
    vi.stubGlobal(
      'WebSocket',
      class {
        static OPEN = 1;
        constructor() {
          throw new SyntaxError('bad subprotocol');
        }
      },
    );
    await expect(connectCloudBulkEvents(runner)).rejects.toThrow('bad subprotocol');
    await vi.advanceTimersByTimeAsync(300_000);
    expect(cloudEventConnectionState(runner)?.reconnectAttempts).toBe(0);
  });
});

describe('back-off', () => {
  it('reconnects a refusing runner 12 times after 1, 2, 4, 8, 16 s and then every 30 s, then waits for a caller', async () => {
    vi.useFakeTimers();
    FakeSocket.refuseAll = true;
    const t0 = Date.now();
    await expect(connectCloudBulkEvents(runner, { bulkRunId: 'b' })).rejects.toThrow('WebSocket error before open');
    await vi.advanceTimersByTimeAsync(600_000);
    const at = FakeSocket.made.map((socket) => socket.at - t0);
    expect(at.slice(1).map((time, i) => time - at[i]!)).toEqual([
      1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000, 30000, 30000, 30000, 30000,
    ]);
    expect(FakeSocket.made.every((socket) => socket.url.endsWith('?bulk_run_id=b'))).toBe(true);
    expect(cloudEventConnectionState(runner)?.reconnectAttempts).toBe(12);
    // A caller's connect makes one new attempt; an open resets the count, so a later drop reconnects again.
    FakeSocket.refuseAll = false;
    void connectCloudBulkEvents(runner, { bulkRunId: 'b' }).catch(() => undefined);
    expect(FakeSocket.made).toHaveLength(14);
    last().open();
    expect(cloudEventConnectionState(runner)?.reconnectAttempts).toBe(0);
    last().drop();
    await vi.advanceTimersByTimeAsync(1000);
    expect(FakeSocket.made).toHaveLength(15);
  });
});

describe('resuming after a drop', () => {
  it('asks each reconnect for the highest seq received of the job, never the first load’s end again', async () => {
    vi.useFakeTimers();
    const opening = connectCloudBulkEvents(runner, { sinceSeq: 40, bulkRunId: 'b1' });
    last().open();
    await opening;
    const since = () => new URL(last().url).searchParams.get('since_seq');
    expect(since()).toBe('40');
    const receive = (frame: unknown) => last().send(JSON.stringify(frame));
    receive({ type: 'stdout', seq: 41 });
    receive({ type: 'stdout', seq: 43, bulk_run_id: 'b1' });
    receive({ type: 'stdout', seq: 42 });
    receive({ type: 'stdout', seq: 99, bulk_run_id: 'other' });
    receive({ type: 'stdout' });
    last().drop();
    await vi.advanceTimersByTimeAsync(1000);
    expect(FakeSocket.made).toHaveLength(2);
    expect(since()).toBe('43');
    // A drop before the reconnect opened, then more lines: each reconnect resumes from the newest.
    last().refuse();
    await vi.advanceTimersByTimeAsync(2000);
    expect(since()).toBe('43');
    last().open();
    receive({ type: 'stdout', seq: 50 });
    last().drop();
    await vi.advanceTimersByTimeAsync(1000);
    expect(since()).toBe('50');
  });

  it('a caller’s new query starts where the caller says', async () => {
    const opening = connectCloudBulkEvents(runner, { sinceSeq: 5, bulkRunId: 'b1' });
    last().open();
    await opening;
    last().send(JSON.stringify({ type: 'stdout', seq: 30 }));
    void connectCloudBulkEvents(runner, { sinceSeq: 0, bulkRunId: 'b2' }).catch(() => undefined);
    expect(new URL(last().url).searchParams.get('since_seq')).toBeNull();
  });
});

describe('frames to rows', () => {
  const ts = '2026-03-05T14:07:09.250Z';
  it.each([
    ['error', { type: 'error', message: 'boom' }, { level: 'error', summary: 'boom' }],
    ['error without message', { type: 'error', message: null }, { level: 'error', summary: 'Server error' }],
    [
      'user_error',
      { type: 'user_error', message: 'bad', traceback: 'Trace\n  line' },
      { level: 'error', summary: 'strategy: bad', detail: 'Trace\n  line' },
    ],
    [
      'user_error blank traceback',
      { type: 'user_error', where: 'on_bar', traceback: '  ' },
      { level: 'error', summary: 'on_bar: ' },
    ],
    ['stdout', { type: 'stdout', text: '  hi  ' }, { level: 'info', summary: 'hi' }],
    ['stdout blank', { type: 'stdout', text: '   ' }, { level: 'info', summary: 'print' }],
    ['stdout not text', { type: 'stdout', text: 5 }, { level: 'info', summary: 'print' }],
    ['stderr', { type: 'stderr', text: '' }, { level: 'warn', summary: 'stderr' }],
    [
      'bulk_started',
      { type: 'bulk_started', symbol_count: 3, period_minutes: '5' },
      { summary: 'Bulk forward started (3 symbols, 5 min period)' },
    ],
    ['bulk_started bare', { type: 'bulk_started' }, { summary: 'Bulk forward started (? symbols, ? min period)' }],
    ['bulk_stopped', { type: 'bulk_stopped', stop_reason: ' user ' }, { summary: 'Bulk forward stopped (user)' }],
    ['bulk_stopped bare', { type: 'bulk_stopped' }, { summary: 'Bulk forward stopped' }],
    [
      'trace with error and message',
      { type: 'bulk_forward_trace', event: 'cycle', error: ' E ', message: 'more' },
      { summary: 'Trace: cycle: E', detail: 'more' },
    ],
    [
      'trace with traceback',
      { type: 'bulk_forward_trace', traceback: ' tb ', message: 'm' },
      { summary: 'Bulk forward trace', detail: 'tb' },
    ],
    [
      'trace message equal to summary',
      { type: 'bulk_forward_trace', event: 'x', message: 'Trace: x' },
      { summary: 'Trace: x' },
    ],
    [
      'tick',
      { type: 'bulk_symbol_tick', symbol: '  AAPL ', cycle: 3, index: 0, total: 50 },
      { summary: 'Cycle 3: AAPL (1 / 50)', symbol: 'AAPL' },
    ],
    [
      'tick without cycle',
      { type: 'bulk_symbol_tick', symbol: 'MSFT', index: 'x', total: null },
      { summary: 'Cycle ?: MSFT (? / 0)', symbol: 'MSFT' },
    ],
    ['tick without symbol', { type: 'bulk_symbol_tick', cycle: 2 }, { summary: 'Cycle 2: symbol tick' }],
    ['other type', { type: 'heartbeat_x' }, { level: 'info', summary: 'heartbeat_x' }],
    ['no type', { seq: 3 }, { eventType: 'message', summary: 'message', id: 'cloud-log-3', seq: 3 }],
  ])('%s', (_, frame, expected) => {
    const row = cloudFrameToLogRow({ seq: 9, ts: ` ${ts} `, ...frame });
    expect(row).toMatchObject({ at: ts, ...expected });
    expect(row).toEqual(expect.objectContaining({ id: `cloud-log-${(expected as { seq?: number }).seq ?? 9}` }));
    if (!('detail' in expected)) expect(row).not.toHaveProperty('detail');
    if (!('symbol' in expected)) expect(row).not.toHaveProperty('symbol');
  });

  it.each([['ping'], ['chart_tick'], ['chart_ohlc']])('%s gives no row', (type) => {
    expect(cloudFrameToLogRow({ type })).toBeUndefined();
  });

  it('gives a time and a random id without ts and seq, and nothing for a non-object', () => {
    const row = cloudFrameToLogRow({ type: 'stdout', seq: 0 });
    expect(row?.id).toMatch(/^cloud-log-\d+-[0-9a-z]{7}$/);
    expect(Number.isFinite(Date.parse(row!.at))).toBe(true);
    expect(row).toMatchObject({ seq: 0 });
    expect(cloudFrameToLogRow('x')).toBeUndefined();
    expect(cloudFrameToLogRow(null)).toBeUndefined();
  });
});

describe('merging by seq', () => {
  const r = (seq: number | undefined, tag = '') => ({ seq, tag: `${seq}${tag}` });
  it('orders numbered rows, later rows replacing earlier ones, the unnumbered after them', () => {
    expect(
      mergeLogRowsBySeq([r(7), r(undefined, 'a'), r(5)], [r(6), r(7, 'new'), r(undefined, 'b')]).map((x) => x.tag),
    ).toEqual(['5', '6', '7new', 'undefineda', 'undefinedb']);
  });

  it.each([
    ['a greater seq appends', [r(5), r(7)], r(8), 500, ['5', '7', '8']],
    ['an equal seq replaces the last', [r(5), r(7)], r(7, 'x'), 500, ['5', '7x']],
    ['a smaller seq has no fast path', [r(5), r(7)], r(6), 500, undefined],
    ['no seq has no fast path', [r(5)], r(undefined), 500, undefined],
    ['no cap has no fast path', [r(5)], r(6), 0, undefined],
    ['after an unnumbered row a repeated seq has no fast path', [r(5), r(undefined)], r(5), 500, undefined],
    ['after an unnumbered row a new seq appends', [r(5), r(undefined)], r(9), 500, ['5', 'undefined', '9']],
    ['the cap keeps the last rows', [r(1), r(2)], r(3), 2, ['2', '3']],
  ])('live row: %s', (_, rows, row, cap, tags) => {
    expect(appendLiveLogRow(rows, row, cap)?.map((x) => x.tag)).toEqual(tags);
  });

  it('merges live batches: 5, 7 then 6 gives 5, 6, 7; 7 again replaces; the 501st pushes out the oldest', () => {
    let rows = mergeLiveLogRows([], [r(5), r(7)], 500);
    rows = mergeLiveLogRows(rows, [r(6)], 500);
    expect(rows.map((x) => x.tag)).toEqual(['5', '6', '7']);
    rows = mergeLiveLogRows(rows, [r(7, 'again')], 500);
    expect(rows.map((x) => x.tag)).toEqual(['5', '6', '7again']);
    expect(mergeLiveLogRows(rows, [], 500)).toBe(rows);
    const full = mergeLiveLogRows(
      [],
      Array.from({ length: 501 }, (_v, i) => r(i + 1)),
      500,
    );
    expect([full.length, full[0]!.seq, maxLogRowSeq(full)]).toEqual([500, 2, 501]);
    expect(capLogRows([r(3), r(1), r(3, 'b')], 0).map((x) => x.tag)).toEqual(['1', '3b']);
    expect(maxLogRowSeq([r(undefined)])).toBe(0);
  });
});
