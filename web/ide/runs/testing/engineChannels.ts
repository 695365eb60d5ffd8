// The engine stand-in for a test file of its run channels: started once for the file, its channels reset
// before each test, stopped at the end.
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { startEngineSubstitute, type EngineSubstitute } from '../../../../substitutes/py-core/launch';

/** Registers the file's hooks; the returned function gives the running stand-in inside a test. */
export function engineChannelsPerFile(): () => EngineSubstitute {
  let engine: EngineSubstitute | undefined;
  beforeAll(async () => {
    engine = await startEngineSubstitute();
  }, 60_000);
  afterAll(async () => {
    await engine?.stop();
  });
  beforeEach(async () => {
    await running().resetChannels();
  });
  const running = (): EngineSubstitute => {
    if (engine === undefined) throw new Error('the engine stand-in has not started');
    return engine;
  };
  return running;
}
