// Live bars of the active chart tab: the engine is asked over the forward-run hub to watch the tab's symbol
// and timeframe, and its bars and ticks go into the candle cache; while the stream is stale, the broker's
// quote moves the last bar instead. The hub is reached only through the forward-run slot: while the slot is
// empty nothing is sent and the fallback, which runs beside a watch, is idle.

import { useEffect, useRef } from 'react';
import {
  AppStore,
  fetchQuotes,
  fetchQuotesOAuth,
  getOAuthBrokerToken,
  isObject,
  isPaperAccount,
  useAppStore,
  type TradingAccount,
  isFilledString,
} from '../../frame';
import { activeTradingAccount, hasBrokerCredentials } from '../data/hooks';
import { QuoteStore, StreamTimingStore } from '../data/marketStores';
import { OhlcCacheStore, selectCachedBars } from '../data/ohlcCache';
import { forwardRunServices, type ForwardRunServices, type HubFrame } from '../forward/forwardRunSlot';
import { isEmptyChartAsset } from '../tabs/chartTabs';
import {
  isStreamFresh,
  isUsMarketOpen,
  OAUTH_TOKEN_REUSE_MS,
  QUOTE_POLL_MS,
  quoteMidPrice,
  quotePollBackoffMs,
  streamFreshnessMs,
  tickFitsLastBar,
  tickMomentMs,
} from './streamHelpers';
import { useChartTabStore } from '../tabs/chartTabStore';

export const CHART_WATCH_RUN_ID = '__ide_chart_watch__';

type Hub = Pick<
  ForwardRunServices,
  | 'connectForwardHub'
  | 'startChartWatch'
  | 'stopChartWatch'
  | 'addRunListener'
  | 'removeRunListener'
  | 'onHubReconnect'
  | 'symbolsMatch'
  | 'frameMatchesSymbol'
> &
  Partial<Pick<ForwardRunServices, 'onChartStreamReady' | 'cancelPendingRestore'>>;

interface QuoteAnswer {
  success?: unknown;
  quotes?: unknown;
  alpaca_request_ms?: unknown;
}

/** What the stream reaches outside itself; tests hand in doubles. */
export interface LiveStreamDeps {
  services(): Partial<ForwardRunServices>;
  fetchQuotes(apiKey: string, secret: string, symbols: string[], type: string): Promise<QuoteAnswer>;
  fetchQuotesOAuth(token: string, symbols: string[], type: string): Promise<QuoteAnswer>;
  getOAuthBrokerToken(account: TradingAccount): Promise<{ oauthToken: string } | undefined>;
  now(): number;
}

export const liveStreamDeps: LiveStreamDeps = {
  services: forwardRunServices,
  fetchQuotes: (apiKey, secret, symbols, type) => fetchQuotes(apiKey, secret, symbols, type) as Promise<QuoteAnswer>,
  fetchQuotesOAuth: (token, symbols, type) => fetchQuotesOAuth(token, symbols, type) as Promise<QuoteAnswer>,
  getOAuthBrokerToken: (account) => getOAuthBrokerToken(account),
  now: () => Date.now(),
};

/** The hub's functions the stream needs, or null while the slot does not hold them all. */
function hubOf(services: Partial<ForwardRunServices>): Hub | null {
  const needed = [
    services.connectForwardHub,
    services.startChartWatch,
    services.stopChartWatch,
    services.addRunListener,
    services.removeRunListener,
    services.onHubReconnect,
    services.symbolsMatch,
    services.frameMatchesSymbol,
  ];
  return needed.every((fn) => typeof fn === 'function') ? (services as Hub) : null;
}

const usesOAuth = (account: TradingAccount) => account.alpaca_auth === 'oauth' && isFilledString(account.zv_oauth_link_id);
const currentAccount = () => activeTradingAccount(AppStore.getState().accounts);

/** A tick or quote applied to the tab's last cached bar, only inside that bar's period. */
function applyTick(symbol: string, timeframe: string, price: number, momentMs: number): void {
  const store = OhlcCacheStore.getState();
  if (!tickFitsLastBar(selectCachedBars(store, symbol, timeframe), timeframe, momentMs)) return;
  store.updateLastBarFromTick(symbol, timeframe, price);
}

