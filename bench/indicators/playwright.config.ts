import { defineConfig } from '@playwright/test';
import { browserBenchConfig } from '../support/browserBench';

// The indicator worker's request against its compute, and a streamed bar's work, in the system's Chromium.
export default defineConfig(browserBenchConfig('indicators', ['worker.measure.ts', 'stream.measure.ts']));
