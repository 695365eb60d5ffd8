// `cat` of 100 MB in the real program's Terminal tab, where the page's time goes meanwhile, and the resizes a
// divider drag sends. The page is only observed: its resize commands are counted from the DOM events by which
// the bridge hands commands to the native relay, its time from wrapped animation frames, timers and base64
// decoders; decoding is also replayed alone. The web content process is the program's WebKitWebProcess child, read from /proc.

import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import path from 'node:path';
import { test } from '@playwright/test';
import { Key } from 'webdriverio';
import { RoadSetup } from '../../tests/e2e-app/support/roadSetup.ts';
import { signIn, waitForMainWindow } from '../../tests/e2e-app/support/road.ts';
import { tableHead, tableRow } from '../support/figures.ts';

const RUNS = 3;
const FILE_BYTES = 100 * 1024 * 1024;
const TARGET_BYTES_PER_S = 20 * 1024 * 1024;
const MEMORY_SLACK_MIB = 100;
const DRAG_MS = 2_000;
const SETTLE_MS = 6_000;

type Browser = WebdriverIO.Browser;

const LABEL_WIDTH = 52;
const row = (label: string, values: number[], digits = 1) => tableRow(label, values, LABEL_WIDTH, digits);

/** Resident memory of the program's web content processes, in MiB. */
function webProcessMiB(programPids: number[]): number {
  let total = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, 'utf8');
      if (!/^Name:\s+WebKitWebProces/m.test(status)) continue;
      const parent = Number(/^PPid:\s+(\d+)/m.exec(status)?.[1]);
      if (!programPids.includes(parent)) continue;
      total += Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0) / 1024;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

const clockTicks = 100; // USER_HZ on Linux

/** CPU seconds a process has used (all threads) and its main thread has, from /proc; 0 when it is gone. */
function cpuSeconds(pid: number): { all: number; main: number } {
  const read = (file: string) => {
    try {
      // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th of them.
      const fields = readFileSync(file, 'utf8').split(') ').pop()!.split(' ');
      return (Number(fields[11]) + Number(fields[12])) / clockTicks;
    } catch {
      return 0;
    }
  };
  return { all: read(`/proc/${pid}/stat`), main: read(`/proc/${pid}/task/${pid}/stat`) };
}

/** The program's WebKitWebProcess children. */
function webProcesses(programPids: number[]): number[] {
  const found: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, 'utf8');
      if (!/^Name:\s+WebKitWebProces/m.test(status)) continue;
      if (programPids.includes(Number(/^PPid:\s+(\d+)/m.exec(status)?.[1]))) found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

/** CPU seconds of the program and of its web processes, all threads and main threads. */
function programCpu(programPids: number[]) {
  const sum = (pids: number[]) =>
    pids.map(cpuSeconds).reduce((a, b) => ({ all: a.all + b.all, main: a.main + b.main }), { all: 0, main: 0 });
  return { program: sum(programPids), web: sum(webProcesses(programPids)) };
}

async function terminalText(browser: Browser): Promise<string> {
  return browser.execute(() =>
    Array.from(document.querySelectorAll('section[aria-label="Output panel"] .xterm-rows > div'), (r) =>
      (r.textContent ?? '').replace(/\u00a0/g, ' '),
    ).join('\n'),
  );
}

/**
 * Observes the page from now on, changing nothing it does: the resize commands it sends (the bridge hands each
 * command to the native relay as a DOM event whose text starts with the command's key), the animation frames,
 * the most resizes sent within one frame, and the time spent in animation-frame callbacks (the emulator's
 * rendering and the view's writes), in timer tasks (the emulator parses its writes in those) and in base64
 * decoding.
 */
