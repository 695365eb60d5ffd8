// Test helpers: an in-memory configuration folder whose operations can be made to fail.

import { createMemoryFileService, type ConfigFileService, type MemoryFileService } from '../../config/configFiles';

export type FileOp = keyof ConfigFileService;

export interface FaultyFileService extends MemoryFileService {
  /**
   * Makes an operation fail for names matching the pattern (every name when none is given), for the
   * given number of calls (until healed when none is given).
   */
  fail(op: FileOp, pattern?: RegExp, times?: number): void;
  heal(): void;
  /** How often each operation ran, by name. */
  calls: { op: FileOp; name: string }[];
}

export function createFaultyFileService(initial: Record<string, string> = {}): FaultyFileService {
  const inner = createMemoryFileService(initial);
  const faults: { op: FileOp; pattern?: RegExp; left: number }[] = [];
  const calls: { op: FileOp; name: string }[] = [];
  const guard = (op: FileOp, name: string) => {
    calls.push({ op, name });
    const fault = faults.find((f) => f.left > 0 && f.op === op && (!f.pattern || f.pattern.test(name)));
    if (fault) {
      fault.left -= 1;
      throw new Error(`${op} ${name}: input/output error`);
    }
  };
  return {
    files: inner.files,
    calls,
    fail(op, pattern, times = Infinity) {
      faults.push({ op, pattern, left: times });
    },
    heal() {
      faults.length = 0;
    },
    async ensureDir() {
      guard('ensureDir', '');
      return inner.ensureDir();
    },
    async exists(name) {
      guard('exists', name);
      return inner.exists(name);
    },
    async list() {
      guard('list', '');
      return inner.list();
    },
    async readText(name) {
      guard('readText', name);
      return inner.readText(name);
    },
    async writeText(name, text) {
      guard('writeText', name);
      return inner.writeText(name, text);
    },
    async rename(from, to) {
      guard('rename', to);
      return inner.rename(from, to);
    },
    async remove(name) {
      guard('remove', name);
      return inner.remove(name);
    },
  };
}
