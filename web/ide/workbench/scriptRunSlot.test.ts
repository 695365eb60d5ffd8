import { describe, expect, it } from 'vitest';
import { createScriptRunSlot } from './scriptRunSlot';

/** A run that waits until the test ends it, the way a script run waits for its socket. */
function pendingRun() {
  let end: (error?: Error) => void = () => undefined;
  let signal: AbortSignal | undefined;
  const run = (given: AbortSignal) => {
    signal = given;
    return new Promise<void>((resolve, reject) => {
      end = (error) => (error ? reject(error) : resolve());
    });
  };
  return { run, end: (error?: Error) => end(error), signal: () => signal };
}

describe('the script run in flight', () => {
  it('is freed when its stream closes with a failure, which reaches the caller', async () => {
    const slot = createScriptRunSlot();
    const first = pendingRun();
    const running = slot.run(first.run);
    expect(slot.busy).toBe(true);
    first.end(new Error('socket closed (1006)'));
    await expect(running).rejects.toThrow('socket closed (1006)');
    expect(slot.busy).toBe(false);
  });

  it('Stop aborts the newest run; an older run ending later does not free the newer one', async () => {
    const slot = createScriptRunSlot();
    const older = pendingRun();
    const newer = pendingRun();
    const olderDone = slot.run(older.run);
    const newerDone = slot.run(newer.run);
    older.end();
    await olderDone;
    expect(slot.busy).toBe(true);
    slot.stop();
    expect(newer.signal()?.aborted).toBe(true);
    expect(older.signal()?.aborted).toBe(false);
    newer.end();
    await newerDone;
    expect(slot.busy).toBe(false);
  });

  it('Stop with nothing running does nothing', () => {
    const slot = createScriptRunSlot();
    expect(() => slot.stop()).not.toThrow();
    expect(slot.busy).toBe(false);
  });
});
