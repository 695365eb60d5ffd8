import { beforeEach, describe, expect, it } from 'vitest';
import { appendRunEvent, foldedSummary, logHubFrame, RunEventLogStore, runEventLogLimit } from './runEventLog';

const logs = () => RunEventLogStore.getState().logs;
const last = () => logs()[logs().length - 1]!;

beforeEach(() => RunEventLogStore.getState().clear());

describe('the run-event store', () => {
  it('fills the defaults and keeps only the given context fields', () => {
    appendRunEvent({ eventType: 'hub_connect' }, { runId: 'a1', symbol: '' });
    const entry = last();
    expect(entry).toMatchObject({ level: 'info', eventType: 'hub_connect', summary: '', runId: 'a1' });
    expect(entry.id).toMatch(/^\d+-[0-9a-z]{1,9}$/);
    expect(new Date(entry.at).toISOString()).toBe(entry.at);
    expect(Object.keys(entry).sort()).toEqual(['at', 'eventType', 'id', 'level', 'runId', 'summary']);
    RunEventLogStore.getState().append({});
    expect(last().eventType).toBe('event');
  });

  it('keeps the newest 500 in append order', () => {
    for (let i = 0; i <= runEventLogLimit; i += 1) appendRunEvent({ summary: String(i) });
    expect(logs()).toHaveLength(500);
    expect(logs()[0]!.summary).toBe('1');
    expect(last().summary).toBe('500');
  });

  it('clears by run id and the bulk job entries', () => {
    appendRunEvent({ summary: 'chart' }, { runId: 'algo-1' });
    appendRunEvent({ summary: 'bulk run' }, { runId: '__bulk_forward__r7' });
    appendRunEvent({ summary: 'bulk editor', eventType: 'bulk_forward_started' });
    appendRunEvent({ summary: 'other' }, { runId: 'algo-2' });
    const state = RunEventLogStore.getState();
    state.clearLogsForRunId('   ');
    expect(logs()).toHaveLength(4);
    state.clearLogsForRunId(' algo-2 ');
    expect(logs().map((e) => e.summary)).toEqual(['chart', 'bulk run', 'bulk editor']);
    state.clearBulkForwardRelatedLogs();
    expect(logs().map((e) => e.summary)).toEqual(['chart']);
    state.clear();
    expect(logs()).toEqual([]);
  });
});

describe('logHubFrame', () => {
  const long = 'x'.repeat(501);
  const exact = 'y'.repeat(500);
  const padded = '   ' + 'z'.repeat(497);
  it.each([
    [
      'started with timeframe, symbols, primary',
      { type: 'started', timeframe_ui: ' 1D ', symbols: ['AAPL', 'MSFT'], primary: 'AAPL' },
      { level: 'info', summary: 'Forward run started [1D]: AAPL, MSFT (primary AAPL)' },
    ],
    [
      'started with the broker timeframe',
      { type: 'started', alpaca_timeframe: '1Day' },
      { summary: 'Forward run started [1Day]' },
    ],
    ['stopped', { type: 'stopped' }, { summary: 'Forward run stopped' }],
    ['error', { type: 'error', message: 'boom' }, { level: 'error', summary: 'boom' }],
    ['error without message', { type: 'error' }, { level: 'error', summary: 'Server error' }],
    [
      'user_error',
      { type: 'user_error', message: 'bad', traceback: 'Traceback…' },
      { level: 'error', summary: 'strategy: bad', detail: 'Traceback…' },
    ],
    ['user_error with where', { type: 'user_error', where: 'init' }, { level: 'error', summary: 'init: ' }],
    ['stdout of 501 characters', { type: 'stdout', text: long }, { summary: 'x'.repeat(500) + '…', detail: long }],
    ['stdout of 500 characters', { type: 'stdout', text: exact }, { summary: exact }],
    ['stdout with leading blanks', { type: 'stdout', text: padded }, { summary: 'z'.repeat(497) }],
    ['stdout without text', { type: 'stdout' }, { summary: 'print' }],
    ['stderr', { type: 'stderr', text: 'warned' }, { level: 'warn', summary: 'warned' }],
    ['stderr without text', { type: 'stderr', text: 3 }, { level: 'warn', summary: 'stderr' }],
    ['forward_result', { type: 'forward_result' }, { summary: 'Forward run completed (result / indicators)' }],
    [
      'chart_started',
      { type: 'chart_started', timeframe_ui: '5Min', symbols: ['AAPL'] },
      { summary: 'Chart live stream [5Min]: AAPL' },
    ],
    ['connection', { type: 'connection' }, { level: 'error', summary: 'Connection error' }],
    [
      'bulk_started',
      { type: 'bulk_started', symbol_count: '12', period_minutes: null },
      { summary: 'Bulk forward started (12 symbols, ? min period)' },
    ],
    ['bulk_stopped', { type: 'bulk_stopped' }, { summary: 'Bulk forward stopped' }],
    [
      'bulk_symbol_tick',
      { type: 'bulk_symbol_tick', cycle: 3, index: 0, total: 10, symbol: ' MSFT ' },
      { summary: 'Cycle 3: MSFT (1/10)', symbol: 'MSFT' },
    ],
    [
      'bulk_symbol_tick without symbol or total',
      { type: 'bulk_symbol_tick', cycle: 3, index: 4 },
      { summary: 'Cycle 3: symbol tick (5/?)' },
    ],
    ['no type', { run_id: 'r' }, { eventType: 'message', summary: 'message' }],
    ['an unknown type', { type: 'heartbeat' }, { eventType: 'heartbeat', summary: 'heartbeat' }],
  ])('%s', (_name, frame, expected) => {
    logHubFrame(frame);
    expect(logs()).toHaveLength(1);
    const { detail, ...rest } = expected as { detail?: string };
    expect(last()).toMatchObject({ level: 'info', eventType: (frame as { type?: string }).type ?? 'message', ...rest });
    expect(last().detail).toBe(detail);
  });

  it('skips the chart frames and what is not a frame', () => {
    for (const frame of [{ type: 'chart_tick' }, { type: 'chart_ohlc' }, null, 'started', [1]]) logHubFrame(frame);
    expect(logs()).toEqual([]);
  });

  it('takes context from the caller first, then from the frame', () => {
    const frame = {
      type: 'stopped',
      run_id: ' algo-9 ',
      client_meta: { chartTabId: 'tab-1', symbol: 'AAPL', bundleLabel: 'sma.py' },
    };
    logHubFrame(frame);
    expect(last()).toMatchObject({ chartTabId: 'tab-1', symbol: 'AAPL', bundleLabel: 'sma.py', runId: 'algo-9' });
    logHubFrame(frame, { symbol: 'TSLA', runId: 'given' });
    expect(last()).toMatchObject({ chartTabId: 'tab-1', symbol: 'TSLA', runId: 'given' });
    logHubFrame({ type: 'stopped', run_id: '  ' });
    expect('runId' in last()).toBe(false);
  });
});

