// One cloud runner's card: its warm-up, its bulk job with the actions on it, and the packages and install log
// footer. The hooks beside it hold the state; the card renders.
import { useState } from 'react';
import { Box, Button, Cloud, PlayCircle, Refresh } from '../../frame';
import { RunLogPanel } from '../../workspace';
import { hasBulkJob } from '../hub/bulkStatus';
import { cloudAccentIndex, maskedRunnerAddress, packageBadgeIndex } from '../autotrading/bulkDisplay';
import {
  BulkRunConfirmations,
  DeleteBulkRunButton,
  EditBulkRunButton,
  StopBulkRunButton,
} from '../autotrading/BulkRunControls';
import { CloudBulkRunDetails } from './CloudBulkRunDetails';
import { useCloudPageActive } from './cloudPageActive';
import type { CloudRunner } from './cloudRunners';
import { RunnerDependenciesModal } from './RunnerDependenciesModal';
import { runnerBadge, warmupText } from './runnerCard';
import { useRunnerFooter } from './useRunnerFooter';
import { useRunnerJob } from './useRunnerJob';
import { useRunnerWarmup } from './useRunnerWarmup';

const accentClasses = ['border-info-border', 'border-lime', 'border-success-border', 'border-info-border'] as const;
const badgeClasses = [
  'text-info',
  'text-lime',
  'text-success',
  'text-warning',
  'text-info',
  'text-success',
  'text-warning',
  'text-info',
];

export interface CloudRunnerCardProps {
  creds: CloudRunner;
  onNewRun(): void;
  onEditRun(): void;
}

