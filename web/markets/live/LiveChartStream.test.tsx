import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppStore, type TradingAccount } from '../../frame';
import { QuoteStore, StreamTimingStore } from '../data/marketStores';
import { OhlcCacheStore } from '../data/ohlcCache';
import type { ForwardRunServices, HubFrame } from '../forward/forwardRunSlot';
import { CHART_WATCH_RUN_ID, LiveChartStream, type LiveStreamDeps } from './LiveChartStream';
import type { ChartTab } from '../tabs/chartTabModel';
import { ChartTabStore } from '../tabs/chartTabStore';

// Wednesday 10:00 in New York: the market is open.
const OPEN = '2024-01-10T15:00:00Z';

const keyAccount = {
  id: 'a',
  name: 'A',
  apiKey: 'PKTEST1234',
  secret: 'secret-1',
  alpaca_auth: 'api_key',
  torvane_active: true,
} as unknown as TradingAccount;
const oauthAccount = {
  id: 'o',
  name: 'O',
  apiKey: '',
  secret: '',
  alpaca_auth: 'oauth',
  zv_oauth_link_id: 'link-1',
  torvane_active: true,
} as unknown as TradingAccount;

const tab = (tabId: string, asset: string, timeframe = 'D1'): ChartTab => ({
  tabId,
  asset,
  timeframe,
  indicators: [],
  orvantelixAlgos: [],
  fundamentalsSymbolOverride: null,
});

const normal = (s: unknown) =>
  String(s ?? '')
    .replace(/[^A-Za-z0-9]/g, '')
    .toUpperCase();
const symbolsMatch = (a: unknown, b: unknown) => {
  const x = String(a ?? '').trim();
  const y = String(b ?? '').trim();
  if (x === '' || y === '') return false;
  return x.toLowerCase() === y.toLowerCase() || (normal(x) !== '' && normal(x) === normal(y));
};

/** The forward-run hub as the stream sees it: what was sent, the listeners, and its connection's openings. */
function hubDouble() {
  const sent: Record<string, unknown>[] = [];
  const listeners = new Set<(frame: HubFrame) => void>();
  const openings = new Set<() => void>();
  const services: Partial<ForwardRunServices> = {
    connectForwardHub: vi.fn(async () => {}),
    startChartWatch: (payload) => void sent.push({ action: 'chart_watch', ...(payload as object) }),
    stopChartWatch: () => void sent.push({ action: 'stop' }),
    addRunListener: (runId, callback) => {
      if (runId === CHART_WATCH_RUN_ID) listeners.add(callback);
    },
    removeRunListener: (_runId, callback) => void listeners.delete(callback),
    onHubReconnect: (callback) => {
      openings.add(callback);
      return () => void openings.delete(callback);
    },
    symbolsMatch,
    frameMatchesSymbol: (frame, symbol) =>
      Array.isArray(frame.symbols) && frame.symbols.length > 0
        ? frame.symbols.some((s) => symbolsMatch(s, symbol))
        : symbolsMatch(frame.symbol, symbol),
    onChartStreamReady: vi.fn(),
    cancelPendingRestore: vi.fn(),
  };
  return {
    services,
    sent,
    listeners,
    emit: (frame: HubFrame) => act(() => [...listeners].forEach((listener) => listener(frame))),
    /** The connection closed and opened again: the hub forgets its listeners, then calls the openings. */
    reopen: () => {
      listeners.clear();
      [...openings].forEach((callback) => callback());
    },
    watches: () => sent.filter((frame) => frame.action === 'chart_watch').map((frame) => (frame.symbol as string[])[0]),
    actions: () => sent.map((frame) => (frame.action === 'stop' ? 'stop' : `watch ${(frame.symbol as string[])[0]}`)),
  };
}

type Hub = ReturnType<typeof hubDouble>;

function depsFor(services: Partial<ForwardRunServices>) {
  const quoteAnswer = { success: true, quotes: { AAPL: { bid: 101, ask: 103 } }, alpaca_request_ms: 7 };
  return {
    services: () => services,
    fetchQuotes: vi.fn<LiveStreamDeps['fetchQuotes']>(async () => quoteAnswer),
    fetchQuotesOAuth: vi.fn<LiveStreamDeps['fetchQuotesOAuth']>(async () => quoteAnswer),
    getOAuthBrokerToken: vi.fn<LiveStreamDeps['getOAuthBrokerToken']>(async () => ({ oauthToken: 'tok' })),
    now: () => Date.now(),
  };
}

function Harness({ deps }: { deps: LiveStreamDeps }) {
  LiveChartStream(deps);
  return null;
}

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

