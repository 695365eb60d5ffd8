// The engine client, the broker proxy calls and the broker OAuth client in Chromium, loaded from source by
// the development server, against both stand-ins: the engine (broker proxy routes, paper book) and the
// remote service (OAuth exchange, client log). The page runs as inside the shell, with the shell's
// in-memory double in place of the native side, so engine requests go through the shell's HTTP service.
// One page serves every test: loading the interface from source is slow.

import type { Browser, Page } from '@playwright/test';
import { freePort } from '../../substitutes/launch';
import { startEngineSubstitute, type EngineSubstitute } from '../../substitutes/py-core/launch';
import { startRemoteSubstitute, type RemoteSubstitute } from '../../substitutes/remote/launch';
import { useDevServer, type DevServer } from './devServer';
import { expect, test } from './fixtures';
import { scaledTime } from '../support/timeScale';

const apiKey = 'PKE2ETEST0001';
const secret = 'e2e-secret-value-1';

let remote: RemoteSubstitute;
let engine: EngineSubstitute;
let dev: DevServer;
let page: Page;

test.describe.configure({ mode: 'serial', timeout: scaledTime(120_000) });

test.beforeAll(async ({ browser }) => {
  // Starting both stand-ins and the development server can take a while on a busy machine.
  test.setTimeout(scaledTime(180_000));
  dev = await useDevServer();
  [remote, engine] = await Promise.all([
    startRemoteSubstitute({ env: { ORV_REMOTE_ALLOWED_ORIGINS: dev.url } }),
    startEngineSubstitute({ origins: [dev.url] }),
  ]);
  page = await openInterface(browser);
});

test.afterAll(async () => {
  await page?.close();
  await Promise.all([dev?.stop(), engine?.stop(), remote?.stop()]);
});

test.beforeEach(async () => {
  await Promise.all([remote.reset(), engine.resetBroker()]);
});

/**
 * Opens the interface as inside the shell. A bridge script, in place before the page's own scripts as the
 * shell's is, answers the backend port (the engine stand-in's unless a test sets `e2eBackendPort`) and
 * hands every other command to the shell's in-memory double once the page has installed it; the double's
 * HTTP service sends through the page's fetch, and it records the diagnoses asked for.
 */
async function openInterface(browser: Browser): Promise<Page> {
  const opened = await browser.newPage();
  // The shared development server builds no remote address into the pages: the host's setting names it.
  await opened.addInitScript((address) => {
    Object.defineProperty(window, '__ORVANTELIX_REMOTE_SERVER_URL__', { value: address });
  }, remote.url);
  await opened.addInitScript((port) => {
    type Bridge = {
      invoke(key: string, args?: object): Promise<unknown>;
      transformCallback(fn: (payload: unknown) => void, once?: boolean): number;
      unregisterCallback(id: number): void;
      runCallback(id: number, payload: unknown): void;
    };
    const page = window as unknown as { e2eBackendPort?: number; e2eDouble?: Bridge };
    Object.assign(window, {
      __ORVANTELIX_SHELL__: true,
      __ORVANTELIX__: {
        invoke: async (key: string, args?: object) => {
          if (key === 'get_backend_port') return page.e2eBackendPort ?? port;
          if (!page.e2eDouble) throw `Command ${key} not found`;
          return page.e2eDouble.invoke(key, args);
        },
        transformCallback: (fn: (payload: unknown) => void, once?: boolean) =>
          page.e2eDouble?.transformCallback(fn, once) ?? 0,
        unregisterCallback: (id: number) => page.e2eDouble?.unregisterCallback(id),
        runCallback: (id: number, payload: unknown) => page.e2eDouble?.runCallback(id, payload),
      },
    });
  }, engine.port);
  await opened.goto(`${dev.url}/`);
  await opened.evaluate(async () => {
    const shell = await import(/* @vite-ignore */ '/frame/shell/index.ts' as string);
    const doubles = await import(/* @vite-ignore */ '/frame/shell/testing/serviceDoubles.ts' as string);
    const double = shell.createBrowserShell();
    doubles.installServiceDoubles(double);
    const page = window as unknown as { e2eDiagnoses: unknown[]; e2eDouble: unknown };
    page.e2eDiagnoses = [];
    double.handle('diagnose_backend_http', (args: unknown) => {
      page.e2eDiagnoses.push(args);
      return 'HTTP 200 OK\n{}';
    });
    page.e2eDouble = double;
  });
  return opened;
}

