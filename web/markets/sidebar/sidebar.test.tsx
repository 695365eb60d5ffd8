import { act, cleanup, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { normalizeChartTabs } from '../tabs/chartTabs';
import { useSymbolsSidebar } from './SymbolsSidebar';
import { filterRows, quoteRequestRows, rowClickAction, sortAndFilterSymbols } from './symbolPanels';
import { TradeWatchlistProvider, parseWatchlist, useTradeWatchlist, type WatchlistConfig } from './TradeWatchlist';

afterEach(cleanup);

function fakeConfig(stored: unknown, options: { failRead?: boolean; failWrite?: boolean } = {}) {
  const writes: unknown[] = [];
  let resolveInit: () => void = () => undefined;
  const ready = new Promise<void>((resolve) => (resolveInit = resolve));
  const config: WatchlistConfig = {
    init: () => ready,
    get: () => {
      if (options.failRead) throw new Error('read failed');
      return stored;
    },
    set: async (_key, value) => {
      if (options.failWrite) throw new Error('write failed');
      writes.push(value);
    },
  };
  return { config, writes, open: () => resolveInit() };
}

function Probe() {
  const { entries, loaded, isWatched, toggle } = useTradeWatchlist();
  return (
    <div>
      <p data-testid="state">{`${loaded ? 'loaded' : 'loading'}:${entries.map((e) => `${e.symbol}/${e.assetType}`).join(',')}`}</p>
      <p data-testid="watched">{String(isWatched('AAPL', 'equity'))}</p>
      <button type="button" onClick={() => toggle(' AAPL ', 'equity')}>
        aapl
      </button>
      <button type="button" onClick={() => toggle('BTC/USD', 'crypto')}>
        btc
      </button>
      <button type="button" onClick={() => toggle(' ', 'equity')}>
        blank
      </button>
    </div>
  );
}

// The first render of a test file loads the UI kit, which takes a while on a loaded machine.
describe('the watchlist', { timeout: 30_000 }, () => {
  it.each([
    [
      'keeps usable entries in order',
      {
        entries: [
          { symbol: '  AAPL ', assetType: 'equity' },
          { symbol: 'MSFT', assetType: 'stock' },
          { symbol: '', assetType: 'crypto' },
        ],
      },
      [{ symbol: 'AAPL', assetType: 'equity' }],
    ],
    ['ignores a value without a list', { entries: 'x' }, []],
    ['ignores a non-object', null, []],
    [
      'drops items that are not objects',
      { entries: [1, { symbol: 5, assetType: 'crypto' }] },
      [{ symbol: '5', assetType: 'crypto' }],
    ],
  ])('parseWatchlist %s', (_, stored, expected) => {
    expect(parseWatchlist(stored)).toEqual(expected);
  });

  it('loads once, then each toggle writes the whole list', async () => {
    const { config, writes, open } = fakeConfig({ entries: [{ symbol: 'MSFT', assetType: 'equity' }] });
    render(
      <TradeWatchlistProvider config={config}>
        <Probe />
      </TradeWatchlistProvider>,
    );
    expect(screen.getByTestId('state').textContent).toBe('loading:');
    await act(async () => open());
    expect(screen.getByTestId('state').textContent).toBe('loaded:MSFT/equity');
    await act(async () => screen.getByText('aapl').click());
    await act(async () => screen.getByText('btc').click());
    expect(screen.getByTestId('state').textContent).toBe('loaded:MSFT/equity,AAPL/equity,BTC/USD/crypto');
    expect(screen.getByTestId('watched').textContent).toBe('true');
    await act(async () => screen.getByText('aapl').click());
    await act(async () => screen.getByText('blank').click());
    expect(screen.getByTestId('state').textContent).toBe('loaded:MSFT/equity,BTC/USD/crypto');
    expect(writes).toEqual([
      {
        entries: [
          { symbol: 'MSFT', assetType: 'equity' },
          { symbol: 'AAPL', assetType: 'equity' },
        ],
      },
      {
        entries: [
          { symbol: 'MSFT', assetType: 'equity' },
          { symbol: 'AAPL', assetType: 'equity' },
          { symbol: 'BTC/USD', assetType: 'crypto' },
        ],
      },
      {
        entries: [
          { symbol: 'MSFT', assetType: 'equity' },
          { symbol: 'BTC/USD', assetType: 'crypto' },
        ],
      },
    ]);
  });

  it('counts a failed read as empty and loaded, and keeps a change whose write failed', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { config, open } = fakeConfig(null, { failRead: true, failWrite: true });
    render(
      <TradeWatchlistProvider config={config}>
        <Probe />
      </TradeWatchlistProvider>,
    );
    await act(async () => open());
    expect(screen.getByTestId('state').textContent).toBe('loaded:');
    await act(async () => screen.getByText('aapl').click());
    expect(screen.getByTestId('state').textContent).toBe('loaded:AAPL/equity');
    expect(errors.mock.calls.map((c) => c[0])).toEqual([
      'Failed to load trade watchlist:',
      'Failed to save trade watchlist:',
    ]);
    errors.mockRestore();
  });

  it.each<[string, () => unknown, string]>([
    ['useTradeWatchlist', () => useTradeWatchlist(), 'useTradeWatchlist must be used within TradeWatchlistProvider'],
    ['useSymbolsSidebar', () => useSymbolsSidebar(), 'useSymbolsSidebar must be used within SymbolsSidebarProvider'],
  ])('%s throws outside its provider', (_, hook, message) => {
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => renderHook(hook)).toThrow(message);
    quiet.mockRestore();
  });
});

