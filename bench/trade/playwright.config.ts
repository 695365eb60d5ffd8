import { defineConfig } from '@playwright/test';

// The trade manager measurement in the system's Chromium, with the browser tests' fixtures (built pages, shell
// stand-in, engine and remote stand-ins); no browser is ever downloaded.
export default defineConfig({
  testDir: '.',
  testMatch: 'trade.measure.ts',
  outputDir: '../../tests/e2e/output/bench-trade',
  reporter: 'list',
  workers: 1,
  timeout: 600_000,
  use: {
    browserName: 'chromium',
    headless: true,
    viewport: { width: 1600, height: 1000 },
    launchOptions: {
      executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run', '--disable-sync'],
    },
  },
});
