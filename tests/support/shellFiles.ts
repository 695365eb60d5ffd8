/// <reference types="node" />
// The shell's file service answered from a real folder with Node's fs, with the shell's shapes and error texts.
// The pages keep using the paths they would use in the shell ("/home/user/strategies"): every absolute path is
// placed under `root`, which plays "/". Links are reported by lstat, as the shell reports them. Used by the
// browser tests' shell host and by the workspace bench.

import {
  appendFileSync,
  existsSync,
  lstatSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  renameSync,
  rmdirSync,
  rmSync,
  statSync,
  unlinkSync,
  writeFileSync,
  type Stats,
} from 'node:fs';
import path from 'node:path';

export type FsAnswer = (args: Record<string, unknown>) => unknown;

/** Text files by path, read and written in the real folder (the folders a file needs are made). */
export interface TextFiles {
  get(name: string): string | undefined;
  set(name: string, text: string): void;
  has(name: string): boolean;
  delete(name: string): boolean;
}

export interface ShellFiles {
  /** The real folder that stands for "/". */
  readonly root: string;
  /** The application configuration folder as the pages' paths name it. */
  readonly configDir: string;
  /** The real path of a page's absolute path. */
  real(pagePath: string): string;
  /** "plugin:fs|…" answers. */
  readonly answers: Record<string, FsAnswer>;
  /** Files by absolute page path. */
  readonly files: TextFiles;
  /** Files of the configuration folder by name. */
  readonly configFolder: TextFiles;
}

const causes: Record<string, string> = {
  ENOENT: 'No such file or directory',
  EEXIST: 'File exists',
  ENOTDIR: 'Not a directory',
  EISDIR: 'Is a directory',
  ENOTEMPTY: 'Directory not empty',
  EACCES: 'Permission denied',
  EPERM: 'Operation not permitted',
  ELOOP: 'Too many levels of symbolic links',
  EINVAL: 'Invalid argument',
};

function cause(error: unknown): string {
  const code = (error as { code?: string }).code;
  return (code !== undefined && causes[code]) || (error instanceof Error ? error.message : String(error));
}

function kindOf(value: unknown): string {
  if (Array.isArray(value)) return 'an array';
  return typeof value === 'object' ? 'an object' : `a ${typeof value}`;
}

