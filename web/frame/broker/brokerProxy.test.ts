import { afterEach, beforeEach, describe, expect, it, vi, type Mocked } from 'vitest';
import { createEngineClient } from '../engine';
import type { FailureReporter } from '../engine';
import type { EngineTransport, FetchFn } from '../engine/transport';
import { scrubText } from '../failures/redaction';
import { createBrokerProxy, type BrokerProxy } from './brokerProxy';

const paperKey = 'PKTEST0001';
const liveKey = 'AKTEST0001';
const secret = 'shh-secret';
const token = 'oauth-token-1';

interface Sent {
  url: string;
  body: Record<string, unknown>;
  headers: HeadersInit | undefined;
}

function setup(answer: () => Response = () => Response.json({ success: true })) {
  const sent: Sent[] = [];
  const pageFetch: FetchFn = async (input, init) => {
    sent.push({
      url: String(input),
      body: JSON.parse(String(init?.body)) as Record<string, unknown>,
      headers: init?.headers,
    });
    return answer();
  };
  const transport: EngineTransport = {
    insideShell: () => true,
    invoke: async () => 60923,
    loadPluginFetch: async () => null,
    pageFetch,
    now: () => 0,
    sleep: async () => {},
  };
  const reporter: Mocked<FailureReporter> = {
    reportFailure: vi.fn(),
    reportFailureWarning: vi.fn(),
    reportTransportFailure: vi.fn(),
  };
  return { proxy: createBrokerProxy(createEngineClient(transport, reporter)), sent, reporter };
}

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

const keys = { api_key: paperKey, secret };
const liveKeys = { api_key: liveKey, secret };
const oauth = { oauth_token: token };

interface Row {
  name: string;
  call: (p: BrokerProxy) => Promise<unknown>;
  route: string;
  body: Record<string, unknown>;
}

const order = { symbol: 'AAPL', side: 'buy', order_type: 'limit', time_in_force: 'day' };

