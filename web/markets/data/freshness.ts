// Freshness tests of cached records.

/** True when the time (epoch ms or a date text) is at most maxAgeMs ago; a future time counts as fresh. */
export function isWithinMaxAge(time: unknown, maxAgeMs: number, now: number = Date.now()): boolean {
  if (time === undefined || time === null || time === '') return false;
  const ms = typeof time === 'number' ? time : Date.parse(String(time));
  if (!Number.isFinite(ms)) return false;
  return now - ms <= maxAgeMs;
}

/** A record's time: `fetched_at`, else `cached_at`, else `generated_at`. */
function recordTime(record: Record<string, unknown>): unknown {
  for (const field of ['fetched_at', 'cached_at', 'generated_at']) {
    const value = record[field];
    if (value !== undefined && value !== null && value !== '') return value;
  }
  return undefined;
}

/** True for a missing record, one without a time, or one older than maxAgeMs. */
export function isCacheStale(record: unknown, maxAgeMs: number, now: number = Date.now()): boolean {
  if (typeof record !== 'object' || record === null) return true;
  const time = recordTime(record as Record<string, unknown>);
  if (time === undefined) return true;
  return !isWithinMaxAge(time, maxAgeMs, now);
}
