// The bulk job card of one cloud runner: state and summary, details, and the runner's log (paged, then live).
import { useId, useState } from 'react';
import { ArrowDown2, ArrowRight2, DocumentDownload, Pause, Play, Refresh, Trash } from 'iconsax-react';
import { Badge, Button, Tabs } from '../../frame';
import { RunLogPanel } from '../RunLogPanel';
import { bulkStatusState, type BulkForwardStatus } from '../hub/bulkStatus';
import { bulkBadgeVariant, bulkDisplayState, cloudBulkErrorText } from '../autotrading/bulkDisplay';
import {
  BulkDetailsGrid,
  BulkSummaryGrid,
  bulkStripeClass,
  logViewportStyle,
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
  const uid = useId();
  const regionId = `sarnevolt-bulk-detail-${uid}`;
  const [expanded, setExpanded] = useState(false);
  const [tab, setTab] = useState('details');
  const [exporting, setExporting] = useState(false);
  const pageActive = useCloudPageActive();
  const state = bulkStatusState(status);
  const bulkId = typeof state.bulk_run_id === 'string' ? state.bulk_run_id.trim() : '';
  const display = bulkDisplayState(status);
  const running = Boolean(status.running);
  const pending = Boolean(status.pending_resume);
  const logs = useCloudBulkLogs({ creds, bulkRunId: bulkId, enabled: pageActive && expanded && tab === 'logs', pageActive });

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
    <article
      aria-label="Cloud bulk forward"
      className={`rounded-lg border ${embedded ? 'border-[var(--color-border-standard)] p-2' : 'border-[var(--color-border-standard)] p-3 shadow'} ${bulkStripeClass(display)}`}
    >
      <div className="flex items-start gap-2">
        <Button
          variant="ghost"
          size="xs"
          iconOnly
          icon={expanded ? <ArrowDown2 size={18} /> : <ArrowRight2 size={18} />}
          aria-label={expanded ? 'Collapse bulk run details' : 'Expand bulk run details'}
          aria-expanded={expanded}
          aria-controls={regionId}
          onClick={() => {
            if (expanded) setTab('details');
            setExpanded(!expanded);
          }}
        />
        <div className="flex min-w-0 flex-1 flex-col gap-2">
          <div className="flex items-center gap-2">
            <h4 className="text-sm font-semibold">Cloud bulk forward</h4>
            <span className="text-xs uppercase">
              {(typeof state.timeframe_ui === 'string' && state.timeframe_ui.trim()) || '—'}
            </span>
            <Badge size="sm" variant={bulkBadgeVariant(display) ?? ('plain' as never)}>
              {display}
            </Badge>
          </div>
          <BulkSummaryGrid status={status} />
        </div>
      </div>
      {expanded ? (
        <div id={regionId} className="mt-3 flex flex-col gap-2">
          <div className="flex flex-wrap items-center gap-2">
            <Tabs
              variant="border"
              size="sm"
              activeKey={tab}
              onChange={setTab}
              items={[
                { key: 'details', label: 'Details' },
                { key: 'logs', label: 'Logs', badge: logs.rows.length > 0 ? logs.rows.length : undefined },
              ]}
            />
            {tab === 'logs' ? (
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
            ) : null}
            <Button
              size="sm"
              variant="primary"
              icon={<DocumentDownload size={14} />}
              aria-label="Download bulk run logs as CSV"
              title="Export log lines for this bulk job to a UTF-8 CSV file"
              disabled={bulkId === '' || logs.rows.length === 0 || exporting}
              onClick={() => void exportRows()}
            >
              Download logs
            </Button>
            <Button
              size="sm"
              variant="danger"
              icon={<Trash size={14} />}
              aria-label="Clear log list in this panel only"
              title="Clears the on-screen list only. Runner log files are removed when you Delete run (or after 7 days if abandoned)."
              disabled={logs.rows.length === 0}
              onClick={logs.clearLocal}
            >
              Clear logs
            </Button>
          </div>
          {tab === 'details' ? (
            <>
              <BulkDetailsGrid status={status} />
              {pending && !running ? (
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
              ) : null}
            </>
          ) : (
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
          )}
        </div>
      ) : null}
    </article>
  );
}
