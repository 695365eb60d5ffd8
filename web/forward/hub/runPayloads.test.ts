import { describe, expect, it, vi } from 'vitest';
import type { RequestResult } from '../../frame';
import { scriptParamTypes } from '../../workspace';
import {
  BULK_SCOPE_OPTIONS,
  bulkTimeframeOptions,
  bundleRunModules,
  clearBulkForwardState,
  defaultFundamentalsPath,
  defaultScriptParamType,
  fetchBulkForwardEditState,
  fetchBulkForwardStatus,
  fundamentalsPathsOf,
  normalizeSymbolEntry,
  objectItems,
  primarySymbolFor,
  scopeToTargetMode,
  scriptInputsFromRows,
  selectedFundamentalsPaths,
  targetModeToScope,
} from './runPayloads';

describe('vocabulary', () => {
  it('maps scopes to wire target modes both ways', () => {
    expect(BULK_SCOPE_OPTIONS).toEqual([
      { id: 'all_stocks', label: 'All Stocks' },
      { id: 'all_crypto', label: 'All Crypto' },
      { id: 'selected', label: 'Selected Stocks & Crypto' },
    ]);
    expect(BULK_SCOPE_OPTIONS.map((o) => scopeToTargetMode(o.id))).toEqual(['all_equity', 'all_crypto', 'listed']);
    expect(['all_equity', 'all_crypto', 'listed'].map((m) => targetModeToScope(m as 'listed'))).toEqual([
      'all_stocks',
      'all_crypto',
      'selected',
    ]);
    expect(bulkTimeframeOptions.map((o) => o.id)).toEqual([
      '1Min',
      '5Min',
      '15Min',
      '30Min',
      '1Hour',
      '4Hour',
      '1D',
      '1Week',
    ]);
    expect(defaultScriptParamType).toBe(scriptParamTypes[0]?.id);
  });
});

describe('payload functions', () => {
  it('builds script inputs in the names’ order', () => {
    expect(
      scriptInputsFromRows(['FAST', 'SLOW', 'X'], { FAST: { type: ' float ', value: ' 1.5 ' }, SLOW: { type: '' } }),
    ).toEqual([
      { name: 'FAST', type: 'float', value: '1.5' },
      { name: 'SLOW', type: 'str', value: '' },
      { name: 'X', type: 'str', value: '' },
    ]);
  });

  it.each([
    [{ path: ' a ', paths: ['b'] }, ['a']],
    [{ path: '', paths: ['b', ' ', 3, 'c'] }, ['b', 'c']],
    [[{ path: 'a' }], []],
    [null, []],
  ])('fundamentalsPathsOf(%j)', (block, paths) => {
    expect(fundamentalsPathsOf(block)).toEqual(paths);
  });

  it.each([
    [undefined, 'fundamentals/AAPL.json.gz'],
    [[], 'fundamentals/AAPL.json.gz'],
    [[{ id: 'fundamentals/MSFT.json.gz' }, { id: 'fundamentals-open/AAPL.json.gz' }], 'fundamentals-open/AAPL.json.gz'],
    [[{ id: 'fundamentals/MSFT.json.gz' }], 'fundamentals/AAPL.json.gz'],
    // The exact file wins over an AAPL file listed before it.
    [[{ id: 'fundamentals-open/AAPL.json.gz' }, { id: 'fundamentals/AAPL.json.gz' }], 'fundamentals/AAPL.json.gz'],
    [[{ id: 'AAPL.json.gz' }, { id: ' fundamentals/AAPL.json.gz ' }], 'fundamentals/AAPL.json.gz'],
    [[{ id: 'AAPL.json.gz' }, { id: 'fundamentals-open/AAPL.json.gz' }], 'AAPL.json.gz'],
    [[null, { id: 3 }, { id: '' }, 'fundamentals/AAPL.json.gz'], 'fundamentals/AAPL.json.gz'],
  ])('defaultFundamentalsPath(%j)', (options, path) => {
    expect(defaultFundamentalsPath(options)).toBe(path);
  });

  it.each([
    [['msft'], ['fundamentals/X.json.gz', ''], ['fundamentals/X.json.gz']],
    [['MSFT', ' '], [], ['fundamentals-open/MSFT.json.gz']],
  ])('selectedFundamentalsPaths(%j, %j)', (symbols, chosen, paths) => {
    expect(selectedFundamentalsPaths(symbols, chosen)).toEqual(paths);
  });

  it.each([
    [[' tsla ', 'aapl'], [], 'TSLA'],
    [[], ['fundamentals/msft.json.gz'], 'MSFT'],
    [[], [], 'AAPL'],
  ])('primarySymbolFor(%j, %j) is %s', (symbols, paths, symbol) => {
    expect(primarySymbolFor('selected', symbols, paths)).toBe(symbol);
  });

  it.each([
    [
      { symbol: 'btc/usd', name: 'Bitcoin' },
      { id: 'btc/usd', label: 'btc/usd', supportingText: 'Bitcoin' },
    ],
    [
      { symbol: ' aapl ', name: '  ' },
      { id: 'AAPL', label: 'aapl' },
    ],
    [{ symbol: '', name: 'x' }, null],
    ['AAPL', null],
  ])('normalizeSymbolEntry(%j)', (entry, option) => {
    expect(normalizeSymbolEntry(entry)).toEqual(option);
  });

  it('keeps only the objects of a list', () => {
    expect(objectItems([{ a: 1 }, 2, null, [3], { b: 2 }])).toEqual([{ a: 1 }, { b: 2 }]);
    expect(objectItems({ a: 1 })).toEqual([]);
  });
});

