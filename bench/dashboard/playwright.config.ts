import { defineConfig } from '@playwright/test';

// The dashboard measurement in the system's Chromium, with the browser tests' fixtures (built pages, shell
// stand-in, engine and remote stand-ins); no browser is ever downloaded.
export default defineConfig({
  testDir: '.',
  testMatch: 'dashboard.measure.ts',
  outputDir: '../../tests/e2e/output/bench-dashboard',
  reporter: 'list',
  workers: 1,
  timeout: 600_000,
  use: {
    browserName: 'chromium',
    headless: true,
    viewport: { width: 1440, height: 900 },
    launchOptions: {
      executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run', '--disable-sync'],
    },
  },
});
