// Where the one bulk run editor sends its job: the local engine's hub, or one cloud runner's API.
import { cloudBulkRunId, fetchCloudBulkEditState, startCloudBulk, type CloudRunner } from '../cloud/cloudRunners';
import { connectCloudBulkEvents } from '../cloud/cloudEvents';
import { startBulkForward } from '../hub/hubInstance';
import { bulkRunWsId } from '../hub/forwardRunOperations';
import { fetchBulkForwardEditState } from '../hub/runPayloads';

export interface BulkRunTransport {
  fetchEditState(): Promise<unknown>;
  wsRunId(bulkRunId: string): string;
  startBulk(payload: Record<string, unknown> & { bulk_run_id: string }): Promise<unknown>;
  titleNew: string;
  titleEdit: string;
  descriptionNew: string;
  descriptionEdit: string;
  logPrefix: string;
  editStateEmptyMessage?: string;
  startedNewMessage: string;
  startedEditMessage: string;
  warnTag: string;
}

const editDescription = (where: string) =>
  `Change scope, period, timeframe, timer, or parameters. Submitting stops the current ${where}(if running) and starts a new bulk run with the same saved script and your edits.`;

export function createLocalBulkTransport(): BulkRunTransport {
  return {
    fetchEditState: () => fetchBulkForwardEditState(),
    wsRunId: bulkRunWsId,
    startBulk: (payload) => startBulkForward(payload),
    titleNew: 'New Bulk Run',
    titleEdit: 'Edit Bulk Run',
    descriptionNew: 'Start a bulk forward run on the Python engine for the chosen scope, OHLCV bar size, and cycle period.',
    descriptionEdit: editDescription('job '),
    logPrefix: 'bulk forward',
    startedNewMessage: 'Bulk forward job is running. Watch Trade Manager logs for progress.',
    startedEditMessage: 'Bulk forward restarted with your edits. Logs update on the bulk card.',
    warnTag: 'BulkForwardNewRunModal',
  };
}

export function createCloudBulkTransport(runner: CloudRunner): BulkRunTransport {
  return {
    fetchEditState: () => fetchCloudBulkEditState(runner),
    wsRunId: cloudBulkRunId,
    startBulk: async (payload) => {
      const answer = await startCloudBulk(runner, payload);
      const id = typeof payload.bulk_run_id === 'string' ? payload.bulk_run_id.trim() : '';
      if (id !== '') connectCloudBulkEvents(runner, { bulkRunId: id }).catch(() => undefined);
      return answer;
    },
    titleNew: 'New Cloud Bulk Run',
    titleEdit: 'Edit Cloud Bulk Run',
    descriptionNew:
      'Start a bulk forward run on your Sarnevolt runner for the chosen scope, OHLCV bar size, and cycle period.',
    descriptionEdit: editDescription('cloud job '),
    logPrefix: 'cloud bulk forward',
    editStateEmptyMessage: 'No saved bulk run on your cloud runner yet.',
    startedNewMessage: 'Cloud bulk forward is starting on your runner. Watch logs on the bulk card.',
    startedEditMessage: 'Cloud bulk forward restarted with your edits. Logs update on the bulk card.',
    warnTag: 'BulkForwardNewRunModal',
  };
}

/** The one local transport of the application. */
export const localBulkTransport = createLocalBulkTransport();
