// The cloud runners page: the runner directory, one card per runner with its warm-up, status poll, bulk job,
// packages and install log, and the bulk run editor for one runner. Nothing reaches a runner while its page
// is hidden or the runner warms up.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  Box,
  brokerWireCredentials,
  Button,
  Cloud,
  errorToMessage,
  friendlyErrorMessage,
  PageHeader,
  PlayCircle,
  Refresh,
  toastError,
  useAppStore,
  useBusy,
} from '../../frame';
import { RunLogPanel } from '../../workspace';
import { hasBulkJob, holdBulkStatus, type BulkForwardStatus, type BulkStatusHold } from '../hub/bulkStatus';
import { CloudBulkRunEditorModal } from '../autotrading/AutoTradingPage';
import { cloudAccentIndex, maskedRunnerAddress, packageBadgeIndex } from '../autotrading/bulkDisplay';
import {
  BulkRunConfirmations,
  DeleteBulkRunButton,
  EditBulkRunButton,
  StopBulkRunButton,
} from '../autotrading/BulkRunControls';
import { CloudBulkRunDetails } from './CloudBulkRunDetails';
import { connectCloudBulkEvents, disconnectCloudBulkEvents } from './cloudEvents';
import { isCloudRoute, useCloudPageActive } from './cloudPageActive';
import {
  clearCloudBulk,
  fetchCloudBulkStatus,
  fetchCloudRunners,
  loadCachedCloudRunners,
  resumeCloudBulk,
  stopCloudBulk,
  warmupRemainingMs,
  type CloudRunner,
} from './cloudRunners';
import { RunnerDependenciesModal } from './RunnerDependenciesModal';
import { useRunnerDependencies } from './runnerDependencies';

export const cloudStatusPollMs = 5_000;
export const cloudHiddenPollMs = 30_000;
export const warmupTickMs = 15_000;
export const warmupText =
  'This runner was recently provisioned. Wait a few minutes before starting bulk runs or installing packages.';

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

/** The card's badge: "Warmup", "Running" or "Ready". */
export function runnerBadge(warming: boolean, status: BulkForwardStatus | null): 'Warmup' | 'Running' | 'Ready' {
  if (warming) return 'Warmup';
  return status?.running === true ? 'Running' : 'Ready';
}

export const minutesLeft = (remainingMs: number): number =>
  remainingMs > 0 ? Math.max(1, Math.ceil(remainingMs / 60_000)) : 0;

/** The warm-up clock: ticks now, once more when the warm-up ends, and every 15 s while the page is active. */
function useWarmupClock(createdAt: string | undefined, pageActive: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const remaining = warmupRemainingMs(createdAt, Date.now());
    setNow(Date.now());
    if (remaining <= 0) return;
    const end = setTimeout(() => setNow(Date.now()), remaining + 5);
    const tick = pageActive ? setInterval(() => setNow(Date.now()), warmupTickMs) : null;
    return () => {
      clearTimeout(end);
      if (tick !== null) clearInterval(tick);
    };
  }, [createdAt, pageActive]);
  return now;
}

export interface CloudRunnerCardProps {
  creds: CloudRunner;
  onNewRun(): void;
  onEditRun(): void;
}

