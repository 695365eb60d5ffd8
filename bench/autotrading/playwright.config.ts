import { defineConfig } from '@playwright/test';
import { browserBenchConfig } from '../support/browserBench';

// The AutoTrading page measurement on a page of its own built from the interface's sources.
export default defineConfig(
  browserBenchConfig('autotrading', 'autotrading.measure.ts', { viewport: { width: 1440, height: 900 } }),
);
