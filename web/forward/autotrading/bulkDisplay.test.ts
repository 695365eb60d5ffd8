import { describe, expect, it } from 'vitest';
import {
  activeForwardRuns,
  bulkBadgeVariant,
  bulkDisplayState,
  bulkScopeLabel,
  bulkSummary,
  bulkSymbolCount,
  cleanStringList,
  cloudAccentIndex,
  cloudBulkErrorText,
  formatElapsed,
  forwardInputsText,
  hasChartTicker,
  lastUpdatedText,
  maskedRunnerAddress,
  packageBadgeIndex,
  storedNumber,
} from './bulkDisplay';
import type { ChartTab } from '../../markets';

describe('bulk status display', () => {
  it.each([
    [{ running: true }, 'RUNNING', 'accent'],
    [{ running: 1 }, 'RUNNING', 'accent'],
    [{ running: false, pending_resume: false, state: { bulk_run_id: 'b' } }, 'STOPPED', 'section'],
    [{ pending_resume: true }, 'PENDING RESUME', undefined],
    [{ pending_resume: true, state: { bulk_run_id: 'b' } }, 'PENDING RESUME', undefined],
  ])('%j is %s', (status, state, variant) => {
    expect(bulkDisplayState(status as never)).toBe(state);
    expect(bulkBadgeVariant(bulkDisplayState(status as never))).toBe(variant);
  });

  it.each([
    [{ symbols: ['A', 'B'] }, 2],
    [{ symbols: [], equity_symbols: ['A', 'B'], crypto_symbols: ['X/Y'] }, 3],
    [{ equity_symbols: 'A', crypto_symbols: ['X/Y'] }, 1],
    [null, 0],
  ])('counts symbols of %j', (state, count) => {
    expect(bulkSymbolCount(state)).toBe(count);
  });

  it('cleans lists and labels scopes', () => {
    expect(cleanStringList([' a ', null, '', 3])).toEqual(['a', '3']);
    expect(cleanStringList('a')).toEqual([]);
    expect(['all_equity', 'all_crypto', ' listed ', 'other', ''].map(bulkScopeLabel)).toEqual([
      'All equities',
      'All crypto',
      'Listed symbols',
      'other',
      '—',
    ]);
  });

  it.each([
    [
      {
        state: {
          target_mode: 'listed',
          equity_symbols: ['A', 'B'],
          crypto_symbols: ['X/Y'],
          period_minutes: '15',
          paper: true,
        },
      },
      ['Listed symbols', '3 in rotation', '15 min / cycle', 'Yes'],
    ],
    [{ state: { period_minutes: 'x', paper: 'yes' } }, ['—', '—', '—', '—']],
    [{ state: 'bad' }, ['—', '—', '—', '—']],
    [{ state: { paper: false, period_minutes: 0.5 } }, ['—', '—', '0.5 min / cycle', 'No']],
  ])('summary of %j', (status, values) => {
    expect(bulkSummary(status as never).map(([, value]) => value)).toEqual(values);
  });

  it('shows stored numbers and update times', () => {
    expect([storedNumber(3), storedNumber('4'), storedNumber('x'), storedNumber(null)]).toEqual(['3', '4', '—', '—']);
    expect(lastUpdatedText('not a time', () => 'formatted')).toBe('not a time');
    expect(lastUpdatedText('2026-01-01T00:00:00Z', () => 'formatted')).toBe('formatted');
    expect(lastUpdatedText('  ', () => 'formatted')).toBeUndefined();
  });

  it('rewrites a cloud stop reason', () => {
    expect(cloudBulkErrorText('bulk_stopped:max_runtime_reached')).toBe('Stopped: max runtime reached');
    expect(cloudBulkErrorText(' other ')).toBe('other');
    expect(cloudBulkErrorText(5)).toBe('');
  });
});

describe('forward-run card formats', () => {
  it.each([
    [59_999, '59s'],
    [61_000, '1m 1s'],
    [3_725_000, '1h 2m'],
    [49 * 3_600_000, '2d 1h'],
    [-1, '—'],
    [Number.NaN, '—'],
  ])('elapsed %d is %s', (ms, text) => {
    expect(formatElapsed(ms)).toBe(text);
  });

  it.each([
    [{}, 'None'],
    [null, 'None'],
    [{ a: 1 }, '1 param: a'],
    [{ a: 1, b: 1, c: 1, d: 1, e: 1 }, '5 params: a, b, c, d…'],
  ])('inputs of %j', (params, text) => {
    expect(forwardInputsText(params)).toBe(text);
  });

  it.each([
    ['AAPL', true],
    ['', false],
    ['Chart', false],
    ['chart 12', false],
    ['Chart2', true],
  ])('ticker of %j', (asset, has) => {
    expect(hasChartTicker(asset)).toBe(has);
  });

  it('lists active algos, tabs in store order, the same symbol twice', () => {
    const algo = (id: string, active: unknown) => ({ id, forwardRunActive: active });
    const tabs = [
      { tabId: 'a', asset: 'AAPL', orvantelixAlgos: [algo('1', true), algo('2', 'true')] },
      { tabId: 'b', asset: 'AAPL', orvantelixAlgos: [algo('3', true)] },
      { tabId: 'c', asset: 'MSFT' },
    ] as unknown as ChartTab[];
    expect(activeForwardRuns(tabs).map(({ tab, algo: a }) => `${tab.tabId}:${a.id}`)).toEqual(['a:1', 'b:3']);
  });
});

describe('runner card helpers', () => {
  it.each([
    ['https://host.example:8443/api/v1', 'https://***/api/v1'],
    ['http://127.0.0.1:9000', 'http://***'],
    ['host/path', 'host/path'],
  ])('masks %s', (url, masked) => {
    expect(maskedRunnerAddress(url)).toBe(masked);
  });

  it('hashes ids and package names steadily', () => {
    expect(cloudAccentIndex('runner-1')).toBe(cloudAccentIndex('runner-1'));
    expect(cloudAccentIndex('a')).toBe(97 % 4);
    expect(packageBadgeIndex('Pandas ')).toBe(packageBadgeIndex('pandas'));
    for (const id of ['x', 'a much longer endpoint id that overflows 32 bits', '']) {
      expect(cloudAccentIndex(id)).toBeGreaterThanOrEqual(0);
      expect(cloudAccentIndex(id)).toBeLessThan(4);
    }
  });
});
