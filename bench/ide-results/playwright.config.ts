import { defineConfig } from '@playwright/test';

// The test results measurement in the system's Chromium, on a page of its own built from the interface's sources;
// no browser is ever downloaded.
export default defineConfig({
  testDir: '.',
  testMatch: 'results.measure.ts',
  outputDir: '../../tests/e2e/output/bench-ide-results',
  reporter: 'list',
  workers: 1,
  timeout: 600_000,
  use: {
    browserName: 'chromium',
    headless: true,
    viewport: { width: 1600, height: 900 },
    launchOptions: {
      executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run', '--disable-sync'],
    },
  },
});
