// The per-test time limit of the unit and bundle checks, sized for the machine they run on.

import { availableParallelism } from 'node:os';

/**
 * `idleLimitMs` as set for eight idle cores, stretched for fewer cores, and doubled while the test run's
 * other lanes run beside these tests (`ORV_SUITES_SIDE_BY_SIDE`).
 */
export function machineTestTimeout(idleLimitMs: number): number {
  const fewerCores = Math.max(1, 8 / availableParallelism());
  const besideOthers = Number(process.env.ORV_SUITES_SIDE_BY_SIDE) > 1 ? 2 : 1;
  return idleLimitMs * fewerCores * besideOthers;
}
