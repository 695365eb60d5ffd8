// The dialog that installs packages on a cloud runner and follows the install through the runner's restart.

import { useCallback, useEffect, useRef, useState } from 'react';
import { Box, Button, errorToMessage, Input, Modal, toastError, isObject } from '../../frame';
import { RunLogPanel } from '../../workspace';
import { maxLogRowSeq, mergeLogRowsBySeq, type CloudLogRow } from './cloudEvents';
import { useCloudPageActive } from './cloudPageActive';
import {
  fetchRunnerDependencyLogs,
  installRunnerDependencies,
  packageEntryRefusal,
  waitForRunnerHealthy,
  type CloudRunner,
} from './cloudRunners';
import { dependencyEventsToLogRows, logPollPageSize } from './runnerDependencies';

export const installProgressPollMs = 2_500;
export const closeAfterRestartMs = 800;
export const emptyPackagesText = 'Enter at least one package name.';
export const runnerNotBackText = 'The runner did not answer after its restart. Close this dialog and refresh the runner.';

/** `unanswered`: the health wait after the restart gave up; the dialog unlocks and says so. */
export type DependenciesPhase = 'idle' | 'installing' | 'restarting' | 'done' | 'unanswered';

export interface RunnerDependenciesModalProps {
  open: boolean;
  onClose(): void;
  creds: CloudRunner;
  onInstallStarted?(): void;
  onInstallFinished?(): void;
}

