// The Playwright run every browser bench shares: one worker in the system's Chromium, headless, its output
// beside the browser tests' own; no browser is ever downloaded. Paths are relative to the bench's folder,
// where its configuration file lies.

import type { PlaywrightTestConfig } from '@playwright/test';

export interface BrowserBenchOptions {
  viewport?: { width: number; height: number };
  timeout?: number;
}

export function browserBenchConfig(
  name: string,
  testMatch: string | string[],
  { viewport = { width: 1600, height: 900 }, timeout = 600_000 }: BrowserBenchOptions = {},
): PlaywrightTestConfig {
  return {
    testDir: '.',
    testMatch,
    outputDir: `../../tests/e2e/output/bench-${name}`,
    reporter: 'list',
    workers: 1,
    timeout,
    use: {
      browserName: 'chromium',
      headless: true,
      viewport,
      launchOptions: {
        executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
        args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run', '--disable-sync'],
      },
    },
  };
}

/** One figure's line: minimum, median and maximum, and the ratio of the compared one to the limit. */
export function figureLine(
  name: string,
  values: readonly number[],
  limit: number,
  unit: 'ms' | 's' = 'ms',
  compare: 'median' | 'max' = 'median',
): string {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)] ?? Number.NaN;
  const max = sorted.at(-1) ?? Number.NaN;
  const digits = unit === 's' ? 2 : 1;
  const show = (value: number | undefined) => `${(value ?? Number.NaN).toFixed(digits)} ${unit}`;
  const compared = compare === 'max' ? max : median;
  return `${name} (${sorted.length}): min ${show(sorted[0])}  median ${show(median)}  max ${show(max)}  limit ${limit} ${unit}  ${compare}/limit ${(compared / limit).toFixed(3)}`;
}