async function observePage(browser: Browser): Promise<void> {
  await browser.execute(() => {
    type Probe = {
      resizes: number;
      frames: number;
      inFrame: number;
      mostInFrame: number;
      frameMs: number;
      timerMs: number;
      decodeMs: number;
      batchMs: number;
    };
    const w = window as Window & { benchProbe?: Probe };
    if (w.benchProbe) return;
    const probe: Probe = {
      resizes: 0,
      frames: 0,
      inFrame: 0,
      mostInFrame: 0,
      frameMs: 0,
      timerMs: 0,
      decodeMs: 0,
      batchMs: 0,
    };
    w.benchProbe = probe;
    document.addEventListener('orvantelix:bridge-invoke', (event) => {
      const detail: unknown = (event as CustomEvent).detail;
      if (typeof detail !== 'string' || !detail.slice(0, 64).includes('"key":"ide_terminal_resize"')) return;
      probe.resizes++;
      probe.inFrame++;
      probe.mostInFrame = Math.max(probe.mostInFrame, probe.inFrame);
    });
    const frame = window.requestAnimationFrame.bind(window);
    const tick = () => {
      probe.frames++;
      probe.inFrame = 0;
      frame(tick);
    };
    frame(tick);

    const timed = <A extends unknown[], R>(fn: (...args: A) => R, add: (ms: number) => void) =>
      function (this: unknown, ...args: A): R {
        const started = performance.now();
        try {
          return fn.apply(this, args);
        } finally {
          add(performance.now() - started);
        }
      };
    window.requestAnimationFrame = (callback) =>
      frame(timed(callback, (ms) => (probe.frameMs += ms)) as FrameRequestCallback);
    const timer = window.setTimeout.bind(window);
    window.setTimeout = ((handler: TimerHandler, delay?: number, ...rest: unknown[]) =>
      timer(
        typeof handler === 'function' ? timed(handler as () => void, (ms) => (probe.timerMs += ms)) : handler,
        delay,
        ...rest,
      )) as typeof window.setTimeout;
    window.atob = timed(window.atob.bind(window), (ms) => (probe.decodeMs += ms));
    const typed = Uint8Array.prototype as Uint8Array & { setFromBase64?: (text: string) => unknown };
    if (typed.setFromBase64) typed.setFromBase64 = timed(typed.setFromBase64, (ms) => (probe.decodeMs += ms));
    // The program hands each batch of events to the page as one JSON text.
    JSON.parse = timed(JSON.parse, (ms) => (probe.batchMs += ms));
  });
}

type ProbeCounts = {
  resizes: number;
  frames: number;
  mostInFrame: number;
  frameMs: number;
  timerMs: number;
  decodeMs: number;
  batchMs: number;
};

const probeCounts = (browser: Browser): Promise<ProbeCounts> =>
  browser.execute(() => {
    const probe = (window as Window & { benchProbe?: ProbeCounts & { mostInFrame: number } }).benchProbe!;
    const counts = { ...probe };
    probe.mostInFrame = 0;
    return counts;
  });

/**
 * The page's cost of decoding `bytes` of output as the native side sends it (base64 of 8 KiB per event), in the
 * web process: in place by the typed array's own decoder, and through a binary text into a new array per event.
 * (The event scripts themselves cannot be replayed: the page's content policy refuses evaluating text.)
 */
async function replayDecoding(browser: Browser, bytes: number): Promise<{ inPlaceMs: number; binaryTextMs: number }> {
  return browser.execute((total: number) => {
    const chunk = 8192;
    const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    const line = '0123456789abcdefghijklmnopqrstuvwxyz'.repeat(2) + ' terminal bench line\n';
    const base = btoa(line.repeat(Math.ceil(chunk / line.length)).slice(0, chunk));
    // Every event its own text, as real output is: the first characters count up.
    const payloads: string[] = [];
    for (let n = 0; n < 256; n++) {
      let head = '';
      for (let i = 0, v = n; i < 4; i++, v = Math.floor(v / 64)) head += alphabet[v % 64];
      payloads.push(head + base.slice(4));
    }
    const rounds = Math.ceil(total / chunk / payloads.length);
    const target = new Uint8Array(1 << 20) as Uint8Array & { setFromBase64?: (text: string) => unknown };
    let inPlaceMs = -1;
    if (target.setFromBase64) {
      const started = performance.now();
      for (let r = 0; r < rounds; r++) for (const text of payloads) target.setFromBase64!(text);
      inPlaceMs = performance.now() - started;
    }
    const started = performance.now();
    for (let r = 0; r < rounds; r++)
      for (const text of payloads) {
        const binary = atob(text);
        const out = new Uint8Array(binary.length);
        for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
      }
    return { inPlaceMs, binaryTextMs: performance.now() - started };
  }, bytes);
}

/**
 * The same `cat` read from a pty by a plain loop (Python's pty module, 64 KiB reads, output dropped): the
 * floor for the terminal panel, in bytes of the file per second.
 */
function ptyLoopRate(file: string): number {
  const loop = [
    'import os, pty, sys, time',
    'started = time.perf_counter()',
    'pid, fd = pty.fork()',
    'if pid == 0:',
    '    os.execvp("cat", ["cat", sys.argv[1]])',
    'while True:',
    '    try:',
    '        chunk = os.read(fd, 65536)',
    '    except OSError:',
    '        break',
    '    if not chunk:',
    '        break',
    'os.waitpid(pid, 0)',
    'print(time.perf_counter() - started)',
  ].join('\n');
  const seconds = Number(execFileSync('python3', ['-c', loop, file], { encoding: 'utf8' }).trim());
  return FILE_BYTES / seconds;
}

/** The terminal's rows that hold text, joined without breaks: its end is the shell's line, wrapped or not. */
async function commandLine(browser: Browser): Promise<string> {
  const rows = (await terminalText(browser)).split('\n').map((row) => row.trimEnd());
  return rows.filter((row) => row !== '').join('');
}

