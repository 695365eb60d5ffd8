import { cleanup, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CloudLogRow } from './cloudEvents';
import { minutesLeft, runnerBadge } from './runnerCard';
import { CloudBulkRunDetails } from './CloudBulkRunDetails';
import { framesToRows, mergePausedQueue, queuePausedRow, useCloudBulkLogs } from './useCloudBulkLogs';

afterEach(cleanup);

const row = (seq: number): CloudLogRow =>
  ({ id: `r${seq}`, seq, summary: `line ${seq}`, level: 'info' }) as unknown as CloudLogRow;

describe('paused live tail', () => {
  it('keeps the newest 500 of 600 queued frames and merges them on resume', () => {
    let queue: CloudLogRow[] = [];
    for (let seq = 101; seq <= 700; seq += 1) queue = queuePausedRow(queue, row(seq));
    expect(queue).toHaveLength(500);
    expect(queue[0]?.seq).toBe(201);
    const merged = mergePausedQueue([row(1), row(2)], queue);
    expect(merged).toHaveLength(500);
    expect(merged.at(-1)?.seq).toBe(700);
    expect(merged[0]?.seq).toBe(201);
  });

  it('merges a short queue after the shown rows, in sequence order', () => {
    const merged = mergePausedQueue([row(1), row(3)], [row(2), row(4)]);
    expect(merged.map((entry) => entry.seq)).toEqual([1, 2, 3, 4]);
    expect(mergePausedQueue([row(1)], [])).toEqual([row(1)]);
  });

  it('abandons a conversion whose load generation moved on', async () => {
    const frames = Array.from({ length: 900 }, (_, i) => ({ type: 'stdout', seq: i + 1, text: `t${i}` }));
    let current = true;
    const pending = framesToRows(frames, () => current);
    current = false;
    expect(await pending).toBeNull();
    const rows = await framesToRows(frames, () => true);
    expect(rows).toHaveLength(900);
  });
});

describe('runner card helpers', () => {
  it.each([
    [true, { running: true }, 'Warmup'],
    [false, { running: true }, 'Running'],
    [false, { running: false, state: { bulk_run_id: 'b' } }, 'Ready'],
    [false, null, 'Ready'],
  ])('badge while warming %s with %j is %s', (warming, status, badge) => {
    expect(runnerBadge(warming, status)).toBe(badge);
  });

  it.each([
    [180_000, 3],
    [120_001, 3],
    [1, 1],
    [0, 0],
  ])('%d ms of warm-up left shows %d min', (ms, minutes) => {
    expect(minutesLeft(ms)).toBe(minutes);
  });
});

vi.mock('./cloudPageActive', async (original) => ({
  ...(await original<typeof import('./cloudPageActive')>()),
  useCloudPageActive: () => false,
}));

describe('cloud bulk card', () => {
  const creds = { base_url: 'http://127.0.0.1:1', api_key: 'k', endpoint_id: 'ep', label: 'Runner' };

  it.each([
    [{ running: false, pending_resume: false, state: { bulk_run_id: 'b' } }, 'STOPPED'],
    [{ running: true, state: { bulk_run_id: 'b' } }, 'RUNNING'],
    [{ pending_resume: true, state: { bulk_run_id: 'b' } }, 'PENDING RESUME'],
  ])('%j shows %s', (status, badge) => {
    render(<CloudBulkRunDetails status={status} creds={creds} />);
    expect(screen.getByText(badge, { exact: true })).toBeTruthy();
  });

  it('offers the resume of a pending job on its Details tab', () => {
    const onResume = vi.fn();
    render(
      <CloudBulkRunDetails
        status={{ pending_resume: true, state: { bulk_run_id: 'b' } }}
        creds={creds}
        onResume={onResume}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Expand bulk run details' }));
    expect(screen.getByText(/A saved bulk job is on your cloud runner/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Resume bulk run' }));
    expect(onResume).toHaveBeenCalledOnce();
  });
});

vi.mock('./cloudRunners', async (original) => ({
  ...(await original<typeof import('./cloudRunners')>()),
  readAllCloudBulkLogs: async () => ({
    events: [
      { type: 'stdout', seq: 1, text: 'first' },
      { type: 'stdout', seq: 2, text: 'second' },
    ],
  }),
}));
const tail = vi.hoisted(() => ({ connects: [] as unknown[] }));
vi.mock('./cloudEvents', async (original) => ({
  ...(await original<typeof import('./cloudEvents')>()),
  connectCloudBulkEvents: async (_runner: unknown, query: unknown) => void tail.connects.push(query),
  addCloudBulkListener: () => () => undefined,
}));

describe('the cloud log list when its tail ends', () => {
  const creds = { base_url: 'http://127.0.0.1:1', api_key: 'k', endpoint_id: 'ep', label: 'Runner' };
  const shown = { creds, bulkRunId: 'b', enabled: true, pageActive: true };

  it('connects the live tail once the first load has landed, from its highest sequence number', async () => {
    tail.connects = [];
    const { result } = renderHook((props) => useCloudBulkLogs(props), { initialProps: shown });
    expect(tail.connects).toEqual([]);
    await waitFor(() => expect(result.current.rows).toHaveLength(2));
    await waitFor(() => expect(tail.connects).toEqual([{ sinceSeq: 2, bulkRunId: 'b' }]));
    // A refresh reads the log again and keeps the socket.
    await result.current.refresh();
    expect(tail.connects).toHaveLength(1);
  });

  it('keeps the rows while the window is hidden and drops them when the Logs tab is left', async () => {
    const { result, rerender } = renderHook((props) => useCloudBulkLogs(props), { initialProps: shown });
    await waitFor(() => expect(result.current.rows.map((r) => r.summary)).toEqual(['first', 'second']));
    rerender({ ...shown, enabled: false, pageActive: false });
    expect(result.current.rows).toHaveLength(2);
    rerender(shown);
    await waitFor(() => expect(result.current.loading).toBe(false));
    rerender({ ...shown, enabled: false });
    await waitFor(() => expect(result.current.rows).toHaveLength(0));
  });
});
