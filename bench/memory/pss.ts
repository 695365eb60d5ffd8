// Proportional set sizes of a process tree, read from procfs: each process's share of the pages it maps, so
// that the figures of a tree add up to the memory the tree costs.
import { readFileSync, readdirSync } from 'node:fs';

export interface TreeProcess {
  pid: number;
  parent: number;
  name: string;
}

function read(file: string): string {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return '';
  }
}

/** Every running process with its parent and its short name. */
function allProcesses(): TreeProcess[] {
  const found: TreeProcess[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = read(`/proc/${entry}/stat`);
    const open = stat.indexOf('(');
    const close = stat.lastIndexOf(')');
    if (open < 0 || close < 0) continue;
    const parent = Number(stat.slice(close + 2).split(' ')[1]);
    found.push({ pid: Number(entry), parent, name: stat.slice(open + 1, close) });
  }
  return found;
}

/** The processes `parent` started itself whose short names match `name`. */
export function childrenOf(parent: number, name: RegExp): number[] {
  return allProcesses()
    .filter((process) => process.parent === parent && name.test(process.name))
    .map((process) => process.pid);
}

/**
 * A process's arguments; empty once it has gone. Some programs (Chromium's children) rewrite theirs as one text
 * with spaces between: those are split too.
 */
export function commandLine(pid: number): string[] {
  return read(`/proc/${pid}/cmdline`)
    .split(/[\0 ]/)
    .filter((arg) => arg !== '');
}

/** The roots and everything they started, roots first. */
export function processTree(roots: readonly number[]): TreeProcess[] {
  const all = allProcesses();
  const inTree = new Set(roots);
  for (let grown = true; grown;) {
    grown = false;
    for (const process of all)
      if (!inTree.has(process.pid) && inTree.has(process.parent)) {
        inTree.add(process.pid);
        grown = true;
      }
  }
  return all.filter((process) => inTree.has(process.pid));
}

/** A process's proportional set size in MiB; 0 once it has gone. */
export function pssMiB(pid: number): number {
  const match = /^Pss:\s+(\d+) kB/m.exec(read(`/proc/${pid}/smaps_rollup`));
  return match ? Number(match[1]) / 1024 : 0;
}

/** The PSS of each role of a tree, in MiB: processes of one role (two renderers, say) add up. */
export function pssByRole(tree: readonly TreeProcess[], role: (process: TreeProcess) => string): Map<string, number> {
  const sums = new Map<string, number>();
  for (const process of tree) {
    const name = role(process);
    sums.set(name, (sums.get(name) ?? 0) + pssMiB(process.pid));
  }
  return sums;
}
