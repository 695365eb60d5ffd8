// One cloud bulk job's log: the last 500 events read from the runner, then the live tail of its events socket,
// with pause (rows queue up), refresh, clear, and load generations so only the newest load lands.
import { startTransition, useCallback, useEffect, useRef, useState } from 'react';
import { errorToMessage, toastError } from '../../frame';
import { downloadRunLogsCsv } from '../logs/runLogCsv';
import {
  addCloudBulkListener,
  cloudFrameToLogRow,
  connectCloudBulkEvents,
  maxLogRowSeq,
  mergeLiveLogRows,
  type CloudLogRow,
} from './cloudEvents';
import { readAllCloudBulkLogs, type CloudRunner } from './cloudRunners';

export const cloudLogMaxRows = 500;
export const liveFlushMs = 120;
export const frameChunk = 400;

/** The paused queue with one more row; the oldest are dropped beyond the cap. */
export function queuePausedRow(queue: readonly CloudLogRow[], row: CloudLogRow, cap = cloudLogMaxRows): CloudLogRow[] {
  const next = [...queue, row];
  return next.length > cap ? next.slice(next.length - cap) : next;
}

/** The rows after a resume: the queue merged in as one batch. */
export function mergePausedQueue(
  rows: readonly CloudLogRow[],
  queue: readonly CloudLogRow[],
  cap = cloudLogMaxRows,
): CloudLogRow[] {
  return queue.length === 0 ? [...rows] : mergeLiveLogRows(rows, queue, cap);
}

const yieldToPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Frames to rows, 400 at a time with a yield between chunks; null when the generation moved on. */
export async function framesToRows(frames: readonly unknown[], stillCurrent: () => boolean): Promise<CloudLogRow[] | null> {
  const rows: CloudLogRow[] = [];
  for (let start = 0; start < frames.length; start += frameChunk) {
    if (start > 0) await yieldToPage();
    if (!stillCurrent()) return null;
    for (const frame of frames.slice(start, start + frameChunk)) {
      const row = cloudFrameToLogRow(frame);
      if (row) rows.push(row);
    }
  }
  return rows;
}

export function exportCloudBulkLogsCsv(rows: readonly unknown[], bulkRunId: string): Promise<void> {
  return downloadRunLogsCsv(rows, bulkRunId, 'cloud-bulk-forward');
}

export interface CloudBulkLogsOptions {
  creds: CloudRunner;
  bulkRunId: string;
  enabled: boolean;
  pageActive: boolean;
}

export function useCloudBulkLogs({ creds, bulkRunId, enabled, pageActive }: CloudBulkLogsOptions) {
  const [rows, setRows] = useState<CloudLogRow[]>([]);
  const [loading, setLoading] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const [paused, setPaused] = useState(false);
  // The tail connects once the first load has landed, from its highest sequence number: earlier, the socket would
  // send the whole log again, and live rows merged before the load lands would be replaced by it and lost.
  const [tailReady, setTailReady] = useState(false);
  const generation = useRef(0);
  const rowsRef = useRef<CloudLogRow[]>([]);
  const queue = useRef<CloudLogRow[]>([]);
  const batch = useRef<CloudLogRow[]>([]);
  const flushTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const maxSeq = useRef(0);
  const live = useRef(false);
  const pausedRef = useRef(false);
  const active = enabled && bulkRunId !== '';
  // The page's activity as of this render: the clean-up of the tail reads it, so that hiding the window (which
  // ends the tail) keeps the rows, while leaving the Logs tab with the page shown clears them.
  const pageActiveNow = useRef(pageActive);
  pageActiveNow.current = pageActive;

  const applyRows = useCallback((next: CloudLogRow[]) => {
    rowsRef.current = next;
    maxSeq.current = maxLogRowSeq(next);
    startTransition(() => setRows(next));
  }, []);

  const dropBatch = () => {
    if (flushTimer.current !== null) clearTimeout(flushTimer.current);
    flushTimer.current = null;
    batch.current = [];
  };

  const load = useCallback(
    async (busy: (on: boolean) => void) => {
      const mine = ++generation.current;
      busy(true);
      try {
        const result = await readAllCloudBulkLogs(creds, bulkRunId, { maxEvents: cloudLogMaxRows });
        const converted = await framesToRows(result.events, () => mine === generation.current);
        if (converted === null || mine !== generation.current) return;
        queue.current = [];
        dropBatch();
        applyRows(converted);
      } catch (error) {
        if (mine === generation.current) toastError(errorToMessage(error, 'Could not load bulk logs.'));
      } finally {
        if (mine === generation.current) {
          busy(false);
          setTailReady(true);
        }
      }
    },
    [creds, bulkRunId, applyRows],
  );

  // The first load and the listener; leaving clears the tail and, while the page is shown, the rows.
  useEffect(() => {
    if (!active) {
      generation.current += 1;
      dropBatch();
      queue.current = [];
      maxSeq.current = 0;
      if (bulkRunId === '' || pageActive) applyRows([]);
      setLoading(false);
      setRefreshing(false);
      setTailReady(false);
      return;
    }
    void load(setLoading);
    const remove = addCloudBulkListener(creds, (frame) => {
      const row = cloudFrameToLogRow(frame);
      if (!row) return;
      if (pausedRef.current) {
        queue.current = queuePausedRow(queue.current, row);
        return;
      }
      batch.current.push(row);
      flushTimer.current ??= setTimeout(() => {
        flushTimer.current = null;
        const pending = batch.current;
        batch.current = [];
        if (!live.current) return;
        applyRows(mergeLiveLogRows(rowsRef.current, pending, cloudLogMaxRows));
      }, liveFlushMs);
    });
    return () => {
      remove();
      generation.current += 1;
      dropBatch();
      queue.current = [];
      maxSeq.current = 0;
      if (pageActiveNow.current) applyRows([]);
      setTailReady(false);
    };
  }, [active, creds, bulkRunId, pageActive, load, applyRows]);

  // The socket, whenever the tail is live.
  useEffect(() => {
    live.current = active && !paused;
    if (!live.current || !tailReady) return;
    connectCloudBulkEvents(creds, { sinceSeq: maxSeq.current, bulkRunId }).catch(() => undefined);
  }, [active, paused, tailReady, creds, bulkRunId]);

  const togglePause = useCallback(() => {
    if (pausedRef.current) {
      applyRows(mergePausedQueue(rowsRef.current, queue.current));
      queue.current = [];
      pausedRef.current = false;
      setPaused(false);
    } else {
      pausedRef.current = true;
      setPaused(true);
    }
  }, [applyRows]);

  const clearLocal = useCallback(() => {
    generation.current += 1;
    dropBatch();
    queue.current = [];
    setLoading(false);
    setRefreshing(false);
    // A load under way is dropped; the tail goes on from where it is.
    setTailReady(true);
    applyRows([]);
  }, [applyRows]);

  const refresh = useCallback(() => load(setRefreshing), [load]);

  return { rows, loading, refreshing, paused, refresh, togglePause, clearLocal };
}
