import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TradingAccount } from '../../frame';
import {
  collectRestorableRuns,
  createForwardRestore,
  frameMatchesSymbol,
  isPlaceholderChartAsset,
  symbolsMatch,
  wasForwardRunActive,
} from './forwardRestore';
import { attachedAlgo, bundleText, fakeRunEnv, keyAccount } from './testing/fakeRunEnv';
import type { AttachedAlgo, ChartTab } from '../../markets';

const algo = (id: string, fields: Partial<AttachedAlgo> = {}) =>
  attachedAlgo(id, {
    forwardParams: { fast: { type: 'int', value: '10' } },
    forwardRunActive: true,
    forwardRunStartedAtMs: 5,
    ...fields,
  });

function tab(tabId: string, asset: string, algos: AttachedAlgo[], timeframe = '1Hour'): ChartTab {
  return { tabId, asset, timeframe, indicators: [], orvantelixAlgos: algos, fundamentalsSymbolOverride: null };
}

describe('symbol matching', () => {
  it.each([
    ['BTC/USD', 'btcusd', true],
    ['BTC/USD', 'BTC-USD', true],
    [' aapl ', 'AAPL', true],
    ['AAPL', 'MSFT', false],
    ['/', '-', false],
    ['', '', false],
    ['AAPL', '', false],
    [undefined, 'AAPL', false],
  ])('symbolsMatch(%j, %j) is %s', (a, b, expected) => {
    expect(symbolsMatch(a, b)).toBe(expected);
  });

  it('reads a frame’s symbol list before its single symbol', () => {
    expect(frameMatchesSymbol({ symbols: ['MSFT', 'BTC/USD'], symbol: 'AAPL' }, 'btcusd')).toBe(true);
    expect(frameMatchesSymbol({ symbols: ['MSFT'], symbol: 'AAPL' }, 'AAPL')).toBe(false);
    expect(frameMatchesSymbol({ symbols: [], symbol: 'AAPL' }, 'aapl')).toBe(true);
    expect(frameMatchesSymbol({ symbol: 3 }, '3')).toBe(false);
  });

  it.each([
    ['', true],
    ['Chart', true],
    ['chart  12', true],
    ['Chart12', false],
    ['AAPL', false],
  ])('isPlaceholderChartAsset(%j) is %s', (asset, expected) => {
    expect(isPlaceholderChartAsset(asset)).toBe(expected);
  });
});

describe('which algos the restore selects', () => {
  it('takes every algo ever started, skips tabs without a ticker and algos never started', () => {
    const tabs = [
      tab('t1', 'aapl', [
        algo('running'),
        algo('stopped-once', { forwardRunActive: false, forwardRunStartedAtMs: 9 }),
        algo('failed', { forwardRunActive: false, forwardRunStartedAtMs: null, forwardRunError: ' boom ' }),
        algo('never', { forwardRunActive: false, forwardRunStartedAtMs: null }),
        algo('no-path', { bundlePath: ' ' }),
      ]),
      tab('t2', 'Chart 2', [algo('on-placeholder')]),
      tab('t3', 'BTC/USD', [algo('crypto', { timerIntervalMs: 250.7, fundamentalsPaths: ['AAPL', ' '] })], ''),
    ];
    const runs = collectRestorableRuns(tabs);
    expect(runs.map((run) => run.runId)).toEqual(['running', 'stopped-once', 'failed', 'crypto']);
    expect(runs[3]).toMatchObject({
      tabId: 't3',
      asset: 'BTC/USD',
      timeframe: 'D1',
      timerIntervalMs: 250,
      fundamentalsPaths: ['fundamentals-open/AAPL.json.gz'],
      bundleLabel: 'crypto.morvex.json',
    });
    expect(
      wasForwardRunActive(algo('x', { forwardRunActive: 'true' as unknown as boolean, forwardRunStartedAtMs: null })),
    ).toBe(false);
  });
});

