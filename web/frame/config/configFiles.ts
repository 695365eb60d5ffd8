// Files in the application configuration folder, as the configuration store and the chart-tab file
// reach them. Names are relative to that folder. Inside the desktop shell they go through its file
// service; tests and the plain browser use the in-memory double.

import { invoke, isInsideShell } from '../shell';

export interface ConfigFileService {
  /** Creates the configuration folder itself, with its parents. */
  ensureDir(): Promise<void>;
  exists(name: string): Promise<boolean>;
  /** The names of the files in the folder. */
  list(): Promise<string[]>;
  readText(name: string): Promise<string>;
  writeText(name: string, text: string): Promise<void>;
  /** Moves a file, replacing the target when it exists. */
  rename(from: string, to: string): Promise<void>;
  remove(name: string): Promise<void>;
}

/** The temporary files of `name` that an atomic write leaves behind when it is cut off. */
export function isTemporaryOf(name: string, candidate: string): boolean {
  if (candidate.startsWith(`${name}.tmp-`)) return true;
  // The form earlier versions wrote, and what the shell's own atomic write leaves beneath it.
  const rest = candidate.startsWith(`${name}.`) ? candidate.slice(name.length + 1) : '';
  return /^[a-z0-9]+\.tmp(\.tmp-.*)?$/.test(rest);
}

/**
 * Writes a whole file so that a reader sees either the old or the new text, never a part:
 * the text goes to a temporary file beside it ("<name>.tmp-<random>"), which then replaces the target.
 */
export async function writeTextAtomic(files: ConfigFileService, name: string, text: string): Promise<void> {
  const temp = `${name}.tmp-${Date.now().toString(36)}${Math.random().toString(36).slice(2, 8)}`;
  try {
    await files.writeText(temp, text);
    await files.rename(temp, name);
  } catch (err) {
    await files.remove(temp).catch(() => undefined);
    throw err;
  }
}

/**
 * Removes what interrupted atomic writes of the named files left in the folder. Only the one writer of
 * those files may call it, before its first write, so that no write of its own is in flight. Failures
 * are left to the next start.
 */
export async function removeLeftoverTemporaries(files: ConfigFileService, names: readonly string[]): Promise<string[]> {
  let present: string[];
  try {
    present = await files.list();
  } catch {
    return [];
  }
  const removed: string[] = [];
  for (const candidate of present) {
    if (!names.some((name) => isTemporaryOf(name, candidate))) continue;
    try {
      await files.remove(candidate);
      removed.push(candidate);
    } catch {
      // Tried again at the next start.
    }
  }
  return removed;
}

/** A file service held in memory. `files` is the folder's content, open for tests to inspect. */
export interface MemoryFileService extends ConfigFileService {
  readonly files: Map<string, string>;
}

export function createMemoryFileService(initial: Record<string, string> = {}): MemoryFileService {
  const files = new Map(Object.entries(initial));
  const missing = (name: string) => new Error(`No such file: ${name}`);
  return {
    files,
    async ensureDir() {},
    async exists(name) {
      return files.has(name);
    },
    async list() {
      return [...files.keys()];
    },
    async readText(name) {
      const text = files.get(name);
      if (text === undefined) throw missing(name);
      return text;
    },
    async writeText(name, text) {
      files.set(name, text);
    },
    async rename(from, to) {
      const text = files.get(from);
      if (text === undefined) throw missing(from);
      files.delete(from);
      files.set(to, text);
    },
    async remove(name) {
      files.delete(name);
    },
  };
}

type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

/** The configuration folder through the shell's file service. */
export function createShellConfigFiles(call: Invoke): ConfigFileService {
  const baseDir = 'AppConfig';
  return {
    async ensureDir() {
      await call('plugin:fs|mkdir', { path: '', baseDir, recursive: true });
    },
    async exists(name) {
      return (await call('plugin:fs|exists', { path: name, baseDir })) === true;
    },
    async list() {
      const entries = await call('plugin:fs|read_dir', { path: '', baseDir });
      if (!Array.isArray(entries)) return [];
      return entries.flatMap((entry: unknown) => {
        const { name, isFile } = (entry ?? {}) as { name?: unknown; isFile?: unknown };
        return typeof name === 'string' && isFile === true ? [name] : [];
      });
    },
    async readText(name) {
      return String(await call('plugin:fs|read_text_file', { path: name, baseDir }));
    },
    async writeText(name, text) {
      await call('plugin:fs|write_text_file', { path: name, baseDir, contents: text });
    },
    async rename(from, to) {
      await call('plugin:fs|rename', { oldPath: from, oldPathBaseDir: baseDir, newPath: to, newPathBaseDir: baseDir });
    },
    async remove(name) {
      await call('plugin:fs|remove', { path: name, baseDir });
    },
  };
}

let defaultService: ConfigFileService | null = null;

/**
 * The file service the shared instances use: the shell's inside the desktop shell, else a folder held
 * in memory for the life of the page.
 */
export function configFiles(): ConfigFileService {
  defaultService ??= isInsideShell() ? createShellConfigFiles(invoke) : createMemoryFileService();
  return defaultService;
}
