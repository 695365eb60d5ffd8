// Starts the engine stand-in (substitutes/py-core) the way the shell starts a loose engine folder, on a
// free port of 127.0.0.1, and stops it again. Also a small client for its broker test-control routes.

import { spawn } from 'node:child_process';
import path from 'node:path';
import { freePort } from './devServer';

export interface BrokerFailureRule {
  route: string;
  status?: number;
  json?: unknown;
  text?: string;
  /** How many requests get this answer (default 1; 0: until cleared). */
  times?: number;
  delay_ms?: number;
}

export interface EngineSubstitute {
  port: number;
  /** Base address, without a trailing "/". */
  url: string;
  resetBroker(): Promise<void>;
  failBroker(rules: BrokerFailureRule | BrokerFailureRule[]): Promise<void>;
  /** The broker requests received: route and the names of the body's fields. */
  brokerRequests(): Promise<{ route: string; fields: string[] | null }[]>;
  stop(): Promise<void>;
}

export async function startEngineSubstitute(options: { origins?: string[]; timeoutMs?: number } = {}): Promise<EngineSubstitute> {
  const folder = path.resolve(__dirname, '../../substitutes/py-core');
  const python = process.env.ORV_PYTHON ?? '/usr/bin/python3';
  const port = await freePort();
  const child = spawn(python, ['-m', 'uvicorn', 'main:app', '--host', '127.0.0.1', '--port', String(port)], {
    cwd: folder,
    env: { ...process.env, PYTHONUNBUFFERED: '1', PY_CORE_SUBSTITUTE_ORIGINS: (options.origins ?? []).join(',') },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const keep = (chunk: Buffer) => {
    output = (output + chunk.toString()).slice(-4000);
  };
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));

  const url = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + (options.timeoutMs ?? 20_000);
  for (;;) {
    try {
      if ((await fetch(`${url}/openapi.json`)).ok) break;
    } catch {
      // not listening yet
    }
    if (child.exitCode !== null || Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`engine stand-in did not start: ${output}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }

  async function control(method: string, route: string, body?: unknown): Promise<unknown> {
    const res = await fetch(url + route, {
      method,
      headers: body === undefined ? undefined : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`${method} ${route}: HTTP ${res.status} ${text}`);
    return text ? (JSON.parse(text) as unknown) : null;
  }

  return {
    port,
    url,
    resetBroker: async () => void (await control('POST', '/__test__/broker/reset')),
    failBroker: async (rules) => void (await control('POST', '/__test__/broker/failures', rules)),
    brokerRequests: async () =>
      (await control('GET', '/__test__/broker/requests')) as { route: string; fields: string[] | null }[],
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill('SIGTERM');
      const killer = setTimeout(() => child.kill('SIGKILL'), 3000);
      await exited;
      clearTimeout(killer);
    },
  };
}
