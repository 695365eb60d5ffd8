// Small rules of the live chart stream: US market hours, how long a stream tick counts as fresh, the quote
// fallback's back-off, and whether a tick may move the last cached bar.

import { isObject } from '../../frame';
import { toUnixSeconds } from '../chart/chartTime';
import type { OhlcBar } from '../data/ohlcCache';
import { normalizeTimeframe } from '../data/timeframes';

export const QUOTE_POLL_MS = 2_000;
export const BACKOFF_CEILING_MS = 60_000;
const BACKOFF_EXPONENT_CAP = 10;
export const OAUTH_TOKEN_REUSE_MS = 240_000;
const FRESH_DAILY_MS = 15_000;
const FRESH_INTRADAY_MS = 45_000;

const newYorkParts = new Intl.DateTimeFormat('en-US', {
  timeZone: 'America/New_York',
  weekday: 'short',
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
});

/** Monday to Friday, 09:30 up to (not including) 16:00 in New York; holidays are not considered. */
export function isUsMarketOpen(now: Date = new Date()): boolean {
  const parts = Object.fromEntries(newYorkParts.formatToParts(now).map((part) => [part.type, part.value]));
  if (parts.weekday === 'Sat' || parts.weekday === 'Sun') return false;
  const minutes = Number(parts.hour) * 60 + Number(parts.minute);
  return minutes >= 9 * 60 + 30 && minutes < 16 * 60;
}

const dailyOrWeekly = new Set(['d1', 'd', '1d', '1week', '1w', 'w']);

export function isDailyOrWeeklyTimeframe(timeframe: unknown): boolean {
  return typeof timeframe === 'string' && dailyOrWeekly.has(timeframe.trim().toLowerCase());
}

/** How long after its last tick a stream counts as live: 15 s for daily and weekly bars, else 45 s. */
export function streamFreshnessMs(timeframe: unknown): number {
  return isDailyOrWeeklyTimeframe(timeframe) ? FRESH_DAILY_MS : FRESH_INTRADAY_MS;
}

export function isStreamFresh(lastStreamTickAt: unknown, now: number = Date.now(), freshMs?: unknown): boolean {
  if (typeof lastStreamTickAt !== 'number' || !Number.isFinite(lastStreamTickAt)) return false;
  if (typeof freshMs !== 'number' || !Number.isFinite(freshMs) || freshMs <= 0) return false;
  return now - lastStreamTickAt < freshMs;
}

/** The wait after `failures` failed quote requests in a row: doubling from the base up to 60 s. */
export function quotePollBackoffMs(base: unknown, failures: unknown): number {
  const start = typeof base === 'number' && Number.isFinite(base) && base > 0 ? base : QUOTE_POLL_MS;
  const count = typeof failures === 'number' && Number.isFinite(failures) ? failures : 0;
  return Math.min(start * 2 ** Math.min(Math.max(count, 0), BACKOFF_EXPONENT_CAP), BACKOFF_CEILING_MS);
}

const positiveNumber = (value: unknown): number | null => {
  const n = value === null || value === '' || typeof value === 'boolean' ? NaN : Number(value);
  return Number.isFinite(n) && n > 0 ? n : null;
};

/** The middle of bid and ask when both are usable, else the last price, else null. */
export function quoteMidPrice(quote: unknown): number | null {
  if (!isObject(quote)) return null;
  const bid = positiveNumber(quote.bid);
  const ask = positiveNumber(quote.ask);
  if (bid !== null && ask !== null) return (bid + ask) / 2;
  if (quote.price === undefined || quote.price === null || quote.price === '') return null;
  const price = Number(quote.price);
  return Number.isFinite(price) ? price : null;
}

const periodSeconds: Record<string, number> = {
  '1Min': 60,
  '5Min': 300,
  '15Min': 900,
  '30Min': 1_800,
  '1Hour': 3_600,
  '4Hour': 14_400,
  '1D': 86_400,
  '1Week': 604_800,
};

/**
 * Whether a tick at this moment (ms) may move the last bar: only inside that bar's period, so that a quote
 * never rewrites a closed bar (yesterday's daily bar). A timeframe of unknown length always lets it.
 */
export function tickFitsLastBar(bars: readonly OhlcBar[], timeframe: unknown, momentMs: number): boolean {
  const last = bars[bars.length - 1];
  if (!last) return false;
  const length = periodSeconds[normalizeTimeframe(typeof timeframe === 'string' && timeframe !== '' ? timeframe : 'D1')];
  if (length === undefined) return true;
  const start = toUnixSeconds(last.t);
  if (start === null) return false;
  const moment = momentMs / 1000;
  return moment >= start && moment < start + length;
}

/**
 * The moment of a tick in ms: its own time when it reads as one, else now. The milliseconds are kept: a tick
 * cut to its second would seem older than a broker snapshot read in that second, and not mark it.
 */
export function tickMomentMs(t: unknown, now: number): number {
  const seconds = toUnixSeconds(t);
  if (seconds === null) return now;
  const ms = typeof t === 'string' ? Date.parse(t.trim()) : Number.NaN;
  return Number.isFinite(ms) && Math.floor(ms / 1000) === seconds ? ms : seconds * 1000;
}
