// Starts the web interface's development server on a given port of 127.0.0.1, so that browser tests can
// load the frame's modules from source, and stops it again.

import path from 'node:path';
import { startProcess } from '../../substitutes/launch';

export interface DevServer {
  /** Origin of the server, without a trailing "/". */
  url: string;
  stop(): Promise<void>;
}

export async function startDevServer(options: {
  port: number;
  env?: Record<string, string>;
  timeoutMs?: number;
}): Promise<DevServer> {
  const web = path.resolve(__dirname, '../../web');
  const url = `http://127.0.0.1:${options.port}`;
  const server = await startProcess(
    'development server',
    process.execPath,
    [path.join(web, 'node_modules/vite/bin/vite.js'), '--host', '127.0.0.1', '--port', String(options.port), '--strictPort'],
    { cwd: web, env: { ...process.env, ...options.env }, ready: { answers: url }, timeoutMs: options.timeoutMs ?? 30_000 },
  );
  return { url, stop: () => server.stop() };
}
