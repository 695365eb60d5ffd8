// A bulk job the engine lost with its process: the editor can start it again from its saved run. The engine keeps
// that run only while it lives, so the run of the job last seen running is read once and held for the page.
import { fetchBulkForwardEditState } from '../hub/runPayloads';
import { hasSavedRun } from './bulkRunForm';
import { localBulkTransport, type BulkRunTransport } from './bulkTransports';

let remembered: { bulkRunId: string; run: Record<string, unknown> } | null = null;
let reading = '';

/** Reads and holds the saved run of a running job, once per bulk run id. */
export async function rememberBulkSavedRun(
  bulkRunId: string,
  fetchEditState: () => Promise<unknown> = fetchBulkForwardEditState,
): Promise<void> {
  const id = bulkRunId.trim();
  if (id === '' || remembered?.bulkRunId === id || reading === id) return;
  reading = id;
  try {
    const run = await fetchEditState();
    if (hasSavedRun(run) && String(run.bulk_run_id ?? id).trim() === id) remembered = { bulkRunId: id, run };
  } catch {
    // Read again when the job is next seen.
  } finally {
    if (reading === id) reading = '';
  }
}

/** The saved run held for the page, if any (tests). */
export function rememberedBulkSavedRun(): Record<string, unknown> | null {
  return remembered?.run ?? null;
}

export function forgetBulkSavedRun(): void {
  remembered = null;
}

/** The engine's saved run when it still has one, else the one held from before the loss. */
export function createStartAgainTransport(
  base: BulkRunTransport = localBulkTransport,
  held: () => Record<string, unknown> | null = rememberedBulkSavedRun,
): BulkRunTransport {
  return {
    ...base,
    fetchEditState: async () => {
      try {
        const answer = await base.fetchEditState();
        if (hasSavedRun(answer)) return answer;
      } catch {
        // The held run serves below.
      }
      return held() ?? {};
    },
  };
}

export const startAgainTransport = createStartAgainTransport();