async function start(hub: Hub | null, tabs: ChartTab[], active: string, account: TradingAccount | null = keyAccount) {
  const deps = depsFor(hub ? hub.services : {});
  act(() => {
    AppStore.getState().setAccounts(account ? [account] : []);
    ChartTabStore.getState().setChartTabs(tabs);
    ChartTabStore.getState().setActiveChartTabId(active);
  });
  const view = render(<Harness deps={deps} />);
  await flush();
  return { deps, view };
}

const seedBar = (symbol: string, t = '2024-01-10T00:00:00Z') =>
  OhlcCacheStore.getState().setOHLC(symbol, 'D1', [{ t, o: 100, h: 105, l: 95, c: 100, v: 1000 }]);
const lastBar = (symbol: string, timeframe = 'D1') => OhlcCacheStore.getState().getOHLC(symbol, timeframe)?.bars?.at(-1);
const setVisibility = (state: 'visible' | 'hidden') =>
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  vi.setSystemTime(new Date(OPEN));
  OhlcCacheStore.getState().clearCache();
  StreamTimingStore.getState().clearStreamTick();
  QuoteStore.getState().clear();
  setVisibility('visible');
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  act(() => {
    AppStore.getState().setAccounts([]);
    ChartTabStore.getState().setChartTabs([]);
    ChartTabStore.getState().setActiveChartTabId(null);
  });
});

describe('LiveChartStream: the watch', { timeout: 30_000 }, () => {
  it('sends nothing and polls nothing while the forward-run slot has no hub', async () => {
    const { deps } = await start(null, [tab('t1', 'AAPL')], 't1');
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(deps.fetchQuotes).not.toHaveBeenCalled();
  });

  it.each([
    ['a placeholder tab', tab('t1', 'Chart 2'), keyAccount],
    ['an account without credentials', tab('t1', 'AAPL'), { ...keyAccount, secret: '' } as TradingAccount],
    ['no active account', tab('t1', 'AAPL'), { ...keyAccount, torvane_active: false } as TradingAccount],
  ])('watches nothing for %s', async (_name, chartTab, account) => {
    const hub = hubDouble();
    const { deps } = await start(hub, [chartTab], 't1', account);
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(hub.sent).toEqual([]);
    expect(hub.listeners.size).toBe(0);
    expect(deps.fetchQuotes).not.toHaveBeenCalled();
  });

  it('sends the watch for the active tab with the key pair, and a stop before the next tab’s watch', async () => {
    const hub = hubDouble();
    await start(hub, [tab('t1', 'aapl'), tab('t2', 'BTC/USD', '1Hour')], 't1');
    expect(hub.sent).toEqual([
      {
        action: 'chart_watch',
        alpaca: { api_key: 'PKTEST1234', secret: 'secret-1' },
        symbol: ['AAPL'],
        paper: true,
        asset_type: 'equity',
        data_feed: 'iex',
        timeframe_ui: 'D1',
      },
    ]);
    act(() => ChartTabStore.getState().setActiveChartTabId('t2'));
    await flush();
    expect(hub.actions()).toEqual(['watch AAPL', 'stop', 'watch BTC/USD']);
    expect(hub.sent[2]).toMatchObject({ asset_type: 'crypto', timeframe_ui: '1Hour' });
    expect(hub.listeners.size).toBe(1);

    act(() => ChartTabStore.getState().setChartTabs([tab('t1', 'aapl'), tab('t2', 'BTC/USD', '1D')]));
    await flush();
    expect(hub.actions().slice(3)).toEqual(['stop', 'watch BTC/USD']);

    act(() => ChartTabStore.getState().setActiveChartTabId(null));
    await flush();
    expect(hub.actions().slice(5)).toEqual(['stop']);
    expect(hub.listeners.size).toBe(0);
  });

  it('watches with a fresh broker token for an OAuth account', async () => {
    const hub = hubDouble();
    const { deps } = await start(hub, [tab('t1', 'AAPL')], 't1', oauthAccount);
    expect(deps.getOAuthBrokerToken).toHaveBeenCalled();
    expect(hub.sent[0]).toMatchObject({ alpaca: { oauth_token: 'tok' }, symbol: ['AAPL'] });
  });

  it('drops a failing watch silently and sends again on the next trigger', async () => {
    const hub = hubDouble();
    const connect = vi
      .fn()
      .mockRejectedValueOnce(new Error('Forward run hub: WebSocket error'))
      .mockResolvedValue(undefined);
    hub.services.connectForwardHub = connect;
    await start(hub, [tab('t1', 'AAPL')], 't1');
    expect(hub.sent).toEqual([]);
    act(() => window.dispatchEvent(new Event('online')));
    await flush();
    expect(hub.watches()).toEqual(['AAPL']);
  });

  it('registers again and re-sends on every opening of the hub, on becoming visible and on coming online', async () => {
    const hub = hubDouble();
    await start(hub, [tab('t1', 'AAPL')], 't1');
    expect(hub.watches()).toEqual(['AAPL']);

    act(() => hub.reopen());
    await flush();
    expect(hub.listeners.size).toBe(1);
    expect(hub.watches()).toEqual(['AAPL', 'AAPL']);

    act(() => document.dispatchEvent(new Event('visibilitychange')));
    await flush();
    act(() => window.dispatchEvent(new Event('online')));
    await flush();
    expect(hub.watches()).toEqual(['AAPL', 'AAPL', 'AAPL', 'AAPL']);

    setVisibility('hidden');
    act(() => document.dispatchEvent(new Event('visibilitychange')));
    await flush();
    expect(hub.watches()).toHaveLength(4);
  });

  it('stops watching when it goes away', async () => {
    const hub = hubDouble();
    const { view } = await start(hub, [tab('t1', 'AAPL')], 't1');
    view.unmount();
    expect(hub.actions()).toEqual(['watch AAPL', 'stop']);
    act(() => hub.reopen());
    window.dispatchEvent(new Event('online'));
    await flush();
    expect(hub.actions()).toEqual(['watch AAPL', 'stop']);
  });
});

