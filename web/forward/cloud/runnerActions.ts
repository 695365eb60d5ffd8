// The runner calls behind a card's Resume, Stop and Delete, in their order. Each returns the text of its
// failure toast, or null when it went through; the card decides what to read again.
import { brokerWireCredentials, errorToMessage, useAppStore, type TradingAccount } from '../../frame';
import { connectCloudBulkEvents } from './cloudEvents';
import { clearCloudBulk, resumeCloudBulk, stopCloudBulk, type CloudRunner } from './cloudRunners';

export interface RunnerActionCalls {
  activeAccount(): TradingAccount | undefined;
  brokerWireCredentials: typeof brokerWireCredentials;
  resumeCloudBulk: typeof resumeCloudBulk;
  connectCloudBulkEvents: typeof connectCloudBulkEvents;
  stopCloudBulk: typeof stopCloudBulk;
  clearCloudBulk: typeof clearCloudBulk;
}

// Bound at use, not at load: the modules behind them may load after this one.
export const runnerActionCalls: RunnerActionCalls = {
  activeAccount: () => useAppStore.getState().accounts.find((entry) => entry.torvane_active === true),
  brokerWireCredentials: (account) => brokerWireCredentials(account),
  resumeCloudBulk: (runner, body) => resumeCloudBulk(runner, body),
  connectCloudBulkEvents: (runner, options) => connectCloudBulkEvents(runner, options),
  stopCloudBulk: (runner) => stopCloudBulk(runner),
  clearCloudBulk: (runner) => clearCloudBulk(runner),
};

export const noActiveAccountText = 'Select an ACTIVE trading account on Trading Accounts first.';

/** Resumes a job that waits after a restart, with the active account's credentials, and follows its events. */
export async function resumeRunnerJob(
  creds: CloudRunner,
  bulkRunId: unknown,
  calls: RunnerActionCalls = runnerActionCalls,
): Promise<string | null> {
  try {
    const account = calls.activeAccount();
    if (!account) throw new Error(noActiveAccountText);
    const wire = await calls.brokerWireCredentials(account);
    await calls.resumeCloudBulk(creds, { alpaca: wire.alpacaWire });
    // The stream is a live view of a job that already resumed: a socket that fails to open is no failure.
    if (typeof bulkRunId === 'string' && bulkRunId.trim() !== '')
      calls.connectCloudBulkEvents(creds, { bulkRunId: bulkRunId.trim() }).catch(() => undefined);
    return null;
  } catch (error) {
    return errorToMessage(error, 'Could not resume runner.');
  }
}

export async function stopRunnerJob(
  creds: CloudRunner,
  calls: RunnerActionCalls = runnerActionCalls,
): Promise<string | null> {
  try {
    await calls.stopCloudBulk(creds);
    return null;
  } catch (error) {
    return errorToMessage(error, 'Could not stop the bulk run.');
  }
}

/** Stops the job when it runs (a runner with nothing to stop refuses; that is no failure), then clears it. */
export async function deleteRunnerJob(
  creds: CloudRunner,
  calls: RunnerActionCalls = runnerActionCalls,
): Promise<string | null> {
  try {
    await calls.stopCloudBulk(creds).catch(() => undefined);
    await calls.clearCloudBulk(creds);
    return null;
  } catch (error) {
    return errorToMessage(error, 'Could not delete runner.');
  }
}
