import { defineConfig } from '@playwright/test';
import dashboard from '../dashboard/playwright.config';

// The editor measurement, in the system's Chromium as the dashboard's is, on the gallery build's editor page.
export default defineConfig({
  ...dashboard,
  testMatch: 'editor.measure.ts',
  outputDir: '../../tests/e2e/output/bench-ide-editor',
});
