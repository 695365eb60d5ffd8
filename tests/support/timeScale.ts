import { availableParallelism, loadavg } from 'node:os';

// The suites were written on 8 idle cores. With fewer cores, or more runnable work than cores, their time
// limits grow: a limit only decides how long a test that hangs takes to fail, so erring long costs nothing.
// The factor is measured once per run, by the first process that loads this module (the runner, reading its
// configuration), and handed to the workers it starts through the environment: a worker measuring again
// would see another load and give the same test other limits than its neighbours and the configuration.
const handedOn = 'ORV_E2E_TIME_SCALE';

// A suite started beside others (the test run's lanes) is told how many run at once: when it measures, the load
// they will bring has not built up yet.
const sideBySide = 'ORV_SUITES_SIDE_BY_SIDE';

function measuredTimeScale(): number {
  const cores = availableParallelism();
  const others = Math.max(0, (Number(process.env[sideBySide]) || 1) - 1);
  const busy = Math.min(3, Math.max(1, others, loadavg()[0]! / cores));
  return Math.min(8, Math.max(1, 8 / cores) * busy);
}

function runTimeScale(): number {
  const given = Number(process.env[handedOn]);
  if (Number.isFinite(given) && given > 0) return given;
  const measured = measuredTimeScale();
  process.env[handedOn] = String(measured);
  return measured;
}

/** How much slower than 8 idle cores this run takes its time limits to be. */
export const timeScale = runTimeScale();

/** A time limit written for 8 idle cores, sized for this machine as it is now. */
export const scaledTime = (ms: number): number => Math.round(ms * timeScale);
