import { defineConfig } from '@playwright/test';
import { scaledTime } from '../support/timeScale.ts';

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
  // A first start prepares the engine's Python environment, which takes a while on a slow machine; the limits
  // grow with the machine's cores and load (measured once here, handed to the worker).
  timeout: scaledTime(120_000),
  expect: { timeout: scaledTime(5_000) },
});