export function CloudRunnerCard({ creds, onNewRun, onEditRun }: CloudRunnerCardProps) {
  const pageActive = useCloudPageActive();
  const now = useWarmupClock(creds.created_at, pageActive);
  const remaining = warmupRemainingMs(creds.created_at, now);
  const warming = remaining > 0;
  const left = minutesLeft(remaining);

  const [status, setStatus] = useState<BulkForwardStatus | null>(null);
  const hold = useRef<BulkStatusHold & { accept: number }>({ emptyStreak: 0, holdSnapshot: null, accept: 0 });
  const skip = useRef(false);
  const inFlight = useRef(false);
  const [refreshing, setRefreshing] = useState(false);
  const { busy: stopping, run: runStop } = useBusy();
  const { busy: deleting, run: runDelete } = useBusy();
  const { busy: resuming, run: runResume } = useBusy();
  const [stopOpen, setStopOpen] = useState(false);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [depsOpen, setDepsOpen] = useState(false);
  const [panel, setPanel] = useState<'packages' | 'log' | null>(null);
  const [installStarted, setInstallStarted] = useState(false);
  skip.current = stopOpen || deleteOpen || deleting;

  const deps = useRunnerDependencies({
    creds,
    enabled: !warming,
    pollLogs: panel === 'log',
    pollPackages: panel === 'packages' || installStarted,
  });
  const installing = deps.installing || installStarted;

  const apply = useCallback((answer: BulkForwardStatus) => {
    const acceptNext = hold.current.accept > 0;
    if (acceptNext) hold.current.accept -= 1;
    const result = holdBulkStatus(answer, { ...hold.current, acceptNext, skipEmpty: skip.current });
    hold.current = { ...hold.current, emptyStreak: result.emptyStreak, holdSnapshot: result.holdSnapshot };
    setStatus(result.status);
  }, []);

  const readStatus = useCallback(async () => {
    inFlight.current = true;
    try {
      apply(await fetchCloudBulkStatus(creds));
    } catch {
      // A failed poll changes nothing.
    } finally {
      inFlight.current = false;
    }
  }, [creds, apply]);

  const acceptAndRead = useCallback(
    (count: number) => {
      hold.current = { emptyStreak: 0, holdSnapshot: count === 2 ? hold.current.holdSnapshot : null, accept: count };
      void readStatus();
    },
    [readStatus],
  );

  // Activation: accept this read and the next poll's; warm-up clears everything.
  useEffect(() => {
    if (warming) {
      setPanel(null);
      disconnectCloudBulkEvents(creds);
      hold.current = { emptyStreak: 0, holdSnapshot: null, accept: 0 };
      setStatus(null);
      return;
    }
    if (!pageActive) {
      disconnectCloudBulkEvents(creds);
      return;
    }
    acceptAndRead(2);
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

  useEffect(() => {
    if (installing) setPanel('log');
  }, [installing]);

  const running = status?.running === true;
  const pending = status?.pending_resume === true;
  const jobPresent = status !== null && hasBulkJob(status);
  const badge = runnerBadge(warming, status);
  const title = creds.label.trim() || creds.endpoint_id;
  const masked = creds.base_url ? maskedRunnerAddress(creds.base_url) : '';
  const accent = cloudAccentIndex(creds.endpoint_id);
  const stripe = warming ? 'border-l-4 border-l-warning-border' : running ? 'border-l-4 border-l-lime-strong' : '';

  const resume = () =>
    runResume(async () => {
      try {
        const account = useAppStore.getState().accounts.find((entry) => entry.torvane_active === true);
        if (!account) throw new Error('Select an ACTIVE trading account on Trading Accounts first.');
        const wire = await brokerWireCredentials(account);
        await resumeCloudBulk(creds, { alpaca: wire.alpacaWire });
        const id = status?.state?.bulk_run_id;
        if (typeof id === 'string' && id.trim() !== '')
          connectCloudBulkEvents(creds, { bulkRunId: id.trim() }).catch(() => undefined);
        acceptAndRead(2);
      } catch (error) {
        toastError(errorToMessage(error, 'Could not resume runner.'));
      }
    });

  const stop = () =>
    runStop(async () => {
      try {
        await stopCloudBulk(creds);
      } catch (error) {
        toastError(errorToMessage(error, 'Could not stop the bulk run.'));
      } finally {
        setStopOpen(false);
      }
    });

  const remove = () =>
    runDelete(async () => {
      try {
        await stopCloudBulk(creds).catch(() => undefined);
        await clearCloudBulk(creds);
        setDeleteOpen(false);
        hold.current = { emptyStreak: 0, holdSnapshot: null, accept: 2 };
        void readStatus();
      } catch (error) {
        toastError(errorToMessage(error, 'Could not delete runner.'));
      }
    });

  const refresh = async () => {
    setRefreshing(true);
    await readStatus();
    setRefreshing(false);
  };

  const togglePanel = (which: 'packages' | 'log') => {
    setPanel((open) => (open === which ? null : which));
    if (which === 'log' && panel !== 'log') void deps.reloadAllLogs();
  };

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
            disabled={warming || running || installing}
            onClick={() => setDepsOpen(true)}
          >
            Dependencies
          </Button>
          {running ? (
            <>
              <EditBulkRunButton place="cloud" running disabled={stopping || stopOpen} onClick={onEditRun} />
              <StopBulkRunButton
                place="cloud"
                stopping={stopping}
                disabled={stopping || stopOpen}
                onClick={() => setStopOpen(true)}
              />
            </>
          ) : jobPresent ? (
            <>
              <EditBulkRunButton
                place="cloud"
                running={false}
                disabled={deleting || stopping || stopOpen || deleteOpen}
                onClick={onEditRun}
              />
              <DeleteBulkRunButton
                place="cloud"
                disabled={deleting || stopping || stopOpen || deleteOpen}
                onClick={() => setDeleteOpen(true)}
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
            disabled={refreshing || warming}
            onClick={() => void refresh()}
          >
            {refreshing ? '…' : 'Refresh'}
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
          onResume={pending && !running ? () => void resume() : undefined}
          resumeBusy={resuming}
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
        <button type="button" disabled={warming} onClick={() => togglePanel('packages')}>
          Packages {deps.packages.length}
          {panel === 'packages' ? ' ▲' : ' ▼'}
        </button>
        <span>·</span>
        <button type="button" disabled={warming} onClick={() => togglePanel('log')}>
          Install log{' '}
          {installing ? (
            <span className="text-warning">Installing…</span>
          ) : deps.logRows.length > 0 ? (
            deps.logRows.length
          ) : (
            '—'
          )}
          {panel === 'log' ? ' ▲' : ' ▼'}
        </button>
      </div>
      {panel === 'packages' ? (
        <div className="flex flex-wrap gap-1">
          {deps.packages.length === 0
            ? 'No extra packages installed on this runner.'
            : deps.packages.map((entry) => (
                <span
                  key={entry.name}
                  className={`rounded border px-1 font-mono text-xs ${badgeClasses[packageBadgeIndex(entry.name)]}`}
                >
                  {entry.version ? `${entry.name} ${entry.version}` : entry.name}
                </span>
              ))}
        </div>
      ) : null}
      {panel === 'log' ? (
        <div style={{ height: 200 }}>
          <RunLogPanel
            rows={deps.logRows}
            autoScroll
            compact
            layout="fill"
            emptyMessage="Install log is empty. Use Dependencies to install PyPI packages on this runner."
          />
        </div>
      ) : null}
      <BulkRunConfirmations
        place="cloud"
        stop={{ open: stopOpen, busy: stopping, onClose: () => setStopOpen(false), onConfirm: () => void stop() }}
        remove={{ open: deleteOpen, busy: deleting, onClose: () => setDeleteOpen(false), onConfirm: () => void remove() }}
      />
      <RunnerDependenciesModal
        open={depsOpen}
        onClose={() => setDepsOpen(false)}
        creds={creds}
        onInstallStarted={() => {
          setInstallStarted(true);
          deps.setInstalling(true);
          setPanel('log');
        }}
        onInstallFinished={() => {
          setInstallStarted(false);
          deps.setInstalling(false);
          void deps.refreshPackages();
          void deps.reloadAllLogs();
        }}
      />
    </article>
  );
}

export function CloudRunnersPage() {
  const pageActive = useCloudPageActive();
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  const [runners, setRunners] = useState<CloudRunner[]>(() => loadCachedCloudRunners());
  const [provisioning, setProvisioning] = useState<{ expected?: number; received?: number } | null>(null);
  const [refreshing, setRefreshing] = useState(false);
  const [editor, setEditor] = useState<{ runner: CloudRunner; mode: 'new' | 'edit' } | null>(null);

  const loadDirectory = useCallback(async () => {
    setLoading(true);
    setFailed(false);
    try {
      const directory = await fetchCloudRunners();
      if (!directory.ok) throw new Error(directory.message ?? '');
      if (directory.status === 'provisioning') {
        setRunners([]);
        setProvisioning({ expected: directory.expected_count, received: directory.received_count });
      } else {
        setRunners(directory.runners);
        setProvisioning(null);
      }
    } catch (error) {
      setRunners([]);
      setProvisioning(null);
      setFailed(true);
      toastError(
        friendlyErrorMessage(error instanceof Error ? error.message : '', { fallback: 'Could not load cloud runners.' }),
      );
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    if (pageActive) {
      void loadDirectory();
      return;
    }
    disconnectCloudBulkEvents();
  }, [pageActive, loadDirectory]);
  useEffect(() => () => disconnectCloudBulkEvents(), []);

  const refresh = async () => {
    setRefreshing(true);
    await loadDirectory();
    setRefreshing(false);
  };

  return (
    <section aria-label="Sarnevolt" className="flex flex-1 flex-col gap-4 overflow-y-auto p-4">
      <div className="flex items-start justify-between gap-2">
        <PageHeader
          title="Sarnevolt"
          description="Each cloud runner can run one bulk forward job at a time. Configure and monitor batches per runner while your workstation is offline."
        />
        <Button
          size="sm"
          variant="secondary"
          icon={<Refresh size={14} />}
          disabled={refreshing || loading}
          onClick={() => void refresh()}
        >
          {refreshing ? 'Refreshing…' : 'Refresh runners'}
        </Button>
      </div>
      {loading && runners.length === 0 ? <p className="text-sm">Loading cloud runners from Orvantelix server…</p> : null}
      {!loading && !failed && provisioning ? (
        <div className="rounded-lg border border-[var(--color-border-standard)] p-6 text-center">
          <p className="font-semibold">Cloud runners are provisioning</p>
          <p className="text-sm">
            {typeof provisioning.received === 'number' && typeof provisioning.expected === 'number'
              ? `${provisioning.received} of ${provisioning.expected} runners ready. `
              : ''}
            Refresh runners in a minute or use Refresh runners above.
          </p>
        </div>
      ) : null}
      {runners.map((runner) => (
        <CloudRunnerCard
          key={runner.endpoint_id}
          creds={runner}
          onNewRun={() => setEditor({ runner, mode: 'new' })}
          onEditRun={() => setEditor({ runner, mode: 'edit' })}
        />
      ))}
      {editor ? (
        <CloudBulkRunEditorModal open creds={editor.runner} mode={editor.mode} onClose={() => setEditor(null)} />
      ) : null}
    </section>
  );
}
