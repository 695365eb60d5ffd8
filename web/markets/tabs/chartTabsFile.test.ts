// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryFileService } from '../../frame';
import {
  CHART_TABS_FILE,
  ChartTabsFile,
  findChartTabForSymbol,
  isEmptyChartAsset,
  normalizeAttachedAlgo,
  normalizeAttachedAlgos,
  normalizeChartTabs,
  readForwardParamDefaults,
  saveForwardParamDefaults,
  updateChartTab,
  withoutPlaceholderTabs,
} from './chartTabs';
import type { ChartTab } from './chartTabModel';
import { ChartTabStore, provideChartTabWriter } from './chartTabStore';

const tab = (tabId: string, asset: string, extra: Record<string, unknown> = {}) => ({
  tabId,
  asset,
  timeframe: 'D1',
  ...extra,
});
const fileOf = (tabs: unknown[], activeTabId: string | null) => JSON.stringify({ tabs, activeTabId });
const stored = (files: ReturnType<typeof createMemoryFileService>) => JSON.parse(files.files.get(CHART_TABS_FILE)!);

describe('ChartTabsFile.delete', () => {
  const three = [tab('a', 'AAPL'), tab('b', 'MSFT'), tab('c', 'NVDA')];
  it.each([
    ['the active middle tab makes the one before it active', three, 'b', 'b', 'a'],
    ['the active first tab makes the next one active', three, 'a', 'a', 'b'],
    ['the only tab leaves no active tab', [tab('a', 'AAPL')], 'a', 'a', null],
    ['a tab that is not active keeps the active id', three, 'b', 'c', 'b'],
  ])('deleting %s', async (_, tabs, active, deleted, expected) => {
    const files = createMemoryFileService({ [CHART_TABS_FILE]: fileOf(tabs, active) });
    expect(await new ChartTabsFile(files).delete(deleted)).toBe(expected);
    expect(stored(files).activeTabId).toBe(expected);
    expect(stored(files).tabs.map((t: ChartTab) => t.tabId)).not.toContain(deleted);
  });

  it('deleting an unknown id returns the stored active id and writes nothing', async () => {
    const text = fileOf(three, 'b');
    const files = createMemoryFileService({ [CHART_TABS_FILE]: text });
    expect(await new ChartTabsFile(files).delete('zzz')).toBe('b');
    expect(files.files.get(CHART_TABS_FILE)).toBe(text);
  });
});

