import { defineConfig } from '@playwright/test';

// The memory measurements in the built program and its peers; Playwright is only the runner here.
export default defineConfig({
  testDir: '.',
  testMatch: '*.measure.ts',
  outputDir: '../../tests/e2e-app/output/bench-memory',
  reporter: 'list',
  workers: 1,
  timeout: 1_800_000,
});
