import { defineConfig } from '@playwright/test';

// The editor measurement in the system's Chromium, on the gallery build's editor page; no browser is ever
// downloaded.
export default defineConfig({
  testDir: '.',
  testMatch: 'editor.measure.ts',
  outputDir: '../../tests/e2e/output/bench-ide-editor',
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
