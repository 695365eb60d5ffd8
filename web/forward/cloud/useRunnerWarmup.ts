// A runner's warm-up as the card shows it: whether it still warms up and the minutes left.
import { useEffect, useState } from 'react';
import { warmupRemainingMs } from './cloudRunners';
import { minutesLeft } from './runnerCard';

export const warmupTickMs = 15_000;

/** The warm-up clock: ticks now, once more when the warm-up ends, and every 15 s while the page is active. */
function useWarmupClock(createdAt: string | undefined, pageActive: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const remaining = warmupRemainingMs(createdAt, Date.now());
    setNow(Date.now());
    if (remaining <= 0) return;
    const end = setTimeout(() => setNow(Date.now()), remaining + 5);
    const tick = pageActive ? setInterval(() => setNow(Date.now()), warmupTickMs) : null;
    return () => {
      clearTimeout(end);
      if (tick !== null) clearInterval(tick);
    };
  }, [createdAt, pageActive]);
  return now;
}

export function useRunnerWarmup(createdAt: string | undefined, pageActive: boolean): { warming: boolean; left: number } {
  const remaining = warmupRemainingMs(createdAt, useWarmupClock(createdAt, pageActive));
  return { warming: remaining > 0, left: minutesLeft(remaining) };
}
