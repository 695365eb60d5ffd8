// The bulk job card of one cloud runner: state and summary, details, and the runner's log (paged, then live).
import { useState } from 'react';
import { Button, DocumentDownload, Pause, Play, Refresh, Trash } from '../../frame';
import { RunLogPanel } from '../../workspace';
import { bulkStatusState, type BulkForwardStatus } from '../hub/bulkStatus';
import { cloudBulkErrorText } from '../autotrading/bulkDisplay';
import {
  BulkCardBody,
  BulkJobCard,
  logViewportStyle,
  useBulkCardDetails,
  useJobErrorToast,
} from '../autotrading/BulkRunDetails';
import { useCloudPageActive } from './cloudPageActive';
import { cloudBulkRunId, type CloudRunner } from './cloudRunners';
import { exportCloudBulkLogsCsv, useCloudBulkLogs } from './useCloudBulkLogs';

export interface CloudBulkRunDetailsProps {
  status: BulkForwardStatus;
  creds: CloudRunner;
  embedded?: boolean;
  onResume?: () => void;
  resumeBusy?: boolean;
}

export const cloudLogsEmptyMessage =
  'No log lines for this cloud bulk job yet. Open this tab while the batch is running to stream stdout, stderr, and cycle events from your cloud runner.';

export function CloudBulkRunDetails({
  status,
  creds,
  embedded = false,
  onResume,
  resumeBusy = false,
}: CloudBulkRunDetailsProps) {
  const details = useBulkCardDetails('sarnevolt-bulk-detail-');
  const [exporting, setExporting] = useState(false);
  const pageActive = useCloudPageActive();
  const state = bulkStatusState(status);
  const bulkId = typeof state.bulk_run_id === 'string' ? state.bulk_run_id.trim() : '';
  const running = Boolean(status.running);
  const pending = Boolean(status.pending_resume);
  const logs = useCloudBulkLogs({
    creds,
    bulkRunId: bulkId,
    enabled: pageActive && details.expanded && details.tab === 'logs',
    pageActive,
  });

  useJobErrorToast(cloudBulkErrorText(state.last_error));

  const exportRows = async () => {
    setExporting(true);
    try {
      const runId = cloudBulkRunId(bulkId);
      await exportCloudBulkLogsCsv(
        logs.rows.map((row) => ({ ...row, runId })),
        bulkId,
      );
    } catch {
      // A cancelled or failed save shows nothing here.
    } finally {
      setExporting(false);
    }
  };

  return (
    <BulkJobCard
      title="Cloud bulk forward"
      heading="h4"
      className={`rounded-lg border ${embedded ? 'border-[var(--color-border-standard)] p-2' : 'border-[var(--color-border-standard)] p-3 shadow'}`}
      status={status}
      details={details}
    >
      <BulkCardBody
        status={status}
        details={details}
        logCount={logs.rows.length}
        logActions={
          <>
            <Button
              size="sm"
              variant={logs.paused ? 'solid' : 'warning'}
              icon={logs.paused ? <Play size={14} /> : <Pause size={14} />}
              aria-label={logs.paused ? 'Resume live log tail' : 'Pause live log tail'}
              title={
                logs.paused
                  ? 'Resume merging new WebSocket log lines and auto-scroll'
                  : 'Pause live updates (runner keeps logging; use Refresh to reload)'
              }
              onClick={logs.togglePause}
            >
              {logs.paused ? 'Resume' : 'Pause'}
            </Button>
            <Button
              size="sm"
              variant="secondary"
              icon={<Refresh size={14} />}
              aria-label="Reload bulk run logs from cloud runner"
              title="Reload recent log tail from the runner (older lines may have been dropped on the server when caps apply)"
              disabled={logs.loading || logs.refreshing}
              isLoading={logs.refreshing}
              onClick={() => void logs.refresh()}
            >
              Refresh
            </Button>
          </>
        }
        download={{
          icon: <DocumentDownload size={14} />,
          disabled: bulkId === '' || logs.rows.length === 0 || exporting,
          onClick: () => void exportRows(),
        }}
        clear={{
          icon: <Trash size={14} />,
          label: 'Clear log list in this panel only',
          title:
            'Clears the on-screen list only. Runner log files are removed when you Delete run (or after 7 days if abandoned).',
          disabled: logs.rows.length === 0,
          onClick: logs.clearLocal,
        }}
        detailsNote={
          pending && !running ? (
            <div className="flex flex-col gap-2 text-xs">
              <p>
                A saved bulk job is on your cloud runner but the scheduler is not running (for example after a runner
                restart). Resume with your current ACTIVE trading account, or use Edit run to change options.
              </p>
              {onResume ? (
                <Button
                  size="sm"
                  variant="solid"
                  icon={<Play size={14} />}
                  disabled={resumeBusy}
                  isLoading={resumeBusy}
                  onClick={onResume}
                >
                  Resume bulk run
                </Button>
              ) : null}
            </div>
          ) : null
        }
        logs={
          <>
            {logs.paused ? (
              <p className="text-xs">
                Live tail paused. Resume to apply queued lines, or Refresh to reload from the runner. Logs on disk may be
                purged after 7 days if the job is abandoned; Delete run removes them immediately.
              </p>
            ) : null}
            {logs.loading && logs.rows.length === 0 ? <p className="text-xs">Loading logs from cloud runner…</p> : null}
            <div style={logViewportStyle()}>
              <RunLogPanel
                rows={logs.rows}
                autoScroll={!logs.paused}
                updatesActive={pageActive}
                logCapDisclaimerVariant="cloud-bulk"
                emptyMessage={cloudLogsEmptyMessage}
                layout="fill"
              />
            </div>
          </>
        }
      />
    </BulkJobCard>
  );
}
