import { defineConfig } from '@playwright/test';
import { browserBenchConfig } from '../support/browserBench';

// The hub flood measurement, on a page of the browser tests' gallery build.
export default defineConfig(browserBenchConfig('forward-hub', 'hub.measure.ts', { viewport: { width: 1280, height: 900 }, timeout: 900_000 }));
