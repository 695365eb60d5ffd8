import { defineConfig } from '@playwright/test';
import { browserBenchConfig } from '../support/browserBench';

// The test results measurement, on a page of its own built from the interface's sources.
export default defineConfig(browserBenchConfig('ide-results', 'results.measure.ts', { viewport: { width: 1600, height: 900 } }));
