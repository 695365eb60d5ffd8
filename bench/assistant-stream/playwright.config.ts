import { defineConfig } from '@playwright/test';
import { browserBenchConfig } from '../support/browserBench';

// The streamed-reply measurement, on the gallery build's page.
export default defineConfig(browserBenchConfig('assistant-stream', 'stream.measure.ts', { viewport: { width: 1440, height: 900 } }));
