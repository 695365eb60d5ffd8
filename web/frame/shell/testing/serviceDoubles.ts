// In-memory stand-ins for the shell's file, path, dialog, opener and HTTP services, for the browser double: they
// answer with the shell's own shapes and texts, so that code written against the shell runs in tests and in a
// plain browser. Installed on a double with `installServiceDoubles`.

import type { BrowserShell } from '../browserShell';
import { base64ToBytes, bytesToBase64 } from '../bytes';
import type { InvokeArgs } from '../transport';
import { httpServiceDouble } from './httpDouble';
import { pathServiceDouble } from './pathDouble';

type Node = { kind: 'dir' } | { kind: 'file'; bytes: Uint8Array; mtime: number };

export interface ServiceDoubles {
  /** Every file and folder by absolute path. */
  readonly files: Map<string, Node>;
  /** The configuration folder that `baseDir: 'AppConfig'` names. */
  readonly configDir: string;
  /** Answers for the next dialogs, taken in order by open, save, ask and confirm (none left: cancelled). */
  readonly dialogAnswers: { dialog: 'open' | 'save' | 'ask' | 'confirm'; value: unknown }[];
  /** Every dialog shown, with its arguments. */
  readonly dialogsShown: { dialog: string; args: InvokeArgs }[];
  /** Addresses handed to the "system" and paths revealed. */
  readonly opened: string[];
  readonly revealed: string[];
  /** Writes a text file (and its folders) directly. */
  putText(path: string, text: string): void;
  /** A file's text, or undefined when there is none. */
  text(path: string): string | undefined;
}

export interface ServiceDoubleOptions {
  configDir?: string;
  /** The AI provider's host that the HTTP double admits over https. */
  aiApiHost?: string;
  /** What the path service answers for the Documents folder. */
  documentsDir?: string;
}

const OPENER_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);

function normalize(path: string): string {
  const parts: string[] = [];
  for (const part of path.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') parts.pop();
    else parts.push(part);
  }
  return '/' + parts.join('/');
}

function parentOf(path: string): string {
  const cut = path.lastIndexOf('/');
  return cut <= 0 ? '/' : path.slice(0, cut);
}

function failure(step: string, path: string, cause: string): string {
  return `${step} ${path}: ${cause}`;
}

