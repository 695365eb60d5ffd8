import { defineConfig } from '@playwright/test';
import { browserBenchConfig } from '../support/browserBench';

// The cloud runner log measurement on a page of its own built from the interface's sources.
export default defineConfig(
  browserBenchConfig('cloud-logs', 'cloudLogs.measure.ts', { viewport: { width: 1440, height: 900 } }),
);
