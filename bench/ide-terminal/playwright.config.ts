import { defineConfig } from '@playwright/test';

// The terminal panel measurements in the built program; Playwright is only the runner here.
export default defineConfig({
  testDir: '.',
  testMatch: '*.measure.ts',
  outputDir: '../../tests/e2e-app/output/bench-ide-terminal',
  reporter: 'list',
  workers: 1,
  timeout: 900_000,
});
