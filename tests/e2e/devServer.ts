// The web interface's development server on a free port of 127.0.0.1, so that browser tests can load the
// frame's modules from source. A run starts at most one, shared by every suite and worker that asks for it:
// two servers of one project would fight over its dependency cache. The first asker starts it and the run's
// teardown stops it; a suite run without the run's folder starts one of its own.

import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, openSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { freePort, startProcess } from '../../substitutes/launch';
import { sharedBuildsVariable, webFolder } from './sharedBuild';

export interface DevServer {
  /** Origin of the server, without a trailing "/". */
  url: string;
  /** Stops a server of the suite's own; the run's shared one is left to the run's teardown. */
  stop(): Promise<void>;
}

const viteArgs = (port: number) => [
  path.join(webFolder, 'node_modules/vite/bin/vite.js'),
  '--host',
  '127.0.0.1',
  '--port',
  String(port),
  '--strictPort',
  // The builds of the other suites run beside it.
  '--bypass-lock',
];

// Generous: a server that does not start still fails, and a busy machine may take a while.
const startLimitMs = 120_000;

/** The run's development server, started on the first call. */
export async function useDevServer(): Promise<DevServer> {
  const root = process.env[sharedBuildsVariable];
  if (root === undefined) return startOwnDevServer();
  const file = (name: string) => path.join(root, `dev-server.${name}`);
  let claimed = false;
  try {
    mkdirSync(file('claim'));
    claimed = true;
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code !== 'EEXIST') throw error;
  }
  if (claimed) {
    try {
      writeFileSync(file('url'), await startSharedDevServer(root));
    } catch (error) {
      writeFileSync(file('failed'), String(error));
      throw error;
    }
  }
  while (!existsSync(file('url'))) {
    if (existsSync(file('failed')))
      throw new Error(`the development server failed: ${readFileSync(file('failed'), 'utf8')}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  return { url: readFileSync(file('url'), 'utf8'), stop: async () => undefined };
}

/** Stops the run's development server, if one was started (from the run's teardown). */
export function stopSharedDevServer(root: string): void {
  const pidFile = path.join(root, 'dev-server.pid');
  if (!existsSync(pidFile)) return;
  try {
    // The server leads a process group of its own: its helpers go with it.
    process.kill(-Number(readFileSync(pidFile, 'utf8')), 'SIGTERM');
  } catch {
    // Gone already.
  }
}

/** Starts a server that outlives the worker asking for it: its own process group, its output to a file. */
async function startSharedDevServer(root: string): Promise<string> {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const cacheDir = path.join(root, 'dev-server-cache');
  const logFile = path.join(root, 'dev-server.log');
  const output = openSync(logFile, 'a');
  const child = spawn(process.execPath, viteArgs(port), {
    cwd: webFolder,
    env: { ...process.env, ORV_VITE_CACHE_DIR: cacheDir },
    stdio: ['ignore', output, output],
    detached: true,
  });
  child.unref();
  writeFileSync(path.join(root, 'dev-server.pid'), String(child.pid));
  const deadline = Date.now() + startLimitMs;
  for (;;) {
    try {
      if ((await fetch(url)).ok) return url;
    } catch {
      // Not listening yet.
    }
    if (child.exitCode !== null || Date.now() > deadline) {
      stopSharedDevServer(root);
      throw new Error(`development server did not start: ${readFileSync(logFile, 'utf8').slice(-4000)}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

async function startOwnDevServer(): Promise<DevServer> {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const server = await startProcess('development server', process.execPath, viteArgs(port), {
    cwd: webFolder,
    env: process.env,
    ready: { answers: url },
    timeoutMs: startLimitMs,
  });
  return { url, stop: () => server.stop() };
}
