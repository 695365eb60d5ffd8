// Loaders of market data from the local engine's broker proxy routes into the stores and disk caches:
// symbol lists (24 hours on disk), quotes (300 s on disk) and bars (60 s in memory), with load-more of
// older bars. Failures carry error texts only, never the credentials a call was given.

import {
  fetchOHLC,
  fetchOHLCOAuth,
  fetchQuotes,
  fetchQuotesOAuth,
  fetchSymbols,
  fetchSymbolsOAuth,
  isObject,
  type ProxyAnswer,
} from '../../frame';
import { quotesFile, symbolCatalogFile, type QuotesFile, type SymbolCatalogFile, type SymbolRecord } from './cacheFiles';
import { StreamTimingStore, type Quote } from './marketStores';
import { OhlcCacheStore, type OhlcBar, type OhlcCacheState } from './ohlcCache';
import { normalizeTimeframe } from './timeframes';

const unreachableSigns = [
  'vaskel dor python api is not running',
  'failed to load backend port',
  'invalid port in backend_port.json',
  'connection refused',
  'actively refused',
  'econnrefused',
  '10061',
  'tcp connect error',
  'failed to fetch',
  'network error',
  'network is unreachable',
  'timed out',
  'timeout',
  'getaddrinfo',
  'name resolution',
  'failed to resolve',
  'nameorresolutionerror',
  'max retries exceeded',
  'aborted',
];

/** The text of an error, a text, or an object's `error` text. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (isObject(error) && typeof error.error === 'string') return error.error;
  return error === undefined || error === null ? '' : String(error);
}

/** The one test of whether a failure looks like an unreachable engine; every retry of the markets uses it. */
export function looksLikeBackendUnreachable(error: unknown): boolean {
  const text = errorText(error).toLowerCase();
  return text !== '' && unreachableSigns.some((sign) => text.includes(sign));
}

/** Days of history one load-more fetches, by broker timeframe. */
export const loadOlderWindowDays: Record<string, number> = {
  '1Min': 5,
  '5Min': 10,
  '15Min': 30,
  '30Min': 60,
  '1Hour': 90,
  '4Hour': 180,
  '1D': 365,
  '1Week': 730,
};

export interface LoaderAuthOptions {
  oauthToken?: string | null;
}

export interface LoadSymbolsOptions extends LoaderAuthOptions {
  force?: boolean;
  oauthPaper?: boolean | null;
}

export interface LoaderDeps {
  fetchSymbols(apiKey: string, secret: string, type?: string): Promise<ProxyAnswer>;
  fetchSymbolsOAuth(token: string, type?: string, paper?: boolean | null): Promise<ProxyAnswer>;
  fetchQuotes(apiKey: string, secret: string, symbols: string[], type?: string): Promise<ProxyAnswer>;
  fetchQuotesOAuth(token: string, symbols: string[], type?: string): Promise<ProxyAnswer>;
  fetchOHLC(
    apiKey: string,
    secret: string,
    ticker: string,
    timeframe?: string,
    type?: string,
    range?: object,
  ): Promise<ProxyAnswer>;
  fetchOHLCOAuth(token: string, ticker: string, timeframe?: string, type?: string, range?: object): Promise<ProxyAnswer>;
  catalog: Pick<SymbolCatalogFile, 'get' | 'save' | 'canUseCache'>;
  quotes: Pick<QuotesFile, 'get' | 'merge' | 'isTickerFresh'>;
  ohlc: () => OhlcCacheState;
  setQuoteAlpacaRequestMs(value: unknown): void;
  sleep(ms: number): Promise<void>;
}

const oauthOf = (token: unknown): string => (typeof token === 'string' ? token.trim() : '');
const hasKeyPair = (apiKey: unknown, secret: unknown) =>
  typeof apiKey === 'string' && apiKey !== '' && typeof secret === 'string' && secret !== '';
const toNumberOrNull = (value: unknown): number | null => {
  if (value === undefined || value === null || value === '') return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
};

export type MarketLoaders = ReturnType<typeof createMarketLoaders>;