interface TokenCache {
  token: string | null;
  at: number;
  linkId: string;
}

export function LiveChartStream(deps: LiveStreamDeps = liveStreamDeps): void {
  const tab = useChartTabStore((state) => state.chartTabs.find((t) => t.tabId === state.activeChartTabId) ?? null);
  const account = useAppStore((state) => activeTradingAccount(state.accounts));
  const asset = tab?.asset ?? '';
  const hasTicker = tab !== null && !isEmptyChartAsset(asset);
  const timeframe = tab?.timeframe || 'D1';
  const apiKey = account?.apiKey;
  const secret = account?.secret;
  const alpacaAuth = account?.alpaca_auth;
  const linkId = account?.zv_oauth_link_id;
  const lastSymbolRef = useRef<string | null>(null);
  const tokenCacheRef = useRef<TokenCache>({ token: null, at: 0, linkId: '' });
  const depsRef = useRef(deps);
  depsRef.current = deps;

  useEffect(() => {
    const d = depsRef.current;
    const hub = hubOf(d.services());
    const setupAccount = currentAccount();
    if (!hasTicker || !hub || !hasBrokerCredentials(setupAccount)) return;
    const symbol = asset.trim();
    const wireSymbol = symbol.includes('/') ? symbol : symbol.toUpperCase();
    const assetType = asset.includes('/') ? 'crypto' : 'equity';
    let stopped = false;

    if (symbol !== lastSymbolRef.current) {
      StreamTimingStore.getState().clearStreamTick();
      lastSymbolRef.current = symbol;
    }
    const cache = tokenCacheRef.current;
    const setupLinkId = isFilledString(setupAccount.zv_oauth_link_id) ? setupAccount.zv_oauth_link_id : '';
    if (cache.linkId !== setupLinkId) tokenCacheRef.current = { token: null, at: 0, linkId: setupLinkId };

    // The watch: credentials as the store holds them now; any failure waits for the next trigger.
    const sendWatch = () => {
      const run = async () => {
        const watcher = currentAccount();
        if (!hasBrokerCredentials(watcher)) return;
        await hub.connectForwardHub();
        let alpaca: Record<string, string>;
        if (usesOAuth(watcher)) {
          const token = await d.getOAuthBrokerToken(watcher);
          if (!token) return;
          alpaca = { oauth_token: token.oauthToken };
        } else alpaca = { api_key: watcher.apiKey ?? '', secret: watcher.secret ?? '' };
        // A set-up that ended meanwhile has sent its stop; its watch must not follow it.
        if (stopped) return;
        hub.startChartWatch({
          alpaca,
          symbol: [wireSymbol],
          paper: isPaperAccount(watcher.apiKey, watcher),
          asset_type: assetType,
          data_feed: 'iex',
          timeframe_ui: timeframe,
        });
      };
      run().catch(() => undefined);
    };

    const listener = (frame: HubFrame) => {
      switch (frame.type) {
        case 'chart_started': {
          if (!hub.frameMatchesSymbol(frame, symbol)) return;
          const given = typeof frame.timeframe_ui === 'string' ? frame.timeframe_ui.trim() : '';
          hub.onChartStreamReady?.({ symbol, timeframe: given || timeframe });
          return;
        }
        case 'stopped':
          hub.cancelPendingRestore?.();
          return;
        case 'chart_ohlc': {
          if (!hub.symbolsMatch(frame.symbol, symbol) || !isObject(frame.bar)) return;
          const t = frame.bar.t;
          if (t !== undefined && t !== null && String(t) !== '') StreamTimingStore.getState().setLastStreamTick(t, d.now());
          // A streamed bar moves a loaded series; it never starts one where the load failed or has not come.
          if ((OhlcCacheStore.getState().getOHLC(symbol, timeframe)?.bars?.length ?? 0) === 0) return;
          OhlcCacheStore.getState().upsertBar(symbol, timeframe, frame.bar);
          return;
        }
        case 'chart_tick': {
          if (!hub.symbolsMatch(frame.symbol, symbol) || frame.price === undefined || frame.price === null) return;
          const now = d.now();
          const t =
            frame.t === undefined || frame.t === null || String(frame.t) === '' ? new Date(now).toISOString() : frame.t;
          StreamTimingStore.getState().setLastStreamTick(t, now);
          applyTick(symbol, timeframe, Number(frame.price), tickMomentMs(t, now));
          // The sidebar, the ticket and the positions price the symbol from its quote: keep it live.
          QuoteStore.getState().setLivePrice(wireSymbol, Number(frame.price), tickMomentMs(t, now));
          return;
        }
        default:
      }
    };

    hub.addRunListener(CHART_WATCH_RUN_ID, listener);
    sendWatch();

    // The hub forgets its listeners when its connection closes: every opening, a return to the page and
    // coming back online register this one again and send the watch again.
    const resend = () => {
      if (stopped) return;
      hub.addRunListener(CHART_WATCH_RUN_ID, listener);
      sendWatch();
    };
    const offReconnect = hub.onHubReconnect(resend);
    const onVisibility = () => {
      if (document.visibilityState === 'visible') resend();
    };
    document.addEventListener('visibilitychange', onVisibility);
    window.addEventListener('online', resend);

    // The quote fallback: one timer chain, at most one request in flight.
    let failures = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const freshMs = streamFreshnessMs(timeframe);
    const schedule = (ms: number) => {
      if (!stopped) timer = setTimeout(() => void poll(), ms);
    };
    const tokenFor = async (polling: TradingAccount): Promise<string | null> => {
      const held = tokenCacheRef.current;
      const wanted = isFilledString(polling.zv_oauth_link_id) ? polling.zv_oauth_link_id : '';
      if (held.token && held.linkId === wanted && d.now() - held.at < OAUTH_TOKEN_REUSE_MS) return held.token;
      const askedAt = d.now();
      const answer = await d.getOAuthBrokerToken(polling);
      if (!answer?.oauthToken) return null;
      tokenCacheRef.current = { token: answer.oauthToken, at: askedAt, linkId: wanted };
      return answer.oauthToken;
    };
    const poll = async () => {
      if (stopped) return;
      if (document.visibilityState === 'hidden') return schedule(QUOTE_POLL_MS);
      if (assetType === 'equity' && !isUsMarketOpen(new Date(d.now()))) return schedule(QUOTE_POLL_MS);
      const polling = currentAccount();
      if (!hasBrokerCredentials(polling)) return schedule(QUOTE_POLL_MS);
      if (isStreamFresh(StreamTimingStore.getState().lastStreamTickReceivedAt, d.now(), freshMs)) {
        failures = 0;
        return schedule(QUOTE_POLL_MS);
      }
      let answer: QuoteAnswer | undefined;
      try {
        if (usesOAuth(polling)) {
          const token = await tokenFor(polling);
          if (token === null) return schedule(QUOTE_POLL_MS);
          answer = await d.fetchQuotesOAuth(token, [wireSymbol], assetType);
        } else answer = await d.fetchQuotes(polling.apiKey ?? '', polling.secret ?? '', [wireSymbol], assetType);
      } catch {
        answer = undefined;
      }
      if (!answer || answer.success !== true || !isObject(answer.quotes)) {
        failures += 1;
        return schedule(quotePollBackoffMs(QUOTE_POLL_MS, failures));
      }
      failures = 0;
      if (answer.alpaca_request_ms !== undefined && answer.alpaca_request_ms !== null)
        StreamTimingStore.getState().setQuoteAlpacaRequestMs(answer.alpaca_request_ms);
      const quotes = answer.quotes;
      const quote = quotes[wireSymbol] ?? quotes[symbol] ?? quotes[wireSymbol.toUpperCase()];
      const price = quoteMidPrice(quote);
      // An answer that arrives after the set-up ended still lands in its own symbol's entry.
      if (price !== null) applyTick(symbol, timeframe, price, d.now());
      schedule(QUOTE_POLL_MS);
    };
    schedule(0);

    return () => {
      stopped = true;
      clearTimeout(timer);
      offReconnect();
      document.removeEventListener('visibilitychange', onVisibility);
      window.removeEventListener('online', resend);
      hub.removeRunListener(CHART_WATCH_RUN_ID, listener);
      hub.stopChartWatch();
    };
  }, [hasTicker, asset, timeframe, apiKey, secret, alpacaAuth, linkId]);
}
