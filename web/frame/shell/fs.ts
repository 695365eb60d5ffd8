// The shell's file access. Paths are absolute, or relative to a base folder: `baseDir: 'AppConfig'` is the
// application's configuration folder (where `app_config.json` lives). Failures reject with a text that names the
// step and the path, e.g. "read /home/u/.config/x/app_config.json: No such file or directory".

import { base64ToBytes, bytesToBase64 } from './bytes';
import { invoke } from './transport';

export type BaseDirectory = 'AppConfig';

export interface FsOptions {
  baseDir?: BaseDirectory;
}

export interface WriteOptions extends FsOptions {
  /** Adds to the end instead of replacing the file (a replacement is written whole or not at all). */
  append?: boolean;
}

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
  /** Bytes of a file (0 for anything else); a link is described itself, not followed. */
  size: number;
  /** Milliseconds since 1970, or null when unknown. */
  mtime: number | null;
}

export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  /** Milliseconds since 1970, or null when unknown. */
  mtime: number | null;
  readonly: boolean;
}

/** The file as text; bytes that are not UTF-8 are replaced, not refused. */
export const readTextFile = (path: string, options: FsOptions = {}): Promise<string> =>
  invoke<string>('plugin:fs|read_text_file', { path, ...options });

export const writeTextFile = (path: string, contents: string, options: WriteOptions = {}): Promise<null> =>
  invoke<null>('plugin:fs|write_text_file', { path, contents, ...options });

/**
 * A piece of a text written with `writeTextPieces`: literal text, or the [start, end) byte range (UTF-8) of the
 * text that the piece's revision names.
 */
export type TextPiece = string | readonly [start: number, end: number];

/**
 * Replaces a text file as `writeTextFile` does and answers a revision: the shell keeps the text under it in
 * memory, so that the next write of the path can send only what changed (`writeTextPieces`).
 */
export const writeTextRevision = (path: string, contents: string, options: FsOptions = {}): Promise<string> =>
  invoke<string>('plugin:fs|write_text_pieces', { path, contents, ...options });

/**
 * Replaces a text file with the text made of `pieces` of the text of `revision`, and answers the new revision.
 * The shell holds only the last revision it wrote to the path, and only while the file is as it left it;
 * otherwise nothing is written and the call rejects with "write {path}: stale revision" (`isStaleRevision`).
 */
export const writeTextPieces = (
  path: string,
  revision: string,
  pieces: readonly TextPiece[],
  options: FsOptions = {},
): Promise<string> => invoke<string>('plugin:fs|write_text_pieces', { path, revision, pieces, ...options });

/** Whether a failed `writeTextPieces` only lacked its revision (then the whole text is to be written). */
export const isStaleRevision = (error: unknown): boolean =>
  (typeof error === 'string' ? error : error instanceof Error ? error.message : '').endsWith(': stale revision');

export const readFile = async (path: string, options: FsOptions = {}): Promise<Uint8Array> =>
  base64ToBytes(await invoke<string>('plugin:fs|read_file', { path, ...options }));

export const writeFile = (path: string, data: Uint8Array, options: WriteOptions = {}): Promise<null> =>
  invoke<null>('plugin:fs|write_file', { path, data: bytesToBase64(data), ...options });

/** With `recursive`, missing parents are made too and an existing folder is no error. */
export const mkdir = (path: string, options: FsOptions & { recursive?: boolean } = {}): Promise<null> =>
  invoke<null>('plugin:fs|mkdir', { path, ...options });

/** The folder's entries, sorted by name, with the size and time of each (no call per file needed). */
export const readDir = (path: string, options: FsOptions = {}): Promise<DirEntry[]> =>
  invoke<DirEntry[]>('plugin:fs|read_dir', { path, ...options });

export const exists = (path: string, options: FsOptions = {}): Promise<boolean> =>
  invoke<boolean>('plugin:fs|exists', { path, ...options });

export const stat = (path: string, options: FsOptions = {}): Promise<FileInfo> =>
  invoke<FileInfo>('plugin:fs|stat', { path, ...options });

/** Like `stat`, but describes a symbolic link itself. */
export const lstat = (path: string, options: FsOptions = {}): Promise<FileInfo> =>
  invoke<FileInfo>('plugin:fs|lstat', { path, ...options });

/** Removes a file or an empty folder; with `recursive`, a folder with everything in it. */
export const remove = (path: string, options: FsOptions & { recursive?: boolean } = {}): Promise<null> =>
  invoke<null>('plugin:fs|remove', { path, ...options });

export const rename = (
  oldPath: string,
  newPath: string,
  options: { oldPathBaseDir?: BaseDirectory; newPathBaseDir?: BaseDirectory } = {},
): Promise<null> => invoke<null>('plugin:fs|rename', { oldPath, newPath, ...options });
