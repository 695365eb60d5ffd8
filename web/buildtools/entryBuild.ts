// A production build of one module as its own entry, for the checks of what a build puts in which chunk.

import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { build } from 'vite';

/** Builds `input` (a path under the web root) into `out` as `<name>.js`, keeping its exports. */
export async function buildEntry(webRoot: string, input: string, out: string, external: string[] = []): Promise<void> {
  await build({
    root: webRoot,
    configFile: path.join(webRoot, 'vite.config.ts'),
    mode: 'production',
    logLevel: 'warn',
    build: {
      outDir: out,
      emptyOutDir: true,
      copyPublicDir: false,
      rollupOptions: {
        input: path.join(webRoot, input),
        preserveEntrySignatures: 'strict',
        external,
        output: { entryFileNames: '[name].js' },
      },
    },
  });
}

/** The built scripts under a folder, by their path relative to it. */
export function readBuiltScripts(folder: string): Map<string, string> {
  const built = new Map<string, string>();
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.name.endsWith('.js'))
        built.set(path.relative(folder, full).split(path.sep).join('/'), readFileSync(full, 'utf8'));
    }
  };
  walk(folder);
  return built;
}