export function CloudRunnerCard({ creds, onNewRun, onEditRun }: CloudRunnerCardProps) {
  const pageActive = useCloudPageActive();
  const { warming, left } = useRunnerWarmup(creds.created_at, pageActive);
  const job = useRunnerJob(creds, warming, pageActive);
  const footer = useRunnerFooter(creds, warming);
  const [depsOpen, setDepsOpen] = useState(false);

  const status = job.status;
  const running = status?.running === true;
  const pending = status?.pending_resume === true;
  const jobPresent = status !== null && hasBulkJob(status);
  const badge = runnerBadge(warming, status);
  const title = creds.label.trim() || creds.endpoint_id;
  const masked = creds.base_url ? maskedRunnerAddress(creds.base_url) : '';
  const accent = cloudAccentIndex(creds.endpoint_id);
  const stripe = warming ? 'border-l-4 border-l-warning-border' : running ? 'border-l-4 border-l-lime-strong' : '';

  return (
    <article
      aria-label={`Cloud runner ${title}`}
      className={`flex flex-col gap-3 rounded-lg border ${warming ? 'border-warning-border' : running ? 'border-lime' : accentClasses[accent]} bg-[var(--color-bg-elevated)] p-3 ${stripe}`}
      data-accent={accent}
    >
      <div className="flex flex-wrap items-center gap-2">
        <Cloud size={18} />
        <h3 className="max-w-[40ch] truncate text-sm font-semibold" title={title}>
          {title}
        </h3>
        <span className="text-xs font-semibold uppercase">{badge}</span>
        <span
          className="text-xs text-[var(--color-text-secondary)]"
          title={masked ? `${creds.endpoint_id} · ${masked}` : creds.endpoint_id}
        >
          {creds.endpoint_id}
          {masked ? ` · ${masked}` : ''}
        </span>
        <div className="ml-auto flex flex-wrap gap-2">
          <Button
            size="sm"
            variant="secondary"
            icon={<Box size={14} />}
            aria-label="Add PyPI dependencies on this runner"
            title={
              warming
                ? warmupText
                : running
                  ? 'Stop the bulk run before installing packages'
                  : 'Install packages (pandas, numpy, …) on this runner'
            }
            disabled={warming || running || footer.installing}
            onClick={() => setDepsOpen(true)}
          >
            Dependencies
          </Button>
          {running ? (
            <>
              <EditBulkRunButton place="cloud" running disabled={job.stopping || job.stopOpen} onClick={onEditRun} />
              <StopBulkRunButton
                place="cloud"
                stopping={job.stopping}
                disabled={job.stopping || job.stopOpen}
                onClick={() => job.setStopOpen(true)}
              />
            </>
          ) : jobPresent ? (
            <>
              <EditBulkRunButton
                place="cloud"
                running={false}
                disabled={job.deleting || job.stopping || job.stopOpen || job.deleteOpen}
                onClick={onEditRun}
              />
              <DeleteBulkRunButton
                place="cloud"
                disabled={job.deleting || job.stopping || job.stopOpen || job.deleteOpen}
                onClick={() => job.setDeleteOpen(true)}
              />
            </>
          ) : (
            <Button
              size="sm"
              variant="primary"
              icon={<PlayCircle size={14} />}
              aria-label="Start a new cloud bulk run on this runner"
              title={warming ? warmupText : 'Start a new cloud bulk run on this runner'}
              disabled={warming}
              onClick={onNewRun}
            >
              New bulk run
            </Button>
          )}
          <Button
            size="sm"
            variant="secondary"
            icon={<Refresh size={14} />}
            aria-label="Refresh this runner's bulk status"
            title={warming ? warmupText : "Refresh this runner's bulk status"}
            disabled={job.refreshing || warming}
            onClick={() => void job.refresh()}
          >
            {job.refreshing ? '…' : 'Refresh'}
          </Button>
        </div>
      </div>
      {warming ? (
        <div role="status" className="rounded border border-warning-border p-2 text-xs">
          {warmupText} ~{left} min left
        </div>
      ) : null}
      {jobPresent && status ? (
        <CloudBulkRunDetails
          status={status}
          creds={creds}
          embedded
          onResume={pending && !running ? () => void job.resume() : undefined}
          resumeBusy={job.resuming}
        />
      ) : (
        <p className="text-xs">
          {warming ? (
            <>
              <strong>Runner warming up.</strong> Bulk status and packages will load when warmup finishes (~{left} min).
            </>
          ) : (
            <>
              <strong>No bulk run.</strong> Start one with New bulk run when this runner is idle.
            </>
          )}
        </p>
      )}
      <div className="flex items-center gap-2 text-xs">
        <button type="button" disabled={warming} onClick={() => footer.togglePanel('packages')}>
          Packages {footer.deps.packages.length}
          {footer.panel === 'packages' ? ' ▲' : ' ▼'}
        </button>
        <span>·</span>
        <button type="button" disabled={warming} onClick={() => footer.togglePanel('log')}>
          Install log{' '}
          {footer.installing ? (
            <span className="text-warning">Installing…</span>
          ) : footer.deps.logRows.length > 0 ? (
            footer.deps.logRows.length
          ) : (
            '—'
          )}
          {footer.panel === 'log' ? ' ▲' : ' ▼'}
        </button>
      </div>
      {footer.panel === 'packages' ? (
        <div className="flex flex-wrap gap-1">
          {footer.deps.packages.length === 0
            ? 'No extra packages installed on this runner.'
            : footer.deps.packages.map((entry) => (
                <span
                  key={entry.name}
                  className={`rounded border px-1 font-mono text-xs ${badgeClasses[packageBadgeIndex(entry.name)]}`}
                >
                  {entry.version ? `${entry.name} ${entry.version}` : entry.name}
                </span>
              ))}
        </div>
      ) : null}
      {footer.panel === 'log' ? (
        <div style={{ height: 200 }}>
          <RunLogPanel
            rows={footer.deps.logRows}
            autoScroll
            compact
            layout="fill"
            emptyMessage="Install log is empty. Use Dependencies to install PyPI packages on this runner."
          />
        </div>
      ) : null}
      <BulkRunConfirmations
        place="cloud"
        stop={{
          open: job.stopOpen,
          busy: job.stopping,
          onClose: () => job.setStopOpen(false),
          onConfirm: () => void job.stop(),
        }}
        remove={{
          open: job.deleteOpen,
          busy: job.deleting,
          onClose: () => job.setDeleteOpen(false),
          onConfirm: () => void job.remove(),
        }}
      />
      <RunnerDependenciesModal
        open={depsOpen}
        onClose={() => setDepsOpen(false)}
        creds={creds}
        onInstallStarted={footer.installStarted}
        onInstallFinished={footer.installFinished}
      />
    </article>
  );
}
