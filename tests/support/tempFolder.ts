/// <reference types="node" />
// The temporary folder of a test: a new empty folder under the system's temporary folder, removed with
// everything in it when the test is done. Every TypeScript test suite takes its folders from here.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

export interface TempFolder {
  path: string;
  /** Deletes the folder and its content; nothing happens when it is gone already. */
  remove(): void;
}

/** `prefix` starts the folder's name (short paths matter where the folder holds sockets). */
export function makeTempFolder(prefix: string): TempFolder {
  const folder = mkdtempSync(path.join(tmpdir(), prefix));
  return { path: folder, remove: () => rmSync(folder, { recursive: true, force: true }) };
}

/** Runs `use` with a new temporary folder and removes the folder afterwards, whatever the outcome. */
export async function withTempFolder<T>(prefix: string, use: (folder: string) => Promise<T>): Promise<T> {
  const folder = makeTempFolder(prefix);
  try {
    return await use(folder.path);
  } finally {
    folder.remove();
  }
}
