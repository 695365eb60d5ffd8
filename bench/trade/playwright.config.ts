import { defineConfig } from '@playwright/test';
import { browserBenchConfig } from '../support/browserBench';

// The trade manager measurement, with the browser tests' fixtures (built pages, shell stand-in, engine and
// remote stand-ins).
export default defineConfig(browserBenchConfig('trade', 'trade.measure.ts', { viewport: { width: 1600, height: 1000 } }));