const rows: Row[] = [
  {
    name: 'validateAlpacaApiKey',
    call: (p) => p.validateAlpacaApiKey(paperKey, secret),
    route: '/validate-alpaca-api-key',
    body: keys,
  },
  {
    name: 'fetchDashboardOverviewOAuth',
    call: (p) => p.fetchDashboardOverviewOAuth(token),
    route: '/dashboard-overview-oauth',
    body: { ...oauth, paper: false },
  },
  { name: 'fetchMarketSummary', call: (p) => p.fetchMarketSummary(paperKey, secret), route: '/market-summary', body: keys },
  {
    name: 'fetchMarketSummaryOAuth',
    call: (p) => p.fetchMarketSummaryOAuth(token),
    route: '/market-summary-oauth',
    body: oauth,
  },
  { name: 'fetchTopMovers', call: (p) => p.fetchTopMovers(paperKey, secret), route: '/top-movers', body: keys },
  { name: 'fetchTopMoversOAuth', call: (p) => p.fetchTopMoversOAuth(token), route: '/top-movers-oauth', body: oauth },
  { name: 'fetchTopNews', call: (p) => p.fetchTopNews(paperKey, secret), route: '/top-news', body: keys },
  { name: 'fetchTopNewsOAuth', call: (p) => p.fetchTopNewsOAuth(token), route: '/top-news-oauth', body: oauth },
  {
    name: 'fetchSymbols',
    call: (p) => p.fetchSymbols(paperKey, secret),
    route: '/symbols',
    body: { ...keys, type: 'equity' },
  },
  {
    name: 'fetchSymbolsOAuth',
    call: (p) => p.fetchSymbolsOAuth(token),
    route: '/symbols-oauth',
    body: { ...oauth, type: 'equity', paper: true },
  },
  {
    name: 'fetchQuotes',
    call: (p) => p.fetchQuotes(paperKey, secret, 'AAPL'),
    route: '/quotes',
    body: { ...keys, symbols: ['AAPL'], type: 'equity' },
  },
  {
    name: 'fetchQuotesOAuth',
    call: (p) => p.fetchQuotesOAuth(token, ['AAPL', 'MSFT'], 'crypto'),
    route: '/quotes-oauth',
    body: { ...oauth, symbols: ['AAPL', 'MSFT'], type: 'crypto' },
  },
  {
    name: 'fetchOHLC',
    call: (p) => p.fetchOHLC(paperKey, secret, 'AAPL'),
    route: '/ohlc',
    body: { ...keys, ticker: 'AAPL', timeframe: '1D', type: 'equity' },
  },
  {
    name: 'fetchOHLCOAuth',
    call: (p) => p.fetchOHLCOAuth(token, 'AAPL', '1Hour', 'equity', { start: '2024-01-02', end: '2024-02-01' }),
    route: '/ohlc-oauth',
    body: { ...oauth, ticker: 'AAPL', timeframe: '1Hour', type: 'equity', start: '2024-01-02', end: '2024-02-01' },
  },
  {
    name: 'placeOrder',
    call: (p) =>
      p.placeOrder(paperKey, secret, { ...order, qty: 1, limit_price: 0, extended_hours: false, client_order_id: '' }),
    route: '/place-order',
    body: { ...keys, paper: true, ...order, qty: 1, limit_price: 0 },
  },
  {
    name: 'placeOrderOAuth',
    call: (p) =>
      p.placeOrderOAuth(` ${token} `, {
        ...order,
        notional: 250,
        stop_price: 180.5,
        trail_percent: 2,
        trail_price: null,
        extended_hours: true,
        client_order_id: 'mine-1',
      }),
    route: '/place-order-oauth',
    body: {
      ...oauth,
      paper: true,
      ...order,
      notional: 250,
      stop_price: 180.5,
      trail_percent: 2,
      extended_hours: true,
      client_order_id: 'mine-1',
    },
  },
  {
    name: 'fetchOpenOrders',
    call: (p) => p.fetchOpenOrders(liveKey, secret),
    route: '/open-orders',
    body: { ...liveKeys, paper: false },
  },
  {
    name: 'fetchOpenOrdersOAuth',
    call: (p) => p.fetchOpenOrdersOAuth(token, { symbols: 'AAPL', limit: 50 }),
    route: '/open-orders-oauth',
    body: { ...oauth, paper: false, symbols: ['AAPL'], limit: 50 },
  },
  {
    name: 'fetchOrderHistory',
    call: (p) => p.fetchOrderHistory(paperKey, secret, { page: 2, limit: 25 }),
    route: '/order-history',
    body: { ...keys, paper: true, page: 2, limit: 25 },
  },
  {
    name: 'fetchOrderHistoryOAuth',
    call: (p) => p.fetchOrderHistoryOAuth(token, { paper: true }),
    route: '/order-history-oauth',
    body: { ...oauth, paper: true },
  },
  {
    name: 'getOrder',
    call: (p) => p.getOrder(liveKey, secret, { orderId: 'o-1', paper: true }),
    route: '/get-order',
    body: { ...liveKeys, paper: true, order_id: 'o-1' },
  },
  {
    name: 'getOrderOAuth',
    call: (p) => p.getOrderOAuth(token, { orderId: 'o-1', account: { apiKey: liveKey } }),
    route: '/get-order-oauth',
    body: { ...oauth, paper: false, order_id: 'o-1' },
  },
  {
    name: 'cancelOrder',
    call: (p) => p.cancelOrder(liveKey, secret, { orderId: 'o-2', account: { alpacaPaper: true } }),
    route: '/cancel-order',
    body: { ...liveKeys, paper: true, order_id: 'o-2' },
  },
  {
    name: 'cancelOrderOAuth',
    call: (p) => p.cancelOrderOAuth(token, { orderId: 'o-2', paper: false, account: { alpacaPaper: true } }),
    route: '/cancel-order-oauth',
    body: { ...oauth, paper: false, order_id: 'o-2' },
  },
  {
    name: 'replaceOrder',
    call: (p) => p.replaceOrder(paperKey, secret, { orderId: 'o-3', qty: 3, limit_price: 101.25, trail: undefined }),
    route: '/replace-order',
    body: { ...keys, paper: true, order_id: 'o-3', qty: 3, limit_price: 101.25 },
  },
  {
    name: 'replaceOrderOAuth',
    call: (p) =>
      p.replaceOrderOAuth(token, {
        orderId: 'o-3',
        time_in_force: 'gtc',
        stop_price: 99,
        trail: 1.5,
        client_order_id: 'mine-2',
      }),
    route: '/replace-order-oauth',
    body: {
      ...oauth,
      paper: true,
      order_id: 'o-3',
      time_in_force: 'gtc',
      stop_price: 99,
      trail: 1.5,
      client_order_id: 'mine-2',
    },
  },
  {
    name: 'closePosition',
    call: (p) => p.closePosition(paperKey, secret, { symbol: 'AAPL', qty: 5 }),
    route: '/close-position',
    body: { ...keys, paper: true, symbol: 'AAPL', qty: '5' },
  },
  {
    name: 'closePositionOAuth',
    call: (p) => p.closePositionOAuth(token, { symbol: 'AAPL', percentage: 50, account: { apiKey: ` ${liveKey}` } }),
    route: '/close-position-oauth',
    body: { ...oauth, paper: false, symbol: 'AAPL', percentage: '50' },
  },
];

