import { describe, expect, it } from 'vitest';
import { QuoteStore, withLivePrice } from './marketStores';

describe('withLivePrice', () => {
  it.each([
    ['the change follows from the same previous close', { price: 100, change: 2, changePercent: 2.04 }, 110, 12, 12.24],
    ['a percentage kept as a fraction scales the same way', { price: 100, change: 2, changePercent: 0.0204 }, 99, 1, 0.0102],
    ['no known change: both unknown', { price: 100, change: null, changePercent: null }, 101, null, null],
    ['no change yesterday: the percentage cannot be scaled', { price: 100, change: 0, changePercent: 0 }, 101, 1, null],
    ['no quote before', undefined, 50, null, null],
  ])('%s', (_name, previous, price, change, changePercent) => {
    const quote = withLivePrice(previous, price, 1234);
    expect(quote.price).toBe(price);
    expect(quote.at).toBe(1234);
    if (change === null) expect(quote.change).toBeNull();
    else expect(quote.change).toBeCloseTo(change, 10);
    if (changePercent === null) expect(quote.changePercent).toBeNull();
    else expect(quote.changePercent).toBeCloseTo(changePercent, 10);
  });

  it('the store ignores a price that is not a positive number', () => {
    QuoteStore.getState().clear();
    for (const price of [0, -1, Number.NaN, Infinity]) QuoteStore.getState().setLivePrice('AAPL', price, 1);
    QuoteStore.getState().setLivePrice('', 5, 1);
    expect(QuoteStore.getState().quotes).toEqual({});
  });
});
