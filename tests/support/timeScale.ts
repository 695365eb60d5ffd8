// The browser suites were written on 8 idle cores; the runner's configuration measures how much slower this
// machine is now (its cores and load) and hands that factor to its workers.
const timeScale = Number(process.env.ORV_E2E_TIME_SCALE) || 1;

/** A time limit written for 8 idle cores, sized for this machine as it is now. */
export const scaledTime = (ms: number): number => Math.round(ms * timeScale);
