import { describe, expect, it } from 'vitest';
import { createMemoryFileService } from '../config/configFiles';
import {
  CHART_TABS_FILE,
  algoLabelFromPath,
  newAlgoId,
  normalizeForwardParams,
  ohlcCacheFootprint,
  updateChartTab,
} from './chartTabs';

describe('normalizeForwardParams', () => {
  it.each([
    ['not an object', 'x', {}],
    ['a list', [{ type: 'int', value: 1 }], {}],
    ['null', null, {}],
    [
      'object entries',
      { a: { type: ' Float ', value: 1.5 }, b: { value: null }, c: { type: '', value: 'x' }, d: {} },
      {
        a: { type: 'float', value: '1.5' },
        b: { type: 'int', value: '' },
        c: { type: 'int', value: 'x' },
        d: { type: 'int', value: '' },
      },
    ],
    [
      'bare entries',
      { n: 3, t: 'abc', f: false, l: [1, 2], z: null },
      {
        n: { type: 'int', value: '3' },
        t: { type: 'int', value: 'abc' },
        f: { type: 'int', value: 'false' },
        l: { type: 'int', value: '1,2' },
        z: { type: 'int', value: '' },
      },
    ],
  ])('%s', (_, input, expected) => {
    expect(normalizeForwardParams(input)).toEqual(expected);
  });
});

describe('algoLabelFromPath', () => {
  it.each([
    ['C:\\bundles\\trend.morvex.json', 'trend'],
    ['/home/u/x.JSON', 'x'],
    ['a/b/Mean Rev.MORVEX.JSON', 'Mean Rev'],
    ['plain', 'plain'],
    ['  spaced.json  ', 'spaced'],
    ['folder/', 'algo'],
    ['.morvex.json', 'algo'],
    ['', 'algo'],
    [undefined, 'algo'],
  ])('%s gives %s', (path, label) => {
    expect(algoLabelFromPath(path)).toBe(label);
  });
});

describe('newAlgoId', () => {
  it('is "zv-algo-", the time, "-" and seven base-36 characters', () => {
    const ids = new Set(Array.from({ length: 50 }, () => newAlgoId(1700000000123)));
    for (const id of ids) expect(id).toMatch(/^zv-algo-1700000000123-[0-9a-z]{7}$/);
    expect(ids.size).toBeGreaterThan(45);
  });
});

describe('ohlcCacheFootprint', () => {
  const utf8Bytes = (value: unknown) => new TextEncoder().encode(JSON.stringify(value)).length;

  it('sizes each series by the UTF-8 bytes of its bars, largest first, ties in key order', () => {
    const bar = { t: '2024-01-01', o: 1, h: 2, l: 0.5, c: 1.5, v: 100 };
    const cache = {
      AAPL_D1: { bars: [bar], fetched_at: 'x' },
      'É_D1': { bars: [{ ...bar, t: 'é' }] },
      MSFT_D1: { bars: [bar, bar] },
      EMPTY_D1: { fetched_at: 'x' },
      SAME_D1: { bars: [bar] },
    };
    const result = ohlcCacheFootprint(cache);
    const one = JSON.stringify([bar]).length;
    expect(result.entries).toEqual([
      { key: 'MSFT_D1', barCount: 2, bytes: JSON.stringify([bar, bar]).length },
      { key: 'AAPL_D1', barCount: 1, bytes: one },
      { key: 'SAME_D1', barCount: 1, bytes: one },
      { key: 'É_D1', barCount: 1, bytes: utf8Bytes([{ ...bar, t: 'é' }]) },
      { key: 'EMPTY_D1', barCount: 0, bytes: 2 },
    ]);
    expect(result.keyCount).toBe(5);
    expect(result.totalBars).toBe(5);
    expect(result.totalBytes).toBe(result.entries.reduce((sum, e) => sum + e.bytes, 0));
  });

  it.each([[undefined], [null], [[1, 2]], ['text']])('gives zeros for %s', (input) => {
    expect(ohlcCacheFootprint(input)).toEqual({ totalBytes: 0, totalBars: 0, keyCount: 0, entries: [] });
  });

  it('counts characters outside the basic plane as four bytes', () => {
    expect(ohlcCacheFootprint({ k: { bars: ['😀'] } }).totalBytes).toBe(new TextEncoder().encode('["😀"]').length);
  });
});

describe('updateChartTab', () => {
  const file = JSON.stringify({
    tabs: [
      { tabId: 't1', asset: 'AAPL', timeframe: 'D1', indicators: [] },
      { tabId: 't2', asset: 'MSFT', timeframe: 'H1' },
    ],
    activeTabId: 't2',
  });

  it('lays the fields over the tab and writes compact JSON', async () => {
    const files = createMemoryFileService({ [CHART_TABS_FILE]: file });
    await updateChartTab('t1', { asset: 'NVDA', fundamentalsSymbolOverride: null }, { files });
    expect(files.files.get(CHART_TABS_FILE)).toBe(
      JSON.stringify({
        tabs: [
          { tabId: 't1', asset: 'NVDA', timeframe: 'D1', indicators: [], fundamentalsSymbolOverride: null },
          { tabId: 't2', asset: 'MSFT', timeframe: 'H1' },
        ],
        activeTabId: 't2',
      }),
    );
  });

  it.each([
    ['an unknown tab', { [CHART_TABS_FILE]: file }, 'nope'],
    ['no file', {}, 't1'],
    ['a damaged file', { [CHART_TABS_FILE]: '{"tabs":[' }, 't1'],
  ])('writes nothing for %s', async (_, initial: Record<string, string>, tabId) => {
    const files = createMemoryFileService(initial);
    await updateChartTab(tabId, { asset: 'X' }, { files });
    expect(Object.fromEntries(files.files)).toEqual(initial);
  });

  it('lands quick successive changes of the same file', async () => {
    const files = createMemoryFileService({ [CHART_TABS_FILE]: file });
    await Promise.all([
      updateChartTab('t1', { asset: 'A' }, { files }),
      updateChartTab('t2', { asset: 'B' }, { files }),
      updateChartTab('t1', { timeframe: 'W1' }, { files }),
    ]);
    const tabs = JSON.parse(files.files.get(CHART_TABS_FILE)!).tabs;
    expect(tabs.map((t: { asset: string; timeframe: string }) => [t.asset, t.timeframe])).toEqual([
      ['A', 'W1'],
      ['B', 'H1'],
    ]);
  });

  it('fails when the file cannot be written', async () => {
    const files = createMemoryFileService({ [CHART_TABS_FILE]: file });
    files.rename = async () => {
      throw new Error('disk full');
    };
    await expect(updateChartTab('t1', { asset: 'X' }, { files })).rejects.toThrow('disk full');
    expect(files.files.get(CHART_TABS_FILE)).toBe(file);
  });
});