describe('restoreForwardRuns', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setUp(tabs: ChartTab[], accounts?: TradingAccount[]) {
    const fake = fakeRunEnv({ tabs, accounts });
    for (const t of tabs) for (const a of t.orvantelixAlgos) fake.state.files.set(a.bundlePath, bundleText());
    return { ...fake, restore: createForwardRestore(fake.env) };
  }

  it('stops every run first, then starts them one by one with a gap between and none after the last', async () => {
    const { restore, state, eventTypes } = setUp([tab('t1', 'aapl', [algo('a1')]), tab('t2', 'btc/usd', [algo('a2')])]);
    const done = restore.restoreForwardRuns(state.tabs);
    await vi.runAllTimersAsync();
    await done;
    expect(eventTypes()).toEqual([
      'forward_restore_batch',
      'forward_restore_starting',
      'forward_restore_initialized',
      'forward_restore_gap',
      'forward_restore_starting',
      'forward_restore_initialized',
    ]);
    expect(state.actions.map((a) => `${a.action}:${a.runId}`)).toEqual([
      'stop:a1',
      'stop:a2',
      'stop:a1',
      'start:a1',
      'stop:a2',
      'start:a2',
    ]);
    const [first, second] = state.actions.filter((a) => a.action === 'start').map((a) => a.payload!);
    expect(first).toMatchObject({ symbol: ['AAPL'], asset_type: 'equity', timeframe_ui: '1Hour' });
    expect(first!.client_meta).toEqual({ chartTabId: 't1', symbol: 'AAPL', bundleLabel: 'a1.morvex.json' });
    expect(second).toMatchObject({ symbol: ['btc/usd'], asset_type: 'crypto' });
    expect(first!.factors).toBeUndefined();
    expect(state.events[1]!.summary).toMatch(/^\[1\/2\] Starting restore AAPL \(a1\.morvex\.json\) at /);
  });

  it('retries once after "already active", and reports a second such failure', async () => {
    const { restore, state, eventTypes } = setUp([tab('t1', 'AAPL', [algo('a1'), algo('a2')])]);
    state.answers.push(
      { error: 'Run a1 ALREADY ACTIVE' },
      'started',
      { error: 'already active' },
      { error: 'already active' },
    );
    const done = restore.restoreForwardRuns(state.tabs);
    await vi.runAllTimersAsync();
    await done;
    expect(eventTypes()).toEqual([
      'forward_restore_batch',
      'forward_restore_starting',
      'connection',
      'forward_restore_retry',
      'forward_restore_initialized',
      'forward_restore_gap',
      'forward_restore_starting',
      'connection',
      'forward_restore_retry',
      'connection',
      'forward_restore_start_failed',
    ]);
    expect(state.events.find((e) => e.eventType === 'forward_restore_retry')!.summary).toBe(
      'Stale session for a1; stopping and retrying start…',
    );
  });

  it('marks a broken bundle not running and goes on with the next run at once', async () => {
    const { restore, state, eventTypes } = setUp([tab('t1', 'AAPL', [algo('bad'), algo('good')])]);
    state.files.set('/ws/bad.morvex.json', '{"format":"other"}');
    const done = restore.restoreForwardRuns(state.tabs);
    await vi.runAllTimersAsync();
    await done;
    expect(eventTypes()).toContain('bundle_invalid');
    expect(state.events.find((e) => e.eventType === 'bundle_invalid')!.summary).toBe(
      'Not a Orvantelix runnable bundle (orvantelix-runnable-v1).',
    );
    expect(state.tabs[0]!.orvantelixAlgos[0]!.forwardRunActive).toBe(false);
    expect(state.actions.filter((a) => a.action === 'start').map((a) => a.runId)).toEqual(['good']);
  });

  it.each([
    [
      'a broken bundle',
      (fake: ReturnType<typeof setUp>) => fake.state.files.set('/ws/a1.morvex.json', '{"format":"other"}'),
      'Not a Orvantelix runnable bundle (orvantelix-runnable-v1).',
    ],
    [
      'an unreadable bundle',
      (fake: ReturnType<typeof setUp>) => fake.state.files.delete('/ws/a1.morvex.json'),
      'No such file: /ws/a1.morvex.json',
    ],
    [
      'no broker token',
      (fake: ReturnType<typeof setUp>) =>
        (fake.state.accounts = [{ torvane_active: true, alpaca_auth: 'oauth', zv_oauth_link_id: 'l' } as TradingAccount]),
      'Could not get OAuth broker token.',
    ],
    [
      'a refused start',
      (fake: ReturnType<typeof setUp>) => fake.state.answers.push({ error: 'engine refused' }),
      'engine refused',
    ],
  ])('a run whose restore failed on %s shows the failure, never running', async (_name, breakIt, text) => {
    const fake = setUp([tab('t1', 'AAPL', [algo('a1')])]);
    breakIt(fake);
    const done = fake.restore.restoreForwardRuns(fake.state.tabs);
    await vi.runAllTimersAsync();
    await done;
    expect(fake.state.tabs[0]!.orvantelixAlgos[0]).toMatchObject({ forwardRunActive: false, forwardRunError: text });
  });

  it('leaves alone a run this page still holds (D45)', async () => {
    const { restore, state } = setUp([tab('t1', 'AAPL', [algo('held'), algo('lost')])]);
    state.started.add('held');
    const done = restore.restoreForwardRuns(state.tabs);
    await vi.runAllTimersAsync();
    await done;
    expect(state.actions.map((a) => a.runId)).not.toContain('held');
    expect(state.actions.filter((a) => a.action === 'start').map((a) => a.runId)).toEqual(['lost']);
  });

  it('waits for the accounts, skips without a usable one and says why', async () => {
    const { restore, state, eventTypes } = setUp([tab('t1', 'AAPL', [algo('a1')])], []);
    setTimeout(() => (state.accounts = [{ torvane_active: true } as TradingAccount]), 3000);
    const done = restore.restoreForwardRuns(state.tabs);
    await vi.advanceTimersByTimeAsync(3100);
    await done;
    expect(eventTypes()).toEqual(['forward_restore_skipped']);
    expect(restore.wasSkippedForAccounts()).toBe(true);
  });

  it('does nothing outside the desktop shell and reports an unreachable hub', async () => {
    const { restore, state, eventTypes } = setUp([tab('t1', 'AAPL', [algo('a1')])]);
    state.inShell = false;
    await restore.restoreForwardRuns(state.tabs);
    expect(eventTypes()).toEqual([]);
    state.inShell = true;
    state.hubFails = true;
    await restore.restoreForwardRuns(state.tabs);
    expect(state.events.at(-1)!.summary).toBe('Forward hub connect for restore: Forward run hub: WebSocket error');
    expect(state.actions).toEqual([]);
  });
});

