import { describe, expect, it } from 'vitest';
import { buildTradeChips } from '../chart/tradeChips';
import { isEmptyChartAsset } from '../tabs/chartTabs';
import {
  checkOrderForm,
  estimateOrderValue,
  finiteNumberOrNull,
  formatUsdOrDash,
  keepOrFirst,
  orderTypesFor,
  parsePositivePrice,
  quotePrice,
  readOrderPrice,
  describeOrderRequest,
  referencePriceOf,
  showsEstimateHint,
  ticketMessages as M,
  timeInForceFor,
  type TicketForm,
} from './orderTicketModel';

const form = (over: Partial<TicketForm> = {}): TicketForm => ({
  side: 'buy',
  orderType: 'market',
  timeInForce: 'day',
  sizeMode: 'qty',
  qty: '100',
  notional: '1000',
  limitPrice: '100.00',
  stopPrice: '400.00',
  trailType: 'percent',
  trailValue: '1',
  ...over,
});
const ok = { hasCredentials: true, asset: ' aapl ' };

describe('checkOrderForm: the order of the checks', () => {
  it.each([
    ['no account comes before no ticker', form(), { hasCredentials: false, asset: '' }, M.noAccount],
    ['no ticker', form(), { hasCredentials: true, asset: 'Chart 2' }, M.noTicker],
    ['a zero quantity', form({ qty: '0' }), ok, M.qty],
    ['an empty quantity', form({ qty: '' }), ok, M.qty],
    ['a zero amount', form({ sizeMode: 'notional', notional: '0' }), ok, M.notional],
    ['a limit price of 0', form({ orderType: 'limit', limitPrice: '0' }), ok, M.limit],
    ['a stop without price', form({ orderType: 'stop', stopPrice: '' }), ok, M.stop],
    ['a stop limit: limit checked first', form({ orderType: 'stop_limit', limitPrice: '0', stopPrice: '' }), ok, M.limit],
    ['a stop limit with an empty stop', form({ orderType: 'stop_limit', stopPrice: '' }), ok, M.stop],
    ['a trail percent of 0', form({ orderType: 'trailing_stop', trailValue: '0' }), ok, M.trailPercent],
    ['a trail amount below 0', form({ orderType: 'trailing_stop', trailType: 'price', trailValue: '-1' }), ok, M.trailPrice],
  ])('%s', (_name, f, context, error) => {
    expect(checkOrderForm(f, context)).toMatchObject({ error });
  });

  it.each([
    ['a quantity with a comma for decimals', form({ qty: '0,5' }), 'qty'],
    ['a limit price with a comma for decimals', form({ orderType: 'limit', limitPrice: '101,25' }), 'limitPrice'],
    ['a stop price followed by letters', form({ orderType: 'stop', stopPrice: '12.5abc' }), 'stopPrice'],
    [
      'a trail amount in exponent form',
      form({ orderType: 'trailing_stop', trailType: 'price', trailValue: '1e3' }),
      'trailValue',
    ],
    ['an amount below a cent', form({ sizeMode: 'notional', notional: '10.005' }), 'notional'],
  ])('%s is refused beside its field', (_name, f, field) => {
    expect(checkOrderForm(f, ok)).toMatchObject({ field });
  });
});

describe('checkOrderForm: the request per order type', () => {
  const base = { symbol: 'AAPL', side: 'buy', time_in_force: 'day' };
  it.each([
    ['market by quantity', form({ qty: '0.5' }), { ...base, order_type: 'market', qty: 0.5 }],
    [
      'market by amount',
      form({ sizeMode: 'notional', notional: '10.05' }),
      { ...base, order_type: 'market', notional: 10.05 },
    ],
    [
      'limit as a number',
      form({ orderType: 'limit', limitPrice: '1,234.50' }),
      { ...base, order_type: 'limit', qty: 100, limit_price: 1234.5 },
    ],
    ['stop', form({ orderType: 'stop', stopPrice: '12.5' }), { ...base, order_type: 'stop', qty: 100, stop_price: 12.5 }],
    [
      'stop limit',
      form({ orderType: 'stop_limit' }),
      { ...base, order_type: 'stop_limit', qty: 100, limit_price: 100, stop_price: 400 },
    ],
    [
      'trailing percent',
      form({ orderType: 'trailing_stop', trailValue: '2' }),
      { ...base, order_type: 'trailing_stop', qty: 100, trail_percent: 2 },
    ],
    [
      'trailing dollar',
      form({ orderType: 'trailing_stop', trailType: 'price', trailValue: '3', side: 'sell' }),
      { ...base, side: 'sell', order_type: 'trailing_stop', qty: 100, trail_price: 3 },
    ],
  ])('%s', (_name, f, request) => {
    expect(checkOrderForm(f, ok)).toEqual({ request });
  });

  it('a crypto pair keeps its slash in upper case', () => {
    expect(checkOrderForm(form({ timeInForce: 'gtc' }), { hasCredentials: true, asset: 'btc/usd' })).toMatchObject({
      request: { symbol: 'BTC/USD' },
    });
  });
});