describe('folding repeated events of a run', () => {
  const at = (s: number) => new Date(Date.UTC(2026, 0, 1, 12, 0, s)).toISOString();
  const result = (s: number, runId = 'r1') =>
    ({ eventType: 'forward_result', summary: 'Forward run completed (result / indicators)', runId, at: at(s) }) as const;

  it('folds a result every second into one entry with the count and the last time, the output lines between kept', () => {
    const store = RunEventLogStore.getState();
    for (let s = 0; s < 30; s += 1) {
      store.append({ eventType: 'stdout', summary: `bar ${s}`, runId: 'r1', at: at(s) });
      store.append(result(s));
    }
    const logs = RunEventLogStore.getState().logs;
    expect(logs).toHaveLength(31);
    expect(logs.at(-1)).toMatchObject({ eventType: 'forward_result', at: at(0), count: 30, lastAt: at(29) });
    expect(logs.filter((entry) => entry.eventType === 'forward_result')).toHaveLength(1);
  });

  it.each([
    ['another run', { ...result(1), runId: 'r2' }],
    ['another summary', { ...result(1), summary: 'other' }],
    ['another level', { ...result(1), level: 'warn' as const }],
    ['another detail', { ...result(1), detail: 'x' }],
    ['no run', { ...result(1), runId: undefined }],
    ['one past the window', result(60)],
  ])('keeps apart an event of %s', (_name, second) => {
    const store = RunEventLogStore.getState();
    store.append(result(0));
    store.append(second);
    expect(RunEventLogStore.getState().logs.map((entry) => entry.count)).toEqual([undefined, undefined]);
  });

  it('a run reporting for an hour keeps the rest of the log', () => {
    const store = RunEventLogStore.getState();
    store.append({ eventType: 'forward_restore_initialized', summary: 'restored', runId: 'r1', at: at(0) });
    for (let s = 1; s <= 3600; s += 1)
      store.append({ ...result(0), at: new Date(Date.UTC(2026, 0, 1, 12, 0, s)).toISOString() });
    const logs = RunEventLogStore.getState().logs;
    expect(logs[0]!.summary).toBe('restored');
    expect(logs.length).toBeLessThanOrEqual(62);
    expect(logs.slice(1).reduce((sum, entry) => sum + (entry.count ?? 1), 0)).toBe(3600);
  });

  it('names the count and last time in the summary', () => {
    expect(foldedSummary({ summary: 'done', count: 3, lastAt: at(5) }, (ms) => new Date(ms).toISOString())).toBe(
      `done (×3, last ${at(5)})`,
    );
    expect(foldedSummary({ summary: 'done' })).toBe('done');
  });
});
