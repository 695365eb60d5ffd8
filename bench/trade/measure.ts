// The chart chips of 500 pending orders of one symbol (with 500 orders of other symbols beside them): build
// and stack, as the chart tabs area does on every fetch of the open orders.

import { expect, test } from 'vitest';
import { buildTradeChips, stackTradeChips } from '../../web/markets/chart/tradeChips';
import { figureLine } from '../support/figures';
import { measure } from '../support/timing';

const RUNS = 51;
const LIMIT_MS = 5;

test('chips of 500 orders on one symbol', async () => {
  const orders = Array.from({ length: 1000 }, (_v, i) => ({
    id: `o${i}`,
    symbol: i % 2 === 0 ? 'BTC/USD' : `S${i}`,
    side: i % 3 === 0 ? 'sell' : 'buy',
    order_type: ['limit', 'stop', 'stop_limit', 'trailing_stop'][i % 4],
    limit_price: String(40_000 + (i % 50)),
    stop_price: String(39_000 + (i % 40)),
    qty: '0.01',
  }));
  let count = 0;
  const times = await measure(RUNS, () => (count = stackTradeChips(buildTradeChips('BTCUSD', [], orders)).length), 0);
  expect(count).toBe(500);
  console.log(figureLine('chips of 500 orders', times, { limit: LIMIT_MS, digits: 3 }));
});
