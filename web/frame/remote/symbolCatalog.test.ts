import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const fetchMock = vi.fn<typeof fetch>();

beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal('fetch', fetchMock);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.resetModules(); // a fresh catalogue, as after a page load
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function answerJson(value: unknown) {
  fetchMock.mockImplementation(async (input) =>
    String(input).endsWith('/api/v1/misc/log') ? new Response('{}') : new Response(JSON.stringify(value)),
  );
}

const catalogueCalls = () => fetchMock.mock.calls.filter(([url]) => String(url).endsWith('/all_symbols'));

async function freshCatalogue() {
  const errors = await import('../errors');
  const toast = vi.spyOn(errors, 'toastError').mockReturnValue('');
  const module = await import('./symbolCatalog');
  return { ...module, shown: () => toast.mock.calls.map(([text]) => text) };
}

const mixed = ['fundamentals/AAPL.json.gz', 7, 'FUNDAMENTALS-OPEN/SPY.json.gz', 'fundamentals/'];

describe('loadSymbolCatalog', () => {
  it.each([
    ['a list', mixed],
    ['a list under symbols', { symbols: mixed }],
  ])('takes the file names from %s', async (_, answer) => {
    answerJson(answer);
    const { loadSymbolCatalog, useSymbolCatalogStore } = await freshCatalogue();
    await loadSymbolCatalog();
    expect(useSymbolCatalogStore.getState()).toEqual({
      symbols: ['AAPL.json.gz', 'SPY.json.gz'],
      loaded: true,
      loading: false,
      error: null,
    });
  });

  it('shares one request among callers and does not repeat a finished load', async () => {
    answerJson(['fundamentals/A.json.gz']);
    const { loadSymbolCatalog, useSymbolCatalogStore } = await freshCatalogue();
    const first = loadSymbolCatalog();
    expect(useSymbolCatalogStore.getState().loading).toBe(true);
    const second = loadSymbolCatalog();
    expect(second).toBe(first);
    await Promise.all([first, second]);
    await loadSymbolCatalog();
    expect(catalogueCalls()).toHaveLength(1);
  });

  it('shows a failure once, keeps it, and does not retry', async () => {
    answerJson({ items: [] });
    const { loadSymbolCatalog, useSymbolCatalogStore, shown } = await freshCatalogue();
    await expect(loadSymbolCatalog()).resolves.toBeUndefined();
    expect(shown()).toEqual(['getAllSymbols: expected a JSON array']);
    expect(useSymbolCatalogStore.getState()).toEqual({
      symbols: [],
      loaded: true,
      loading: false,
      error: 'getAllSymbols: expected a JSON array',
    });
    await loadSymbolCatalog();
    expect(catalogueCalls()).toHaveLength(1);
    expect(shown()).toHaveLength(1);
  });

  it('settles with the friendly text when the service cannot be reached', async () => {
    fetchMock.mockRejectedValue(new TypeError('Failed to fetch'));
    const { loadSymbolCatalog, useSymbolCatalogStore, shown } = await freshCatalogue();
    const { errorToMessage } = await import('../errors');
    await loadSymbolCatalog();
    const expected = errorToMessage(new TypeError('Failed to fetch'), 'Could not load symbols.');
    expect(useSymbolCatalogStore.getState()).toMatchObject({ loaded: true, error: expected });
    expect(shown()).toEqual([expected]);
  });
});
