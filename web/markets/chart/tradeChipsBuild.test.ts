import { describe, expect, it } from 'vitest';
import {
  buildTradeChips,
  normalizeTradeSymbol,
  orderChartPrice,
  orderDirection,
  positionDirection,
  stackTradeChips,
} from './tradeChips';

describe('orderChartPrice', () => {
  it.each([
    ['stop limit with both: the limit', { order_type: 'stop_limit', limit_price: '10', stop_price: '11' }, 10],
    ['stop limit without limit: the stop', { order_type: 'stop_limit', stop_price: 11 }, 11],
    ['limit', { type: 'LIMIT', limit_price: '9.5', stop_price: 3 }, 9.5],
    ['limit without a price', { order_type: 'limit', stop_price: 3 }, null],
    ['stop', { order_type: 'stop', stop_price: '8', limit_price: 7 }, 8],
    ['trailing stop with its stop price', { order_type: 'trailing_stop', stop_price: '95.5' }, 95.5],
    ['trailing stop without prices', { order_type: 'trailing_stop' }, null],
    ['market without prices', { order_type: 'market' }, null],
    ['missing type: the limit, else the stop', { stop_price: '4' }, 4],
    ['prices that are not numbers', { order_type: 'limit', limit_price: 'x' }, null],
  ])('%s', (_name, order, price) => expect(orderChartPrice(order)).toBe(price));
});

describe('symbols and directions', () => {
  it.each([
    [' btc/usd ', 'BTCUSD'],
    ['BTCUSD', 'BTCUSD'],
    [null, ''],
  ])('normalizeTradeSymbol(%j)', (value, text) => expect(normalizeTradeSymbol(value)).toBe(text));

  it.each([
    ['Short', 'SHORT'],
    ['long', 'LONG'],
    [undefined, 'LONG'],
  ])('positionDirection(%s)', (side, direction) => expect(positionDirection(side)).toBe(direction));

  it.each([
    ['SELL', 'SHORT'],
    ['buy', 'LONG'],
  ])('orderDirection(%s)', (side, direction) => expect(orderDirection(side)).toBe(direction));
});

describe('buildTradeChips', () => {
  const positions = [
    { asset_id: 'p1', symbol: 'BTCUSD', side: 'long', qty: '0.5', avg_entry_price: '42000' },
    { symbol: 'AAPL', side: 'short', qty: -10, avg_entry_price: 150 },
    { symbol: 'AAPL', qty: 0, avg_entry_price: 1 },
    { symbol: 'AAPL', qty: 1, avg_entry_price: 'x' },
  ];
  const orders = [
    { id: 'o1', symbol: 'BTC/USD', side: 'sell', order_type: 'limit', limit_price: '45000', qty: '0.1' },
    { symbol: 'AAPL', side: 'buy', order_type: 'market', qty: 1 },
    { client_order_id: 'c2', symbol: 'aapl', side: 'buy', order_type: 'stop', stop_price: 140, notional: 500 },
    { symbol: 'AAPL', side: 'buy', order_type: 'limit', limit_price: 130 },
  ];

  it.each([
    ['a crypto tab with a slash matches records without it', 'BTC/USD', ['pos-p1', 'ord-o1']],
    ['a crypto tab without a slash matches records with it', 'btcusd', ['pos-p1', 'ord-o1']],
    ['an equity: positions first, market orders skipped', 'AAPL', ['pos-AAPL', 'ord-c2', 'ord-130-—']],
    ['a placeholder tab', 'Chart 2', []],
    ['the bare placeholder', 'chart', []],
    ['an empty symbol', '  ', []],
  ])('%s', (_name, symbol, ids) => {
    expect(buildTradeChips(symbol, positions, orders).map((c) => c.id)).toEqual(ids);
  });

  it('writes the chip texts', () => {
    const chips = buildTradeChips('AAPL', positions, orders);
    expect(chips.map((c) => [c.kind, c.direction, c.price, c.chipText])).toEqual([
      ['position', 'SHORT', 150, 'SHORT · $150.00 · -10'],
      ['order', 'LONG', 140, 'LONG · $140.00 · $500.00'],
      ['order', 'LONG', 130, 'LONG · $130.00'],
    ]);
  });

  it('stacks chips of one price; a chip listed between them comes after the group', () => {
    const chips = buildTradeChips(
      'X',
      [],
      [
        { id: 'a', symbol: 'X', order_type: 'limit', limit_price: 10 },
        { id: 'b', symbol: 'X', order_type: 'limit', limit_price: 12 },
        { id: 'c', symbol: 'X', order_type: 'limit', limit_price: '10' },
      ],
    );
    expect(stackTradeChips(chips).map((c) => [c.id, c.stackIndex])).toEqual([
      ['ord-a', 0],
      ['ord-c', 1],
      ['ord-b', 0],
    ]);
  });
});
