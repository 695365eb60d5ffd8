// Which plain-logic test files need a process of their own.
//
// The other logic files each run in a fresh context of a worker that stays, which still loads their modules
// anew. A context's globals are not all Node's, though, and what a file does to the process can outlive its
// context: mocked modules, fake timers, stubbed globals and a DOM. A file that uses any of those gets a process
// of its own, found by reading it, so a new file is sorted too.

import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

const leavesStateBehind = [
  /@vitest-environment\s+(?!node\b)/,
  /\bvi\.(mock|doMock|unmock|doUnmock|hoisted|resetModules|useFakeTimers|stubGlobal|stubEnv)\b/,
];

const skippedFolders = new Set(['node_modules', 'dist']);

function testFiles(folder: string, ending: string, found: string[] = []): string[] {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) {
      if (!skippedFolders.has(entry.name) && !entry.name.startsWith('.')) testFiles(full, ending, found);
    } else if (entry.name.endsWith(ending)) {
      found.push(full);
    }
  }
  return found;
}

/** Whether a test file's source uses something whose effect would carry over to the next file in its worker. */
export function needsIsolation(source: string): boolean {
  return leavesStateBehind.some((pattern) => pattern.test(source));
}

/** The `*.test.ts` files under `root` that need a process of their own, as paths relative to `root`. */
export function logicFilesNeedingIsolation(root: string): string[] {
  return testFiles(root, '.test.ts')
    .filter((file) => needsIsolation(readFileSync(file, 'utf8')))
    .map((file) => path.relative(root, file).split(path.sep).join('/'))
    .sort();
}
