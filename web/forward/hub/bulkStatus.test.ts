import { describe, expect, it } from 'vitest';
import {
  bulkClearRevision,
  formatDateTimeShort,
  formatIntervalMs,
  hasBulkJob,
  holdBulkStatus,
  type BulkForwardStatus,
  type BulkStatusHold,
} from './bulkStatus';

const job: BulkForwardStatus = { running: true, state: { bulk_run_id: 'b1' } };
const none: BulkForwardStatus = { running: false, state: {} };

describe('hasBulkJob and the clear revision', () => {
  it.each([
    [{ running: true }, true],
    [{ pending_resume: true }, true],
    [{ state: { bulk_run_id: ' b1 ' } }, true],
    [{ running: 'true', state: {} }, false],
    [{ state: { bulk_run_id: '   ' } }, false],
    [{ state: 'b1' }, false],
    [null, false],
    [[job], false],
  ])('hasBulkJob(%j) is %s', (status, expected) => {
    expect(hasBulkJob(status)).toBe(expected);
  });

  it.each([
    [{ clear_revision: 4 }, 4],
    [{ clear_revision: '4' }, 0],
    [{}, 0],
    [undefined, 0],
  ])('bulkClearRevision(%j) is %i', (status, revision) => {
    expect(bulkClearRevision(status)).toBe(revision);
  });
});

describe('holdBulkStatus', () => {
  const start: BulkStatusHold = { emptyStreak: 0, holdSnapshot: null };
  function run(answers: BulkForwardStatus[], flags: { acceptNext?: boolean; skipEmpty?: boolean }[] = []) {
    let hold = start;
    return answers.map((answer, i) => {
      const step = holdBulkStatus(answer, { ...hold, ...flags[i] });
      hold = { emptyStreak: step.emptyStreak, holdSnapshot: step.holdSnapshot };
      return step;
    });
  }

  it('holds a seen job through two empty answers and shows the third', () => {
    const steps = run([job, none, none, none]);
    expect(steps.map((s) => s.status)).toEqual([job, job, job, none]);
    expect(steps.map((s) => s.emptyStreak)).toEqual([0, 1, 2, 3]);
    expect(steps[3]!.holdSnapshot).toBeNull();
  });

  it('restarts the streak when a job comes back', () => {
    const steps = run([job, none, job, none, none]);
    expect(steps.map((s) => s.emptyStreak)).toEqual([0, 1, 0, 1, 2]);
    expect(steps[4]!.status).toBe(job);
  });

  it('accepts the next answer unchanged', () => {
    const steps = run([job, none], [{}, { acceptNext: true }]);
    expect(steps[1]).toEqual({ status: none, emptyStreak: 0, holdSnapshot: null });
  });

  it('keeps the snapshot without advancing the streak while empty answers are skipped', () => {
    const skip = { skipEmpty: true };
    const steps = run([job, none, none, none, none], [{}, skip, skip, skip, skip]);
    expect(steps.map((s) => [s.status, s.emptyStreak])).toEqual([
      [job, 0],
      [job, 0],
      [job, 0],
      [job, 0],
      [job, 0],
    ]);
    expect(holdBulkStatus(none, { ...start, skipEmpty: true }).status).toBe(none);
  });

  it('shows empty answers as they come when no job was seen', () => {
    expect(run([none, none]).map((s) => [s.status, s.emptyStreak, s.holdSnapshot])).toEqual([
      [none, 1, null],
      [none, 2, null],
    ]);
  });
});

describe('formats', () => {
  it.each([
    [90_000, '2 min'],
    [1_500, '2 s'],
    [3_600_000, '1 h'],
    [59_999, '60 s'],
    [500, '500 ms'],
    [0, undefined],
    [-5, undefined],
    ['1000', undefined],
    [Number.NaN, undefined],
    [undefined, undefined],
  ])('formatIntervalMs(%j) is %j', (ms, text) => {
    expect(formatIntervalMs(ms)).toBe(text);
  });

  it.each([[0], [Number.POSITIVE_INFINITY], ['1700000000000']])('formatDateTimeShort(%j) is a dash', (ms) => {
    expect(formatDateTimeShort(ms)).toBe('—');
  });

  it('writes a time in the short date and medium time styles', () => {
    const at = Date.UTC(2026, 0, 2, 3, 4, 5);
    const expected = new Intl.DateTimeFormat(undefined, { dateStyle: 'short', timeStyle: 'medium' }).format(at);
    expect(formatDateTimeShort(at)).toBe(expected);
  });
});
