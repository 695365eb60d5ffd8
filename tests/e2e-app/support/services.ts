// The X display and the session bus that a run of the program gets for itself.
import { spawn, type ChildProcess } from 'node:child_process';
import type { Readable } from 'node:stream';
import { firstMatch, stopChild } from '../../../substitutes/launch.ts';
import { scaledTime } from '../../support/timeScale.ts';

export interface Service {
  child: ChildProcess;
  stop(): Promise<void>;
}

/** An X server of its own (the program's windows, at a fixed screen size). */
export async function startDisplay(): Promise<Service & { display: string }> {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  const match = await firstMatch(child.stdio[3] as Readable, /(\d+)\n/, scaledTime(15_000), 'Xvfb');
  return { child, display: `:${match[1]}`, stop: () => stopChild(child) };
}

/** A private session bus, so that nothing reaches the desktop session of whoever runs the tests. */
export async function startSessionBus(): Promise<Service & { address: string }> {
  const child = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const match = await firstMatch(child.stdout!, /^(\S+)\n/m, scaledTime(15_000), 'dbus-daemon');
  return { child, address: match[1]!, stop: () => stopChild(child) };
}