describe('LiveChartStream: frames', { timeout: 30_000 }, () => {
  it('writes bars and ticks of the watched symbol only, and records the tick time', async () => {
    const hub = hubDouble();
    seedBar('AAPL');
    seedBar('MSFT');
    await start(hub, [tab('t1', 'AAPL')], 't1');

    hub.emit({ run_id: CHART_WATCH_RUN_ID, type: 'chart_tick', symbol: 'MSFT', price: 1, t: '2024-01-10T14:59:00Z' });
    hub.emit({
      run_id: CHART_WATCH_RUN_ID,
      type: 'chart_ohlc',
      symbol: 'MSFT',
      bar: { t: '2024-01-11T00:00:00Z', o: 1, h: 1, l: 1, c: 1, v: 1 },
    });
    expect(lastBar('MSFT')?.c).toBe(100);
    expect(OhlcCacheStore.getState().getOHLC('MSFT', 'D1')?.bars).toHaveLength(1);
    expect(StreamTimingStore.getState().lastStreamTickReceivedAt).toBeNull();

    QuoteStore.getState().mergeQuotes({ AAPL: { price: 100, change: 2, changePercent: 2.04 } });
    hub.emit({ run_id: CHART_WATCH_RUN_ID, type: 'chart_tick', symbol: 'aapl', price: 110, t: '2024-01-10T14:59:00Z' });
    expect(lastBar('AAPL')).toMatchObject({ c: 110, h: 110, l: 95 });
    // The symbol's quote follows the stream (sidebar, ticket and positions read it), with the tick's time.
    expect(QuoteStore.getState().quotes.AAPL).toMatchObject({
      price: 110,
      change: 12,
      at: Date.parse('2024-01-10T14:59:00Z'),
    });
    expect(QuoteStore.getState().quotes.MSFT).toBeUndefined();
    expect(StreamTimingStore.getState()).toMatchObject({
      lastStreamTickEventT: '2024-01-10T14:59:00Z',
      lastStreamTickReceivedAt: Date.parse(OPEN),
    });

    hub.emit({
      run_id: CHART_WATCH_RUN_ID,
      type: 'chart_ohlc',
      symbol: 'AAPL',
      bar: { t: '2024-01-11T00:00:00Z', o: 2, h: 3, l: 1, c: 2.5, v: 9 },
    });
    expect(OhlcCacheStore.getState().getOHLC('AAPL', 'D1')?.bars).toHaveLength(2);
    expect(lastBar('AAPL')).toMatchObject({ t: '2024-01-11T00:00:00Z', c: 2.5 });
  });

  it('starts no series from a streamed bar where no bars were loaded', async () => {
    const hub = hubDouble();
    await start(hub, [tab('t1', 'AAPL')], 't1');
    hub.emit({
      run_id: CHART_WATCH_RUN_ID,
      type: 'chart_ohlc',
      symbol: 'AAPL',
      bar: { t: '2024-01-11T00:00:00Z', o: 2, h: 3, l: 1, c: 2.5, v: 9 },
    });
    expect(OhlcCacheStore.getState().getOHLC('AAPL', 'D1')?.bars ?? []).toHaveLength(0);
  });

  it("leaves yesterday's daily bar alone when a tick belongs to another day", async () => {
    const hub = hubDouble();
    seedBar('AAPL', '2024-01-09T00:00:00Z');
    await start(hub, [tab('t1', 'AAPL')], 't1');
    hub.emit({ run_id: CHART_WATCH_RUN_ID, type: 'chart_tick', symbol: 'AAPL', price: 120, t: '2024-01-10T14:59:00Z' });
    expect(lastBar('AAPL')?.c).toBe(100);
  });

  it('matches a crypto pair written without its slash', async () => {
    const hub = hubDouble();
    OhlcCacheStore.getState().setOHLC('BTC/USD', 'D1', [{ t: '2024-01-10T00:00:00Z', o: 1, h: 1, l: 1, c: 1, v: 1 }]);
    await start(hub, [tab('t1', 'BTC/USD')], 't1');
    expect(hub.sent[0]).toMatchObject({ symbol: ['BTC/USD'] });
    hub.emit({ run_id: CHART_WATCH_RUN_ID, type: 'chart_tick', symbol: 'BTCUSD', price: 2, t: '' });
    expect(lastBar('BTC/USD')?.c).toBe(2);
  });

  it('tells the restore when the stream of the tab starts, and cancels it when the watch stops', async () => {
    const hub = hubDouble();
    await start(hub, [tab('t1', 'AAPL', '1Hour')], 't1');
    hub.emit({ run_id: CHART_WATCH_RUN_ID, type: 'chart_started', symbols: ['MSFT'], timeframe_ui: '1Hour' });
    expect(hub.services.onChartStreamReady).not.toHaveBeenCalled();
    hub.emit({ run_id: CHART_WATCH_RUN_ID, type: 'chart_started', symbols: ['AAPL'], timeframe_ui: ' ' });
    expect(hub.services.onChartStreamReady).toHaveBeenCalledWith({ symbol: 'AAPL', timeframe: '1Hour' });
    hub.emit({ run_id: CHART_WATCH_RUN_ID, type: 'chart_started', symbol: 'AAPL', timeframe_ui: ' 4Hour ' });
    expect(hub.services.onChartStreamReady).toHaveBeenLastCalledWith({ symbol: 'AAPL', timeframe: '4Hour' });
    hub.emit({ run_id: CHART_WATCH_RUN_ID, type: 'stopped' });
    expect(hub.services.cancelPendingRestore).toHaveBeenCalledTimes(1);
  });

  it('forgets the last tick time when the symbol changes', async () => {
    const hub = hubDouble();
    await start(hub, [tab('t1', 'AAPL'), tab('t2', 'MSFT')], 't1');
    hub.emit({ run_id: CHART_WATCH_RUN_ID, type: 'chart_tick', symbol: 'AAPL', price: 1, t: '2024-01-10T14:59:00Z' });
    expect(StreamTimingStore.getState().lastStreamTickReceivedAt).not.toBeNull();
    act(() => ChartTabStore.getState().setActiveChartTabId('t2'));
    await flush();
    expect(StreamTimingStore.getState().lastStreamTickReceivedAt).toBeNull();
  });
});

