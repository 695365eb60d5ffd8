import { defineConfig } from '@playwright/test';

// The workbench keystroke measurement in the program's own web view (WebKitGTK), driven through
// WebKitWebDriver as the real-program tests are; Playwright is only the runner here.
export default defineConfig({
  testDir: '.',
  testMatch: 'program.measure.ts',
  outputDir: '../../../tests/e2e-app/output/bench-ide-editor',
  reporter: 'list',
  workers: 1,
  timeout: 900_000,
});
