import { defineConfig } from '@playwright/test';
import { browserBenchConfig } from '../support/browserBench';

// The indicator worker's request against its compute, in the system's Chromium.
export default defineConfig(browserBenchConfig('indicators', 'worker.measure.ts'));