/** Waits until the remote stand-in has recorded a client-log entry of the given type. */
async function logPostOf(errorType: string) {
  let found: Awaited<ReturnType<RemoteSubstitute['logPosts']>>[number] | undefined;
  await expect
    .poll(async () => {
      found = (await remote.logPosts()).find((post) => post.body.errorType === errorType);
      return found !== undefined;
    })
    .toBe(true);
  return found!;
}

test('a key-pair account validates, gets quotes and bars, and places, lists and cancels a limit order', async () => {
  const outcome = await page.evaluate(
    async ({ apiKey, secret }) => {
      const broker = await import(/* @vite-ignore */ '/frame/broker/index.ts' as string);
      const validated = await broker.validateAlpacaApiKey(apiKey, secret);
      const quotes = await broker.fetchQuotes(apiKey, secret, ['AAPL', 'MSFT']);
      const ohlc = await broker.fetchOHLC(apiKey, secret, 'AAPL', '1Hour', 'equity', {
        start: '2024-03-01T00:00:00Z',
        end: '2024-03-02T00:00:00Z',
      });
      const price = quotes.quotes.AAPL.price as number;
      const placed = await broker.placeOrder(apiKey, secret, {
        symbol: 'AAPL',
        side: 'buy',
        order_type: 'limit',
        time_in_force: 'day',
        qty: 2,
        limit_price: Math.round(price * 0.8 * 100) / 100,
        extended_hours: false,
      });
      const orderId = placed.order.id as string;
      const listed = await broker.fetchOpenOrders(apiKey, secret, { symbols: 'AAPL' });
      const cancelled = await broker.cancelOrder(apiKey, secret, { orderId });
      const afterCancel = await broker.fetchOpenOrders(apiKey, secret);
      const order = await broker.getOrder(apiKey, secret, { orderId });
      const history = await broker.fetchOrderHistory(apiKey, secret, { limit: 10 });
      return {
        validated: { success: validated.success, id: validated.account?.id },
        quoteSymbols: Object.keys(quotes.quotes).sort(),
        price,
        bars: ohlc.bars as { t: string; o: number; c: number }[],
        placed: { success: placed.success, status: placed.order.status, orderId },
        listedIds: (listed.orders as { id: string }[]).map((o) => o.id),
        cancelled: cancelled.success,
        openAfterCancel: (afterCancel.orders as unknown[]).length,
        finalStatus: order.order.status,
        historyIds: (history.orders as { id: string }[]).map((o) => o.id),
      };
    },
    { apiKey, secret },
  );

  expect(outcome.validated.success).toBe(true);
  expect(outcome.validated.id).toMatch(/^[0-9a-f-]{36}$/);
  expect(outcome.quoteSymbols).toEqual(['AAPL', 'MSFT']);
  expect(outcome.price).toBeGreaterThan(0);
  expect(outcome.bars).toHaveLength(25);
  expect(outcome.bars.map((b) => b.t)).toEqual([...outcome.bars.map((b) => b.t)].sort());
  expect(outcome.placed).toMatchObject({ success: true, status: 'new' });
  expect(outcome.listedIds).toEqual([outcome.placed.orderId]);
  expect(outcome.cancelled).toBe(true);
  expect(outcome.openAfterCancel).toBe(0);
  expect(outcome.finalStatus).toBe('canceled');
  expect(outcome.historyIds).toEqual([outcome.placed.orderId]);

  // The engine received exactly the fields that were given: no extended_hours for false, paper from the key.
  const place = (await engine.brokerRequests()).find((r) => r.route === '/place-order');
  expect(place?.fields).toEqual([
    'api_key',
    'limit_price',
    'order_type',
    'paper',
    'qty',
    'secret',
    'side',
    'symbol',
    'time_in_force',
  ]);
});

