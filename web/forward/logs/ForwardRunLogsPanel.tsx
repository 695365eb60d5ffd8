import { RunLogPanel } from '../RunLogPanel';
import { RunEventLogStore } from '../hub/runEventLog';

export const forwardRunLogsEmptyMessage =
  'No forward-run logs yet. Apply a Orvantelix algo on a chart with a ticker selected; session events will appear here.';

/** The event log of chart-attached forward runs, filling its parent and following its end. */
export function ForwardRunLogsPanel() {
  const logs = RunEventLogStore((state) => state.logs);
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