describe('broker proxy calls', () => {
  it('covers each of the 28 routes once', () => {
    expect(new Set(rows.map((r) => r.route)).size).toBe(28);
  });

  it.each(rows)('$name posts $route', async ({ name, call, route, body }) => {
    const { proxy, sent } = setup();
    await expect(call(proxy)).resolves.toEqual({ success: true });
    expect(sent).toHaveLength(1);
    expect(sent[0]?.url).toBe(`http://127.0.0.1:60923${route}`);
    expect(sent[0]?.body).toStrictEqual(body);
    expect(sent[0]?.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(Object.keys(proxy)).toContain(name);
  });

  it.each([
    [
      'placeOrderOAuth',
      (p: BrokerProxy, t: string) => p.placeOrderOAuth(t, order),
      'OAuth token is required to place an order.',
    ],
    [
      'getOrderOAuth',
      (p: BrokerProxy, t: string) => p.getOrderOAuth(t, { orderId: 'o' }),
      'OAuth token is required to load an order.',
    ],
    [
      'cancelOrderOAuth',
      (p: BrokerProxy, t: string) => p.cancelOrderOAuth(t, { orderId: 'o' }),
      'OAuth token is required to cancel an order.',
    ],
    [
      'replaceOrderOAuth',
      (p: BrokerProxy, t: string) => p.replaceOrderOAuth(t, { orderId: 'o' }),
      'OAuth token is required to replace an order.',
    ],
    [
      'closePositionOAuth',
      (p: BrokerProxy, t: string) => p.closePositionOAuth(t, { symbol: 'A' }),
      'OAuth token is required to close a position.',
    ],
  ])('%s refuses a blank token before sending', async (_name, call, message) => {
    const { proxy, sent } = setup();
    await expect(call(proxy, '   ')).rejects.toThrow(message);
    await expect(call(proxy, '')).rejects.toThrow(message);
    expect(sent).toHaveLength(0);
  });

  it('sends the token of the other OAuth calls unchanged', async () => {
    const { proxy, sent } = setup();
    await proxy.fetchQuotesOAuth(' padded ', 'AAPL');
    expect(sent[0]?.body.oauth_token).toBe(' padded ');
  });

  it.each([
    {
      name: 'placeOrder: given paper wins over a live key',
      call: (p: BrokerProxy) => p.placeOrder(liveKey, secret, { ...order, paper: true }),
      paper: true,
    },
    {
      name: 'placeOrder: a live key without paper',
      call: (p: BrokerProxy) => p.placeOrder(liveKey, secret, order),
      paper: false,
    },
    {
      name: 'placeOrder: the account flag wins over the key',
      call: (p: BrokerProxy) => p.placeOrder(paperKey, secret, { ...order, account: { alpacaPaper: false } }),
      paper: false,
    },
    {
      name: 'placeOrderOAuth: no account means paper',
      call: (p: BrokerProxy) => p.placeOrderOAuth(token, order),
      paper: true,
    },
    {
      name: 'placeOrderOAuth: the account key decides',
      call: (p: BrokerProxy) => p.placeOrderOAuth(token, { ...order, account: { apiKey: liveKey } }),
      paper: false,
    },
    {
      name: 'fetchOpenOrdersOAuth: no paper means live',
      call: (p: BrokerProxy) => p.fetchOpenOrdersOAuth(token, { account: { alpacaPaper: true } }),
      paper: false,
    },
    {
      name: 'fetchOrderHistoryOAuth: paper given',
      call: (p: BrokerProxy) => p.fetchOrderHistoryOAuth(token, { paper: true }),
      paper: true,
    },
    {
      name: 'fetchDashboardOverviewOAuth: paper given',
      call: (p: BrokerProxy) => p.fetchDashboardOverviewOAuth(token, true),
      paper: true,
    },
    {
      name: 'fetchSymbolsOAuth: paper given false',
      call: (p: BrokerProxy) => p.fetchSymbolsOAuth(token, 'equity', false),
      paper: false,
    },
  ])('paper flag, $name', async ({ call, paper }) => {
    const { proxy, sent } = setup();
    await call(proxy);
    expect(sent[0]?.body.paper).toBe(paper);
  });

  it.each([
    [
      'an OAuth call',
      (p: BrokerProxy) => p.placeOrderOAuth('brk-oauth-echoed-1', { ...order, qty: 1 }),
      'brk-oauth-echoed-1',
    ],
    ['a key-pair call', (p: BrokerProxy) => p.fetchQuotes('PKECHOED0001', 'echoed-secret-1', 'AAPL'), 'echoed-secret-1'],
  ])('holds the credentials of %s while it runs, so a report of an echo is scrubbed', async (_, call, credential) => {
    const { proxy, reporter } = setup(() => Response.json({ detail: `bad credential ${credential}` }, { status: 401 }));
    const reported: string[] = [];
    reporter.reportFailure.mockImplementation((fields) => void reported.push(scrubText(JSON.stringify(fields))));
    await expect(call(proxy)).rejects.toThrow();
    expect(reported).toHaveLength(1);
    expect(reported[0]).not.toContain(credential);
    expect(reported[0]).toContain('[REDACTED]');
    // Released with the call.
    expect(scrubText(credential)).toBe(credential);
  });

  it('fails with the verdict message for a status that is not OK, and reports it', async () => {
    const { proxy, reporter } = setup(() => Response.json({ detail: 'ticker is required' }, { status: 400 }));
    await expect(proxy.fetchOHLC(paperKey, secret, '')).rejects.toThrow('ticker is required');
    expect(reporter.reportFailure).toHaveBeenCalledWith(
      expect.objectContaining({ operation: 'py-core.alpaca.fetchOHLC', path: '/ohlc', status: 400 }),
    );
  });

  it('returns an OK answer that says success false, and reports it', async () => {
    const { proxy, reporter } = setup(() => Response.json({ success: false, error: 'insufficient buying power' }));
    await expect(proxy.placeOrder(paperKey, secret, order)).resolves.toEqual({
      success: false,
      error: 'insufficient buying power',
    });
    expect(reporter.reportFailure).toHaveBeenCalledTimes(1);
  });

  it('does not report quotes that failed for a passing reason, but reports other quote failures', async () => {
    const transient = setup(() =>
      Response.json({ success: false, error: 'rate limited', transient: true }, { status: 503 }),
    );
    await expect(transient.proxy.fetchQuotes(paperKey, secret, 'AAPL')).rejects.toThrow('rate limited');
    expect(transient.reporter.reportFailure).not.toHaveBeenCalled();
    expect(transient.reporter.reportFailureWarning).not.toHaveBeenCalled();

    const lasting = setup(() => Response.json({ success: false, error: 'unknown symbol' }));
    await lasting.proxy.fetchQuotesOAuth(token, 'ZZZZ');
    expect(lasting.reporter.reportFailure).toHaveBeenCalledWith(
      expect.objectContaining({ operation: 'py-core.alpaca.fetchQuotesOAuth', failureMessage: 'unknown symbol' }),
    );
  });
});
