// The broker calls that go through the local engine's proxy routes. Each route exists for an account
// connected by a key pair (the body carries `api_key` and `secret`) and, with the suffix "-oauth", for
// an account connected by the broker's sign-in (the body carries `oauth_token`).

import type { EngineClient, LogFailureOption } from '../engine';
import { withSecretsHeld } from '../failures/redaction';
import { isPaperAccount, type BrokerAccount } from './brokerAccount';

export type ProxyBody = Record<string, unknown>;

/** A proxy answer: `success` and, on failure, `error`, plus the call's own fields. */
export interface ProxyAnswer {
  success?: boolean;
  error?: string;
  [field: string]: unknown;
}

export interface ProxyPostOptions {
  logFailure?: LogFailureOption;
}

/** Paper or live for one call: `paper` when given, else decided from `account` where the call says so. */
export interface PaperChoice {
  paper?: boolean | null;
  account?: BrokerAccount | null;
}

type Given<T> = T | null | undefined;

export interface PlaceOrderRequest extends PaperChoice {
  symbol: string;
  side: string;
  order_type: string;
  time_in_force: string;
  qty?: Given<number | string>;
  notional?: Given<number | string>;
  limit_price?: Given<number | string>;
  stop_price?: Given<number | string>;
  trail_percent?: Given<number | string>;
  trail_price?: Given<number | string>;
  extended_hours?: Given<boolean>;
  client_order_id?: Given<string>;
}

export interface OpenOrdersOptions extends PaperChoice {
  symbols?: Given<string | string[]>;
  limit?: Given<number>;
}

export interface OrderHistoryOptions extends PaperChoice {
  page?: Given<number>;
  limit?: Given<number>;
}

export interface OrderIdOptions extends PaperChoice {
  orderId: string;
}

export interface ReplaceOrderRequest extends OrderIdOptions {
  qty?: Given<number | string>;
  time_in_force?: Given<string>;
  limit_price?: Given<number | string>;
  stop_price?: Given<number | string>;
  trail?: Given<number | string>;
  client_order_id?: Given<string>;
}

export interface ClosePositionRequest extends PaperChoice {
  symbol: string;
  qty?: Given<number | string>;
  percentage?: Given<number | string>;
}

export interface OhlcRange {
  start?: Given<string>;
  end?: Given<string>;
}

function isGiven<T>(value: Given<T>): value is T {
  return value !== undefined && value !== null;
}

/** Copies the given fields, in order, leaving out those without a value. */
function given(fields: Record<string, unknown>): ProxyBody {
  return Object.fromEntries(Object.entries(fields).filter(([, value]) => isGiven(value)));
}

function keyPair(apiKey: string, secret: string): ProxyBody {
  return { api_key: apiKey, secret };
}

const tokenRequired = {
  place: 'OAuth token is required to place an order.',
  load: 'OAuth token is required to load an order.',
  cancel: 'OAuth token is required to cancel an order.',
  replace: 'OAuth token is required to replace an order.',
  close: 'OAuth token is required to close a position.',
} as const;

/** The trimmed token; fails before anything is sent when it is empty. */
function requiredToken(token: unknown, message: string): ProxyBody {
  const trimmed = typeof token === 'string' ? token.trim() : '';
  if (!trimmed) throw new Error(message);
  return { oauth_token: trimmed };
}

/** Key-pair calls: the given flag, else decided by the call's key and the given account. */
function keyPairPaper(apiKey: string, choice: PaperChoice): boolean {
  return isGiven(choice.paper) ? choice.paper : isPaperAccount(apiKey, choice.account);
}

/** OAuth order calls: the given flag, else decided by the given account's own key. */
function accountPaper(choice: PaperChoice): boolean {
  return isGiven(choice.paper) ? choice.paper : isPaperAccount(choice.account?.apiKey, choice.account);
}

function placeOrderFields(options: PlaceOrderRequest, paper: boolean): ProxyBody {
  return {
    paper,
    symbol: options.symbol,
    side: options.side,
    order_type: options.order_type,
    time_in_force: options.time_in_force,
    ...given({
      qty: options.qty,
      notional: options.notional,
      limit_price: options.limit_price,
      stop_price: options.stop_price,
      trail_percent: options.trail_percent,
      trail_price: options.trail_price,
    }),
    ...(options.extended_hours ? { extended_hours: true } : {}),
    ...(typeof options.client_order_id === 'string' && options.client_order_id !== ''
      ? { client_order_id: options.client_order_id }
      : {}),
  };
}

function openOrdersFields(options: OpenOrdersOptions, paper: boolean): ProxyBody {
  const { symbols } = options;
  return {
    paper,
    ...given({
      symbols: isGiven(symbols) ? (Array.isArray(symbols) ? symbols : [symbols]) : undefined,
      limit: options.limit,
    }),
  };
}

