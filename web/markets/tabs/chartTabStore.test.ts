import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AttachedAlgo, ChartTab } from './chartTabModel';
import { createChartTabStore } from './chartTabStore';

const NOW = 1_700_000_000_000;

function tab(tabId: string, extra: Partial<ChartTab> = {}): ChartTab {
  return {
    tabId,
    asset: 'AAPL',
    timeframe: 'D1',
    indicators: [],
    orvantelixAlgos: [],
    fundamentalsSymbolOverride: 'AAPL',
    ...extra,
  };
}

function setup(tabs: ChartTab[] = [tab('t1'), tab('t2')]) {
  const writes: [string, Partial<ChartTab>][] = [];
  const updateChartTab = vi.fn(async (tabId: string, fields: Partial<ChartTab>) => {
    writes.push([tabId, structuredClone(fields)]);
  });
  const store = createChartTabStore({ updateChartTab, now: () => NOW });
  store.getState().setChartTabs(tabs);
  const tabOf = (id: string) => store.getState().chartTabs.find((t) => t.tabId === id)!;
  return { store, writes, tabOf, updateChartTab };
}

describe('chart-tab actions', () => {
  let env: ReturnType<typeof setup>;
  beforeEach(() => {
    env = setup();
  });

  it('setChartTabAsset sets asset and timeframe, clears the override and writes the three fields', () => {
    const before = env.store.getState().chartTabs;
    env.store.getState().setChartTabAsset('t1', 'MSFT');
    expect(env.tabOf('t1')).toMatchObject({ asset: 'MSFT', timeframe: 'D1', fundamentalsSymbolOverride: null });
    expect(env.writes).toEqual([['t1', { asset: 'MSFT', timeframe: 'D1', fundamentalsSymbolOverride: null }]]);
    expect(env.store.getState().chartTabs).not.toBe(before);
    expect(env.tabOf('t2')).toBe(before[1]);
  });

  it('an unknown tab id changes nothing and writes nothing', () => {
    const before = env.store.getState().chartTabs;
    env.store.getState().setChartTabTimeframe('nope', 'W1');
    env.store.getState().appendChartTabOrvantelixAlgo('nope', { bundlePath: 'x.json' });
    expect(env.store.getState().chartTabs).toBe(before);
    expect(env.writes).toEqual([]);
  });

  it.each([
    ['a symbol', '  msft ', 'msft'],
    ['blanks', '   ', null],
    ['no text', 42, null],
  ])('setChartTabFundamentalsSymbol with %s', (_, symbol, expected) => {
    env.store.getState().setChartTabFundamentalsSymbol('t1', symbol);
    expect(env.tabOf('t1').fundamentalsSymbolOverride).toBe(expected);
    expect(env.writes).toEqual([['t1', { fundamentalsSymbolOverride: expected }]]);
  });

  it('indicator actions keep the list in order and write it even when the index is outside', () => {
    const s = env.store.getState();
    s.appendChartTabIndicator('t1', { indicatorId: 'sma', params: { period: 20 } });
    s.appendChartTabIndicator('t1', { indicatorId: 'ema' });
    s.replaceChartTabIndicatorAt('t1', 1, { indicatorId: 'rsi', extra: 1 } as never);
    s.replaceChartTabIndicatorAt('t1', -1, { indicatorId: 'x' });
    s.replaceChartTabIndicatorAt('t1', 2, { indicatorId: 'x' });
    s.removeChartTabIndicatorAt('t1', 5);
    s.removeChartTabIndicatorAt('t1', 0);
    expect(env.tabOf('t1').indicators).toEqual([{ indicatorId: 'rsi', params: {} }]);
    expect(env.writes.map(([, fields]) => fields.indicators?.map((i) => i.indicatorId))).toEqual([
      ['sma'],
      ['sma', 'ema'],
      ['sma', 'rsi'],
      ['sma', 'rsi'],
      ['sma', 'rsi'],
      ['sma', 'rsi'],
      ['rsi'],
    ]);
  });

  it('appendChartTabIndicator counts a missing list as empty', () => {
    const { store, tabOf } = setup([tab('t1', { indicators: undefined as never })]);
    store.getState().appendChartTabIndicator('t1', { indicatorId: 'sma' });
    expect(tabOf('t1').indicators).toEqual([{ indicatorId: 'sma', params: {} }]);
  });

  it('attaches an algo with cleaned fields and a new id when none is given', () => {
    env.store.getState().appendChartTabOrvantelixAlgo('t1', {
      bundlePath: '  C:\\b\\trend.morvex.json ',
      forwardParams: { fast: 5, slow: { type: 'INT', value: 20 } },
      fundamentalsPaths: [' fundamentals/AAPL.json.gz ', '', null, '  '],
      includeFactors: 'yes',
      timerIntervalMs: 1500.7,
    });
    const algo = env.tabOf('t1').orvantelixAlgos[0]!;
    expect(algo).toEqual({
      id: expect.stringMatching(new RegExp(`^zv-algo-${NOW}-[0-9a-z]{7}$`)),
      bundlePath: 'C:\\b\\trend.morvex.json',
      label: 'trend',
      forwardParams: { fast: { type: 'int', value: '5' }, slow: { type: 'int', value: '20' } },
      fundamentalsPaths: ['fundamentals/AAPL.json.gz'],
      includeFactors: false,
      timerIntervalMs: 1500,
      forwardRunActive: false,
      forwardRunError: null,
      attachedAtMs: NOW,
      forwardRunStartedAtMs: null,
    });
    expect(env.writes).toEqual([['t1', { orvantelixAlgos: [algo] }]]);
  });

  it.each([[0], [-5], ['250'], [Number.NaN], [Infinity]])('timerIntervalMs %s gives none', (value) => {
    env.store.getState().appendChartTabOrvantelixAlgo('t1', { bundlePath: 'a.json', id: ' given ', timerIntervalMs: value });
    expect(env.tabOf('t1').orvantelixAlgos[0]).toMatchObject({ id: 'given', timerIntervalMs: null });
  });

  it('a blank bundle path attaches nothing', () => {
    env.store.getState().appendChartTabOrvantelixAlgo('t1', { bundlePath: '   ' });
    expect(env.tabOf('t1').orvantelixAlgos).toEqual([]);
    expect(env.writes).toEqual([]);
  });

  function withAlgo(extra: Partial<AttachedAlgo> = {}) {
    env.store.getState().appendChartTabOrvantelixAlgo('t1', { bundlePath: 'a.json', id: 'A1' });
    env.store.getState().patchChartTabOrvantelixAlgoById('t1', 'A1', {});
    const current = env.tabOf('t1').orvantelixAlgos[0]!;
    env.store.getState().setChartTabs([tab('t1', { orvantelixAlgos: [{ ...current, ...extra }] }), tab('t2')]);
    env.writes.length = 0;
  }

  it('patch changes only the fields it holds', () => {
    withAlgo({ includeFactors: true, timerIntervalMs: 500 });
    env.store.getState().patchChartTabOrvantelixAlgoById('t1', ' A1 ', {
      fundamentalsPaths: 'not a list',
      forwardRunError: '  boom  ',
    });
    expect(env.tabOf('t1').orvantelixAlgos[0]).toMatchObject({
      fundamentalsPaths: [],
      forwardRunError: 'boom',
      includeFactors: true,
      timerIntervalMs: 500,
    });
    env.store.getState().patchChartTabOrvantelixAlgoById('t1', 'A1', { timerIntervalMs: -1, forwardRunError: '  ' });
    expect(env.tabOf('t1').orvantelixAlgos[0]).toMatchObject({ timerIntervalMs: null, forwardRunError: null });
    env.store.getState().patchChartTabOrvantelixAlgoById('t1', '  ', { includeFactors: true });
    expect(env.writes).toHaveLength(2);
  });

  it('deactivating keeps the start time, activating again keeps it and clears the error', () => {
    withAlgo({ forwardRunError: 'old' });
    const s = env.store.getState();
    s.setOrvantelixAlgoForwardRunActive('t1', 'A1', true);
    expect(env.tabOf('t1').orvantelixAlgos[0]).toMatchObject({
      forwardRunActive: true,
      forwardRunError: null,
      forwardRunStartedAtMs: NOW,
    });
    s.patchChartTabOrvantelixAlgoById('t1', 'A1', { forwardRunError: 'later' });
    s.setOrvantelixAlgoForwardRunActive('t1', 'A1', 0);
    expect(env.tabOf('t1').orvantelixAlgos[0]).toMatchObject({
      forwardRunActive: false,
      forwardRunError: 'later',
      forwardRunStartedAtMs: NOW,
    });
    withAlgo({ forwardRunStartedAtMs: 1234.9 });
    env.store.getState().setOrvantelixAlgoForwardRunActive('t1', 'A1', 'yes');
    expect(env.tabOf('t1').orvantelixAlgos[0]!.forwardRunStartedAtMs).toBe(1234);
  });

  it('removes an algo by index; an index outside changes nothing but still writes', () => {
    withAlgo();
    env.store.getState().removeChartTabOrvantelixAlgoAt('t1', 3);
    env.store.getState().removeChartTabOrvantelixAlgoAt('t1', 0);
    expect(env.writes.map(([, f]) => f.orvantelixAlgos?.length)).toEqual([1, 0]);
  });

  it('a failed file write is not reported', async () => {
    const store = createChartTabStore({ updateChartTab: () => Promise.reject(new Error('disk')), now: () => NOW });
    store.getState().setChartTabs([tab('t1')]);
    store.getState().setChartTabTimeframe('t1', 'W1');
    await Promise.resolve();
    expect(store.getState().chartTabs[0]!.timeframe).toBe('W1');
  });

  it('setChartTabs and setActiveChartTabId change memory only', () => {
    env.store.getState().setChartTabs(null);
    env.store.getState().setActiveChartTabId('t9');
    expect(env.store.getState()).toMatchObject({ chartTabs: [], activeChartTabId: 't9' });
    expect(env.updateChartTab).not.toHaveBeenCalled();
  });
});