describe('LiveChartStream: the quote fallback', { timeout: 30_000 }, () => {
  it('polls every 2 s while the stream is stale and moves the last bar to the mid price', async () => {
    const hub = hubDouble();
    seedBar('AAPL');
    const { deps } = await start(hub, [tab('t1', 'AAPL')], 't1');
    expect(deps.fetchQuotes).toHaveBeenCalledTimes(1);
    expect(deps.fetchQuotes).toHaveBeenCalledWith('PKTEST1234', 'secret-1', ['AAPL'], 'equity');
    expect(lastBar('AAPL')?.c).toBe(102);
    expect(StreamTimingStore.getState().quoteAlpacaRequestMs).toBe(7);
    // The fallback never counts as the stream delivering.
    expect(StreamTimingStore.getState().lastStreamTickReceivedAt).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    expect(deps.fetchQuotes).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['daily', 'D1', 14_999, 0],
    ['daily', 'D1', 15_000, 1],
    ['hourly', '1Hour', 15_000, 0],
    ['hourly', '1Hour', 44_999, 0],
    ['hourly', '1Hour', 45_000, 1],
  ])('%s bars: a last tick %j ms old at the poll makes %j requests', async (_name, timeframe, age, requests) => {
    const hub = hubDouble();
    const { deps } = await start(hub, [tab('t1', 'AAPL', timeframe)], 't1');
    expect(deps.fetchQuotes).toHaveBeenCalledTimes(1);
    StreamTimingStore.getState().setLastStreamTick('2024-01-10T15:00:00Z', Date.now() + 2_000 - age);
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    expect(deps.fetchQuotes).toHaveBeenCalledTimes(1 + requests);
  });

  it.each([
    ['Saturday noon', '2024-01-13T17:00:00Z', 'AAPL', 0],
    ['16:00 in New York', '2024-01-10T21:00:00Z', 'AAPL', 0],
    ['Saturday noon, crypto', '2024-01-13T17:00:00Z', 'BTC/USD', 1],
  ])('%s: %s makes %j requests', async (_name, now, asset, requests) => {
    vi.setSystemTime(new Date(now));
    const hub = hubDouble();
    const { deps } = await start(hub, [tab('t1', asset)], 't1');
    expect(deps.fetchQuotes).toHaveBeenCalledTimes(requests);
  });

  it('makes no request while the window is hidden', async () => {
    setVisibility('hidden');
    const hub = hubDouble();
    const { deps } = await start(hub, [tab('t1', 'AAPL')], 't1');
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(deps.fetchQuotes).not.toHaveBeenCalled();
    setVisibility('visible');
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    expect(deps.fetchQuotes).toHaveBeenCalledTimes(1);
  });

  it('backs off 4, 8, 16, 32 and 60 s after failures and returns to 2 s after a good answer', async () => {
    const hub = hubDouble();
    const deps = depsFor(hub.services);
    const times: number[] = [];
    let failing = 6;
    deps.fetchQuotes.mockImplementation(async () => {
      times.push(Date.now());
      if (failing-- > 0) {
        if (failing % 2 === 0) throw new Error('Failed to fetch quotes');
        return { success: false, error: 'nope' };
      }
      return { success: true, quotes: {} };
    });
    act(() => {
      AppStore.getState().setAccounts([keyAccount]);
      ChartTabStore.getState().setChartTabs([tab('t1', 'AAPL')]);
      ChartTabStore.getState().setActiveChartTabId('t1');
    });
    render(<Harness deps={deps} />);
    await act(() => vi.advanceTimersByTimeAsync(4_000 + 8_000 + 16_000 + 32_000 + 60_000 + 60_000 + 2_000 + 2_000));
    const gaps = times.slice(1).map((t, i) => t - times[i]!);
    expect(gaps).toEqual([4_000, 8_000, 16_000, 32_000, 60_000, 60_000, 2_000, 2_000]);
  });

  it('reuses an OAuth token for 240 s and asks again for a new link id', async () => {
    const hub = hubDouble();
    const { deps } = await start(hub, [tab('t1', 'AAPL')], 't1', oauthAccount);
    const watchTokens = 1;
    expect(deps.fetchQuotesOAuth).toHaveBeenCalledWith('tok', ['AAPL'], 'equity');
    expect(deps.getOAuthBrokerToken).toHaveBeenCalledTimes(watchTokens + 1);
    await act(() => vi.advanceTimersByTimeAsync(238_000));
    expect(deps.fetchQuotesOAuth.mock.calls.length).toBeGreaterThan(100);
    expect(deps.getOAuthBrokerToken).toHaveBeenCalledTimes(watchTokens + 1);
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    expect(deps.getOAuthBrokerToken).toHaveBeenCalledTimes(watchTokens + 2);

    act(() => AppStore.getState().setAccounts([{ ...oauthAccount, zv_oauth_link_id: 'link-2' } as TradingAccount]));
    await flush();
    // A new set-up: one token for its watch and a fresh one for its first poll.
    expect(deps.getOAuthBrokerToken).toHaveBeenCalledTimes(watchTokens + 2 + 2);
  });

  it('without a token skips the request without counting a failure; a failing token request counts', async () => {
    const hub = hubDouble();
    const deps = depsFor(hub.services);
    deps.getOAuthBrokerToken.mockResolvedValue(undefined);
    act(() => {
      AppStore.getState().setAccounts([oauthAccount]);
      ChartTabStore.getState().setChartTabs([tab('t1', 'AAPL')]);
      ChartTabStore.getState().setActiveChartTabId('t1');
    });
    render(<Harness deps={deps} />);
    await flush();
    const asked = () => deps.getOAuthBrokerToken.mock.calls.length;
    const before = asked();
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    expect(asked()).toBe(before + 1);
    deps.getOAuthBrokerToken.mockRejectedValue(new Error('no token'));
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    expect(asked()).toBe(before + 2);
    // One failure: the next try waits 4 s.
    await act(() => vi.advanceTimersByTimeAsync(3_999));
    expect(asked()).toBe(before + 2);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(asked()).toBe(before + 3);
    expect(deps.fetchQuotesOAuth).not.toHaveBeenCalled();
  });
});
