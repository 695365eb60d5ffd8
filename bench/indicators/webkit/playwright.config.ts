import { defineConfig } from '@playwright/test';

// The indicator requests in the program's own web view (WebKitGTK), driven through WebKitWebDriver as the
// real-program tests are; Playwright is only the runner here.
export default defineConfig({
  testDir: '.',
  testMatch: 'program.measure.ts',
  outputDir: '../../../tests/e2e-app/output/bench-indicators',
  reporter: 'list',
  workers: 1,
  timeout: 2_400_000,
});
