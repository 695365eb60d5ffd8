// Reading a paged log source to its end, keeping its last rows.

import { maxLogRows } from './logSizing';

export interface LogPage {
  events: unknown[];
  has_more: boolean;
  bulk_run_id?: unknown;
}

export type LogPageReader = (id: string, query: { afterSeq: number; limit: number; bulkRunId: string }) => Promise<LogPage>;

export interface PagedLogsResult {
  events: Record<string, unknown>[];
  bulkRunId: string;
  truncated: boolean;
  totalFetched: number;
}

const pageLimit = 500;

/** The last `limit` entries, or the list unchanged when the limit is not a positive number or not reached. */
export function keepLastEvents<T>(events: T[], limit: number): T[] {
  if (!(Number.isFinite(limit) && limit > 0) || events.length <= limit) return events;
  return events.slice(events.length - limit);
}

/**
 * Reads pages after a growing `seq` cursor until the source says it has no more. A page whose last event does
 * not move the cursor forward (no `seq`, not a number, or not past the previous one) ends the read: asking again
 * would return the same page for ever.
 */
export async function readAllPagedLogs(
  readPage: LogPageReader,
  id: string,
  bulkRunId = '',
  options: { maxEvents?: number } = {},
): Promise<PagedLogsResult> {
  const cap = typeof options.maxEvents === 'number' && options.maxEvents > 0 ? options.maxEvents : maxLogRows;
  let runId = bulkRunId;
  let afterSeq = 0;
  let collected: Record<string, unknown>[] = [];
  let totalFetched = 0;
  for (;;) {
    const page = await readPage(id, { afterSeq, limit: pageLimit, bulkRunId: runId });
    if (page.bulk_run_id !== undefined && page.bulk_run_id !== null && String(page.bulk_run_id) !== '')
      runId = String(page.bulk_run_id);
    const events = (Array.isArray(page.events) ? page.events : []).filter(
      (event): event is Record<string, unknown> => typeof event === 'object' && event !== null,
    );
    collected.push(...events);
    totalFetched += events.length;
    // Only the last `cap` can be kept; trimming as we go bounds memory on a long log.
    if (collected.length > 2 * cap) collected = keepLastEvents(collected, cap);
    if (page.has_more !== true || events.length === 0) break;
    const lastSeq = Number(events[events.length - 1]?.seq);
    if (!Number.isFinite(lastSeq) || lastSeq <= afterSeq) break;
    afterSeq = lastSeq;
  }
  return { events: keepLastEvents(collected, cap), bulkRunId: runId, truncated: totalFetched > cap, totalFetched };
}
