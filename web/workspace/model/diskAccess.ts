// The shell services the workspace folder is reached through, as one object so that tests and the bench can
// hand in their own.

import {
  joinPath,
  lstat,
  mkdir,
  openDialog,
  readDir,
  readFile,
  remove,
  rename,
  revealItemInDir,
  writeTextFile,
  type DirEntry,
  type FileInfo,
  type OpenDialogOptions,
} from '../../frame';

export interface WorkspaceFs {
  readDir(path: string): Promise<DirEntry[]>;
  /** The file's bytes (decoded strictly by the caller; the shell's text read would replace bad bytes). */
  readFile(path: string): Promise<Uint8Array>;
  writeTextFile(path: string, contents: string): Promise<unknown>;
  mkdir(path: string, options: { recursive: boolean }): Promise<unknown>;
  /** Describes a link itself, never what it points to. */
  lstat(path: string): Promise<FileInfo>;
  remove(path: string, options?: { recursive?: boolean }): Promise<unknown>;
  rename(oldPath: string, newPath: string): Promise<unknown>;
  openDialog(options: OpenDialogOptions): Promise<string | string[] | null>;
  revealItemInDir(path: string): Promise<unknown>;
  joinPath(...paths: string[]): Promise<string>;
}

export const shellWorkspaceFs: WorkspaceFs = {
  readDir: (path) => readDir(path),
  readFile: (path) => readFile(path),
  writeTextFile: (path, contents) => writeTextFile(path, contents),
  mkdir: (path, options) => mkdir(path, options),
  lstat: (path) => lstat(path),
  remove: (path, options) => remove(path, options),
  rename: (oldPath, newPath) => rename(oldPath, newPath),
  openDialog: (options) => openDialog(options),
  revealItemInDir: (path) => revealItemInDir(path),
  joinPath: (...paths) => joinPath(...paths),
};

const strictUtf8 = new TextDecoder('utf-8', { fatal: true });

/** The bytes as UTF-8 text (a leading byte-order mark dropped), or null when they are not UTF-8. */
export function decodeUtf8Strictly(bytes: Uint8Array): string | null {
  try {
    return strictUtf8.decode(bytes);
  } catch {
    return null;
  }
}
