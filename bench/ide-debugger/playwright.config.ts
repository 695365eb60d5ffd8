import { defineConfig } from '@playwright/test';

// The debugger inspector measurement in the system's Chromium, on the browser tests' gallery page; no browser
// is ever downloaded.
export default defineConfig({
  testDir: '.',
  testMatch: '*.measure.ts',
  outputDir: '../../tests/e2e/output/bench-ide-debugger',
  reporter: 'list',
  workers: 1,
  timeout: 900_000,
  use: {
    browserName: 'chromium',
    headless: true,
    viewport: { width: 1280, height: 900 },
    launchOptions: {
      executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run', '--disable-sync'],
    },
  },
});