export function installServiceDoubles(shell: BrowserShell, options: ServiceDoubleOptions = {}): ServiceDoubles {
  const configDir = normalize(options.configDir ?? '/home/user/.config/com.tavrendo.vaskel-dor');
  const aiApiHost = options.aiApiHost ?? 'api.anthropic.com';
  const files = new Map<string, Node>([['/', { kind: 'dir' }]]);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  const resolve = (key: string, args: InvokeArgs, pathKey = 'path', baseKey = 'baseDir'): string => {
    const path = args[pathKey];
    if (path === undefined || path === null) throw `invalid arguments for command ${key}: missing required key ${pathKey}`;
    if (typeof path !== 'string')
      throw `invalid arguments for command ${key}: key ${pathKey}: expected a string, got ${Array.isArray(path) ? 'an array' : typeof path === 'object' ? 'an object' : `a ${typeof path}`}`;
    const base = args[baseKey];
    if (base !== undefined && base !== null) {
      if (base !== 'AppConfig')
        throw `invalid arguments for command ${key}: key ${baseKey}: unknown base folder ${String(base)}`;
      return path.startsWith('/') ? normalize(path) : normalize(`${configDir}/${path}`);
    }
    if (!path.startsWith('/'))
      throw `invalid arguments for command ${key}: key ${pathKey}: a relative path needs a base folder: ${path}`;
    return normalize(path);
  };

  const children = (dir: string) => [...files.keys()].filter((p) => p !== dir && parentOf(p) === dir).sort();

  const write = (path: string, bytes: Uint8Array, append: boolean) => {
    const parent = files.get(parentOf(path));
    if (parent?.kind !== 'dir') throw failure('write', path, 'No such file or directory');
    const existing = files.get(path);
    if (existing?.kind === 'dir') throw failure('write', path, 'Is a directory');
    const before = append && existing?.kind === 'file' ? existing.bytes : new Uint8Array();
    const joined = new Uint8Array(before.length + bytes.length);
    joined.set(before);
    joined.set(bytes, before.length);
    files.set(path, { kind: 'file', bytes: joined, mtime: Date.now() });
    return null;
  };

  const read = (path: string): Uint8Array => {
    const node = files.get(path);
    if (node === undefined) throw failure('read', path, 'No such file or directory');
    if (node.kind === 'dir') throw failure('read', path, 'Is a directory');
    return node.bytes;
  };

  const info = (node: Node) => ({
    isFile: node.kind === 'file',
    isDirectory: node.kind === 'dir',
    isSymlink: false,
    size: node.kind === 'file' ? node.bytes.length : 0,
    mtime: node.kind === 'file' ? node.mtime : null,
    readonly: false,
  });

  // The last text written by pieces per path; held while the path still has the very file written then.
  const kept = new Map<string, { revision: string; node: Node }>();
  let revisions = 0;
  const writePieces = (key: string, args: InvokeArgs) => {
    const path = resolve(key, args);
    const invalid = (reason: string) => `invalid arguments for command ${key}: ${reason}`;
    let bytes: Uint8Array;
    if (args.revision === undefined || args.revision === null) {
      if (typeof args.contents !== 'string') throw invalid('missing required key contents');
      bytes = encoder.encode(args.contents);
    } else {
      if (!Array.isArray(args.pieces)) throw invalid('missing required key pieces');
      const last = kept.get(path);
      if (last === undefined || last.revision !== args.revision || files.get(path) !== last.node)
        throw failure('write', path, 'stale revision');
      const base = last.node.kind === 'file' ? last.node.bytes : new Uint8Array();
      const parts = (args.pieces as unknown[]).map((piece) => {
        if (typeof piece === 'string') return encoder.encode(piece);
        const [start, end] = Array.isArray(piece) ? (piece as unknown[]) : [];
        if (!Number.isInteger(start) || !Number.isInteger(end) || (start as number) < 0 || (piece as unknown[]).length !== 2)
          throw invalid('key pieces: expected texts and [start, end] byte ranges');
        if ((start as number) > (end as number) || (end as number) > base.length)
          throw invalid(
            `key pieces: byte range [${String(start)}, ${String(end)}] is outside the revision's ${base.length} bytes`,
          );
        return base.subarray(start as number, end as number);
      });
      bytes = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
      let at = 0;
      for (const part of parts) {
        bytes.set(part, at);
        at += part.length;
      }
    }
    kept.delete(path);
    write(path, bytes, false);
    const revision = `r${++revisions}`;
    kept.set(path, { revision, node: files.get(path) as Node });
    return revision;
  };

  const fsCommands: Record<string, (key: string, args: InvokeArgs) => unknown> = {
    read_text_file: (key, args) => decoder.decode(read(resolve(key, args))),
    read_file: (key, args) => bytesToBase64(read(resolve(key, args))),
    write_text_file: (key, args) => write(resolve(key, args), encoder.encode(String(args.contents)), args.append === true),
    write_file: (key, args) => write(resolve(key, args), base64ToBytes(String(args.data)), args.append === true),
    write_text_pieces: writePieces,
    mkdir: (key, args) => {
      const path = resolve(key, args);
      if (args.recursive === true) {
        let at = '';
        for (const part of path.split('/').filter(Boolean)) {
          at += `/${part}`;
          const node = files.get(at);
          if (node?.kind === 'file') throw failure('mkdir', path, 'File exists');
          if (node === undefined) files.set(at, { kind: 'dir' });
        }
        return null;
      }
      if (files.has(path)) throw failure('mkdir', path, 'File exists');
      if (files.get(parentOf(path))?.kind !== 'dir') throw failure('mkdir', path, 'No such file or directory');
      files.set(path, { kind: 'dir' });
      return null;
    },
    read_dir: (key, args) => {
      const path = resolve(key, args);
      if (files.get(path)?.kind !== 'dir') throw failure('read dir', path, 'No such file or directory');
      return children(path).map((p) => {
        const node = files.get(p) as Node;
        const { size, mtime } = info(node);
        return {
          name: p.slice(p.lastIndexOf('/') + 1),
          isDirectory: node.kind === 'dir',
          isFile: node.kind === 'file',
          isSymlink: false,
          size,
          mtime,
        };
      });
    },
    exists: (key, args) => files.has(resolve(key, args)),
    stat: (key, args) => {
      const path = resolve(key, args);
      const node = files.get(path);
      if (node === undefined) throw failure('stat', path, 'No such file or directory');
      return info(node);
    },
    remove: (key, args) => {
      const path = resolve(key, args);
      if (!files.has(path)) throw failure('remove', path, 'No such file or directory');
      const inside = [...files.keys()].filter((p) => p.startsWith(`${path}/`));
      if (inside.length > 0 && args.recursive !== true) throw failure('remove', path, 'Directory not empty');
      for (const p of [path, ...inside]) files.delete(p);
      return null;
    },
    rename: (key, args) => {
      const from = resolve(key, args, 'oldPath', 'oldPathBaseDir');
      const to = resolve(key, args, 'newPath', 'newPathBaseDir');
      if (!files.has(from) || files.get(parentOf(to))?.kind !== 'dir')
        throw `rename ${from} to ${to}: No such file or directory`;
      for (const p of [...files.keys()].filter((k) => k === from || k.startsWith(`${from}/`))) {
        files.set(to + p.slice(from.length), files.get(p) as Node);
        files.delete(p);
      }
      return null;
    },
  };
  fsCommands.lstat = fsCommands.stat as (key: string, args: InvokeArgs) => unknown;
  for (const [command, run] of Object.entries(fsCommands)) {
    const key = `plugin:fs|${command}`;
    shell.handle(key, (args) => run(key, args));
  }

  const dialogAnswers: ServiceDoubles['dialogAnswers'] = [];
  const dialogsShown: ServiceDoubles['dialogsShown'] = [];
  const answerFor = (dialog: string, cancelled: unknown) => {
    const next = dialogAnswers[0];
    if (next === undefined || next.dialog !== dialog) return cancelled;
    dialogAnswers.shift();
    return next.value;
  };
  for (const dialog of ['open', 'save', 'ask', 'confirm', 'message'] as const) {
    shell.handle(`plugin:dialog|${dialog}`, (args) => {
      dialogsShown.push({ dialog, args });
      if (dialog === 'message') return null;
      return answerFor(dialog, dialog === 'ask' || dialog === 'confirm' ? false : null);
    });
  }

  const opened: string[] = [];
  const revealed: string[] = [];
  shell.handle('plugin:opener|open_url', ({ url }) => {
    const text = String(url);
    let scheme = '';
    try {
      scheme = new URL(text).protocol;
    } catch {
      scheme = '';
    }
    if (!OPENER_SCHEMES.has(scheme) || ((scheme === 'http:' || scheme === 'https:') && !/^https?:\/\//i.test(text)))
      throw `Not allowed to open url ${text}`;
    opened.push(text);
    return null;
  });
  shell.handle('plugin:opener|reveal_item_in_dir', ({ path }) => {
    const text = String(path);
    if (!files.has(normalize(text))) throw `reveal ${text}: No such file or directory`;
    revealed.push(text);
    return null;
  });

  for (const [key, answer] of Object.entries(httpServiceDouble({ httpsHost: aiApiHost }))) shell.handle(key, answer);
  for (const [key, answer] of Object.entries(pathServiceDouble({ documentsDir: options.documentsDir })))
    shell.handle(key, answer);

  return {
    files,
    configDir,
    dialogAnswers,
    dialogsShown,
    opened,
    revealed,
    putText(path: string, text: string) {
      const full = normalize(path);
      fsCommands.mkdir?.('plugin:fs|mkdir', { path: parentOf(full), recursive: true });
      write(full, encoder.encode(text), false);
    },
    text(path: string) {
      const node = files.get(normalize(path));
      return node?.kind === 'file' ? decoder.decode(node.bytes) : undefined;
    },
  };
}
