import { defineConfig } from '@playwright/test';
import dashboard from '../dashboard/playwright.config';

// The chat opening and typing measurement, in the system's Chromium as the dashboard's is, on the gallery
// build's page.
export default defineConfig({
  ...dashboard,
  testMatch: 'chat.measure.ts',
  outputDir: '../../tests/e2e/output/bench-assistant',
});