describe('helpers', () => {
  it.each([
    ['1,234.50', 1234.5],
    ['12.5abc', null],
    ['101,25', null],
    ['0', null],
    ['-3', null],
    ['', null],
    ['abc', null],
  ])('parsePositivePrice(%s)', (text, value) => expect(parsePositivePrice(text)).toBe(value));

  it.each([
    ['an equity from $1: cents', '101.25', false, 101.25],
    ['an equity from $1: finer than cents', '101.255', false, M.priceCents],
    ['an equity below $1: hundredths of a cent', '0.1234', false, 0.1234],
    ['an equity below $1: finer', '0.12345', false, M.priceSubPenny],
    ['a crypto pair: fine prices', '0.000012345', true, 0.000012345],
    ['zero', '0', false, M.limit],
  ])('readOrderPrice: %s', (_name, text, crypto, expected) => {
    const reading = readOrderPrice(text, crypto, M.limit);
    expect(reading).toMatchObject(
      typeof expected === 'number' ? { ok: true, value: expected } : { ok: false, error: expected },
    );
  });

  it.each([
    [
      { symbol: 'AAPL', side: 'buy', order_type: 'limit', time_in_force: 'day', qty: 5, limit_price: 101.25 },
      false,
      '5 shares, limit $101.25',
    ],
    [{ symbol: 'BTC/USD', side: 'buy', order_type: 'market', time_in_force: 'gtc', qty: 0.01 }, true, '0.01 units'],
    [
      { symbol: 'AAPL', side: 'sell', order_type: 'trailing_stop', time_in_force: 'day', notional: 10.05, trail_percent: 2 },
      false,
      '$10.05, trail 2%',
    ],
  ])('describeOrderRequest(%j)', (request, crypto, text) => expect(describeOrderRequest(request, crypto)).toBe(text));

  it.each([
    [5, 5],
    [0, null],
    [{ price: '7.5' }, 7.5],
    [{ price: 0 }, null],
    [undefined, null],
  ])('quotePrice(%j)', (entry, price) => expect(quotePrice(entry)).toBe(price));

  it.each([
    ['7', 7],
    ['', null],
    [Infinity, null],
  ])('finiteNumberOrNull(%s)', (value, number) => expect(finiteNumberOrNull(value)).toBe(number));

  it.each([
    [null, '—'],
    [Number.NaN, '—'],
    [1234.5, '$1,234.50'],
  ])('formatUsdOrDash(%s)', (value, text) => expect(formatUsdOrDash(value)).toBe(text));
});

describe('lists', () => {
  it.each([
    ['trailing stop leaves for market on a crypto pair', 'trailing_stop', orderTypesFor(true), 'market'],
    ['day leaves for gtc on a crypto pair', 'day', timeInForceFor(true), 'gtc'],
    ['gtc stays gtc back on an equity', 'gtc', timeInForceFor(false), 'gtc'],
    ['limit stays on a crypto pair', 'limit', orderTypesFor(true), 'limit'],
  ])('%s', (_name, value, list, kept) => expect(keepOrFirst(value, list)).toBe(kept));

  it('offers market, limit and stop limit and GTC, IOC for crypto', () => {
    expect(orderTypesFor(true).map((t) => t.key)).toEqual(['market', 'limit', 'stop_limit']);
    expect(timeInForceFor(true).map((t) => t.label)).toEqual(['GTC', 'IOC']);
    expect(timeInForceFor(false).map((t) => t.key)).toEqual(['day', 'gtc', 'opg', 'cls', 'ioc', 'fok']);
  });
});

describe('estimate', () => {
  const input = {
    sizeMode: 'qty' as const,
    qtyValue: 10,
    notionalValue: 1000,
    orderType: 'limit',
    limitPrice: '5',
    stopPrice: '',
    referencePrice: null,
  };
  it.each([
    ['limit: quantity × limit', input, 50],
    ['limit without a price falls back to the reference', { ...input, limitPrice: '', referencePrice: 4 }, 40],
    ['stop: quantity × stop', { ...input, orderType: 'stop', stopPrice: '3' }, 30],
    ['market without a reference', { ...input, orderType: 'market' }, null],
    ['market with a reference', { ...input, orderType: 'market', referencePrice: 2 }, 20],
    ['notional: the amount', { ...input, sizeMode: 'notional' as const }, 1000],
    ['a zero quantity', { ...input, qtyValue: 0 }, null],
  ])('%s', (_name, given, value) => expect(estimateOrderValue(given)).toBe(value));

  it.each([
    ['market without price', { ...input, orderType: 'market' }, null, true],
    ['notional', { ...input, sizeMode: 'notional' as const, orderType: 'market' }, 1000, false],
    ['limit with a valid price', input, 50, false],
    ['stop without price', { ...input, orderType: 'stop' }, null, true],
  ])('hint: %s', (_name, given, value, hint) => {
    expect(showsEstimateHint({ ...given, hasTicker: true, value })).toBe(hint);
  });

  it.each([
    ['the upper-case quote first for equities', 'aapl', { AAPL: { price: 10 }, aapl: { price: 20 } }, 10],
    ['the written quote first for crypto pairs', 'btc/usd', { 'BTC/USD': 10, 'btc/usd': 20 }, 20],
    ['the last close without a quote', 'MSFT', {}, 33],
    ['nothing for a placeholder', 'Chart', { CHART: 9 }, null],
  ])('reference price: %s', (_name, asset, quotes, price) => {
    expect(referencePriceOf(asset, quotes, { c: 33 })).toBe(price);
  });
});

describe('one "has no ticker" rule for tabs, ticket and chips', () => {
  const position = { symbol: 'CHART3', qty: '1', side: 'long', avg_entry_price: '10' };
  it.each(['', 'Chart', ' chart 2 ', 'chart', 'Chart3', 'CHART 10', 'AAPL'])('%j', (asset) => {
    const empty = isEmptyChartAsset(asset);
    expect('error' in checkOrderForm(form(), { hasCredentials: true, asset })).toBe(empty);
    expect(referencePriceOf(asset, {}, { c: 5 }) === null).toBe(empty);
    expect(buildTradeChips(asset, [{ ...position, symbol: asset.trim().toUpperCase() }], []).length === 0).toBe(empty);
  });
});
