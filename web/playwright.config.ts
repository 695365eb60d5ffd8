import { defineConfig } from '@playwright/test';

// Browser tests run against the built pages in dist/ (served by the tests themselves) with the
// system's Chromium; no browser is ever downloaded.
export default defineConfig({
  testDir: '../tests/e2e',
  outputDir: '../tests/e2e/output',
  reporter: 'list',
  forbidOnly: !!process.env.CI,
  retries: 0,
  // Several suites build or serve the interface per worker; more workers than this only compete for the CPU.
  workers: 2,
  // Under load a page build or a first paint can be slow; a hang still fails well within the run.
  timeout: 60_000,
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
