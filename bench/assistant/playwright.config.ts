import { defineConfig } from '@playwright/test';
import { browserBenchConfig } from '../support/browserBench';

// The chat opening and typing measurement, on the gallery build's page.
export default defineConfig(browserBenchConfig('assistant', 'chat.measure.ts', { viewport: { width: 1440, height: 900 } }));
