import { describe, expect, it, vi } from 'vitest';
import { keepLastEvents, readAllPagedLogs, type LogPage } from './pagedLogs';

const events = (from: number, count: number) => Array.from({ length: count }, (_, i) => ({ seq: from + i, n: from + i }));

function source(pages: LogPage[]) {
  return vi.fn(async () => {
    const page = pages.shift();
    if (!page) throw new Error('asked past the last page');
    return page;
  });
}

describe('readAllPagedLogs', () => {
  it.each([
    [
      'a second page without more',
      [
        { events: events(1, 2), has_more: true },
        { events: events(3, 1), has_more: false },
      ],
      2,
      3,
    ],
    ['a first page with more whose last seq is 0', [{ events: [{ seq: 0 }], has_more: true }], 1, 1],
    [
      'a page that does not advance seq',
      [
        { events: events(4, 2), has_more: true },
        { events: events(4, 2), has_more: true },
      ],
      2,
      4,
    ],
    [
      'a page whose seq goes back',
      [
        { events: events(9, 1), has_more: true },
        { events: events(2, 1), has_more: true },
      ],
      2,
      2,
    ],
    ['a last event without seq', [{ events: [{ n: 1 }], has_more: true }], 1, 1],
    ['a last event whose seq is not a number', [{ events: [{ seq: 'x' }], has_more: true }], 1, 1],
    ['a page with more but no events', [{ events: [], has_more: true }], 1, 0],
  ])('stops at %s', async (_, pages, requests, fetched) => {
    const read = source(pages);
    const result = await readAllPagedLogs(read, 'job-1');
    expect(read).toHaveBeenCalledTimes(requests);
    expect(result.totalFetched).toBe(fetched);
  });

  it('asks after the last seq, takes the run id of a page and keeps only object events', async () => {
    const read = source([
      { events: [...events(1, 2), 'noise', null], has_more: true, bulk_run_id: 77 },
      { events: events(3, 1), has_more: false, bulk_run_id: '' },
    ]);
    const result = await readAllPagedLogs(read, 'job-1', 'start');
    expect(read.mock.calls).toEqual([
      ['job-1', { afterSeq: 0, limit: 500, bulkRunId: 'start' }],
      ['job-1', { afterSeq: 2, limit: 500, bulkRunId: '77' }],
    ]);
    expect(result).toEqual({ events: events(1, 3), bulkRunId: '77', truncated: false, totalFetched: 3 });
  });

  it('keeps the last 500 of 1200 events by default, and the cap it is given', async () => {
    const pages = () => [0, 1, 2].map((i) => ({ events: events(1 + i * 500, i === 2 ? 200 : 500), has_more: i < 2 }));
    const all = await readAllPagedLogs(source(pages()), 'job');
    expect(all.events).toEqual(events(701, 500));
    expect([all.truncated, all.totalFetched]).toEqual([true, 1200]);
    const capped = await readAllPagedLogs(source(pages()), 'job', '', { maxEvents: 10 });
    expect(capped.events).toEqual(events(1191, 10));
    const zeroCap = await readAllPagedLogs(source(pages()), 'job', '', { maxEvents: 0 });
    expect(zeroCap.events).toHaveLength(500);
  });

  it('fails with the page reader’s own error', async () => {
    const failure = new Error('runner unreachable');
    await expect(readAllPagedLogs(() => Promise.reject(failure), 'job')).rejects.toBe(failure);
  });
});

describe('keepLastEvents', () => {
  it.each([
    [[1, 2, 3], 2, [2, 3]],
    [[1, 2, 3], 3, [1, 2, 3]],
    [[1, 2, 3], 0, [1, 2, 3]],
    [[1, 2, 3], Number.NaN, [1, 2, 3]],
  ])('keeps of %j with the limit %d: %j', (list, limit, kept) => {
    expect(keepLastEvents(list, limit)).toEqual(kept);
  });
});