export function RunnerDependenciesModal({
  open,
  onClose,
  creds,
  onInstallStarted,
  onInstallFinished,
}: RunnerDependenciesModalProps) {
  const pageActive = useCloudPageActive();
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const [inputError, setInputError] = useState('');
  const [phase, setPhase] = useState<DependenciesPhase>('idle');
  const [rows, setRows] = useState<CloudLogRow[]>([]);
  const rowsRef = useRef<CloudLogRow[]>([]);
  const highestSeq = useRef(0);
  /** Raised by every install and every close: answers of an older one change nothing. */
  const generation = useRef(0);
  const following = useRef(false);
  const latest = useRef({ creds, onClose, onInstallStarted, onInstallFinished });
  latest.current = { creds, onClose, onInstallStarted, onInstallFinished };

  const locked = busy || phase === 'installing' || phase === 'restarting';

  const finishRestart = useCallback(async (run: number) => {
    setPhase('restarting');
    const healthy = await waitForRunnerHealthy(latest.current.creds);
    if (generation.current !== run) return;
    setPhase(healthy ? 'done' : 'unanswered');
    setBusy(false);
    latest.current.onInstallFinished?.();
  }, []);

  const readProgress = useCallback(
    async (run: number) => {
      let page: unknown;
      try {
        page = await fetchRunnerDependencyLogs(latest.current.creds, highestSeq.current, logPollPageSize);
      } catch {
        return; // the next tick reads again
      }
      if (generation.current !== run || !following.current) return;
      const fresh = dependencyEventsToLogRows(isObject(page) ? page.events : undefined);
      if (fresh.length === 0) return;
      const merged = mergeLogRowsBySeq(rowsRef.current, fresh);
      rowsRef.current = merged;
      highestSeq.current = maxLogRowSeq(merged);
      setRows(merged);
      const failed = merged.some((row) => row.eventType === 'deps_install_failed');
      const restarting = merged.some((row) => row.eventType === 'deps_restart_scheduled');
      if (!failed && !restarting) return;
      following.current = false;
      if (failed) {
        setPhase('idle');
        setBusy(false);
        latest.current.onInstallFinished?.();
        return;
      }
      await finishRestart(run);
    },
    [finishRestart],
  );

  const install = async () => {
    const packagesText = text.trim();
    if (packagesText === '') {
      setInputError(emptyPackagesText);
      return;
    }
    const refusal = packageEntryRefusal(packagesText);
    if (refusal) {
      setInputError(refusal);
      return;
    }
    const run = ++generation.current;
    setInputError('');
    setBusy(true);
    setPhase('installing');
    rowsRef.current = [];
    highestSeq.current = 0;
    setRows([]);
    following.current = true;
    latest.current.onInstallStarted?.();
    try {
      await installRunnerDependencies(latest.current.creds, packagesText);
    } catch (error) {
      if (generation.current !== run) return;
      toastError(errorToMessage(error, 'Could not install dependencies.'));
      following.current = false;
      setBusy(false);
      setPhase('idle');
      latest.current.onInstallFinished?.();
      return;
    }
    if (generation.current === run && following.current) void readProgress(run);
  };

  // Progress is read while the dialog is open, the install runs and the cloud page is shown.
  useEffect(() => {
    if (!open || phase !== 'installing' || !pageActive) return;
    const run = generation.current;
    const timer = setInterval(() => {
      if (following.current) void readProgress(run);
    }, installProgressPollMs);
    return () => clearInterval(timer);
  }, [open, phase, pageActive, readProgress]);

  // A healthy runner after the restart: the dialog closes itself a moment later.
  useEffect(() => {
    if (!open || phase !== 'done') return;
    const timer = setTimeout(() => latest.current.onClose(), closeAfterRestartMs);
    return () => clearTimeout(timer);
  }, [open, phase]);

  // Closing forgets the install; the typed text stays for the next time.
  useEffect(() => {
    if (open) return;
    generation.current += 1;
    following.current = false;
    setPhase('idle');
    setBusy(false);
    setInputError('');
    rowsRef.current = [];
    highestSeq.current = 0;
    setRows([]);
  }, [open]);

  const requestClose = () => {
    if (!locked) onClose();
  };
  const showLog = rows.length > 0 || phase === 'installing';
  const primaryText = phase === 'restarting' ? 'Restarting runner…' : phase === 'installing' ? 'Installing…' : 'Install';

  return (
    <Modal
      open={open}
      onClose={requestClose}
      size="lg"
      intent="default"
      icon={<Box size={20} variant="Bulk" color="currentColor" />}
      title="Add dependencies"
      description="Install PyPI packages on this cloud runner (same Python as bulk/forward algos). The runner restarts after a successful install."
      hideClose={locked}
      closeOnOverlay={!locked}
      closeOnEscape={!locked}
      footer={
        <div className="flex w-full justify-end gap-2">
          <Button variant="secondary" disabled={locked} onClick={requestClose}>
            {phase === 'done' ? 'Close' : 'Cancel'}
          </Button>
          <Button
            variant="primary"
            disabled={locked || text.trim() === ''}
            isLoading={locked}
            showTextWhileLoading
            onClick={() => void install()}
          >
            {primaryText}
          </Button>
        </div>
      }
    >
      <div className="flex flex-col gap-3">
        <Input
          label="Packages"
          placeholder="pandas, numpy, backtrader"
          hint="Comma-separated PyPI names. Stop any running bulk job first."
          value={text}
          disabled={locked}
          onChange={(event) => setText(event.target.value)}
        />
        {phase === 'idle' && inputError !== '' && (
          <p role="alert" className="text-[12px] text-[var(--color-error)]">
            {inputError}
          </p>
        )}
        {phase === 'restarting' && (
          <p className="text-[12px] text-text-secondary">
            Runner is restarting so new packages can be imported. This may take up to a minute.
          </p>
        )}
        {phase === 'unanswered' && (
          <p role="alert" className="text-[12px] text-[var(--color-error)]">
            {runnerNotBackText}
          </p>
        )}
        {showLog && (
          <div className="flex flex-col gap-1">
            <h3 className="text-[12px] font-medium text-text-secondary">Install log</h3>
            <div className="h-56">
              <RunLogPanel
                rows={rows}
                compact
                autoScroll={phase === 'installing' || phase === 'restarting'}
                emptyMessage="Waiting for install output…"
              />
            </div>
          </div>
        )}
      </div>
    </Modal>
  );
}