test('the bars knob sets how many bars a request without a start returns, within its bounds', async () => {
  const barCount = () =>
    page.evaluate(
      async ({ apiKey, secret }) => {
        const broker = await import(/* @vite-ignore */ '/frame/broker/index.ts' as string);
        const ohlc = await broker.fetchOHLC(apiKey, secret, 'AAPL', '1Min', 'equity');
        return (ohlc.bars as unknown[]).length;
      },
      { apiKey, secret },
    );
  expect(await barCount()).toBe(200);
  await engine.setDefaultBars(2000);
  expect(await barCount()).toBe(2000);
  for (const refused of [0, 5001]) await expect(engine.setDefaultBars(refused)).rejects.toThrow();
  expect(await barCount()).toBe(2000);
  await engine.resetBroker();
  expect(await barCount()).toBe(200);
});

test('a stand-in started with a higher most bars serves that many daily bars in time order, and no more', async () => {
  const long = await startEngineSubstitute({ env: { ORV_ENGINE_MAX_BARS: '50000', ORV_ENGINE_BARS: '50000' } });
  try {
    const answer = (await (
      await fetch(`${long.url}/ohlc`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ api_key: apiKey, secret, ticker: 'AAPL', timeframe: '1D', type: 'equity' }),
      })
    ).json()) as { success: boolean; bars: { t: string }[] };
    expect(answer.success).toBe(true);
    expect(answer.bars).toHaveLength(50_000);
    // 50,000 days reach back before 1970: the times stay in order across it.
    const times = answer.bars.map((bar) => Date.parse(bar.t));
    expect(times[0]).toBeLessThan(0);
    expect(times.every((time, i) => i === 0 || time > times[i - 1]!)).toBe(true);
    await expect(long.setDefaultBars(50_001)).rejects.toThrow();
  } finally {
    await long.stop();
  }
});

test('failed answers are reported to the client log without secrets; passing quote failures are not', async () => {
  await engine.failBroker([
    { route: '/quotes', status: 503, json: { success: false, error: 'rate limited', transient: true } },
    { route: '/top-news', status: 503, json: { success: false, error: 'news feed busy', transient: true } },
  ]);
  const outcome = await page.evaluate(
    async ({ apiKey, secret }) => {
      const broker = await import(/* @vite-ignore */ '/frame/broker/index.ts' as string);
      const failure = (call: Promise<unknown>) =>
        call.then(
          () => 'no failure',
          (error: Error) => error.message,
        );
      return {
        quotes: await failure(broker.fetchQuotes(apiKey, secret, 'AAPL')),
        news: await failure(broker.fetchTopNews(apiKey, secret)),
        cancel: await failure(broker.cancelOrder(apiKey, secret, { orderId: 'no-such-order' })),
      };
    },
    { apiKey, secret },
  );
  expect(outcome).toEqual({ quotes: 'rate limited', news: 'news feed busy', cancel: 'Order not found.' });

  const cancel = await logPostOf('py-core.alpaca.cancelOrder');
  expect(cancel.body.logLevel).toBe('error');
  expect(cancel.body.error).toContain(
    '[py-core] py-core.alpaca.cancelOrder: Order not found. | POST /cancel-order | status=404',
  );
  const news = await logPostOf('py-core.alpaca.fetchTopNews');
  expect(news.body.logLevel).toBe('warn');
  const posts = await remote.logPosts();
  expect(posts.map((p) => p.body.errorType)).not.toContain('py-core.alpaca.fetchQuotes');
  for (const post of posts) {
    expect(post.body.error).not.toContain(secret);
    expect(post.body.error).not.toContain(apiKey);
  }
});

test('an engine that does not listen gives the user-facing text, a diagnosis and a transport report', async () => {
  const closedPort = await freePort();
  const { message, diagnoses } = await page.evaluate(
    async ({ apiKey, secret, closedPort }) => {
      const broker = await import(/* @vite-ignore */ '/frame/broker/index.ts' as string);
      const engine = await import(/* @vite-ignore */ '/frame/engine/index.ts' as string);
      const shell = window as { e2eBackendPort?: number };
      shell.e2eBackendPort = closedPort;
      engine.clearCachedBackendPort();
      const diagnoses = (window as unknown as { e2eDiagnoses: unknown[] }).e2eDiagnoses;
      diagnoses.length = 0;
      try {
        const message = await broker.fetchMarketSummary(apiKey, secret).then(
          () => 'no failure',
          (error: Error) => error.message,
        );
        return { message, diagnoses: [...diagnoses] };
      } finally {
        delete shell.e2eBackendPort;
        engine.clearCachedBackendPort();
      }
    },
    { apiKey, secret, closedPort },
  );
  expect(message).toBe('Could not connect to Orvantelix services. Restart the app and try again.');
  // The page's fetch reports no refusal, only a failed fetch, so the native side is asked once.
  expect(diagnoses).toEqual([
    { port: closedPort, path: '/market-summary', method: 'POST', body: JSON.stringify({ api_key: apiKey, secret }) },
  ]);
  const report = await logPostOf('py-core.alpaca.fetchMarketSummary');
  expect(report.body.error).toContain('POST /market-summary');
  expect(report.body.error).not.toContain('status=');
});

