// The X display as a user sees it, grabbed over and over while the program starts (see screen_watch.py): which
// grabs show a patch of a given colour, and PNGs of the moments that matter.
import { spawn, type ChildProcess } from 'node:child_process';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { stopChild } from '../../../substitutes/launch.ts';
import { scaledTime } from '../../support/timeScale.ts';

export interface Grab {
  t: number;
  frame: number;
  /** Anything but the black root shows. */
  content: boolean;
  /** Per colour: how many horizontal runs of it were found (a patch of background, not text). */
  runs: Record<string, number>;
  /** The PNG kept of this grab, if one was. */
  file: string | null;
}

export class ScreenWatch {
  readonly grabs: Grab[] = [];
  private errors = '';

  private constructor(private readonly child: ChildProcess) {
    createInterface({ input: child.stdout! }).on('line', (line) => {
      try {
        this.grabs.push(JSON.parse(line) as Grab);
      } catch {
        this.errors += `${line}\n`;
      }
    });
    child.stderr!.setEncoding('utf8').on('data', (chunk: string) => (this.errors += chunk));
  }

  /** Starts grabbing `display`; resolves once the first grab is in. */
  static async start(display: string, outDir: string, colours: string[]): Promise<ScreenWatch> {
    const script = path.join(__dirname, 'screen_watch.py');
    const child = spawn('/usr/bin/python3', [script, display, outDir, colours.join(',')], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const watch = new ScreenWatch(child);
    const limit = Date.now() + scaledTime(15_000);
    while (watch.grabs.length === 0) {
      if (child.exitCode !== null || Date.now() > limit) {
        await stopChild(child);
        throw new Error(`the screen watch did not start: ${watch.errors}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    return watch;
  }

  /** Keeps the next grab as a PNG. */
  mark(): void {
    this.child.kill('SIGUSR1');
  }

  /** Waits for a grab that started after now (the last one there is when the watch has stopped grabbing). */
  async nextGrab(limitMs = 10_000): Promise<Grab | undefined> {
    const after = Date.now();
    const limit = after + scaledTime(limitMs);
    while (Date.now() < limit && this.child.exitCode === null) {
      const last = this.grabs.at(-1);
      if (last && last.t >= after) return last;
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    return this.grabs.at(-1);
  }

  async stop(): Promise<Grab[]> {
    await stopChild(this.child);
    return this.grabs;
  }

  output(): string {
    return this.errors;
  }
}
