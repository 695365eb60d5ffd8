// The cloud runner client for the browser tests: its calls on `window.cloudClient`, run against a runner
// stand-in, and the runner dependencies dialog on the cloud page's route.

import { useEffect, useState } from 'react';
import { MemoryRouter } from 'react-router';
import * as forward from '../forward';
import type { CloudRunner } from '../forward';
import { AppToaster } from '../frame';
import '../frame/styles.css';
import { mountGalleryPage } from './mountPage';

type Call = (runner: CloudRunner, ...args: unknown[]) => unknown;

const calls: Record<string, Call> = {
  fetchRunnerDependencies: forward.fetchRunnerDependencies as Call,
  fetchRunnerDependencyLogs: forward.fetchRunnerDependencyLogs as Call,
  installRunnerDependencies: forward.installRunnerDependencies as Call,
  waitForRunnerHealthy: forward.waitForRunnerHealthy as Call,
  fetchCloudBulkStatus: forward.fetchCloudBulkStatus as Call,
  fetchCloudBulkEditState: forward.fetchCloudBulkEditState as Call,
  startCloudBulk: forward.startCloudBulk as Call,
  stopCloudBulk: forward.stopCloudBulk as Call,
  resumeCloudBulk: forward.resumeCloudBulk as Call,
  clearCloudBulk: forward.clearCloudBulk as Call,
  fetchCloudBulkLogs: forward.fetchCloudBulkLogs as Call,
  readAllCloudBulkLogs: forward.readAllCloudBulkLogs as Call,
  connectCloudBulkEvents: forward.connectCloudBulkEvents as Call,
};

const frames: Record<string, unknown[]> = {};

const cloudClient = {
  /** Runs one call; gives its value or the error's message, so a test can compare either. */
  async call(name: string, runner: CloudRunner, ...args: unknown[]) {
    try {
      return { value: (await calls[name]!(runner, ...args)) ?? null };
    } catch (error) {
      return { error: error instanceof Error ? error.message : String(error) };
    }
  },
  listen(runner: CloudRunner, name: string) {
    frames[name] = [];
    forward.addCloudBulkListener(runner, (frame) => frames[name]!.push(frame));
  },
  frames: (name: string) => frames[name] ?? [],
  disconnect: (runner?: CloudRunner) => forward.disconnectCloudBulkEvents(runner),
  fetchCloudRunners: () => forward.fetchCloudRunners(),
  /** Opens the dependencies dialog for a runner (set by the page once it is mounted). */
  openDependencies: (_runner: CloudRunner, _healthWait?: { maxAttempts?: number; intervalMs?: number }) => undefined as void,
  /** What the dialog told its caller, oldest first. */
  dialogEvents: [] as string[],
};

declare global {
  interface Window {
    cloudClient: typeof cloudClient;
  }
}
window.cloudClient = cloudClient;

interface DialogTarget {
  runner: CloudRunner;
  healthWait?: { maxAttempts?: number; intervalMs?: number };
}

function Page() {
  const [target, setTarget] = useState<DialogTarget | null>(null);
  const [open, setOpen] = useState(false);
  useEffect(() => {
    cloudClient.openDependencies = (runner, healthWait) => {
      setTarget({ runner, healthWait });
      setOpen(true);
    };
  }, []);
  return (
    <MemoryRouter initialEntries={[forward.cloudPageRoute]}>
      <main className="p-4 text-text-primary">Cloud runner client</main>
      {target && (
        <forward.RunnerDependenciesModal
          open={open}
          onClose={() => {
            cloudClient.dialogEvents.push('closed');
            setOpen(false);
          }}
          creds={target.runner}
          healthWait={target.healthWait}
          onInstallStarted={() => cloudClient.dialogEvents.push('started')}
          onInstallFinished={() => cloudClient.dialogEvents.push('finished')}
        />
      )}
    </MemoryRouter>
  );
}

mountGalleryPage(
  <>
    <Page />
    <AppToaster />
  </>,
);
