// The X display and the session bus that a run of the program gets for itself.
import { spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';
import type { Readable } from 'node:stream';

/** A port on 127.0.0.1 that was free a moment ago. */
export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => (typeof address === 'object' && address ? resolve(address.port) : reject(new Error('no port'))));
    });
  });
}

/** Reads from a stream until a line matches; rejects when the stream ends or the time is up. */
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

export interface Service {
  child: ChildProcess;
  stop(): Promise<void>;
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

/** An X server of its own (the program's windows, at a fixed screen size). */
export async function startDisplay(): Promise<Service & { display: string }> {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  const match = await firstMatch(child.stdio[3] as Readable, /(\d+)\n/, 15_000, 'Xvfb');
  return { child, display: `:${match[1]}`, stop: () => stopChild(child) };
}

/** A private session bus, so that nothing reaches the desktop session of whoever runs the tests. */
export async function startSessionBus(): Promise<Service & { address: string }> {
  const child = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const match = await firstMatch(child.stdout!, /^(\S+)\n/m, 15_000, 'dbus-daemon');
  return { child, address: match[1]!, stop: () => stopChild(child) };
}
