import { useCallback, useRef, useState } from 'react';

export interface Busy {
  /** True from a task's start until it settles; drives spinners and disabled buttons. */
  busy: boolean;
  /** Runs `task` unless one is already running (a double click starts nothing); resolves when it settles. */
  run(task: () => Promise<void>): Promise<void>;
}

/** A one-at-a-time guard for a user's action, with its drawn flag. */
export function useBusy(): Busy {
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const run = useCallback(async (task: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await task();
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, []);
  return { busy, run };
}
