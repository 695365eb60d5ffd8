// Matching the fetched order history into closed trades, the one part of a publish that grows with the
// history: 2,000 orders over 40 symbols, every tenth a bracket with two filled legs, fills a minute apart.
// Then one whole publish of an account with that history, key pair and OAuth, against the engine stand-in
// (the broker reads) and the remote-service stand-in (broker tokens, the publish): its time and its requests.

import { closedTradesAfter, matchClosedTrades } from '../../web/account/publishMatching';
import { startPublishStandIns, type PublishStandIns } from '../../web/account/testing/publishStandIns';
import { figureLine } from '../support/figures';
import { measure } from '../support/timing';

declare const test: (name: string, fn: () => void | Promise<void>) => void;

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

test('publish matching', async () => {
  const orders = history();
  const since = '2026-01-06T00:00:00.000Z';
  const run = () => closedTradesAfter(matchClosedTrades(orders), since);
  let trades = 0;
  const times = await measure(50, () => (trades = run().length), 5);
  const name = `match + filter, ${ORDERS} orders (${trades} trades kept)`;
  console.log(figureLine(name, times, { limit: TARGET_MS, goal: 'target', digits: 2 }));
});

// At most 20 history pages of 100, the balances and the positions read, and the publish itself; an OAuth
// account also fetches a broker token for each of its three reads.
const REQUEST_LIMIT = { keyPair: 20 + 2 + 1, oauth: 20 + 2 + 1 + 3 };
const PUBLISHES = 15;

test('one publish against both stand-ins', async () => {
  // The configuration store and the engine client log to the console, which the runner sends between
  // processes at a cost a web view's console does not have: muted, and the figures written with `log`.
  const { log, info } = console;
  console.log = console.info = () => undefined;
  let standIns: PublishStandIns | undefined;
  try {
    standIns = await startPublishStandIns();
    const { engine, remote, sent, frame, publisher, sharing } = standIns;
    const token = await standIns.signIn();
    const pair = { apiKey: 'PKBENCHPUB01', secret: 'bench-publish-secret' };
    const accounts = {
      keyPair: { details: { name: 'Bench Key Pair', ...pair }, seed: { apiKey: pair.apiKey } },
      oauth: {
        details: { name: 'Bench OAuth', alpacaAuth: 'oauth', zvOauthLinkId: await standIns.oauthLink(token) },
        seed: { oauth: true as const, paper: true },
      },
    };
    for (const [kind, { details, seed }] of Object.entries(accounts) as [
      keyof typeof accounts,
      (typeof accounts)['oauth' | 'keyPair'],
    ][]) {
      await engine.seedOrderHistory(seed, history());
      const id = `bench-${kind}`;
      await frame.addTradingAccount({ id, broker: 'Alpaca', alpacaPaper: true, currency: 'USD', equity: '100000' }, details);
      const optIn = await sharing.patchSharing({ external_account_id: id, publishing_enabled: true });
      if (!optIn.success) throw new Error(`sharing was refused: ${optIn.error}`);
      const account = (await frame.loadTradingAccounts({ forceReload: true })).find((a) => a.id === id)!;
      // Each run publishes the record as it was before the first, so every run sends the whole history.
      const record = { ...account, trading_publish: { publishing_enabled: true } };

      const times: number[] = [];
      const counts = new Set<string>();
      const readsBefore = (await engine.brokerRequests()).length;
      for (let i = 0; i < PUBLISHES + 2; i++) {
        sent.length = 0;
        const begin = performance.now();
        const result = await publisher.publishAccount(record);
        const took = performance.now() - begin;
        if (!result.success) throw new Error(`the ${kind} publish failed: ${result.error}`);
        if (i < 2) continue; // warm-up
        times.push(took);
        const toEngine = sent.filter((address) => address.startsWith(engine.url)).length;
        counts.add(`${sent.length} (engine ${toEngine}, remote ${sent.length - toEngine})`);
      }
      // What the stand-ins themselves saw agrees with what the interface sent.
      const reads = ((await engine.brokerRequests()).length - readsBefore) / (PUBLISHES + 2);
      const published = (await remote.trading()).publishes.filter((p) => p.external_account_id === id).length;
      if (published !== PUBLISHES + 2) throw new Error(`the remote stand-in kept ${published} ${kind} publishes`);
      const total = Number.parseInt([...counts][0] ?? '0', 10);
      const name = `one publish, ${kind === 'oauth' ? 'OAuth' : 'key pair'}, ${ORDERS} orders`;
      log(
        figureLine(name, times, { digits: 2, width: 52 }) +
          `  requests ${[...counts].join(' | ')}  limit ${REQUEST_LIMIT[kind]}` +
          `  requests/limit ${(total / REQUEST_LIMIT[kind]).toFixed(3)}  (engine stand-in saw ${reads} reads a publish)`,
      );
    }
  } finally {
    Object.assign(console, { log, info });
    await standIns?.stop();
  }
});
