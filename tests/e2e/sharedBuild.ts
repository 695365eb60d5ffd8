// Builds of the interface made once per test run and shared by every worker: the first worker that needs a
// build makes it, the others wait for it. The run's folder comes from the global set-up; a suite started
// without it (a single file run by hand through another configuration) builds into a folder of its own.

import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { makeTempFolder } from '../support/tempFolder';

/** The environment variable naming the run's folder of shared builds. */
export const sharedBuildsVariable = 'ORV_E2E_SHARED_BUILDS';

export const webFolder = path.resolve(__dirname, '../../web');

/** Runs `vite build` in the web folder into `outDir` with the given extra arguments and settings. */
export async function viteBuild(outDir: string, args: string[], env: Record<string, string> = {}): Promise<void> {
  const child = spawn(
    process.execPath,
    [
      path.join(webFolder, 'node_modules/vite/bin/vite.js'),
      'build',
      ...args,
      '--outDir',
      outDir,
      '--emptyOutDir',
      '--logLevel',
      'warn',
      // Builds and development servers of other suites run beside this one; the project-wide lock would refuse.
      '--bypass-lock',
    ],
    { cwd: webFolder, env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let output = '';
  const keep = (chunk: Buffer) => {
    output = (output + chunk.toString()).slice(-4000);
  };
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  const code = await new Promise<number | null>((resolve) => child.once('exit', resolve));
  if (code !== 0) throw new Error(`building the interface failed (${code}): ${output}`);
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * The folder of the build `name`, made by `build` the first time any worker of the run asks for it. Claiming
 * the build is an exclusive folder creation; the builder leaves a marker when it is done, or the reason it
 * failed, which every waiting worker then throws.
 */
export async function sharedBuild(name: string, build: (outDir: string) => Promise<void>): Promise<string> {
  const root = process.env[sharedBuildsVariable] ?? ownFolder();
  const outDir = path.join(root, name);
  const done = `${outDir}.done`;
  const failed = `${outDir}.failed`;
  let claimed = false;
  try {
    mkdirSync(`${outDir}.claim`);
    claimed = true;
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code !== 'EEXIST') throw error;
  }
  if (claimed) {
    try {
      await build(outDir);
      writeFileSync(done, '');
    } catch (error) {
      writeFileSync(failed, String(error));
      throw error;
    }
    return outDir;
  }
  // The builder's own time limit (its fixture's) ends a build that hangs; waiting here needs none of its own.
  while (!existsSync(done)) {
    if (existsSync(failed)) throw new Error(`the shared build "${name}" failed: ${readFileSync(failed, 'utf8')}`);
    await pause(200);
  }
  return outDir;
}

/** The gallery page (the kit and the IDE editor), built once per run. */
export const sharedGalleryBuild = (): Promise<string> =>
  sharedBuild('gallery', (outDir) => viteBuild(outDir, ['-c', 'vite.gallery.config.ts']));

let fallback: string | undefined;
/** A folder of this worker's own, removed when the worker ends. */
function ownFolder(): string {
  if (fallback === undefined) {
    const folder = makeTempFolder('orv-builds-');
    process.once('exit', () => folder.remove());
    fallback = folder.path;
  }
  return fallback;
}
