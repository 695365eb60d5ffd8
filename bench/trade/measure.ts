// The chart chips of 500 pending orders of one symbol (with 500 orders of other symbols beside them): build
// and stack, as the chart tabs area does on every fetch of the open orders.

import { expect, test } from 'vitest';
import { buildTradeChips, stackTradeChips } from '../../web/markets/chart/tradeChips';

const RUNS = 51;
const LIMIT_MS = 5;

test('chips of 500 orders on one symbol', () => {
  const orders = Array.from({ length: 1000 }, (_v, i) => ({
    id: `o${i}`,
    symbol: i % 2 === 0 ? 'BTC/USD' : `S${i}`,
    side: i % 3 === 0 ? 'sell' : 'buy',
    order_type: ['limit', 'stop', 'stop_limit', 'trailing_stop'][i % 4],
    limit_price: String(40_000 + (i % 50)),
    stop_price: String(39_000 + (i % 40)),
    qty: '0.01',
  }));
  const times: number[] = [];
  let count = 0;
  for (let run = 0; run < RUNS; run++) {
    const t0 = performance.now();
    count = stackTradeChips(buildTradeChips('BTCUSD', [], orders)).length;
    times.push(performance.now() - t0);
  }
  expect(count).toBe(500);
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)]!;
  console.log(
    `chips of 500 orders: min ${times[0]!.toFixed(3)} ms  median ${median.toFixed(3)} ms  max ${times[times.length - 1]!.toFixed(3)} ms  limit ${LIMIT_MS} ms  median/limit ${(median / LIMIT_MS).toFixed(3)}`,
  );
});
