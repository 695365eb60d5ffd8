/// <reference types="node" />
// Starts the remote-service stand-in for a test on a free port of 127.0.0.1, waits until it accepts
// connections, and stops it again. Also a small client for its test-control routes.

import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';

const scriptInRepo = path.join('substitutes', 'remote', 'server.py');

/** The server script, found from the working folder upwards (test runners start inside the repo). */
function findServerScript(): string {
  for (let dir = process.cwd(); ; dir = path.dirname(dir)) {
    const candidate = path.join(dir, scriptInRepo);
    if (existsSync(candidate)) return candidate;
    if (path.dirname(dir) === dir) throw new Error(`${scriptInRepo} not found above ${process.cwd()}`);
  }
}
const readyLine = /ORV_REMOTE_READY port=(\d+)/;

export interface OverrideRule {
  path: string;
  method?: string;
  status?: number;
  json?: unknown;
  text?: string;
  headers?: Record<string, string>;
  /** How many requests get this answer (default 1; 0: until cleared). */
  times?: number;
  delay_ms?: number;
}

export interface RecordedLogPost {
  body: { error: string; errorType: string; logLevel: string };
  headers: Record<string, string>;
}

export interface RecordedRequest {
  method: string;
  path: string;
  query: string;
  authorization: boolean;
  origin: string | null;
}

export interface SessionAnswer {
  token: string;
  user: Record<string, unknown> & { token: string };
}

export interface RemoteSubstitute {
  /** Base address, without a trailing "/". */
  url: string;
  port: number;
  reset(): Promise<void>;
  openSession(email?: string): Promise<SessionAnswer>;
  override(rules: OverrideRule | OverrideRule[]): Promise<void>;
  clearOverrides(): Promise<void>;
  logPosts(): Promise<RecordedLogPost[]>;
  requests(): Promise<RecordedRequest[]>;
  clearRequests(): Promise<void>;
  settings(values: { fundamentals_form?: 'gzip' | 'plain' }): Promise<void>;
  stop(): Promise<void>;
}

export interface StartOptions {
  /** Extra environment for the server (ORV_REMOTE_ALLOWED_ORIGINS, ORV_REMOTE_CORS_ANY, ...). */
  env?: Record<string, string>;
  /** Debian's interpreter, which has python3-fastapi and python3-uvicorn. */
  python?: string;
  timeoutMs?: number;
}

export async function startRemoteSubstitute(options: StartOptions = {}): Promise<RemoteSubstitute> {
  const python = options.python ?? process.env.ORV_PYTHON ?? '/usr/bin/python3';
  const child = spawn(python, [findServerScript(), '--port', '0'], {
    env: { ...process.env, PYTHONUNBUFFERED: '1', ...options.env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (chunk: string) => {
    stderr = (stderr + chunk).slice(-4000);
  });
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));

  const port = await new Promise<number>((resolve, reject) => {
    let stdout = '';
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`remote stand-in did not start within ${options.timeoutMs ?? 15000} ms: ${stderr}`));
    }, options.timeoutMs ?? 15000);
    child.stdout.setEncoding('utf8').on('data', (chunk: string) => {
      stdout += chunk;
      const match = readyLine.exec(stdout);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`remote stand-in exited (${code ?? signal}) before it was ready: ${stderr}`));
    });
    child.once('error', (err) => {
      clearTimeout(timer);
      reject(err);
    });
  });

  const url = `http://127.0.0.1:${port}`;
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
    url,
    port,
    reset: async () => void (await control('POST', '/__test__/reset')),
    openSession: async (email) => (await control('POST', '/__test__/session', email ? { email } : {})) as SessionAnswer,
    override: async (rules) => void (await control('POST', '/__test__/overrides', rules)),
    clearOverrides: async () => void (await control('DELETE', '/__test__/overrides')),
    logPosts: async () => (await control('GET', '/__test__/log-posts')) as RecordedLogPost[],
    requests: async () => (await control('GET', '/__test__/requests')) as RecordedRequest[],
    clearRequests: async () => void (await control('DELETE', '/__test__/requests')),
    settings: async (values) => void (await control('POST', '/__test__/settings', values)),
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill('SIGTERM');
      const killer = setTimeout(() => child.kill('SIGKILL'), 3000);
      await exited;
      clearTimeout(killer);
    },
  };
}