describe('the restore trigger', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setUp(accounts: TradingAccount[] = [keyAccount]) {
    const fake = fakeRunEnv({ tabs: [tab('t1', 'BTC/USD', [algo('a1')])], accounts });
    fake.state.files.set('/ws/a1.morvex.json', bundleText());
    return { ...fake, restore: createForwardRestore(fake.env) };
  }

  it('fires once, 1000 ms after the last ready signal for the active tab’s symbol', async () => {
    const { restore, state, eventTypes } = setUp();
    restore.onChartStreamReady({ symbol: 'btcusd' });
    expect(restore.isArmed()).toBe(false);
    restore.armForwardRestore();
    restore.onChartStreamReady({ symbol: 'ETH/USD' });
    restore.onChartStreamReady({ symbol: 'btcusd' });
    await vi.advanceTimersByTimeAsync(900);
    restore.onChartStreamReady({ symbol: 'BTC-USD' });
    await vi.advanceTimersByTimeAsync(900);
    expect(eventTypes()).toEqual([]);
    await vi.advanceTimersByTimeAsync(200);
    expect(eventTypes()[0]).toBe('forward_restore_chart_ready');
    expect(state.events[0]!.context).toEqual({ symbol: 'BTC-USD' });
    await vi.runAllTimersAsync();
    restore.onChartStreamReady({ symbol: 'btcusd' });
    await vi.runAllTimersAsync();
    expect(eventTypes().filter((t) => t === 'forward_restore_chart_ready')).toHaveLength(1);
  });

  it('a cancelled timer leaves the restore armed', async () => {
    const { restore, eventTypes } = setUp();
    restore.armForwardRestore();
    restore.onChartStreamReady({ symbol: 'BTC/USD' });
    restore.cancelPendingRestore();
    await vi.advanceTimersByTimeAsync(2000);
    expect(eventTypes()).toEqual([]);
    expect(restore.isArmed()).toBe(true);
  });

  it('retries after accounts appear only when a restore was skipped for them', async () => {
    const { restore, state, eventTypes } = setUp([]);
    restore.retryRestoreAfterAccounts();
    expect(restore.isArmed()).toBe(false);
    restore.armForwardRestore();
    restore.onChartStreamReady({ symbol: 'BTC/USD' });
    await vi.advanceTimersByTimeAsync(1000 + 20100);
    expect(eventTypes()).toEqual(['forward_restore_chart_ready', 'forward_restore_skipped']);
    state.accounts = [keyAccount];
    restore.retryRestoreAfterAccounts();
    await vi.runAllTimersAsync();
    expect(eventTypes().slice(2)).toEqual([
      'forward_restore_chart_ready',
      'forward_restore_batch',
      'forward_restore_starting',
      'forward_restore_initialized',
    ]);
  });
});
