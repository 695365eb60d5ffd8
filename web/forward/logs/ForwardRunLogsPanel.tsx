import { useEffect, useState } from 'react';
import { RunLogPanel } from '../../workspace';
import { RunEventLogStore, type RunEvent } from '../../workspace';

export const forwardRunLogsEmptyMessage =
  'No forward-run logs yet. Apply a Orvantelix algo on a chart with a ticker selected; session events will appear here.';

const nextFrame = (callback: () => void): (() => void) => {
  if (typeof requestAnimationFrame === 'function') {
    const handle = requestAnimationFrame(callback);
    return () => cancelAnimationFrame(handle);
  }
  const handle = setTimeout(callback, 16);
  return () => clearTimeout(handle);
};

/**
 * The log's entries, taken at most once per painted frame: a hub flood changes the log thousands of times a
 * second, and drawing the list more often than the screen shows it only keeps the page from painting.
 */
export function useRunEventLogEntries(): RunEvent[] {
  const [logs, setLogs] = useState(() => RunEventLogStore.getState().logs);
  useEffect(() => {
    let cancel: (() => void) | null = null;
    const take = () => {
      cancel = null;
      setLogs(RunEventLogStore.getState().logs);
    };
    const unsubscribe = RunEventLogStore.subscribe(() => {
      cancel ??= nextFrame(take);
    });
    take();
    return () => {
      unsubscribe();
      cancel?.();
    };
  }, []);
  return logs;
}

/** The event log of chart-attached forward runs, filling its parent and following its end. */
export function ForwardRunLogsPanel() {
  const logs = useRunEventLogEntries();
  return (
    <RunLogPanel
      rows={logs}
      autoScroll
      layout="fill"
      logCapDisclaimerVariant="local"
      emptyMessage={forwardRunLogsEmptyMessage}
      className="h-full min-h-0 flex-1"
    />
  );
}
