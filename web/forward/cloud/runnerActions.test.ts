import { describe, expect, it, vi } from 'vitest';
import type { TradingAccount } from '../../frame';
import type { CloudRunner } from './cloudRunners';
import {
  deleteRunnerJob,
  noActiveAccountText,
  resumeRunnerJob,
  stopRunnerJob,
  type RunnerActionCalls,
} from './runnerActions';

const runner = { endpoint_id: 'ep-1', label: 'One', base_url: 'http://127.0.0.1:9' } as CloudRunner;
const account = { id: 'a1', torvane_active: true } as TradingAccount;

function calls(overrides: Partial<RunnerActionCalls> = {}) {
  const fake = {
    activeAccount: vi.fn(() => account as TradingAccount | undefined),
    brokerWireCredentials: vi.fn(async () => ({ alpacaWire: { key: 'k' } })),
    resumeCloudBulk: vi.fn(async () => ({})),
    connectCloudBulkEvents: vi.fn(async () => undefined),
    stopCloudBulk: vi.fn(async () => undefined),
    clearCloudBulk: vi.fn(async () => undefined),
    ...overrides,
  };
  return fake as typeof fake & RunnerActionCalls;
}

const refused = (text: string) => vi.fn(async () => Promise.reject(new Error(text)));

describe('resuming a waiting job', () => {
  it('sends the active account and follows the job by its trimmed id', async () => {
    const fake = calls();
    expect(await resumeRunnerJob(runner, ' job-7 ', fake)).toBeNull();
    expect(fake.resumeCloudBulk).toHaveBeenCalledWith(runner, { alpaca: { key: 'k' } });
    expect(fake.connectCloudBulkEvents).toHaveBeenCalledWith(runner, { bulkRunId: 'job-7' });
  });

  it('counts a resume whose event socket closes before it opens as done', async () => {
    const fake = calls({ connectCloudBulkEvents: refused('WebSocket closed before open (1006)') });
    expect(await resumeRunnerJob(runner, 'job-7', fake)).toBeNull();
  });

  it.each([[undefined], [''], ['   '], [42]])('opens no socket for the job id %j', async (id) => {
    const fake = calls();
    expect(await resumeRunnerJob(runner, id, fake)).toBeNull();
    expect(fake.connectCloudBulkEvents).not.toHaveBeenCalled();
  });

  it('refuses without an active account and calls nothing', async () => {
    const fake = calls({ activeAccount: vi.fn(() => undefined) });
    expect(await resumeRunnerJob(runner, 'job-7', fake)).toBe(noActiveAccountText);
    expect(fake.brokerWireCredentials).not.toHaveBeenCalled();
    expect(fake.resumeCloudBulk).not.toHaveBeenCalled();
  });

  it('stops at the first failing call and reports it', async () => {
    const noToken = calls({ brokerWireCredentials: refused('Broker token expired') });
    expect(await resumeRunnerJob(runner, 'job-7', noToken)).toBe('Broker token expired');
    expect(noToken.resumeCloudBulk).not.toHaveBeenCalled();

    const runnerDown = calls({ resumeCloudBulk: refused('Could not resume cloud bulk run') });
    expect(await resumeRunnerJob(runner, 'job-7', runnerDown)).toBe('Could not resume cloud bulk run');
    expect(runnerDown.connectCloudBulkEvents).not.toHaveBeenCalled();
  });

  it('falls back to its own text for a failure without one', async () => {
    const fake = calls({ resumeCloudBulk: vi.fn(async () => Promise.reject(new Error(''))) });
    expect(await resumeRunnerJob(runner, 'job-7', fake)).toBe('Could not resume runner.');
  });
});

describe('stopping and deleting a job', () => {
  it('reports a stop the runner refused', async () => {
    expect(await stopRunnerJob(runner, calls())).toBeNull();
    expect(await stopRunnerJob(runner, calls({ stopCloudBulk: refused('') }))).toBe('Could not stop the bulk run.');
  });

  it('clears a job the runner had nothing to stop for', async () => {
    const fake = calls({ stopCloudBulk: refused('not running') });
    expect(await deleteRunnerJob(runner, fake)).toBeNull();
    expect(fake.clearCloudBulk).toHaveBeenCalledWith(runner);
  });

  it('reports a delete whose clear fails after the stop went through', async () => {
    const fake = calls({ clearCloudBulk: refused('') });
    expect(await deleteRunnerJob(runner, fake)).toBe('Could not delete runner.');
    expect(fake.stopCloudBulk).toHaveBeenCalledTimes(1);
  });
});