export function shellFiles(root: string, options: { configDir?: string } = {}): ShellFiles {
  const configDir = path.posix.normalize(options.configDir ?? '/home/user/.config/com.tavrendo.vaskel-dor');
  const real = (pagePath: string) => path.join(root, path.posix.normalize(`/${pagePath}`));

  const resolve = (key: string, args: Record<string, unknown>, pathKey = 'path', baseKey = 'baseDir') => {
    const value = args[pathKey];
    if (value === undefined || value === null) throw `invalid arguments for command ${key}: missing required key ${pathKey}`;
    if (typeof value !== 'string')
      throw `invalid arguments for command ${key}: key ${pathKey}: expected a string, got ${kindOf(value)}`;
    const base = args[baseKey];
    let full: string;
    if (base !== undefined && base !== null) {
      if (base !== 'AppConfig')
        throw `invalid arguments for command ${key}: key ${baseKey}: unknown base folder ${String(base)}`;
      full = value.startsWith('/') ? value : `${configDir}/${value}`;
    } else if (!value.startsWith('/')) {
      throw `invalid arguments for command ${key}: key ${pathKey}: a relative path needs a base folder: ${value}`;
    } else {
      full = value;
    }
    const normal = path.posix.normalize(full);
    return normal.length > 1 ? normal.replace(/\/+$/, '') : normal;
  };

  const attempt = <T>(step: string, pagePath: string, run: () => T): T => {
    try {
      return run();
    } catch (error) {
      throw `${step} ${pagePath}: ${cause(error)}`;
    }
  };
  const lstatOrNull = (file: string): Stats | null => {
    try {
      return lstatSync(file);
    } catch {
      return null;
    }
  };
  const statOrNull = (file: string): Stats | null => {
    try {
      return statSync(file);
    } catch {
      return null;
    }
  };
  const info = (stats: Stats, isSymlink: boolean) => ({
    isFile: stats.isFile(),
    isDirectory: stats.isDirectory(),
    isSymlink,
    size: stats.isFile() ? stats.size : 0,
    mtime: Math.floor(stats.mtimeMs),
    readonly: (stats.mode & 0o200) === 0,
  });
  const read = (p: string) =>
    attempt('read', p, () => {
      if (statOrNull(real(p))?.isDirectory()) throw Object.assign(new Error(), { code: 'EISDIR' });
      return readFileSync(real(p));
    });
  let temporaries = 0;
  // Replaced whole, as the shell writes (a new file renamed over the old one); appends go to the end.
  const write = (p: string, bytes: Uint8Array, append: boolean) =>
    attempt('write', p, () => {
      if (append) appendFileSync(real(p), bytes);
      else {
        if (statOrNull(real(p))?.isDirectory()) throw Object.assign(new Error(), { code: 'EISDIR' });
        const temporary = `${real(p)}.orv-write-${process.pid}-${++temporaries}`;
        writeFileSync(temporary, bytes);
        renameSync(temporary, real(p));
      }
      return null;
    });

  // The text of a path's last write by pieces, held while the file keeps the inode, size and time it had then.
  const kept = new Map<string, { revision: string; bytes: Buffer; stamp: string | null }>();
  let revisions = 0;
  const stampOf = (p: string) => {
    const stats = statOrNull(real(p));
    return stats === null ? null : `${stats.ino}:${stats.size}:${stats.mtimeMs}`;
  };
  const writePieces = (key: string, args: Record<string, unknown>) => {
    const p = resolve(key, args);
    const invalid = (reason: string) => `invalid arguments for command ${key}: ${reason}`;
    let bytes: Buffer;
    if (args.revision === undefined || args.revision === null) {
      if (typeof args.contents !== 'string') throw invalid('missing required key contents');
      bytes = Buffer.from(args.contents, 'utf8');
    } else {
      if (!Array.isArray(args.pieces)) throw invalid('missing required key pieces');
      const last = kept.get(p);
      if (last === undefined || last.revision !== args.revision || last.stamp === null || last.stamp !== stampOf(p))
        throw `write ${p}: stale revision`;
      bytes = Buffer.concat(
        (args.pieces as unknown[]).map((piece) => {
          if (typeof piece === 'string') return Buffer.from(piece, 'utf8');
          const [start, end] = Array.isArray(piece) && piece.length === 2 ? (piece as unknown[]) : [];
          if (!Number.isInteger(start) || !Number.isInteger(end) || (start as number) < 0)
            throw invalid('key pieces: expected texts and [start, end] byte ranges');
          if ((start as number) > (end as number) || (end as number) > last.bytes.length)
            throw invalid(
              `key pieces: byte range [${String(start)}, ${String(end)}] is outside the revision's ${last.bytes.length} bytes`,
            );
          return last.bytes.subarray(start as number, end as number);
        }),
      );
    }
    kept.delete(p);
    write(p, bytes, false);
    const revision = `r${++revisions}`;
    kept.set(p, { revision, bytes, stamp: stampOf(p) });
    return revision;
  };

  const answers: Record<string, (key: string, args: Record<string, unknown>) => unknown> = {
    read_text_file: (key, args) => {
      const text = new TextDecoder().decode(read(resolve(key, args)));
      return text.startsWith('\uFEFF') ? text.slice(1) : text;
    },
    read_file: (key, args) => read(resolve(key, args)).toString('base64'),
    write_text_file: (key, args) =>
      write(resolve(key, args), new TextEncoder().encode(String(args.contents)), args.append === true),
    write_file: (key, args) => write(resolve(key, args), Buffer.from(String(args.data), 'base64'), args.append === true),
    write_text_pieces: writePieces,
    mkdir: (key, args) => {
      const p = resolve(key, args);
      return attempt('mkdir', p, () => {
        if (args.recursive === true) {
          mkdirSync(real(p), { recursive: true });
          if (!statOrNull(real(p))?.isDirectory()) throw Object.assign(new Error(), { code: 'EEXIST' });
        } else mkdirSync(real(p));
        return null;
      });
    },
    read_dir: (key, args) => {
      const p = resolve(key, args);
      const names = attempt('read dir', p, () => readdirSync(real(p)));
      return names.sort().map((name) => {
        const file = path.join(real(p), name);
        const followed = statOrNull(file);
        const own = lstatOrNull(file);
        return {
          name,
          isDirectory: followed?.isDirectory() ?? false,
          isFile: followed?.isFile() ?? false,
          isSymlink: own?.isSymbolicLink() ?? false,
          size: own?.isFile() ? own.size : 0,
          mtime: own === null ? null : Math.floor(own.mtimeMs),
        };
      });
    },
    exists: (key, args) => existsSync(real(resolve(key, args))),
    stat: (key, args) => {
      const p = resolve(key, args);
      const link = attempt('stat', p, () => lstatSync(real(p)));
      return info(link.isSymbolicLink() ? attempt('stat', p, () => statSync(real(p))) : link, false);
    },
    lstat: (key, args) => {
      const p = resolve(key, args);
      const link = attempt('stat', p, () => lstatSync(real(p)));
      return info(link, link.isSymbolicLink());
    },
    remove: (key, args) => {
      const p = resolve(key, args);
      return attempt('remove', p, () => {
        const link = lstatSync(real(p));
        if (args.recursive === true) rmSync(real(p), { recursive: true });
        else if (link.isDirectory()) rmdirSync(real(p));
        else unlinkSync(real(p));
        return null;
      });
    },
    rename: (key, args) => {
      const from = resolve(key, args, 'oldPath', 'oldPathBaseDir');
      const to = resolve(key, args, 'newPath', 'newPathBaseDir');
      try {
        renameSync(real(from), real(to));
      } catch (error) {
        throw `rename ${from} to ${to}: ${cause(error)}`;
      }
      return null;
    },
  };

  const textFiles = (pathOf: (name: string) => string): TextFiles => ({
    get: (name) => {
      try {
        return readFileSync(real(pathOf(name)), 'utf8');
      } catch {
        return undefined;
      }
    },
    set: (name, text) => {
      mkdirSync(path.dirname(real(pathOf(name))), { recursive: true });
      writeFileSync(real(pathOf(name)), text);
    },
    has: (name) => statOrNull(real(pathOf(name)))?.isFile() ?? false,
    delete: (name) => {
      try {
        unlinkSync(real(pathOf(name)));
        return true;
      } catch {
        return false;
      }
    },
  });

  mkdirSync(real(configDir), { recursive: true });
  return {
    root,
    configDir,
    real,
    answers: Object.fromEntries(
      Object.entries(answers).map(([command, run]) => {
        const key = `plugin:fs|${command}`;
        return [key, (args: Record<string, unknown>) => run(key, args)];
      }),
    ),
    files: textFiles((name) => name),
    configFolder: textFiles((name) => `${configDir}/${name}`),
  };
}
