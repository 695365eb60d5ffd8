import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  closedTradesAfter,
  flattenOrderFills,
  matchClosedTrades,
  openTradeFromPosition,
  unusableFillsText,
  type PublishClosedTrade,
} from './publishMatching';

const at = (minute: number) => `2026-03-02T10:${String(minute).padStart(2, '0')}:00.000Z`;

/** A filled order: side, quantity, price, minute of the fill, id. */
function order(side: string, qty: number | string, price: number, minute: number, id: string, symbol = 'AAPL') {
  return { id, side, symbol, filled_qty: String(qty), filled_avg_price: String(price), filled_at: at(minute) };
}

/** The compact form of a trade: side, lots, open price, close price, pnl, closing id. */
const brief = (trades: PublishClosedTrade[]) =>
  trades.map((t) => [t.side, t.lots, t.open_price, t.close_price, t.pnl, t.external_id]);

describe('first-in-first-out matching over the long and the short book', () => {
  const cases: [string, unknown[], unknown[][]][] = [
    [
      'a partial sell of a long lot',
      [order('buy', 10, 100, 1, 'b1'), order('sell', 4, 110, 2, 's1')],
      [['SELL', 4, 100, 110, 40, 's1']],
    ],
    [
      'one sell across two lots, oldest first',
      [order('buy', 5, 100, 1, 'b1'), order('buy', 5, 102, 2, 'b2'), order('sell', 8, 105, 3, 's1')],
      [
        ['SELL', 5, 100, 105, 25, 's1'],
        ['SELL', 3, 102, 105, 9, 's1'],
      ],
    ],
    [
      'a short lot closed by a buy',
      [order('sell', 3, 50, 1, 's1'), order('buy', 3, 45, 2, 'b1')],
      [['BUY', 3, 50, 45, 15, 'b1']],
    ],
    [
      'a sell beyond the long lot opens a short lot',
      [order('buy', 10, 10, 1, 'b1'), order('sell', 15, 12, 2, 's1'), order('buy', 5, 11, 3, 'b2')],
      [
        ['SELL', 10, 10, 12, 20, 's1'],
        ['BUY', 5, 12, 11, 5, 'b2'],
      ],
    ],
    [
      'quantities at the threshold are ignored',
      [order('buy', 1e-12, 10, 1, 'b1'), order('sell', 1, 12, 2, 's1'), order('buy', 1, 11, 3, 'b2')],
      [['BUY', 1, 12, 11, 1, 'b2']],
    ],
    [
      'fills sorted by time, not list order',
      [order('sell', 1, 20, 5, 's1'), order('buy', 1, 10, 1, 'b1')],
      [['SELL', 1, 10, 20, 10, 's1']],
    ],
    [
      'equal times go by id in locale order',
      [order('sell', 1, 20, 1, 'b-sell'), order('buy', 1, 10, 1, 'a-buy')],
      [['SELL', 1, 10, 20, 10, 'b-sell']],
    ],
    [
      'symbols trimmed and upper-cased share a book; others do not',
      [order('buy', 2, 10, 1, 'b1', 'aapl '), order('sell', 2, 12, 2, 's1', 'AAPL'), order('sell', 1, 5, 3, 's2', 'MSFT')],
      [['SELL', 2, 10, 12, 4, 's1']],
    ],
    [
      'side as an object, in any case',
      [
        { ...order('x', 1, 10, 1, 'b1'), side: { value: 'BUY' } },
        { ...order('x', 1, 11, 2, 's1'), side: { value: ' Sell ' } },
      ],
      [['SELL', 1, 10, 11, 1, 's1']],
    ],
    ['no fills, no trades; non-objects skipped', [null, 3, 'x', order('buy', 0, 1, 1, 'b')], []],
  ];
  it.each(cases)('%s', (_name, orders, expected) => expect(brief(matchClosedTrades(orders))).toEqual(expected));

  it('removes a lot left with a remainder at the threshold', () => {
    const trades = matchClosedTrades([
      order('buy', 1 + 1e-13, 10, 1, 'b1'),
      order('sell', 1, 10, 2, 's1'),
      order('sell', 1, 10, 3, 's2'),
      order('buy', 1, 9, 4, 'b2'),
    ]);
    expect(brief(trades)).toEqual([
      ['SELL', 1, 10, 10, 0, 's1'],
      ['BUY', 1, 10, 9, 1, 'b2'],
    ]);
  });

  it('carries times and symbol into the trade', () => {
    const [trade] = matchClosedTrades([order('buy', 1, 1, 1, 'b1', ' tsla'), order('sell', 1, 2, 2, 's1', 'TSLA')]);
    expect(trade).toEqual({
      external_id: 's1',
      symbol: 'TSLA',
      symbol_name: 'TSLA',
      side: 'SELL',
      lots: 1,
      open_price: 1,
      close_price: 2,
      open_time: at(1),
      close_time: at(2),
      pnl: 1,
    });
  });
});

