import { describe, expect, it } from 'vitest';
import { liveQuoteOf, markPosition, quoteKeysOf } from './positionMarks';

const long = { symbol: 'AAPL', side: 'long', qty: '10', avg_entry_price: '100', unrealized_pl: '0', unrealized_plpc: '0' };
const short = { ...long, side: 'short', qty: '-10' };
const live = (price: number, at = 2000) => ({ price, change: null, changePercent: null, at });

describe('markPosition', () => {
  it.each([
    [
      'a long position gains with the price',
      long,
      live(250),
      { market_value: 2500, unrealized_pl: 1500, unrealized_plpc: 1.5 },
    ],
    [
      'a short position loses with the price',
      short,
      live(110),
      { market_value: -1100, unrealized_pl: -100, unrealized_plpc: -0.1 },
    ],
    [
      'a short with a positive quantity reads the side',
      { ...short, qty: '10' },
      live(90),
      { unrealized_pl: 100, unrealized_plpc: 0.1 },
    ],
  ])('%s', (_name, position, quote, marked) => {
    expect(markPosition(position, quote, 1000)).toMatchObject(marked);
  });

  it.each([
    ['a quote from before the snapshot', live(250, 500)],
    ['a quote without a stream time (a polled quote)', { price: 250, change: null, changePercent: null }],
    ['no quote', undefined],
    ['a quote without a price', { price: null, change: null, changePercent: null, at: 2000 }],
  ])('keeps the snapshot for %s', (_name, quote) => {
    expect(markPosition(long, quote, 1000)).toBe(long);
  });

  it('keeps a position without a usable entry price', () => {
    const odd = { ...long, avg_entry_price: '' };
    expect(markPosition(odd, live(5), 1000)).toBe(odd);
  });
});

describe('quote keys', () => {
  it.each([
    ['AAPL', ['AAPL']],
    ['btcusd', ['BTCUSD', 'BTC/USD']],
    ['BTC/USD', ['BTC/USD']],
    ['', []],
  ])('%j', (symbol, keys) => expect(quoteKeysOf(symbol)).toEqual(keys));

  it('finds only a live quote', () => {
    expect(liveQuoteOf({ 'BTC/USD': live(5) }, 'BTCUSD')?.price).toBe(5);
    expect(liveQuoteOf({ AAPL: { price: 5, change: null, changePercent: null } }, 'AAPL')).toBeUndefined();
  });
});
