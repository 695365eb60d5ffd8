import { defineConfig } from '@playwright/test';
import { browserBenchConfig } from '../support/browserBench';

// The dashboard measurement, with the browser tests' fixtures (built pages, shell stand-in, engine and remote
// stand-ins).
export default defineConfig(browserBenchConfig('dashboard', 'dashboard.measure.ts', { viewport: { width: 1440, height: 900 } }));