describe('ChartTabsFile', () => {
  it('update merges only the given fields; add fills defaults and keeps the active id', async () => {
    const algos = [{ id: 'x', bundlePath: '/b/x.morvex.json' }];
    const files = createMemoryFileService({
      [CHART_TABS_FILE]: fileOf([tab('a', 'AAPL', { indicators: [{ indicatorId: 'sma' }], orvantelixAlgos: algos })], 'a'),
    });
    const file = new ChartTabsFile(files);
    await file.update('a', { timeframe: '1h' });
    expect(stored(files).tabs[0]).toEqual(
      tab('a', 'AAPL', { timeframe: '1h', indicators: [{ indicatorId: 'sma' }], orvantelixAlgos: algos }),
    );
    const added = await file.add({ asset: 'MSFT', fundamentalsSymbolOverride: 'X' } as Partial<ChartTab>);
    expect(added).toEqual({
      tabId: expect.stringMatching(/^tab-\d+-[a-z0-9]{1,7}$/),
      asset: 'MSFT',
      timeframe: 'D1',
      indicators: [],
      orvantelixAlgos: [],
    });
    expect(stored(files)).toEqual({ tabs: [expect.anything(), added], activeTabId: 'a' });
  });

  it('reads a missing, damaged or odd file as no tabs', async () => {
    const initials: Record<string, string>[] = [
      {},
      { [CHART_TABS_FILE]: '{"tabs":[' },
      { [CHART_TABS_FILE]: '[1]' },
      { [CHART_TABS_FILE]: '{"tabs":3}' },
    ];
    for (const initial of initials) {
      expect(await new ChartTabsFile(createMemoryFileService(initial)).get()).toEqual({ tabs: [], activeTabId: null });
    }
    const files = createMemoryFileService({ [CHART_TABS_FILE]: '{"tabs":[{"tabId":"a"}]}' });
    expect(await new ChartTabsFile(files).get()).toEqual({ tabs: [{ tabId: 'a' }], activeTabId: null });
  });

  it('moves a damaged file aside before it writes over it, and keeps a good one in place', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-01-05T10:20:30.456Z'));
    try {
      const files = createMemoryFileService({ [CHART_TABS_FILE]: '{"tabs":[{"tabId":"lost' });
      const file = new ChartTabsFile(files);
      await file.save([tab('p', 'Chart')], 'p');
      expect(files.files.get('chart_tabs.corrupt-2026-01-05T10-20-30-456Z.json')).toBe('{"tabs":[{"tabId":"lost');
      expect(stored(files)).toEqual({ tabs: [tab('p', 'Chart')], activeTabId: 'p' });
      await file.save([tab('q', 'AAPL')], 'q');
      expect([...files.files.keys()].sort()).toEqual(['chart_tabs.corrupt-2026-01-05T10-20-30-456Z.json', CHART_TABS_FILE]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('lands a burst of store actions so that the file ends as the store', async () => {
    const files = createMemoryFileService({
      [CHART_TABS_FILE]: fileOf([tab('t1', 'AAPL', { indicators: [], orvantelixAlgos: [] })], 't1'),
    });
    provideChartTabWriter((tabId, fields) => updateChartTab(tabId, fields, { files }));
    const store = ChartTabStore.getState();
    store.setChartTabs(normalizeChartTabs([tab('t1', 'AAPL', { indicators: [], orvantelixAlgos: [] })]));
    store.setChartTabTimeframe('t1', '1h');
    store.appendChartTabIndicator('t1', { indicatorId: 'sma', params: { length: 5 } });
    store.appendChartTabIndicator('t1', { indicatorId: 'ema' });
    store.removeChartTabIndicatorAt('t1', 0);
    store.setChartTabAsset('t1', 'MSFT', '4h');
    store.appendChartTabOrvantelixAlgo('t1', { bundlePath: ' /w/trend.morvex.json ' });
    store.setChartTabFundamentalsSymbol('t1', ' NVDA ');
    await updateChartTab('none', {}, { files });
    const memory = ChartTabStore.getState().chartTabs[0]!;
    expect(stored(files).tabs[0]).toEqual(JSON.parse(JSON.stringify(memory)));
    expect(memory).toMatchObject({
      asset: 'MSFT',
      timeframe: '4h',
      indicators: [{ indicatorId: 'ema', params: {} }],
      fundamentalsSymbolOverride: 'NVDA',
    });
    provideChartTabWriter(async () => undefined);
  });
});

describe('normalisation', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(1_700_000_000_000));
  });
  afterEach(() => vi.useRealTimers());

  it('takes the list over the older fields, and migrates the older single strategy', () => {
    expect(
      normalizeAttachedAlgos({ orvantelixAlgos: [{ id: 'a', bundlePath: 'x.morvex.json' }], orvantelixAlgoPath: 'y' }).map(
        (a) => a.id,
      ),
    ).toEqual(['a']);
    expect(
      normalizeAttachedAlgos({ orvantelixAlgoPath: 'C:/x/my-algo.morvex.json', orvantelixForwardParams: { n: 5 } }),
    ).toEqual([
      {
        id: 'migrated-Cxmyalgomorvexjson',
        bundlePath: 'C:/x/my-algo.morvex.json',
        label: 'my-algo',
        forwardParams: { n: { type: 'int', value: '5' } },
        fundamentalsPaths: [],
        includeFactors: false,
        timerIntervalMs: null,
        forwardRunActive: false,
        forwardRunError: null,
        attachedAtMs: null,
        forwardRunStartedAtMs: null,
      },
    ]);
    const long = `/${'a'.repeat(60)}.json`;
    expect(normalizeAttachedAlgos({ orvantelixAlgoPath: long })[0]!.id).toBe(`migrated-${'a'.repeat(44)}json`);
    expect(normalizeAttachedAlgos({ orvantelixAlgos: [], orvantelixAlgoPath: ' ' })).toEqual([]);
    expect(normalizeAttachedAlgos(null)).toEqual([]);
  });

  it.each([
    [
      'no id and no time: a new id and now',
      {},
      { id: expect.stringMatching(/^zv-algo-1700000000000-/), attachedAtMs: 1_700_000_000_000 },
    ],
    ['the time in an earlier id', { id: 'zv-algo-1600000000123-abc' }, { attachedAtMs: 1_600_000_000_123 }],
    ['an id without a time', { id: 'migrated-x' }, { attachedAtMs: null }],
    ['a timer of 0', { timerIntervalMs: 0 }, { timerIntervalMs: null }],
    ['a negative timer', { timerIntervalMs: -5 }, { timerIntervalMs: null }],
    ['a timer text that is no number', { timerIntervalMs: 'abc' }, { timerIntervalMs: null }],
    ['a fractional timer', { timerIntervalMs: 1500.7 }, { timerIntervalMs: 1500 }],
    [
      'paths and flags',
      { fundamentalsPaths: [' a ', '', null, 3], includeFactors: 'yes', forwardRunActive: true, forwardRunError: '  ' },
      { fundamentalsPaths: ['a', '3'], includeFactors: false, forwardRunActive: true, forwardRunError: null },
    ],
    ['a stored label', { label: ' Mine ' }, { label: 'Mine' }],
  ])('normalizeAttachedAlgo: %s', (_, fields, expected) => {
    expect(normalizeAttachedAlgo({ bundlePath: ' /b/trend.morvex.json ', ...fields })).toMatchObject({
      bundlePath: '/b/trend.morvex.json',
      label: 'trend',
      ...expected,
    });
  });

  it('drops strategies without a bundle path, and the older fields of a tab', () => {
    expect(normalizeAttachedAlgo({ bundlePath: ' ' })).toBeNull();
    expect(normalizeAttachedAlgo('x')).toBeNull();
    expect(
      normalizeChartTabs([{ tabId: 'a', asset: 'X', indicators: 'bad', orvantelixAlgoPath: '/p.json', extra: 1 }]),
    ).toEqual([
      {
        tabId: 'a',
        asset: 'X',
        indicators: [],
        extra: 1,
        orvantelixAlgos: [expect.objectContaining({ id: 'migrated-pjson', label: 'p' })],
      },
    ]);
  });

  it('reads and merges the forward-parameter defaults, and survives bad storage', () => {
    localStorage.clear();
    expect(readForwardParamDefaults()).toEqual({});
    saveForwardParamDefaults({ a: 5, b: { type: ' FLOAT ', value: 1.5 } });
    saveForwardParamDefaults({ b: null });
    saveForwardParamDefaults([1]);
    expect(readForwardParamDefaults()).toEqual({ a: { type: 'int', value: '5' }, b: { type: 'int', value: '' } });
    localStorage.setItem('vaskel-dor-orvantelix-forward-param-defaults', '{bad');
    expect(readForwardParamDefaults()).toEqual({});
  });
});

describe('tests on tabs', () => {
  it.each([
    ['', true],
    ['Chart', true],
    [' chart 2 ', true],
    ['CHART 10', true],
    ['chart', false],
    ['Chart12', false],
    ['AAPL', false],
    [undefined, true],
  ])('isEmptyChartAsset(%j) is %j', (asset, empty) => {
    expect(isEmptyChartAsset(asset)).toBe(empty);
  });

  it('finds the first tab with a ticker that shows the symbol', () => {
    const tabs = normalizeChartTabs([tab('p', 'Chart'), tab('x', 'chart 3'), tab('b', 'BTC/USD'), tab('c', 'btc/usd')]);
    expect(findChartTabForSymbol(tabs, ' btc/usd ')).toBe('b');
    expect(findChartTabForSymbol(tabs, 'chart')).toBeNull();
    expect(findChartTabForSymbol(tabs, '')).toBeNull();
    expect(withoutPlaceholderTabs<ChartTab>(tabs).map((t) => t.tabId)).toEqual(['x', 'b', 'c']);
    expect(withoutPlaceholderTabs('x')).toEqual([]);
  });
});
