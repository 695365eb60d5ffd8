// What runs on the machine, read from procfs.
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';
import { scaledTime } from '../../support/timeScale.ts';

export interface ProcessInfo {
  pid: number;
  exe: string | null;
  cwd: string | null;
  cmdline: string[];
}

function readOr<T>(read: () => T, fallback: T): T {
  try {
    return read();
  } catch {
    return fallback;
  }
}

/** Running (not yet ended) processes, zombies excluded. */
export function runningProcesses(): ProcessInfo[] {
  const found: ProcessInfo[] = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const pid = Number(name);
    if (!isRunning(pid)) continue;
    found.push({
      pid,
      exe: readOr(() => readlinkSync(`/proc/${pid}/exe`), null),
      cwd: readOr(() => readlinkSync(`/proc/${pid}/cwd`), null),
      cmdline: readOr(() => readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean), []),
    });
  }
  return found;
}

/** True while the process exists and has not ended (a zombie has ended). */
export function isRunning(pid: number): boolean {
  const stat = readOr(() => readFileSync(`/proc/${pid}/stat`, 'utf8'), '');
  const close = stat.lastIndexOf(')');
  return close > 0 && stat[close + 2] !== 'Z' && stat[close + 2] !== 'X';
}

/** Whether `condition` holds within `timeoutMs`, a limit written for 8 idle cores and sized here for this machine. */
export async function eventually(
  condition: () => boolean | Promise<boolean>,
  timeoutMs: number,
  intervalMs = 100,
): Promise<boolean> {
  const end = Date.now() + scaledTime(timeoutMs);
  for (;;) {
    if (await condition()) return true;
    if (Date.now() > end) return false;
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

/** The process group a running process belongs to (0 when it has gone). */
export function processGroup(pid: number): number {
  const stat = readOr(() => readFileSync(`/proc/${pid}/stat`, 'utf8'), '');
  const close = stat.lastIndexOf(')');
  // After the name: state, parent, group.
  const group = close > 0 ? Number(stat.slice(close + 2).split(' ')[2]) : 0;
  return Number.isInteger(group) ? group : 0;
}

/** The parent of a running process (0 when it has gone). */
export function parentOf(pid: number): number {
  const stat = readOr(() => readFileSync(`/proc/${pid}/stat`, 'utf8'), '');
  const close = stat.lastIndexOf(')');
  const parent = close > 0 ? Number(stat.slice(close + 2).split(' ')[1]) : 0;
  return Number.isInteger(parent) ? parent : 0;
}
