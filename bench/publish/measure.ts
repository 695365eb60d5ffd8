// Matching the fetched order history into closed trades, the one part of a publish that grows with the
// history: 2,000 orders over 40 symbols, every tenth a bracket with two filled legs, fills a minute apart.
// Then one whole publish of a key-pair account with that history, against the engine stand-in (the broker
// reads) and the remote-service stand-in (the publish): its time and the requests it sent.

import { closedTradesAfter, matchClosedTrades } from '../../web/account/publishMatching';
import { startEngineSubstitute, type EngineSubstitute } from '../../substitutes/py-core/launch';
import { startRemoteSubstitute, type RemoteSubstitute } from '../../substitutes/remote/launch';

declare const test: (name: string, fn: () => void | Promise<void>) => void;
declare const vi: typeof import('vitest').vi;

const ORDERS = 2000;
const TARGET_MS = 20;

function history(): Record<string, unknown>[] {
  const start = Date.parse('2026-01-05T14:30:00.000Z');
  const fill = (i: number, leg: number) => ({
    id: `o-${i}-${leg}`,
    symbol: `SYM${i % 40}`,
    side: (i + leg) % 3 === 0 ? 'sell' : 'buy',
    filled_qty: String(1 + (i % 7)),
    filled_avg_price: String(100 + (i % 13)),
    filled_at: new Date(start + (i * 2 + leg) * 60_000).toISOString(),
  });
  return Array.from({ length: ORDERS }, (_, i) =>
    i % 10 === 0 ? { id: `p-${i}`, filled_qty: '0', legs: [fill(i, 0), fill(i, 1)] } : fill(i, 0),
  ).reverse();
}

function summary(times: number[]): { median: number; text: string } {
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)]!;
  const text = ` min ${times[0]!.toFixed(2)} ms  median ${median.toFixed(2)} ms  max ${times[times.length - 1]!.toFixed(2)} ms`;
  return { median, text };
}

test('publish matching', () => {
  const orders = history();
  const since = '2026-01-06T00:00:00.000Z';
  const run = () => closedTradesAfter(matchClosedTrades(orders), since);
  for (let i = 0; i < 5; i++) run(); // warm-up
  const times: number[] = [];
  let trades = 0;
  for (let i = 0; i < 50; i++) {
    const begin = performance.now();
    trades = run().length;
    times.push(performance.now() - begin);
  }
  const { median, text } = summary(times);
  console.log(
    `match + filter, ${ORDERS} orders (${trades} trades kept)`.padEnd(46) +
      text +
      `  target ${TARGET_MS} ms  median/target ${(median / TARGET_MS).toFixed(3)}`,
  );
});

// At most 20 history pages of 100, the balances and the positions read, and the publish itself.
const REQUEST_LIMIT = 20 + 2 + 1;
const PUBLISHES = 15;

test('one publish against both stand-ins', async () => {
  let engine: EngineSubstitute | undefined;
  let remote: RemoteSubstitute | undefined;
  const realFetch = globalThis.fetch;
  // The configuration store and the engine client log to the console, which the runner sends between
  // processes at a cost a web view's console does not have: muted, and the figures written with `log`.
  const { log, info } = console;
  console.log = console.info = () => undefined;
  try {
    [engine, remote] = await Promise.all([startEngineSubstitute(), startRemoteSubstitute()]);
    const engineUrl = engine.url;
    // Outside the shell the interface finds the engine's port in the page's backend_port.json.
    const sent: string[] = [];
    vi.stubGlobal('fetch', (input: string | URL | Request, init?: RequestInit) => {
      const address = input instanceof Request ? input.url : String(input);
      if (address.startsWith('/backend_port.json')) {
        return Promise.resolve(Response.json({ port: engine!.port }));
      }
      sent.push(address);
      return realFetch(input, init);
    });
    vi.stubEnv('VITE_REMOTE_SERVER_URL', remote.url);
    const frame = await import('../../web/frame');
    const { publishAccount } = await import('../../web/account/performancePublisher');
    const { patchSharing } = await import('../../web/account/tradingPublish');

    const pair = { apiKey: 'PKBENCHPUB01', secret: 'bench-publish-secret' };
    await engine.seedOrderHistory({ apiKey: pair.apiKey }, history());
    frame.useAppStore.getState().setUser((await remote.openSession()).user);
    await frame.addTradingAccount(
      { id: 'bench-publish', broker: 'Alpaca', alpaca_auth: 'api_key', currency: 'USD', equity: '100000' },
      { name: 'Bench Publish', ...pair },
    );
    const [account] = await frame.loadTradingAccounts({ forceReload: true });
    const optIn = await patchSharing({ external_account_id: 'bench-publish', publishing_enabled: true });
    if (!optIn.success) throw new Error(`sharing was refused: ${optIn.error}`);
    // Each run publishes the record as it was before the first, so every run sends the whole history.
    const record = { ...account!, trading_publish: { publishing_enabled: true } };

    const times: number[] = [];
    const counts = new Set<string>();
    for (let i = 0; i < PUBLISHES + 2; i++) {
      sent.length = 0;
      const begin = performance.now();
      const result = await publishAccount(record);
      const took = performance.now() - begin;
      if (!result.success) throw new Error(`the publish failed: ${result.error}`);
      if (i < 2) continue; // warm-up
      times.push(took);
      const toEngine = sent.filter((address) => address.startsWith(engineUrl)).length;
      counts.add(`${sent.length} (engine ${toEngine}, remote ${sent.length - toEngine})`);
    }
    // What the stand-ins themselves saw agrees with what the interface sent.
    const reads = (await engine.brokerRequests()).length;
    const published = (await remote.trading()).publishes.length;
    if (published !== PUBLISHES + 2) throw new Error(`the remote stand-in kept ${published} publishes`);
    const { text } = summary(times);
    const [requests] = [...counts];
    const total = Number.parseInt(requests ?? '0', 10);
    log(
      `one publish, key pair, ${ORDERS} orders`.padEnd(46) +
        text +
        `  requests ${[...counts].join(' | ')}  limit ${REQUEST_LIMIT}  requests/limit ${(total / REQUEST_LIMIT).toFixed(3)}`,
    );
    log(`${''.padEnd(46)} the engine stand-in saw ${reads / (PUBLISHES + 2)} broker reads a publish`);
  } finally {
    Object.assign(console, { log, info });
    vi.unstubAllGlobals();
    vi.unstubAllEnvs();
    await Promise.all([engine?.stop(), remote?.stop()]);
  }
});
