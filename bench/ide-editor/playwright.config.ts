import { defineConfig } from '@playwright/test';
import { browserBenchConfig } from '../support/browserBench';

// The editor measurement, on the gallery build's editor page.
export default defineConfig(browserBenchConfig('ide-editor', 'editor.measure.ts', { viewport: { width: 1440, height: 900 } }));
