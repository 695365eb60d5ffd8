import { createRequire } from 'node:module';
import { availableParallelism } from 'node:os';
import { defineConfig } from '@playwright/test';

// The browser tests' own module (outside this package, so not an ES module), loaded as they load it. It sizes
// every time limit for this machine, measuring once here and handing the factor to the workers.
const { scaledTime } = createRequire(import.meta.url)(
  '../tests/support/timeScale',
) as typeof import('../tests/support/timeScale');

const cores = availableParallelism();

// Browser tests run against the built pages in dist/ (served by the tests themselves) with the
// system's Chromium; no browser is ever downloaded. Its headless shell is the same engine without the
// desktop browser around it: one renderer per page instead of three, half the CPU time of a test.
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
      executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium-headless-shell',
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
