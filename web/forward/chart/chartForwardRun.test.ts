import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TradingAccount } from '../../frame';
import { attachedAlgo, bundleText, fakeRunEnv } from '../hub/testing/fakeRunEnv';
import { createChartForwardStarter, savedStartRequest, type ChartStartRequest } from './chartForwardRun';
import { rearmRestoreAfterLostEngine } from './lostEngine';
import type { AttachedAlgo, ChartTab } from '../../markets';

const algo = (id: string, fields: Partial<AttachedAlgo> = {}) =>
  attachedAlgo(id, {
    bundlePath: `C:\\ws\\${id}.morvex.json`,
    forwardParams: { fast: { type: 'int', value: '10' } },
    ...fields,
  });

const chartTab = (asset: string, algos: AttachedAlgo[]): ChartTab => ({
  tabId: 't1',
  asset,
  timeframe: '1Hour',
  indicators: [],
  orvantelixAlgos: algos,
  fundamentalsSymbolOverride: null,
});

function setUp(asset = 'aapl', accounts?: TradingAccount[]) {
  const fake = fakeRunEnv({ tabs: [chartTab(asset, [algo('a1')])], accounts });
  fake.state.files.set('C:\\ws\\a1.morvex.json', bundleText());
  const starter = createChartForwardStarter(fake.env);
  const actions = { patchAlgo: fake.env.patchAlgo, setAlgoRunActive: fake.env.setAlgoRunActive };
  const run = (request: Partial<ChartStartRequest> = {}) =>
    starter.startChartForwardRun(
      { ...savedStartRequest(algo('a1'), false, 'Starting'), ...request },
      { tabId: 't1', asset, timeframe: ' 5Min ' },
      actions,
    );
  const stored = () => fake.state.tabs[0]!.orvantelixAlgos[0]!;
  return { ...fake, run, stored };
}

describe('startChartForwardRun', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('sends the start built from the tab and the algo', async () => {
    const { run, state, stored } = setUp('aapl');
    const done = run({ timerIntervalMs: 250, fundamentalsPaths: ['fundamentals-open/MSFT.json.gz'], includeFactors: true });
    await vi.runAllTimersAsync();
    await done;
    const start = state.actions.find((a) => a.action === 'start')!;
    expect(start.runId).toBe('a1');
    expect(start.payload).toMatchObject({
      code: 'from orvantelix.inputs import params\nx = params.fast\n',
      entry_filename: 'main.py',
      workspace_modules: [
        { filename: 'main.py', content: expect.any(String) },
        { filename: 'lib.py', content: 'y = 1\n' },
      ],
      symbol: ['AAPL'],
      alpaca: { api_key: 'PK1', secret: 'S1' },
      paper: true,
      account: { starting_balance: 100000 },
      inputs: [{ name: 'fast', type: 'int', value: '10' }],
      asset_type: 'equity',
      data_feed: 'iex',
      warmup_bars: 200,
      timeframe_ui: '5Min',
      timer_interval_ms: 250,
      fundamentals: { token: 'session-token', path: 'fundamentals-open/MSFT.json.gz', primary: 'AAPL' },
      factors: { token: 'session-token', baseUrl: 'https://remote.test' },
      client_meta: { chartTabId: 't1', symbol: 'aapl', bundleLabel: 'a1.morvex.json' },
    });
    expect(state.events[0]).toMatchObject({
      eventType: 'connecting',
      summary: 'Starting forward run for aapl (a1.morvex.json)',
    });
    expect(stored()).toMatchObject({ forwardRunActive: true, forwardRunError: null });
  });

  it('keeps a crypto pair’s case and leaves fundamentals, factors and the timer out when not due', async () => {
    const { run, state } = setUp('btc/usd');
    const done = run();
    await vi.runAllTimersAsync();
    await done;
    const payload = state.actions.find((a) => a.action === 'start')!.payload!;
    expect(payload).toMatchObject({ symbol: ['btc/usd'], asset_type: 'crypto' });
    expect(Object.keys(payload)).not.toEqual(expect.arrayContaining(['timer_interval_ms']));
    expect(payload.fundamentals).toBeUndefined();
    expect(payload.factors).toBeUndefined();
  });

  it.each([
    [
      'Chart',
      undefined,
      'Select a ticker on this chart tab to stream forward-run data.',
      'Select a ticker on this chart tab to stream data.',
    ],
    [
      'AAPL',
      [{ torvane_active: true } as TradingAccount],
      'Connect an Alpaca account in Settings (API keys or Alpaca sign-in).',
      'Add Alpaca credentials in Settings → Accounts.',
    ],
  ])('on %j starts nothing and says why', async (asset, accounts, summary, stored) => {
    const fake = setUp(asset, accounts);
    await fake.run();
    expect(fake.state.actions).toEqual([]);
    expect(fake.state.events).toEqual([expect.objectContaining({ eventType: 'apply_skipped', level: 'warn', summary })]);
    expect(fake.stored().forwardRunError).toBe(stored);
  });

  it('reports a broken bundle on the algo and in the log', async () => {
    const fake = setUp('AAPL');
    fake.state.files.set('C:\\ws\\a1.morvex.json', 'not json');
    await fake.run();
    expect(fake.state.events).toEqual([expect.objectContaining({ eventType: 'bundle_invalid', summary: 'Invalid JSON.' })]);
    expect(fake.stored().forwardRunError).toBe('Invalid JSON.');
  });

  it('stops, waits and pauses before a re-initialization, and shows an engine error on the algo', async () => {
    const fake = setUp('AAPL');
    fake.state.answers.push({ error: 'Strategy crashed' });
    const done = fake.run({ stopFirst: true, label: 'Re-initializing' });
    await vi.runAllTimersAsync();
    await done;
    expect(fake.state.actions.map((a) => a.action)).toEqual(['stop', 'start']);
    expect(fake.stored()).toMatchObject({ forwardRunActive: false, forwardRunError: 'Strategy crashed' });
    expect(fake.state.events.map((e) => e.eventType)).toEqual(['connecting', 'connection', 'connection']);
  });
});

describe('after a lost engine', () => {
  it('arms the restore and shows no algo running, only when the last close was not clean', () => {
    let hook: () => void = () => {};
    let unclean = false;
    const setActive = vi.fn();
    const arm = vi.fn();
    rearmRestoreAfterLostEngine({
      onHubReconnect: (h) => ((hook = h), () => {}),
      wasClosedUncleanly: () => unclean,
      chartTabs: () => [chartTab('AAPL', [algo('a', { forwardRunActive: true }), algo('b')])],
      setAlgoRunActive: setActive,
      armForwardRestore: arm,
    });
    hook();
    expect(arm).not.toHaveBeenCalled();
    unclean = true;
    hook();
    expect(arm).toHaveBeenCalledTimes(1);
    expect(setActive).toHaveBeenCalledWith('t1', 'a', false);
    expect(setActive).toHaveBeenCalledTimes(1);
  });
});
