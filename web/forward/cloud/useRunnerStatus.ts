// A runner card's bulk status: read at once whenever the page becomes active, polled while the cloud route
// shows, and held through short runs of empty answers. Warm-up clears it and drops the runner's events socket.
import { useCallback, useEffect, useRef, useState } from 'react';
import { holdBulkStatus, type BulkForwardStatus, type BulkStatusHold } from '../hub/bulkStatus';
import { disconnectCloudBulkEvents } from './cloudEvents';
import { isCloudRoute } from './cloudPageActive';
import { fetchCloudBulkStatus, type CloudRunner } from './cloudRunners';

export const cloudStatusPollMs = 5_000;
export const cloudHiddenPollMs = 30_000;

type Hold = BulkStatusHold & { accept: number };
const clearedHold = (): Hold => ({ emptyStreak: 0, holdSnapshot: null, accept: 0 });

export interface RunnerStatusOptions {
  warming: boolean;
  pageActive: boolean;
  /** Empty answers keep the held status (a stop or delete is being confirmed or runs). */
  keepHeldOnEmpty: boolean;
}

export interface RunnerStatus {
  status: BulkForwardStatus | null;
  refreshing: boolean;
  /** The Refresh button: one read, taken as the hold rules say. */
  refresh(): Promise<void>;
  /** Takes this read and the next poll's as they come; `keepHeld` false also forgets the held job. */
  acceptAndRead(keepHeld: boolean): void;
}

export function useRunnerStatus(creds: CloudRunner, options: RunnerStatusOptions): RunnerStatus {
  const { warming, pageActive, keepHeldOnEmpty } = options;
  const [status, setStatus] = useState<BulkForwardStatus | null>(null);
  const [refreshing, setRefreshing] = useState(false);
  const hold = useRef<Hold>(clearedHold());
  const skip = useRef(keepHeldOnEmpty);
  const inFlight = useRef(false);
  skip.current = keepHeldOnEmpty;

  const readStatus = useCallback(async () => {
    inFlight.current = true;
    try {
      const answer = await fetchCloudBulkStatus(creds);
      const acceptNext = hold.current.accept > 0;
      if (acceptNext) hold.current.accept -= 1;
      const result = holdBulkStatus(answer, { ...hold.current, acceptNext, skipEmpty: skip.current });
      hold.current = { ...hold.current, emptyStreak: result.emptyStreak, holdSnapshot: result.holdSnapshot };
      setStatus(result.status);
    } catch {
      // A failed poll changes nothing.
    } finally {
      inFlight.current = false;
    }
  }, [creds]);

  const acceptAndRead = useCallback(
    (keepHeld: boolean) => {
      hold.current = { emptyStreak: 0, holdSnapshot: keepHeld ? hold.current.holdSnapshot : null, accept: 2 };
      void readStatus();
    },
    [readStatus],
  );

  // Activation: accept this read and the next poll's; warm-up clears everything.
  useEffect(() => {
    if (warming) {
      disconnectCloudBulkEvents(creds);
      hold.current = clearedHold();
      setStatus(null);
      return;
    }
    if (!pageActive) {
      disconnectCloudBulkEvents(creds);
      return;
    }
    acceptAndRead(true);
  }, [pageActive, warming, creds, acceptAndRead]);

  // The poll: 5 s while active, 30 s while the window is hidden, never during warm-up.
  useEffect(() => {
    if (warming || !isCloudRoute()) return;
    const timer = setInterval(
      () => {
        if (inFlight.current || !isCloudRoute()) return;
        void readStatus();
      },
      pageActive ? cloudStatusPollMs : cloudHiddenPollMs,
    );
    return () => clearInterval(timer);
  }, [warming, pageActive, readStatus]);

  const refresh = useCallback(async () => {
    setRefreshing(true);
    await readStatus();
    setRefreshing(false);
  }, [readStatus]);

  return { status, refreshing, refresh, acceptAndRead };
}