describe('fills of orders with legs and their times', () => {
  afterEach(() => vi.useRealTimers());
  it('counts only the legs, each under its own id or the parent id', () => {
    const parent = {
      id: 'p',
      filled_qty: '9',
      legs: [
        { filled_qty: '2', side: 'buy', symbol: 'A', filled_avg_price: '10', filled_at: at(1) },
        {
          id: 'leg2',
          legs: [{ id: 'deep', filled_qty: '2', side: 'sell', symbol: 'A', filled_avg_price: 12, filled_at: at(2) }],
        },
        'not an order',
        { id: 'empty', filled_qty: '0' },
      ],
    };
    expect(flattenOrderFills(parent).map((record) => record.filled_qty)).toEqual(['2', '2']);
    expect(brief(matchClosedTrades([parent]))).toEqual([['SELL', 2, 10, 12, 4, 'deep']]);
    const [trade] = matchClosedTrades([
      { id: 'p2', legs: [{ filled_qty: 1, side: 'sell', symbol: 'B', filled_avg_price: 3, filled_at: at(1) }] },
      order('buy', 1, 2, 2, 'b', 'B'),
    ]);
    expect(trade?.open_time).toBe(at(1));
  });

  it('takes the first present time field', () => {
    const base = { side: 'buy', symbol: 'A', filled_qty: 1, filled_avg_price: 1 };
    const cases: [Record<string, unknown>, string][] = [
      [{ filled_at: null, updated_at: '2026-01-01T01:00:00+01:00', created_at: 'x' }, '2026-01-01T00:00:00.000Z'],
      [{ submitted_at: at(3) }, at(3)],
    ];
    for (const [times, expected] of cases) {
      const [trade] = matchClosedTrades([
        { ...base, ...times, id: 'o' },
        { ...order('sell', 1, 1, 0, 'late'), symbol: 'A', filled_at: '2028-01-01T00:00:00Z' },
      ]);
      expect(trade?.open_time).toBe(expected);
    }
  });

  // Stamped "now", such a fill would be published again every day; a price read as 0 would publish a false close.
  it.each<[string, Record<string, unknown>]>([
    ['a blank time', { filled_at: '  ', updated_at: at(1) }],
    ['a time that does not parse', { filled_at: 'garbage' }],
    ['no time at all', { filled_at: undefined }],
    ['a price that is no number', { filled_avg_price: 'n/a' }],
    ['a price with trailing text', { filled_avg_price: '12abc' }],
    ['no price', { filled_avg_price: null }],
  ])('leaves out a fill with %s and says so once', (_, fields) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    warn.mockClear();
    const closing = { ...order('sell', 1, 5, 3, 'bad-close', 'A'), ...fields };
    const trades = matchClosedTrades([
      order('buy', 1, 4, 1, 'open', 'A'),
      closing,
      { ...closing, id: 'bad-close-2' },
      order('sell', 1, 6, 5, 'good-close', 'A'),
    ]);
    expect(brief(trades)).toEqual([['SELL', 1, 4, 6, 2, 'good-close']]);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith(unusableFillsText, 'bad-close, bad-close-2');
  });
});

describe('closed trades after the last sync', () => {
  const trades = matchClosedTrades([
    order('buy', 3, 1, 1, 'b'),
    order('sell', 1, 2, 2, 's1'),
    order('sell', 1, 2, 3, 's2'),
    order('sell', 1, 2, 4, 's3'),
  ]);
  const cases: [unknown, string[]][] = [
    [null, ['s1', 's2', 's3']],
    ['', ['s1', 's2', 's3']],
    ['not a date', ['s1', 's2', 's3']],
    [at(3), ['s3']],
    ['2026-03-02T10:02:59.999Z', ['s2', 's3']],
  ];
  it.each(cases)('since %s', (since, ids) =>
    expect(closedTradesAfter(trades, since as string | null).map((t) => t.external_id)).toEqual(ids),
  );
});

describe('open trades from positions', () => {
  afterEach(() => vi.useRealTimers());
  it.each([
    [
      {
        asset_id: 'as-1',
        symbol: ' aapl',
        side: 'long',
        qty: '3',
        avg_entry_price: '10.5',
        created_at: 'c',
        updated_at: 'u',
      },
      { external_id: 'as-1', symbol: 'AAPL', side: 'BUY', lots: 3, open_price: 10.5, open_time: 'c' },
    ],
    [
      { asset_id: ' ', symbol: 'MSFT', side: ' Short ', qty: -7, avg_entry_price: 'x', updated_at: 'u' },
      { external_id: '123:MSFT', symbol: 'MSFT', side: 'SELL', lots: 7, open_price: 0, open_time: 'u' },
    ],
    [
      { symbol: 'MSFT' },
      {
        external_id: '123:MSFT',
        symbol: 'MSFT',
        side: 'BUY',
        lots: 0,
        open_price: 0,
        open_time: '2027-01-01T00:00:00.000Z',
      },
    ],
  ])('%o', (position, expected) => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2027-01-01T00:00:00Z'));
    expect(openTradeFromPosition(position, '123')).toEqual({ ...expected, symbol_name: expected.symbol });
  });
});
