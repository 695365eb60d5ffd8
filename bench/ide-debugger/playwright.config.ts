import { defineConfig } from '@playwright/test';
import outputBench from '../ide-output/playwright.config';

// The debugger inspector measurement with the output benches' browser settings (the system's Chromium on the
// browser tests' gallery page; no browser is ever downloaded), from this folder.
export default defineConfig({
  ...outputBench,
  testDir: '.',
  outputDir: '../../tests/e2e/output/bench-ide-debugger',
});
