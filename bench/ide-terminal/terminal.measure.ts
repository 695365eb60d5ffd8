// `cat` of 100 MB in the real program's Terminal tab, and the resizes a divider drag sends. The page's terminal
// commands are counted by wrapping the shell bridge's invoke in the page; the web content process is the
// program's WebKitWebProcess child, read from /proc.

import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from '@playwright/test';
import { Key } from 'webdriverio';
import { RoadSetup } from '../../tests/e2e-app/support/roadSetup.ts';
import { signIn, waitForMainWindow } from '../../tests/e2e-app/support/road.ts';

const RUNS = 3;
const FILE_BYTES = 100 * 1024 * 1024;
const TARGET_BYTES_PER_S = 20 * 1024 * 1024;
const MEMORY_SLACK_MIB = 100;
const DRAG_MS = 2_000;

type Browser = WebdriverIO.Browser;

const stats = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { min: sorted[0] ?? 0, median: sorted[Math.floor(sorted.length / 2)] ?? 0, max: sorted[sorted.length - 1] ?? 0 };
};
const row = (label: string, values: number[], digits = 1) => {
  const { min, median, max } = stats(values);
  return `${label.padEnd(48)} ${[min, median, max].map((v) => v.toFixed(digits).padStart(9)).join(' ')}`;
};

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

async function terminalText(browser: Browser): Promise<string> {
  return browser.execute(() =>
    Array.from(document.querySelectorAll('section[aria-label="Output panel"] .xterm-rows > div'), (r) =>
      (r.textContent ?? '').replace(/\u00a0/g, ' '),
    ).join('\n'),
  );
}

/** Counts the terminal commands the page sends from now on, and the animation frames meanwhile. */
async function countCommands(browser: Browser): Promise<void> {
  await browser.execute(() => {
    type Counting = Window & { benchResizes?: number; benchFrames?: number; benchCounting?: boolean };
    const w = window as Counting & { __ORVANTELIX__?: { invoke(key: string, args?: unknown): Promise<unknown> } };
    if (w.benchCounting) return;
    w.benchCounting = true;
    w.benchResizes = 0;
    w.benchFrames = 0;
    const shell = w.__ORVANTELIX__!;
    const invoke = shell.invoke.bind(shell);
    shell.invoke = (key, args) => {
      if (key === 'ide_terminal_resize') w.benchResizes = (w.benchResizes ?? 0) + 1;
      return invoke(key, args);
    };
    // The program's bridge may refuse a new invoke: then nothing is counted, and the table says so.
    if (shell.invoke === invoke || !shell.invoke.toString().includes('benchResizes')) w.benchResizes = -1;
    const frame = () => {
      w.benchFrames = (w.benchFrames ?? 0) + 1;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
}

const counters = (browser: Browser) =>
  browser.execute(() => {
    const w = window as Window & { benchResizes?: number; benchFrames?: number };
    return { resizes: w.benchResizes ?? 0, frames: w.benchFrames ?? 0 };
  });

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
    await countCommands(browser);

    const programPids = road.installation.programProcesses();
    const rates: number[] = [];
    const before: number[] = [];
    const after: number[] = [];
    for (let run = 0; run < RUNS; run++) {
      await browser.keys([...'clear', Key.Enter]);
      await new Promise((resolve) => setTimeout(resolve, 1_000));
      before.push(webProcessMiB(programPids));
      // The marker is quoted apart on the command line, so only the output's own line matches.
      const marker = `bench-done-${run}`;
      const started = performance.now();
      await browser.keys([...`cat ${big}; echo bench-'done'-${run}`, Key.Enter]);
      await browser.waitUntil(async () => (await terminalText(browser)).includes(marker), {
        timeout: 600_000,
        interval: 100,
      });
      rates.push(FILE_BYTES / ((performance.now() - started) / 1000));
      await browser.keys([...'clear', Key.Enter]);
      await new Promise((resolve) => setTimeout(resolve, 3_000));
      after.push(webProcessMiB(programPids));
    }

    const separator = await browser.$('aria/Resize editor and output');
    const drags: { resizes: number; frames: number }[] = [];
    for (let run = 0; run < RUNS; run++) {
      const start = await counters(browser);
      const steps = 40;
      let drag = browser.action('pointer').move({ origin: separator, duration: 0 }).down({ button: 0 });
      for (let i = 0; i < steps; i++) {
        const y = (i < steps / 2 ? -1 : 1) * 6;
        drag = drag.move({ origin: 'pointer', x: 0, y, duration: DRAG_MS / steps });
      }
      await drag.up({ button: 0 }).perform();
      await new Promise((resolve) => setTimeout(resolve, 500));
      const end = await counters(browser);
      drags.push({ resizes: end.resizes - start.resizes, frames: end.frames - start.frames });
    }

    const mib = (values: number[]) => values.map((v) => v);
    const rateMiB = rates.map((r) => r / (1024 * 1024));
    const grown = after.map((a, i) => a - before[i]!);
    const counted = drags.every((d) => d.resizes >= 0) && (await counters(browser)).resizes >= 0;
    const perFrame = drags.map((d) => d.resizes / Math.max(1, d.frames));
    console.log(
      `\n${'terminal panel (real program)'.padEnd(48)} ${['min', 'median', 'max'].map((h) => h.padStart(9)).join(' ')}`,
    );
    console.log(row('cat 100 MB: MiB/s painted', rateMiB));
    console.log(
      row(
        '  ratio to the 20 MB/s target',
        rates.map((r) => r / TARGET_BYTES_PER_S),
        2,
      ),
    );
    console.log(row('web process RSS before cat (MiB)', mib(before)));
    console.log(row('web process RSS after cat (MiB)', mib(after)));
    console.log(row('  growth (MiB; limit 100)', grown));
    console.log(
      row(
        '  ratio of growth to the limit',
        grown.map((g) => g / MEMORY_SLACK_MIB),
        2,
      ),
    );
    if (!counted) console.log('2 s divider drag: the bridge refused the counting wrapper; resizes not counted');
    else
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
    if (counted) console.log(row('  resizes per frame (limit 1)', perFrame, 2));
  } finally {
    await road.stop();
  }
});
