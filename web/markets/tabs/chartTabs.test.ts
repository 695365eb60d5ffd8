import { describe, expect, it } from 'vitest';
import { createMemoryFileService } from '../../frame';
import { CHART_TABS_FILE, updateChartTab } from './chartTabs';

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

  it('clears the leftovers of its own interrupted writes before its first write, and nothing else', async () => {
    const files = createMemoryFileService({
      [CHART_TABS_FILE]: file,
      [`${CHART_TABS_FILE}.tmp-0123456789`]: 'half',
      'app_config.json.tmp-0123456789': 'another writer',
    });
    await updateChartTab('t1', { asset: 'NVDA' }, { files });
    expect([...files.files.keys()].sort()).toEqual(['app_config.json.tmp-0123456789', CHART_TABS_FILE]);
    files.files.set(`${CHART_TABS_FILE}.tmp-abcdefghij`, 'a write still in flight');
    await updateChartTab('t1', { asset: 'AAPL' }, { files });
    expect(files.files.has(`${CHART_TABS_FILE}.tmp-abcdefghij`)).toBe(true);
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
