import { defineConfig } from '@playwright/test';
import { browserBenchConfig } from '../support/browserBench';

// The chart measurement, on a page of its own built from the interface's sources.
export default defineConfig(browserBenchConfig('chart', 'chart.measure.ts', { viewport: { width: 1600, height: 900 } }));
