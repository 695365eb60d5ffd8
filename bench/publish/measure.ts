// Matching the fetched order history into closed trades, the one part of a publish that grows with the
// history: 2,000 orders over 40 symbols, every tenth a bracket with two filled legs, fills a minute apart.

import { closedTradesAfter, matchClosedTrades } from '../../web/account/publishMatching';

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
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)]!;
  console.log(
    `match + filter, ${ORDERS} orders (${trades} trades kept)`.padEnd(46) +
      ` min ${times[0]!.toFixed(2)} ms  median ${median.toFixed(2)} ms  max ${times[times.length - 1]!.toFixed(2)} ms` +
      `  target ${TARGET_MS} ms  median/target ${(median / TARGET_MS).toFixed(3)}`,
  );
});
