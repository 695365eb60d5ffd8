// The cloud runner client for the browser tests: its calls on `window.cloudClient`, run against a runner
// stand-in.

import * as forward from '../forward';
import type { CloudRunner } from '../forward';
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
};

declare global {
  interface Window {
    cloudClient: typeof cloudClient;
  }
}
window.cloudClient = cloudClient;

mountGalleryPage(<main className="p-4 text-text-primary">Cloud runner client</main>);
