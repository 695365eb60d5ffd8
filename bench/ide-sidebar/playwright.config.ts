import { defineConfig } from '@playwright/test';
import { browserBenchConfig } from '../support/browserBench';

// The Files sidebar measurement, on the gallery build's page.
export default defineConfig(browserBenchConfig('ide-sidebar', 'sidebar.measure.ts', { viewport: { width: 1440, height: 900 } }));
