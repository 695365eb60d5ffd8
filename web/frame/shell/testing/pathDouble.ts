// The shell's path service with its rules and texts, for the in-memory double and the browser tests' shell host.

import type { CommandAnswer } from '../browserShell';

export interface PathDoubleOptions {
  /** What "plugin:path|resolve_directory" answers for the Documents folder. */
  documentsDir?: string;
}

/** The parts joined with exactly one "/" between neighbours; empty parts are left out. */
export function joinPathParts(parts: readonly string[]): string {
  let out = '';
  for (const part of parts) {
    if (part === '') continue;
    out = out === '' ? part : `${out.replace(/\/+$/, '')}/${part.replace(/^\/+/, '')}`;
  }
  return out;
}

export function pathServiceDouble(options: PathDoubleOptions = {}): Record<string, CommandAnswer> {
  const documentsDir = options.documentsDir ?? '/home/user/Documents';
  return {
    'plugin:path|join': ({ paths }) => {
      if (!Array.isArray(paths) || paths.some((part) => typeof part !== 'string'))
        throw 'invalid arguments for command plugin:path|join: key paths: expected a list of texts';
      return joinPathParts(paths as string[]);
    },
    'plugin:path|resolve_directory': ({ directory }) => {
      if (directory !== 'Document') throw `unknown directory ${String(directory)}`;
      return documentsDir;
    },
  };
}
