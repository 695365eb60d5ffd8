import { defineConfig } from '@playwright/test';
import { browserBenchConfig } from '../support/browserBench';

// The indicator worker's request against its compute, and a streamed bar's work, in the system's Chromium.
// A chart of fifteen indicators over 100,000 bars set again and again may take long on a loaded machine.
export default defineConfig(
  browserBenchConfig('indicators', ['worker.measure.ts', 'stream.measure.ts'], { timeout: 2_400_000 }),
);