test('an OAuth account connects through the remote service and trades with its broker token', async ({ request }) => {
  const session = await remote.openSession();

  const started = await page.evaluate(async (user) => {
    const { useAppStore } = await import(/* @vite-ignore */ '/frame/store/appStore.ts' as string);
    useAppStore.getState().setUser(user);
    const broker = await import(/* @vite-ignore */ '/frame/broker/index.ts' as string);
    const before = await broker.fetchPendingOAuthAccount();
    const { authorizeUrl } = await broker.startAlpacaOAuth({
      returnUrl: 'orvantelix://app/account',
      connectionLabel: 'Browser test',
      env: 'paper',
    });
    return { before, authorizeUrl: authorizeUrl as string, problem: broker.checkAuthorizeUrl(authorizeUrl) ?? null };
  }, session.user);
  expect(started.before).toEqual({ success: false });
  expect(started.problem).toBeNull();

  // The broker would send the user back to the service's callback; here the test does it.
  const state = new URL(started.authorizeUrl).searchParams.get('state');
  const back = await request.get(`${remote.url}/api/v1/alpaca/oauth/callback?code=granted&state=${state}`, {
    maxRedirects: 0,
  });
  expect(back.status()).toBe(302);
  // The return address with the result of the sign-in added to its query.
  expect(back.headers().location).toBe('orvantelix://app/account?alpaca_oauth=success');

  const outcome = await page.evaluate(async () => {
    const broker = await import(/* @vite-ignore */ '/frame/broker/index.ts' as string);
    const pending = await broker.fetchPendingOAuthAccount();
    await broker.ackPendingOAuthAccount();
    const afterAck = await broker.fetchPendingOAuthAccount();
    const account = { alpaca_auth: 'oauth', zv_oauth_link_id: pending.link_id, apiKey: '', secret: '' };
    const wire = await broker.brokerWireCredentials(account);
    const { oauthToken, oauthPaper } = await broker.getOAuthBrokerToken(account);
    const quotes = await broker.fetchQuotesOAuth(oauthToken, 'MSFT');
    const placed = await broker.placeOrderOAuth(` ${oauthToken} `, {
      symbol: 'MSFT',
      side: 'buy',
      order_type: 'limit',
      time_in_force: 'gtc',
      qty: 1,
      limit_price: 1,
      account,
    });
    const listed = await broker.fetchOpenOrdersOAuth(oauthToken, { paper: oauthPaper });
    const cancelled = await broker.cancelOrderOAuth(oauthToken, { orderId: placed.order.id, paper: oauthPaper });
    const blank = await broker.cancelOrderOAuth('  ', { orderId: placed.order.id }).then(
      () => 'sent',
      (error: Error) => error.message,
    );
    return {
      pending: { success: pending.success, label: pending.connection_label, hasLink: typeof pending.link_id === 'string' },
      afterAck,
      wireKeys: Object.keys(wire.alpacaWire),
      wirePaper: wire.paper,
      oauthPaper,
      quote: quotes.quotes.MSFT.price > 0,
      listed: (listed.orders as { id: string }[]).map((o) => o.id).includes(placed.order.id),
      cancelled: cancelled.success,
      blank,
    };
  });
  expect(outcome).toEqual({
    pending: { success: true, label: 'Browser test', hasLink: true },
    afterAck: { success: false },
    wireKeys: ['oauth_token'],
    wirePaper: true,
    oauthPaper: true,
    quote: true,
    listed: true,
    cancelled: true,
    blank: 'OAuth token is required to cancel an order.',
  });
  const oauthRoutes = (await engine.brokerRequests()).map((r) => r.route);
  expect(oauthRoutes).toEqual(['/quotes-oauth', '/place-order-oauth', '/open-orders-oauth', '/cancel-order-oauth']);
});
