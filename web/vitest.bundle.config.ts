import { defineConfig } from 'vitest/config';
import { machineTestTimeout } from './buildtools/testTimeout.ts';

// The check of the production bundle; it reads dist/, so it runs after "npm run build", not with the unit tests.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['buildtools/*.check.ts'],
    // Some checks bundle or read a large library first; on a machine running the whole build, or the test
    // run's other lanes beside them, that alone can take the runner's default 5 s and more.
    testTimeout: machineTestTimeout(15_000),
  },
});
