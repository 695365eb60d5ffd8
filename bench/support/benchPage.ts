// The page of a browser bench, built by the bench alone from the interface's sources with its own Vite
// configuration, into a folder of its own.

import { spawn } from 'node:child_process';
import path from 'node:path';

const web = path.join(__dirname, '..', '..', 'web');

export async function buildBenchPage(viteConfig: string, outDir: string): Promise<void> {
  const vite = path.join(web, 'node_modules', 'vite', 'bin', 'vite.js');
  const child = spawn(process.execPath, [vite, 'build', '-c', viteConfig, '--outDir', outDir], {
    cwd: web,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (chunk: Buffer) => (output += chunk.toString()));
  child.stderr.on('data', (chunk: Buffer) => (output += chunk.toString()));
  const code = await new Promise<number | null>((resolve) => child.once('exit', resolve));
  if (code !== 0) throw new Error(`building the bench page failed (${code}): ${output}`);
}
