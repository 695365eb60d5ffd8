/// <reference types="node" />
// Starting a stand-in (or any helper process) for a test: a free port of 127.0.0.1, the start, the wait until
// it is ready (a line it prints, or an address that answers), a JSON client for its test-control routes, and
// the stop. Every launch helper of the test suites builds on this one.

import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';
import path from 'node:path';
import type { Readable } from 'node:stream';

/** A path of the repository, found from the working folder upwards (test runners start inside the repo). */
export function findInRepo(relative: string): string {
  for (let dir = process.cwd(); ; dir = path.dirname(dir)) {
    const candidate = path.join(dir, relative);
    if (existsSync(candidate)) return candidate;
    if (path.dirname(dir) === dir) throw new Error(`${relative} not found above ${process.cwd()}`);
  }
}

/** A port on 127.0.0.1 that was free a moment ago. */
export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => (typeof address === 'object' && address ? resolve(address.port) : reject(new Error('no port'))));
    });
  });
}

/** Ends a child: SIGTERM, then SIGKILL when it has not gone after a while. */
export async function stopChild(child: ChildProcess, graceMs = 3000): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  child.kill('SIGTERM');
  const killer = setTimeout(() => child.kill('SIGKILL'), graceMs);
  await exited;
  clearTimeout(killer);
}

/** Reads from a stream until its text matches; rejects when the stream ends or the time is up. */
export function firstMatch(stream: Readable, pattern: RegExp, timeoutMs: number, what: string): Promise<RegExpExecArray> {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => finish(new Error(`${what}: nothing after ${timeoutMs} ms`)), timeoutMs);
    const onData = (chunk: Buffer | string) => {
      text += chunk.toString();
      const match = pattern.exec(text);
      if (match) finish(null, match);
    };
    const onEnd = () => finish(new Error(`${what}: ended before it was ready`));
    function finish(error: Error | null, match?: RegExpExecArray) {
      clearTimeout(timer);
      stream.off('data', onData);
      stream.off('end', onEnd);
      if (error) reject(error);
      else resolve(match!);
    }
    stream.on('data', onData);
    stream.on('end', onEnd);
  });
}

/**
 * A stand-in's default limit for its start, sized as the suites size theirs: a test runner hands its workers the
 * factor it measured for the machine (ORV_E2E_TIME_SCALE, tests/support/timeScale.ts). Started outside such a
 * run, a stand-in waits the plain limit.
 */
export const startLimit = (ms: number): number => Math.round(ms * (Number(process.env.ORV_E2E_TIME_SCALE) || 1));

/** When a started process counts as ready: a line on its standard output, or an address that answers OK. */
export type Readiness = { line: RegExp } | { answers: string };

export interface StartOptions {
  cwd?: string;
  env?: NodeJS.ProcessEnv;
  ready: Readiness;
  timeoutMs: number;
}

export interface Started {
  child: ChildProcess;
  /** The ready line's match (for a line readiness). */
  match: RegExpExecArray | null;
  stop(): Promise<void>;
}

async function answersOk(address: string): Promise<boolean> {
  try {
    return (await fetch(address)).ok;
  } catch {
    return false; // not listening yet
  }
}

/**
 * Starts a program and waits until it is ready; fails with the end of its output when it exits or the time
 * is up first (and then kills it).
 */
export async function startProcess(name: string, command: string, args: string[], options: StartOptions): Promise<Started> {
  const child = spawn(command, args, { cwd: options.cwd, env: options.env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const keep = (chunk: Buffer) => {
    output = (output + chunk.toString()).slice(-4000);
  };
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  const failed = (why: string) => {
    child.kill('SIGKILL');
    return new Error(`${name} ${why}: ${output}`);
  };

  let match: RegExpExecArray | null = null;
  const ready = options.ready;
  if ('line' in ready) {
    // Whichever comes first settles the wait; later events change nothing.
    match = await new Promise<RegExpExecArray>((resolve, reject) => {
      child.once('exit', (code, signal) => reject(failed(`exited (${code ?? signal}) before it was ready`)));
      child.once('error', reject);
      firstMatch(child.stdout, ready.line, options.timeoutMs, name).then(resolve, () =>
        reject(failed(`did not start within ${options.timeoutMs} ms`)),
      );
    });
  } else {
    const deadline = Date.now() + options.timeoutMs;
    while (!(await answersOk(ready.answers))) {
      if (child.exitCode !== null || Date.now() > deadline) throw failed('did not start');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  return { child, match, stop: () => stopChild(child) };
}

/** A JSON client of a stand-in's routes: the answer's JSON (null when empty); an HTTP error fails. */
export function controlClient(baseUrl: string): (method: string, route: string, body?: unknown) => Promise<unknown> {
  return async (method, route, body) => {
    const res = await fetch(baseUrl + route, {
      method,
      headers: body === undefined ? undefined : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`${method} ${route}: HTTP ${res.status} ${text}`);
    return text ? (JSON.parse(text) as unknown) : null;
  };
}
