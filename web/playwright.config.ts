import { availableParallelism, loadavg } from 'node:os';
import { defineConfig } from '@playwright/test';

// The suites were written on 8 idle cores. With fewer cores, or more runnable work than cores, their time
// limits grow: a limit only decides how long a test that hangs takes to fail, so erring long costs nothing.
// The workers read the factor (tests/support/timeScale.ts) for the limits the tests give themselves.
const cores = availableParallelism();
const timeScale = Math.min(8, Math.max(1, 8 / cores) * Math.min(3, Math.max(1, loadavg()[0]! / cores)));
process.env.ORV_E2E_TIME_SCALE = String(timeScale);
const scaledTime = (ms: number) => Math.round(ms * timeScale);

// Browser tests run against the built pages in dist/ (served by the tests themselves) with the
// system's Chromium; no browser is ever downloaded.
export default defineConfig({
  testDir: '../tests/e2e',
  outputDir: '../tests/e2e/output',
  reporter: 'list',
  forbidOnly: !!process.env.CI,
  retries: 0,
  // The interface is built once per run and shared by the workers (globalSetup.ts).
  globalSetup: '../tests/e2e/globalSetup.ts',
  // Each worker runs a browser and stand-ins beside its pages: one per two cores, at least two, since much of
  // a test's time is spent waiting on those.
  workers: Math.min(4, Math.max(2, Math.floor(cores / 2))),
  // Under load a first paint can be slow; a hang still fails well within the run.
  timeout: scaledTime(60_000),
  expect: { timeout: scaledTime(5_000) },
  use: {
    browserName: 'chromium',
    headless: true,
    launchOptions: {
      executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-background-networking',
        '--disable-component-update',
        '--no-first-run',
        '--disable-sync',
      ],
    },
  },
});
