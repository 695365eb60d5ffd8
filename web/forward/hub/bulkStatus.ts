// The bulk job's status as the local engine and cloud runners answer it, the test for a job, the smoothing
// that keeps a card from flickering on a brief empty answer, and the time formats the cards share.

import { isObject, shortDateMediumTimeText } from '../../frame';

export interface BulkForwardState {
  bulk_run_id?: string;
  target_mode?: string;
  symbols?: string[];
  equity_symbols?: string[];
  crypto_symbols?: string[];
  period_minutes?: number;
  timeframe_ui?: string;
  timer_interval_ms?: number;
  data_feed?: string;
  paper?: boolean;
  last_cycle?: number;
  last_symbol_index?: number;
  last_updated_utc?: string;
  last_error?: string;
  [field: string]: unknown;
}

export interface BulkForwardStatus {
  running?: boolean;
  pending_resume?: boolean;
  clear_revision?: number;
  state?: BulkForwardState;
  [field: string]: unknown;
}

export interface BulkStatusHold {
  emptyStreak: number;
  holdSnapshot: BulkForwardStatus | null;
}

export const bulkEmptyPollLimit = 3;

/** The job's state record; anything that is not an object counts as empty. */
export function bulkStatusState(status: unknown): BulkForwardState {
  return isObject(status) && isObject(status.state) ? (status.state as BulkForwardState) : {};
}

/** The engine's count of clears, 0 when missing or not a number. */
export function bulkClearRevision(status: unknown): number {
  const revision = isObject(status) ? status.clear_revision : undefined;
  return typeof revision === 'number' && Number.isFinite(revision) ? revision : 0;
}

export function hasBulkJob(status: unknown): boolean {
  if (!isObject(status)) return false;
  if (status.running === true || status.pending_resume === true) return true;
  const id = bulkStatusState(status).bulk_run_id;
  return typeof id === 'string' && id.trim() !== '';
}

export function holdBulkStatus(
  answer: BulkForwardStatus | null,
  options: BulkStatusHold & { acceptNext?: boolean; skipEmpty?: boolean },
): BulkStatusHold & { status: BulkForwardStatus | null } {
  const { emptyStreak, holdSnapshot } = options;
  const withJob = hasBulkJob(answer);
  if (options.acceptNext) return { status: answer, emptyStreak: 0, holdSnapshot: withJob ? answer : null };
  if (options.skipEmpty && !withJob) return { status: holdSnapshot ?? answer, emptyStreak, holdSnapshot };
  if (withJob) return { status: answer, emptyStreak: 0, holdSnapshot: answer };
  const streak = emptyStreak + 1;
  if (streak >= bulkEmptyPollLimit) return { status: answer, emptyStreak: streak, holdSnapshot: null };
  if (holdSnapshot) return { status: holdSnapshot, emptyStreak: streak, holdSnapshot };
  return { status: answer, emptyStreak: streak, holdSnapshot: null };
}

export function formatDateTimeShort(ms: unknown): string {
  if (typeof ms !== 'number' || !Number.isFinite(ms) || ms === 0) return '—';
  try {
    return shortDateMediumTimeText(new Date(ms));
  } catch {
    return '—';
  }
}

export function formatIntervalMs(ms: unknown): string | undefined {
  if (typeof ms !== 'number' || !Number.isFinite(ms) || ms <= 0) return undefined;
  if (ms >= 3_600_000) return `${Math.round(ms / 3_600_000)} h`;
  if (ms >= 60_000) return `${Math.round(ms / 60_000)} min`;
  if (ms >= 1_000) return `${Math.round(ms / 1_000)} s`;
  return `${Math.round(ms)} ms`;
}
