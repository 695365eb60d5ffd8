import { defineConfig } from '@playwright/test';
import { browserBenchConfig } from '../support/browserBench';

// The output flood measurements (appends, and a script run through the engine stand-in), on the browser tests'
// gallery page.
export default defineConfig(browserBenchConfig('ide-output', '*.measure.ts', { viewport: { width: 1280, height: 900 }, timeout: 900_000 }));
