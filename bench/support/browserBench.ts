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