function fakeClient(status: number, data: unknown, failureMessage = '') {
  const calls: Array<{ operation: string; address: string; init?: RequestInit; logFailure: unknown }> = [];
  const client = {
    backendBaseUrl: () => Promise.resolve('http://127.0.0.1:8123'),
    clearCachedBackendPort: vi.fn(),
    backendFetch: (operation: string, address: string, init?: RequestInit, options?: { logFailure?: unknown }) => {
      calls.push({ operation, address, init, logFailure: options?.logFailure });
      const failed = status >= 400;
      return Promise.resolve({
        res: { ok: !failed, status } as Response,
        data,
        text: JSON.stringify(data),
        failure: failed ? { failed, message: failureMessage, body: data } : null,
      } as RequestResult);
    },
  };
  return { client, calls };
}

describe('local bulk-forward routes', () => {
  it('asks for the status uncached under its operation name', async () => {
    const { client, calls } = fakeClient(200, { running: true, clear_revision: 2 });
    vi.spyOn(Date, 'now').mockReturnValue(1234);
    expect(await fetchBulkForwardStatus({ logFailure: false }, client)).toEqual({ running: true, clear_revision: 2 });
    expect(await fetchBulkForwardEditState(client)).toEqual({ running: true, clear_revision: 2 });
    vi.restoreAllMocks();
    expect(calls).toEqual([
      {
        operation: 'py-core.bulkForward.status',
        address: 'http://127.0.0.1:8123/bulk-forward/status?cb=1234',
        init: { cache: 'no-store' },
        logFailure: false,
      },
      {
        operation: 'py-core.bulkForward.editState',
        address: 'http://127.0.0.1:8123/bulk-forward/edit-state?cb=1234',
        init: { cache: 'no-store' },
        logFailure: true,
      },
    ]);
  });

  it('clears with an empty JSON body and then forgets the engine port', async () => {
    const { client, calls } = fakeClient(200, { ok: true });
    expect(await clearBulkForwardState(client)).toEqual({ ok: true });
    expect(calls[0]).toMatchObject({
      operation: 'py-core.bulkForward.clear',
      address: 'http://127.0.0.1:8123/bulk-forward/clear',
      init: { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}', cache: 'no-store' },
    });
    expect(client.clearCachedBackendPort).toHaveBeenCalledTimes(1);
  });

  it.each([
    [
      'status',
      (c: ReturnType<typeof fakeClient>['client']) => fetchBulkForwardStatus({}, c),
      'bulk-forward/status HTTP 503',
    ],
    [
      'edit-state',
      (c: ReturnType<typeof fakeClient>['client']) => fetchBulkForwardEditState(c),
      'bulk-forward/edit-state HTTP 503',
    ],
    ['clear', (c: ReturnType<typeof fakeClient>['client']) => clearBulkForwardState(c), 'bulk-forward/clear HTTP 503'],
  ])('a failed %s answer without a classified message throws its route text', async (_name, call, text) => {
    const { client } = fakeClient(503, '');
    await expect(call(client)).rejects.toThrow(text);
    expect(client.clearCachedBackendPort).not.toHaveBeenCalled();
  });

  it('a failed answer throws the classified message and keeps the cached port', async () => {
    const { client } = fakeClient(500, { detail: 'disk full' }, 'disk full');
    await expect(clearBulkForwardState(client)).rejects.toThrow('disk full');
    expect(client.clearCachedBackendPort).not.toHaveBeenCalled();
  });
});

describe('the workspace of a run from its bundle', () => {
  it.each([
    [
      'the entry and every file',
      { entryFlatFilename: 'main.py', files: [{ flatFilename: 'main.py', content: 'x = 1' }, { flatFilename: 'lib.a.py' }] },
      {
        entry_filename: 'main.py',
        workspace_modules: [
          { filename: 'main.py', content: 'x = 1' },
          { filename: 'lib.a.py', content: '' },
        ],
      },
    ],
    [
      'entries that are no objects are left out, fields that are no texts are empty',
      { entryFlatFilename: 7, files: [null, ['a.py'], 'b.py', { flatFilename: 3, content: { text: 'x' } }] },
      { entry_filename: '', workspace_modules: [{ filename: '', content: '' }] },
    ],
    [
      'no file list',
      { entryFlatFilename: 'main.py', files: 'main.py' },
      { entry_filename: 'main.py', workspace_modules: [] },
    ],
  ])('%s', (_name, artifact, modules) => {
    expect(bundleRunModules(artifact)).toEqual(modules);
  });
});
