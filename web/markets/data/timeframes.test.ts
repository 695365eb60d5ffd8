import { describe, expect, it } from 'vitest';
import { toUnixSeconds } from '../chart/chartTime';
import { isCacheStale, isWithinMaxAge } from './freshness';
import { normalizeTimeframe, ohlcCacheKey } from './timeframes';

describe('normalizeTimeframe', () => {
  it.each([
    [' D1 ', '1D'],
    ['d', '1D'],
    ['1d', '1D'],
    ['1h', '1Hour'],
    ['1H', '1Hour'],
    ['4H', '4Hour'],
    ['1w', '1Week'],
    ['1M', '1Min'],
    ['5m', '5Min'],
    ['15m', '15Min'],
    ['30M', '30Min'],
    ['1Hour', '1Hour'],
    ['1Week', '1Week'],
    ['5Min', '5Min'],
    ['2h', '2h'],
    ['', ''],
    [5, '1D'],
    [null, '1D'],
    [undefined, '1D'],
  ])('%j gives %j', (code, broker) => {
    expect(normalizeTimeframe(code)).toBe(broker);
  });
});

describe('ohlcCacheKey', () => {
  it.each([
    ['aapl ', 'D1', 'AAPL_1D'],
    ['AAPL', '1D', 'AAPL_1D'],
    ['btc/usd', '1h', 'BTC/USD_1Hour'],
    ['AAPL', undefined, 'AAPL_1D'],
    ['AAPL', '', 'AAPL_1D'],
    ['AAPL', '   ', undefined],
    ['', 'D1', undefined],
    ['  ', 'D1', undefined],
    [null, 'D1', undefined],
  ])('%j on %j gives %j', (symbol, timeframe, key) => {
    expect(ohlcCacheKey(symbol, timeframe)).toBe(key);
  });
});

describe('toUnixSeconds', () => {
  it.each([
    ['', null],
    [null, null],
    [undefined, null],
    ['1970-01-01T00:01:40Z', 100],
    ['1970-01-01T00:00:01.999Z', 1],
    ['1970-01-01T01:00:00+01:00', 0],
    ['1970-01-02', 86_400],
    ['no date', null],
    ['March 3, 2024', null],
    ['2024-13-45T00:00:00Z', null],
  ])('%j gives %j', (input, seconds) => {
    expect(toUnixSeconds(input)).toBe(seconds);
  });

  it('reads a date-time without an offset as local time', () => {
    expect(toUnixSeconds('2024-03-01T10:00:00')).toBe(Math.floor(new Date(2024, 2, 1, 10).getTime() / 1000));
  });
});

describe('freshness', () => {
  const now = Date.parse('2026-01-01T12:00:00Z');
  it.each([
    [undefined, 1000, false],
    ['', 1000, false],
    ['not a time', 1000, false],
    [now - 1000, 1000, true],
    [now - 1001, 1000, false],
    ['2026-01-01T11:59:59.500Z', 1000, true],
    ['2026-01-02T00:00:00Z', 1000, true],
  ])('isWithinMaxAge(%j, %j) is %j', (time, maxAge, fresh) => {
    expect(isWithinMaxAge(time, maxAge, now)).toBe(fresh);
  });

  it.each([
    [null, true],
    [{}, true],
    [{ generated_at: '2026-01-01T11:59:00Z' }, false],
    [{ cached_at: '2026-01-01T11:00:00Z', generated_at: '2026-01-01T11:59:00Z' }, true],
    [{ fetched_at: '2026-01-01T11:59:00Z', cached_at: '2000-01-01T00:00:00Z' }, false],
    [{ fetched_at: 'garbage' }, true],
  ])('isCacheStale(%j) is %j', (record, stale) => {
    expect(isCacheStale(record, 600_000, now)).toBe(stale);
  });
});
