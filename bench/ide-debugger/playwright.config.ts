import { defineConfig } from '@playwright/test';
import { browserBenchConfig } from '../support/browserBench';

// The debugger inspector measurement, on the browser tests' gallery page, with the output benches' settings.
export default defineConfig(browserBenchConfig('ide-debugger', '*.measure.ts', { viewport: { width: 1280, height: 900 }, timeout: 900_000 }));