describe('the list panels', () => {
  const symbols = (n: number) => Array.from({ length: n }, (_, i) => ({ symbol: `S${String(i).padStart(5, '0')}` }));

  it('sorts by symbol and filters symbol or name in any letter case', () => {
    const list = [
      { symbol: 'MSFT', name: 'Microsoft' },
      { symbol: 'AAPLW', name: 'x' },
      { symbol: 'AAPL', name: 'Apple' },
      { symbol: 'ZZ', name: 'Big aapl fund' },
      { name: 'no symbol' },
    ];
    expect(sortAndFilterSymbols(list, ' aapl ').map((s) => s.symbol)).toEqual(['AAPL', 'AAPLW', 'ZZ']);
    expect(sortAndFilterSymbols(list, '').map((s) => s.symbol ?? '')).toEqual(['', 'AAPL', 'AAPLW', 'MSFT', 'ZZ']);
    expect(filterRows(list, 'nothing')).toEqual([]);
  });

  it.each([
    ['a short list asks for every row once', 3, { start: 0, stop: 0 }, 300, 3, ['S00000', 'S00002']],
    [
      'at the top: the leading 20 rows cover the screen and its margin',
      5000,
      { start: 0, stop: 0 },
      300,
      20,
      ['S00000', 'S00019'],
    ],
    [
      'after scrolling: the leading rows, then the window with 5 rows each side',
      5000,
      { start: 100, stop: 107 },
      300,
      38,
      ['S00000', 'S00112'],
    ],
    ['at the end the window stops at the last row', 5000, { start: 4990, stop: 4999 }, 300, 35, ['S00000', 'S04999']],
  ])('%s', (_, count, range, height, wanted, ends) => {
    const picked = quoteRequestRows(symbols(count), range, height).map((s) => s.symbol);
    expect(picked).toHaveLength(wanted);
    expect([picked[0], picked[picked.length - 1]]).toEqual(ends);
    expect(new Set(picked).size).toBe(picked.length);
  });

  it('asks per pair of asset type and symbol in the watchlist', () => {
    const rows = [
      { symbol: 'X', assetType: 'equity' },
      { symbol: 'X', assetType: 'crypto' },
      { symbol: 'X', assetType: 'equity' },
    ];
    expect(quoteRequestRows(rows, { start: 0, stop: 0 }, 300, (r) => `${r.assetType}:${r.symbol}`)).toHaveLength(2);
  });

  const tabs = normalizeChartTabs([
    { tabId: 'a', asset: 'AAPL', timeframe: '1h' },
    { tabId: 'b', asset: 'MSFT', timeframe: '' },
    { tabId: 'p', asset: 'Chart', timeframe: 'D1' },
  ]);
  it.each([
    [
      'the active tab shows it: ask in the active-tab form',
      'aapl',
      'a',
      { kind: 'ask', variant: 'active-tab', symbol: 'AAPL', timeframe: '1h' },
    ],
    [
      'another tab shows it: ask in the other-tab form',
      'AAPL',
      'b',
      { kind: 'ask', variant: 'other-tab', symbol: 'AAPL', timeframe: 'D1', tabId: 'a' },
    ],
    ['no tab shows it: open with the active tab timeframe', 'NVDA', 'a', { kind: 'open', symbol: 'NVDA', timeframe: '1h' }],
    ['the placeholder is active', 'NVDA', 'p', { kind: 'open', symbol: 'NVDA', timeframe: 'D1' }],
    ['an empty symbol', ' ', 'a', { kind: 'none' }],
  ])('a row click when %s', (_, symbol, active, action) => {
    expect(rowClickAction(symbol, tabs, active)).toEqual(action);
  });
});

describe('a symbol row', { timeout: 30_000 }, () => {
  it('shows a live price as soon as the quote moves, without the list drawing again', async () => {
    const { QuoteStore } = await import('../data/marketStores');
    const { SymbolRow } = await import('./SymbolsSidebar');
    QuoteStore.getState().clear();
    QuoteStore.getState().mergeQuotes({ AAPL: { price: 293.33, change: 1, changePercent: 0.34 } });
    const getQuotes = () => QuoteStore.getState().getQuotes();
    render(
      <TradeWatchlistProvider config={fakeConfig([]).config}>
        <SymbolRow
          index={0}
          style={{}}
          symbols={[{ symbol: 'AAPL', name: 'Apple', assetType: 'equity' }]}
          getQuotes={getQuotes}
          quotesLoading={false}
          onSymbolClick={() => undefined}
          quoteCount={1}
        />
      </TradeWatchlistProvider>,
    );
    expect(screen.getByTestId('symbol-price').textContent).toContain('293.33');
    act(() => QuoteStore.getState().setLivePrice('AAPL', 295.1, Date.now()));
    expect(screen.getByTestId('symbol-price').textContent).toContain('295.10');
  });
});