function orderHistoryFields(options: OrderHistoryOptions, paper: boolean): ProxyBody {
  return { paper, ...given({ page: options.page, limit: options.limit }) };
}

function orderIdFields(options: OrderIdOptions, paper: boolean): ProxyBody {
  return { paper, order_id: options.orderId };
}

function replaceOrderFields(options: ReplaceOrderRequest, paper: boolean): ProxyBody {
  return {
    ...orderIdFields(options, paper),
    ...given({
      qty: options.qty,
      time_in_force: options.time_in_force,
      limit_price: options.limit_price,
      stop_price: options.stop_price,
      trail: options.trail,
      client_order_id: options.client_order_id,
    }),
  };
}

function closePositionFields(options: ClosePositionRequest, paper: boolean): ProxyBody {
  return {
    paper,
    symbol: options.symbol,
    ...given({
      qty: isGiven(options.qty) ? String(options.qty) : undefined,
      percentage: isGiven(options.percentage) ? String(options.percentage) : undefined,
    }),
  };
}

function quoteFields(symbols: string | string[], type: string): ProxyBody {
  return { symbols: Array.isArray(symbols) ? symbols : [symbols], type };
}

function ohlcFields(ticker: string, timeframe: string, type: string, range: OhlcRange): ProxyBody {
  return { ticker, timeframe, type, ...given({ start: range.start, end: range.end }) };
}

/** Quotes that failed for a passing reason (the answer says `transient`) are not reported. */
function reportUnlessTransient(body: unknown): boolean {
  return !(typeof body === 'object' && body !== null && (body as { transient?: unknown }).transient);
}

export type BrokerProxy = ReturnType<typeof createBrokerProxy>;