/**
 * Types `command` into the terminal key by key, as a user does, and waits until the shell echoes it whole on
 * its line; a line that arrives otherwise is erased (Ctrl+U) and typed again. Enter is left to the caller, so
 * that the timing starts with it.
 */
async function typeCommand(browser: Browser, command: string): Promise<void> {
  for (let attempt = 1; ; attempt++) {
    for (const key of command) await browser.keys(key);
    const whole = await browser
      .waitUntil(async () => (await commandLine(browser)).endsWith(command), { timeout: 5_000, interval: 50 })
      .catch(() => false);
    if (whole) return;
    const seen = await commandLine(browser);
    if (attempt === 3) throw new Error(`the shell's line reads ${JSON.stringify(seen)}, not ${JSON.stringify(command)}`);
    console.log(`typed command arrived as ${JSON.stringify(seen)}; typing it again`);
    await browser.keys([Key.Ctrl, 'u']);
    await browser.waitUntil(async () => !(await commandLine(browser)).endsWith(seen.slice(-8)), { timeout: 5_000 });
  }
}

test('terminal panel: cat of 100 MB and a divider drag', async () => {
  const road = new RoadSetup();
  try {
    await road.start();
    const big = path.join(road.scratch, 'big.txt');
    const line = `${'0123456789abcdefghijklmnopqrstuvwxyz'.repeat(2)} terminal bench line\n`;
    writeFileSync(big, line.repeat(Math.ceil(FILE_BYTES / line.length)).slice(0, FILE_BYTES));

    const { browser } = await road.startProgram();
    await waitForMainWindow(browser);
    await signIn(browser);
    await (await browser.$('//nav//a[@href="/orvan-telix"]')).click();
    await (await browser.$('aria/Expand output panel')).click();
    await (await browser.$('//section[@aria-label="Output panel"]//*[@role="tab"][normalize-space()="Terminal"]')).click();
    const screen = await browser.$('//section[@aria-label="Output panel"]//*[contains(@class,"xterm-screen")]');
    await screen.waitForDisplayed({ timeout: 60_000 });
    await browser.waitUntil(async () => (await terminalText(browser)).trim() !== '', { timeout: 30_000 });
    await screen.click();
    await observePage(browser);
    const load = () =>
      loadavg()
        .map((v) => v.toFixed(2))
        .join(' ');
    const loadAtStart = load();

    const programPids = road.installation.programProcesses();
    const rates: number[] = [];
    const ptyRates: number[] = [];
    const before: number[] = [];
    const peak: number[] = [];
    const after: number[] = [];
    const split = {
      wallMs: [] as number[],
      frameMs: [] as number[],
      decodeMs: [] as number[],
      timerMs: [] as number[],
      batchMs: [] as number[],
      frames: [] as number[],
    };
    const busy = {
      webMain: [] as number[],
      webAll: [] as number[],
      programMain: [] as number[],
      programAll: [] as number[],
    };
    for (let run = 0; run < RUNS; run++) {
      await browser.keys([...'clear', Key.Enter]);
      await new Promise((resolve) => setTimeout(resolve, 1_000));
      before.push(webProcessMiB(programPids));
      let highest = before[run]!;
      // The marker is quoted apart on the command line, so only the output's own line matches.
      const marker = `bench-done-${run}`;
      const work = await probeCounts(browser);
      const cpuBefore = programCpu(programPids);
      await typeCommand(browser, `cat ${big}; echo bench-'done'-${run}`);
      const started = performance.now();
      await browser.keys(Key.Enter);
      await browser.waitUntil(
        async () => {
          highest = Math.max(highest, webProcessMiB(programPids));
          return (await terminalText(browser)).includes(marker);
        },
        { timeout: 600_000, interval: 100 },
      );
      const wallMs = performance.now() - started;
      const cpuAfter = programCpu(programPids);
      const done = await probeCounts(browser);
      busy.webMain.push(((cpuAfter.web.main - cpuBefore.web.main) * 1000) / wallMs);
      busy.webAll.push(((cpuAfter.web.all - cpuBefore.web.all) * 1000) / wallMs);
      busy.programMain.push(((cpuAfter.program.main - cpuBefore.program.main) * 1000) / wallMs);
      busy.programAll.push(((cpuAfter.program.all - cpuBefore.program.all) * 1000) / wallMs);
      rates.push(FILE_BYTES / (wallMs / 1000));
      peak.push(highest);
      split.wallMs.push(wallMs);
      split.frameMs.push(done.frameMs - work.frameMs);
      split.decodeMs.push(done.decodeMs - work.decodeMs);
      split.timerMs.push(done.timerMs - work.timerMs);
      split.batchMs.push(done.batchMs - work.batchMs);
      split.frames.push(done.frames - work.frames);
      await browser.keys([...'clear', Key.Enter]);
      // The web process hands freed memory back within a few seconds of going idle.
      await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
      after.push(webProcessMiB(programPids));
      ptyRates.push(ptyLoopRate(big));
    }
    const replays = [];
    for (let run = 0; run < RUNS; run++) replays.push(await replayDecoding(browser, FILE_BYTES));

    const separator = await browser.$('aria/Resize editor and output');
    const drags: ProbeCounts[] = [];
    for (let run = 0; run < RUNS; run++) {
      const start = await probeCounts(browser);
      const steps = 40;
      let drag = browser.action('pointer').move({ origin: separator, duration: 0 }).down({ button: 0 });
      for (let i = 0; i < steps; i++) {
        const y = (i < steps / 2 ? -1 : 1) * 6;
        drag = drag.move({ origin: 'pointer', x: 0, y, duration: DRAG_MS / steps });
      }
      await drag.up({ button: 0 }).perform();
      await new Promise((resolve) => setTimeout(resolve, 500));
      const end = await probeCounts(browser);
      drags.push({ ...end, resizes: end.resizes - start.resizes, frames: end.frames - start.frames });
    }

    const rateMiB = rates.map((r) => r / (1024 * 1024));
    const grown = after.map((a, i) => a - before[i]!);
    const perFrame = drags.map((d) => d.resizes / Math.max(1, d.frames));
    const rest = split.wallMs.map((wall, i) => wall - split.frameMs[i]! - split.timerMs[i]!);
    const mibPerS = (ms: number) => FILE_BYTES / (1024 * 1024) / (ms / 1000);
    console.log(`\nload average (1/5/15 min) at start: ${loadAtStart}; at end: ${load()}`);
    console.log(tableHead(LABEL_WIDTH, 'terminal panel (real program)'));
    console.log(row('cat 100 MB: MiB/s painted', rateMiB));
    console.log(
      row(
        'plain pty read loop, same cat: MiB/s',
        ptyRates.map((r) => r / (1024 * 1024)),
      ),
    );
    console.log(
      row(
        '  ratio of the terminal panel to the pty loop',
        rates.map((r, i) => r / ptyRates[i]!),
        2,
      ),
    );
    console.log(
      row(
        '  ratio to the 20 MB/s target',
        rates.map((r) => r / TARGET_BYTES_PER_S),
        2,
      ),
    );
    console.log(row('  wall time (ms)', split.wallMs, 0));
    console.log(row('  in frame callbacks: rendering, writes (ms)', split.frameMs, 0));
    console.log(row('  in base64 decoding, wherever it ran (ms)', split.decodeMs, 0));
    console.log(row('  in timer tasks: the emulator parsing (ms)', split.timerMs, 0));
    console.log(row('  the rest: events, layout, paint, idle (ms)', rest, 0));
    console.log(row('    of it parsing the event batches (ms)', split.batchMs, 0));
    console.log(row('  animation frames during the cat', split.frames, 0));
    if (replays.every((r) => r.inPlaceMs >= 0))
      console.log(
        row(
          'decoding 100 MB in place (MiB/s)',
          replays.map((r) => mibPerS(r.inPlaceMs)),
        ),
      );
    console.log(row('CPU busy during cat: web process main thread', busy.webMain, 2));
    console.log(row('  web process, all threads', busy.webAll, 2));
    console.log(row('  program main thread', busy.programMain, 2));
    console.log(row('  program, all threads', busy.programAll, 2));
    console.log(
      row(
        'decoding 100 MB via a binary text (MiB/s)',
        replays.map((r) => mibPerS(r.binaryTextMs)),
      ),
    );
    console.log(row('web process RSS before cat (MiB)', before));
    console.log(row('web process RSS peak during cat (MiB)', peak));
    console.log(row(`web process RSS ${SETTLE_MS / 1000} s after cat (MiB)`, after));
    console.log(row('  growth (MiB; limit 100)', grown));
    console.log(
      row(
        '  ratio of growth to the limit',
        grown.map((g) => g / MEMORY_SLACK_MIB),
        2,
      ),
    );
    console.log(
      row(
        '2 s divider drag: resize commands',
        drags.map((d) => d.resizes),
        0,
      ),
    );
    console.log(
      row(
        '2 s divider drag: animation frames',
        drags.map((d) => d.frames),
        0,
      ),
    );
    console.log(row('  resizes per frame', perFrame, 2));
    console.log(
      row(
        '  most resizes in one frame (limit 1)',
        drags.map((d) => d.mostInFrame),
        0,
      ),
    );
  } finally {
    await road.stop();
  }
});
