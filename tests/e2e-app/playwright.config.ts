import { defineConfig } from '@playwright/test';

// The built program, driven through WebKitWebDriver on a display of its own. Playwright is only the test
// runner here: no browser of its own is started or downloaded.
export default defineConfig({
  testDir: '.',
  testMatch: '*.spec.ts',
  outputDir: 'output',
  reporter: 'list',
  forbidOnly: !!process.env.CI,
  retries: 0,
  workers: 1,
  fullyParallel: false,
  // A first start prepares the engine's Python environment, which takes a while on a slow machine.
  timeout: 120_000,
});
