// What a runner card derives from its warm-up and its held status.
import type { BulkForwardStatus } from '../hub/bulkStatus';

export const warmupText =
  'This runner was recently provisioned. Wait a few minutes before starting bulk runs or installing packages.';

/** The card's badge: "Warmup", "Running" or "Ready". */
export function runnerBadge(warming: boolean, status: BulkForwardStatus | null): 'Warmup' | 'Running' | 'Ready' {
  if (warming) return 'Warmup';
  return status?.running === true ? 'Running' : 'Ready';
}

export const minutesLeft = (remainingMs: number): number =>
  remainingMs > 0 ? Math.max(1, Math.ceil(remainingMs / 60_000)) : 0;
