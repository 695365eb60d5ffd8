// A runner card's bulk job: its held status, the stop and delete confirmations, and Resume, Stop and Delete.
import { useState } from 'react';
import { toastError, useBusy } from '../../frame';
import type { CloudRunner } from './cloudRunners';
import { deleteRunnerJob, resumeRunnerJob, stopRunnerJob } from './runnerActions';
import { useRunnerStatus, type RunnerStatus } from './useRunnerStatus';

export interface RunnerJob extends RunnerStatus {
  stopping: boolean;
  deleting: boolean;
  resuming: boolean;
  stopOpen: boolean;
  deleteOpen: boolean;
  setStopOpen(open: boolean): void;
  setDeleteOpen(open: boolean): void;
  resume(): Promise<void>;
  stop(): Promise<void>;
  remove(): Promise<void>;
}

export function useRunnerJob(creds: CloudRunner, warming: boolean, pageActive: boolean): RunnerJob {
  const { busy: stopping, run: runStop } = useBusy();
  const { busy: deleting, run: runDelete } = useBusy();
  const { busy: resuming, run: runResume } = useBusy();
  const [stopOpen, setStopOpen] = useState(false);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const held = useRunnerStatus(creds, { warming, pageActive, keepHeldOnEmpty: stopOpen || deleteOpen || deleting });
  const { status, acceptAndRead } = held;

  const resume = () =>
    runResume(async () => {
      const failure = await resumeRunnerJob(creds, status?.state?.bulk_run_id);
      if (failure === null) acceptAndRead(true);
      else toastError(failure);
    });

  const stop = () =>
    runStop(async () => {
      const failure = await stopRunnerJob(creds);
      if (failure !== null) toastError(failure);
      setStopOpen(false);
    });

  const remove = () =>
    runDelete(async () => {
      const failure = await deleteRunnerJob(creds);
      if (failure !== null) {
        toastError(failure);
        return;
      }
      setDeleteOpen(false);
      acceptAndRead(false);
    });

  return {
    ...held,
    stopping,
    deleting,
    resuming,
    stopOpen,
    deleteOpen,
    setStopOpen,
    setDeleteOpen,
    resume,
    stop,
    remove,
  };
}