export function createBrokerProxy(engine: Pick<EngineClient, 'backendBaseUrl' | 'backendFetch'>) {
  /** Sends one proxy call; an answer whose status is not OK fails with its message. */
  async function brokerProxyPost(
    name: string,
    route: string,
    body: ProxyBody,
    options: ProxyPostOptions = {},
  ): Promise<ProxyAnswer> {
    const base = await engine.backendBaseUrl();
    // The call's credentials are held while it runs, so an engine error that echoes them is scrubbed.
    const result = await withSecretsHeld([body.oauth_token, body.api_key, body.secret], () =>
      engine.backendFetch(
        `py-core.alpaca.${name}`,
        base + route,
        { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) },
        { logFailure: options.logFailure },
      ),
    );
    if (!result.res.ok) throw new Error(result.failure?.message ?? `HTTP ${result.res.status}`);
    return result.data as ProxyAnswer;
  }

  const post = brokerProxyPost;

  return {
    brokerProxyPost,

    validateAlpacaApiKey: (apiKey: string, secret: string) =>
      post('validateAlpacaApiKey', '/validate-alpaca-api-key', keyPair(apiKey, secret)),

    fetchDashboardOverviewOAuth: (token: string, paper?: boolean | null) =>
      post('fetchDashboardOverviewOAuth', '/dashboard-overview-oauth', { oauth_token: token, paper: Boolean(paper) }),

    fetchMarketSummary: (apiKey: string, secret: string) =>
      post('fetchMarketSummary', '/market-summary', keyPair(apiKey, secret)),
    fetchMarketSummaryOAuth: (token: string) =>
      post('fetchMarketSummaryOAuth', '/market-summary-oauth', { oauth_token: token }),

    fetchTopMovers: (apiKey: string, secret: string) => post('fetchTopMovers', '/top-movers', keyPair(apiKey, secret)),
    fetchTopMoversOAuth: (token: string) => post('fetchTopMoversOAuth', '/top-movers-oauth', { oauth_token: token }),

    fetchTopNews: (apiKey: string, secret: string) => post('fetchTopNews', '/top-news', keyPair(apiKey, secret)),
    fetchTopNewsOAuth: (token: string) => post('fetchTopNewsOAuth', '/top-news-oauth', { oauth_token: token }),

    fetchSymbols: (apiKey: string, secret: string, type = 'equity') =>
      post('fetchSymbols', '/symbols', { ...keyPair(apiKey, secret), type }),
    fetchSymbolsOAuth: (token: string, type = 'equity', paper: boolean | null = true) =>
      post('fetchSymbolsOAuth', '/symbols-oauth', { oauth_token: token, type, paper: Boolean(paper) }),

    fetchQuotes: (apiKey: string, secret: string, symbols: string | string[], type = 'equity') =>
      post(
        'fetchQuotes',
        '/quotes',
        { ...keyPair(apiKey, secret), ...quoteFields(symbols, type) },
        {
          logFailure: reportUnlessTransient,
        },
      ),
    fetchQuotesOAuth: (token: string, symbols: string | string[], type = 'equity') =>
      post(
        'fetchQuotesOAuth',
        '/quotes-oauth',
        { oauth_token: token, ...quoteFields(symbols, type) },
        {
          logFailure: reportUnlessTransient,
        },
      ),

    fetchOHLC: (apiKey: string, secret: string, ticker: string, timeframe = '1D', type = 'equity', range: OhlcRange = {}) =>
      post('fetchOHLC', '/ohlc', { ...keyPair(apiKey, secret), ...ohlcFields(ticker, timeframe, type, range) }),
    fetchOHLCOAuth: (token: string, ticker: string, timeframe = '1D', type = 'equity', range: OhlcRange = {}) =>
      post('fetchOHLCOAuth', '/ohlc-oauth', { oauth_token: token, ...ohlcFields(ticker, timeframe, type, range) }),

    placeOrder: (apiKey: string, secret: string, options: PlaceOrderRequest) =>
      post('placeOrder', '/place-order', {
        ...keyPair(apiKey, secret),
        ...placeOrderFields(options, keyPairPaper(apiKey, options)),
      }),
    placeOrderOAuth: async (token: string, options: PlaceOrderRequest) =>
      post('placeOrderOAuth', '/place-order-oauth', {
        ...requiredToken(token, tokenRequired.place),
        ...placeOrderFields(options, accountPaper(options)),
      }),

    fetchOpenOrders: (apiKey: string, secret: string, options: OpenOrdersOptions = {}) =>
      post('fetchOpenOrders', '/open-orders', {
        ...keyPair(apiKey, secret),
        ...openOrdersFields(options, keyPairPaper(apiKey, options)),
      }),
    fetchOpenOrdersOAuth: (token: string, options: OpenOrdersOptions = {}) =>
      post('fetchOpenOrdersOAuth', '/open-orders-oauth', {
        oauth_token: token,
        ...openOrdersFields(options, Boolean(options.paper)),
      }),

    fetchOrderHistory: (apiKey: string, secret: string, options: OrderHistoryOptions = {}) =>
      post('fetchOrderHistory', '/order-history', {
        ...keyPair(apiKey, secret),
        ...orderHistoryFields(options, keyPairPaper(apiKey, options)),
      }),
    fetchOrderHistoryOAuth: (token: string, options: OrderHistoryOptions = {}) =>
      post('fetchOrderHistoryOAuth', '/order-history-oauth', {
        oauth_token: token,
        ...orderHistoryFields(options, Boolean(options.paper)),
      }),

    getOrder: (apiKey: string, secret: string, options: OrderIdOptions) =>
      post('getOrder', '/get-order', {
        ...keyPair(apiKey, secret),
        ...orderIdFields(options, keyPairPaper(apiKey, options)),
      }),
    getOrderOAuth: async (token: string, options: OrderIdOptions) =>
      post('getOrderOAuth', '/get-order-oauth', {
        ...requiredToken(token, tokenRequired.load),
        ...orderIdFields(options, accountPaper(options)),
      }),

    cancelOrder: (apiKey: string, secret: string, options: OrderIdOptions) =>
      post('cancelOrder', '/cancel-order', {
        ...keyPair(apiKey, secret),
        ...orderIdFields(options, keyPairPaper(apiKey, options)),
      }),
    cancelOrderOAuth: async (token: string, options: OrderIdOptions) =>
      post('cancelOrderOAuth', '/cancel-order-oauth', {
        ...requiredToken(token, tokenRequired.cancel),
        ...orderIdFields(options, accountPaper(options)),
      }),

    replaceOrder: (apiKey: string, secret: string, options: ReplaceOrderRequest) =>
      post('replaceOrder', '/replace-order', {
        ...keyPair(apiKey, secret),
        ...replaceOrderFields(options, keyPairPaper(apiKey, options)),
      }),
    replaceOrderOAuth: async (token: string, options: ReplaceOrderRequest) =>
      post('replaceOrderOAuth', '/replace-order-oauth', {
        ...requiredToken(token, tokenRequired.replace),
        ...replaceOrderFields(options, accountPaper(options)),
      }),

    closePosition: (apiKey: string, secret: string, options: ClosePositionRequest) =>
      post('closePosition', '/close-position', {
        ...keyPair(apiKey, secret),
        ...closePositionFields(options, keyPairPaper(apiKey, options)),
      }),
    closePositionOAuth: async (token: string, options: ClosePositionRequest) =>
      post('closePositionOAuth', '/close-position-oauth', {
        ...requiredToken(token, tokenRequired.close),
        ...closePositionFields(options, accountPaper(options)),
      }),
  };
}