export function createMarketLoaders(deps: LoaderDeps) {
  /** The symbol route with up to 4 attempts while the failure looks like an unreachable engine. */
  async function withSymbolRetries(call: () => Promise<ProxyAnswer>): Promise<ProxyAnswer> {
    let lastError = 'Failed to fetch symbols';
    for (let attempt = 1; attempt <= 4; attempt++) {
      if (attempt > 1) await deps.sleep(Math.min(8000, 1000 * 2 ** (attempt - 2)));
      try {
        const answer = await call();
        if (answer?.success === true) return answer;
        if (typeof answer?.error === 'string' && answer.error !== '') lastError = answer.error;
      } catch (error) {
        const text = errorText(error);
        if (text !== '') lastError = text;
      }
      if (!looksLikeBackendUnreachable(lastError)) break;
    }
    return { success: false, error: lastError };
  }

  const fetchSymbolsWithRetry = (apiKey: string, secret: string, type = 'equity') =>
    withSymbolRetries(() => deps.fetchSymbols(apiKey, secret, type));

  const fetchSymbolsOAuthWithRetry = (oauthToken: string, type = 'equity', paper: boolean | null = true) =>
    withSymbolRetries(() => deps.fetchSymbolsOAuth(oauthToken, type, paper));

  async function loadSymbols(
    apiKey: string,
    secret: string,
    type = 'equity',
    options: LoadSymbolsOptions = {},
  ): Promise<SymbolRecord> {
    const token = oauthOf(options.oauthToken);
    if (token === '' && !hasKeyPair(apiKey, secret)) {
      throw new Error('Missing Alpaca credentials (API key/secret or OAuth token).');
    }
    const cached = await deps.catalog.get(type);
    if (!options.force && deps.catalog.canUseCache(cached)) return cached!;
    const answer =
      token !== ''
        ? await fetchSymbolsOAuthWithRetry(token, type, typeof options.oauthPaper === 'boolean' ? options.oauthPaper : true)
        : await fetchSymbolsWithRetry(apiKey, secret, type);
    if (answer.success === true) return deps.catalog.save(answer, type);
    if (cached && Array.isArray(cached.symbols) && cached.symbols.length > 0) return cached;
    throw new Error(typeof answer.error === 'string' && answer.error !== '' ? answer.error : 'Failed to fetch symbols');
  }

  async function loadQuotes(
    apiKey: string,
    secret: string,
    symbols: unknown,
    type = 'equity',
    options: LoaderAuthOptions = {},
  ): Promise<{ quotes: Record<string, Quote>; fetched_at: string }> {
    const list = (Array.isArray(symbols) ? symbols : [symbols])
      .map((s) => (s === undefined || s === null ? '' : String(s)).toUpperCase().trim())
      .filter((s) => s !== '');
    if (list.length === 0) return { quotes: {}, fetched_at: new Date().toISOString() };
    const token = oauthOf(options.oauthToken);
    if (token === '' && !hasKeyPair(apiKey, secret)) throw new Error('Missing Alpaca credentials for quotes.');

    const cached = await deps.quotes.get();
    const quotes: Record<string, Quote> = {};
    const missing: string[] = [];
    for (const symbol of list) {
      const entry = cached[symbol];
      if (entry && deps.quotes.isTickerFresh(entry)) {
        quotes[symbol] = {
          price: toNumberOrNull(entry.price),
          change: toNumberOrNull(entry.change),
          changePercent: toNumberOrNull(entry.change_percent),
        };
      } else if (!missing.includes(symbol)) missing.push(symbol);
    }
    if (missing.length > 0) {
      const answer =
        token !== ''
          ? await deps.fetchQuotesOAuth(token, missing, type)
          : await deps.fetchQuotes(apiKey, secret, missing, type);
      if (answer?.success !== true) {
        throw new Error(typeof answer?.error === 'string' && answer.error !== '' ? answer.error : 'Failed to fetch quotes');
      }
      if (answer.alpaca_request_ms !== undefined) deps.setQuoteAlpacaRequestMs(answer.alpaca_request_ms);
      const received = isObject(answer.quotes) ? answer.quotes : {};
      const merged: Record<string, { price: number | null; change: number | null; change_percent: number | null }> = {};
      for (const symbol of missing) {
        const raw = isObject(received[symbol]) ? (received[symbol] as Record<string, unknown>) : {};
        const quote = {
          price: toNumberOrNull(raw.price),
          change: toNumberOrNull(raw.change),
          changePercent: toNumberOrNull(raw.change_percent),
        };
        quotes[symbol] = quote;
        merged[symbol] = { price: quote.price, change: quote.change, change_percent: quote.changePercent };
      }
      await deps.quotes.merge(merged);
    }
    return { quotes, fetched_at: new Date().toISOString() };
  }

  async function loadOhlc(
    apiKey: string,
    secret: string,
    symbol: string,
    timeframe = 'D1',
    type = 'equity',
    options: LoaderAuthOptions = {},
  ): Promise<{ bars: OhlcBar[]; fetched_at: string }> {
    const sym = String(symbol ?? '')
      .toUpperCase()
      .trim();
    if (sym === '') return { bars: [], fetched_at: new Date().toISOString() };
    const token = oauthOf(options.oauthToken);
    if (token === '' && !hasKeyPair(apiKey, secret)) throw new Error('Missing Alpaca credentials for OHLC.');
    const store = deps.ohlc();
    if (store.isFresh(sym, timeframe, 60_000)) {
      const entry = store.getOHLC(sym, timeframe)!;
      return { bars: entry.bars ?? [], fetched_at: entry.fetched_at ?? new Date().toISOString() };
    }
    const broker = normalizeTimeframe(timeframe);
    const answer =
      token !== ''
        ? await deps.fetchOHLCOAuth(token, sym, broker, type)
        : await deps.fetchOHLC(apiKey, secret, sym, broker, type);
    if (answer?.success !== true) {
      throw new Error(typeof answer?.error === 'string' && answer.error !== '' ? answer.error : 'Failed to fetch OHLC');
    }
    const bars = Array.isArray(answer.bars) ? (answer.bars as OhlcBar[]) : [];
    deps.ohlc().setOHLC(sym, timeframe, bars);
    const generated = typeof answer.generated_at === 'string' && answer.generated_at !== '' ? answer.generated_at : null;
    return { bars, fetched_at: generated ?? new Date().toISOString() };
  }

  async function loadOlderOhlc(
    apiKey: string,
    secret: string,
    symbol: string,
    timeframe: string,
    oldestTime: unknown,
    type = 'equity',
    options: LoaderAuthOptions = {},
  ): Promise<{ bars: OhlcBar[]; prepended: number }> {
    const sym = String(symbol ?? '')
      .toUpperCase()
      .trim();
    if (sym === '' || oldestTime === undefined || oldestTime === null || oldestTime === '')
      return { bars: [], prepended: 0 };
    const token = oauthOf(options.oauthToken);
    if (token === '' && !hasKeyPair(apiKey, secret)) throw new Error('Missing Alpaca credentials for OHLC.');
    const broker = normalizeTimeframe(timeframe);
    const end = new Date(typeof oldestTime === 'number' ? oldestTime : String(oldestTime));
    const start = new Date(end.getTime());
    // Calendar days of local time: the time of day stays across a daylight-saving change.
    start.setDate(start.getDate() - (loadOlderWindowDays[broker] ?? 365));
    const range = { start: start.toISOString(), end: end.toISOString() };
    const answer =
      token !== ''
        ? await deps.fetchOHLCOAuth(token, sym, broker, type, range)
        : await deps.fetchOHLC(apiKey, secret, sym, broker, type, range);
    if (answer?.success !== true) {
      throw new Error(typeof answer?.error === 'string' && answer.error !== '' ? answer.error : 'Failed to fetch OHLC');
    }
    const bars = Array.isArray(answer.bars) ? (answer.bars as OhlcBar[]) : [];
    if (bars.length > 0) deps.ohlc().prependOHLC(sym, timeframe, bars);
    return { bars, prepended: bars.length };
  }

  return {
    fetchSymbolsWithRetry,
    fetchSymbolsOAuthWithRetry,
    loadSymbols,
    loadQuotes,
    loadOhlc,
    loadOlderOhlc,
  };
}

export const marketLoaders = createMarketLoaders({
  fetchSymbols,
  fetchSymbolsOAuth,
  fetchQuotes,
  fetchQuotesOAuth,
  fetchOHLC,
  fetchOHLCOAuth,
  catalog: symbolCatalogFile,
  quotes: quotesFile,
  ohlc: () => OhlcCacheStore.getState(),
  setQuoteAlpacaRequestMs: (value) => StreamTimingStore.getState().setQuoteAlpacaRequestMs(value),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
});

export const { fetchSymbolsWithRetry, fetchSymbolsOAuthWithRetry, loadSymbols, loadQuotes, loadOhlc, loadOlderOhlc } =
  marketLoaders;
