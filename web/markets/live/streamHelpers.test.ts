import { describe, expect, it } from 'vitest';
import type { OhlcBar } from '../data/ohlcCache';
import {
  isDailyOrWeeklyTimeframe,
  isStreamFresh,
  isUsMarketOpen,
  quoteMidPrice,
  quotePollBackoffMs,
  streamFreshnessMs,
  tickFitsLastBar,
  tickMomentMs,
} from './streamHelpers';

describe('isUsMarketOpen in New York time', () => {
  it.each([
    ['Wednesday 09:29 (EST)', '2024-01-10T14:29:00Z', false],
    ['Wednesday 09:30 (EST)', '2024-01-10T14:30:00Z', true],
    ['Wednesday 15:59 (EST)', '2024-01-10T20:59:59Z', true],
    ['Wednesday 16:00 (EST)', '2024-01-10T21:00:00Z', false],
    ['Wednesday 09:30 (EDT)', '2024-07-10T13:30:00Z', true],
    ['Wednesday 16:00 (EDT)', '2024-07-10T20:00:00Z', false],
    ['Saturday noon', '2024-01-13T17:00:00Z', false],
    ['Sunday noon', '2024-01-14T17:00:00Z', false],
    ['Friday 15:30, already Saturday in UTC', '2024-01-12T20:30:00Z', true],
    ['Monday 00:30 UTC, still Sunday evening in New York', '2024-01-15T00:30:00Z', false],
  ])('%s', (_name, iso, open) => {
    expect(isUsMarketOpen(new Date(iso))).toBe(open);
  });
});

describe('freshness per timeframe', () => {
  it.each([
    ['D1', true, 15_000],
    [' d ', true, 15_000],
    ['1D', true, 15_000],
    ['1Week', true, 15_000],
    ['1w', true, 15_000],
    ['W', true, 15_000],
    ['1Hour', false, 45_000],
    ['5Min', false, 45_000],
    ['', false, 45_000],
    [undefined, false, 45_000],
  ])('%j', (timeframe, daily, ms) => {
    expect(isDailyOrWeeklyTimeframe(timeframe)).toBe(daily);
    expect(streamFreshnessMs(timeframe)).toBe(ms);
  });

  it.each<[string, unknown, number, unknown, boolean]>([
    ['daily: 14.999 s old', 100_000, 114_999, 15_000, true],
    ['daily: 15 s old', 100_000, 115_000, 15_000, false],
    ['hourly: 44 s old', 100_000, 144_000, 45_000, true],
    ['hourly: 45 s old', 100_000, 145_000, 45_000, false],
    ['no tick', null, 100_000, 15_000, false],
    ['a tick time that is no number', 'x', 100_000, 15_000, false],
    ['no window', 100_000, 100_001, 0, false],
    ['a window that is no number', 100_000, 100_001, '15000', false],
  ])('%s', (_name, tickAt, now, freshMs, fresh) => {
    expect(isStreamFresh(tickAt, now, freshMs)).toBe(fresh);
  });
});

describe('quotePollBackoffMs', () => {
  it.each<[unknown, unknown, number]>([
    [2_000, 0, 2_000],
    [2_000, 1, 4_000],
    [2_000, 2, 8_000],
    [2_000, 3, 16_000],
    [2_000, 4, 32_000],
    [2_000, 5, 60_000],
    [2_000, 50, 60_000],
    [2_000, -3, 2_000],
    [0, 1, 4_000],
    [NaN, 1, 4_000],
    [1, 10, 1_024],
    [1, 11, 1_024],
  ])('base %j after %j failures waits %j', (base, failures, ms) => {
    expect(quotePollBackoffMs(base, failures)).toBe(ms);
  });
});

describe('quoteMidPrice', () => {
  it.each<[unknown, number | null]>([
    [{ bid: 10, ask: 12, price: 50 }, 11],
    [{ bid: 0, ask: 12, price: 50 }, 50],
    [{ bid: 10, ask: null, price: '49.5' }, 49.5],
    [{ bid: -1, ask: 12 }, null],
    [{ price: 'x' }, null],
    [{}, null],
    [null, null],
  ])('%j gives %j', (quote, price) => {
    expect(quoteMidPrice(quote)).toBe(price);
  });
});

describe('a tick moves the last bar only inside its period', () => {
  const daily: OhlcBar[] = [{ t: '2024-01-10T00:00:00Z', o: 1, h: 1, l: 1, c: 1, v: 1 }];
  const minute: OhlcBar[] = [{ t: '2024-01-10T14:30:00Z', o: 1, h: 1, l: 1, c: 1, v: 1 }];
  it.each<[string, OhlcBar[], string, string, boolean]>([
    ['daily bar, same day', daily, 'D1', '2024-01-10T20:00:00Z', true],
    ["daily bar, next day's tick", daily, 'D1', '2024-01-11T00:00:00Z', false],
    ['daily bar, a tick before it', daily, '1D', '2024-01-09T23:59:59Z', false],
    ['minute bar, inside', minute, '1Min', '2024-01-10T14:30:59Z', true],
    ['minute bar, next minute', minute, '1Min', '2024-01-10T14:31:00Z', false],
    ['timeframe of unknown length', minute, '2h', '2030-01-01T00:00:00Z', true],
  ])('%s', (_name, bars, timeframe, moment, fits) => {
    expect(tickFitsLastBar(bars, timeframe, Date.parse(moment))).toBe(fits);
  });

  it('a series without bars takes no tick', () => {
    expect(tickFitsLastBar([], 'D1', Date.now())).toBe(false);
  });

  it("reads the tick's own time, else now", () => {
    expect(tickMomentMs('2024-01-10T14:30:00Z', 5)).toBe(Date.parse('2024-01-10T14:30:00Z'));
    // A tick 750 ms into its second is not taken for one at its start.
    expect(tickMomentMs('2024-01-10T14:30:00.750Z', 5)).toBe(Date.parse('2024-01-10T14:30:00.750Z'));
    expect(tickMomentMs('', 5)).toBe(5);
    expect(tickMomentMs(undefined, 5)).toBe(5);
  });
});
