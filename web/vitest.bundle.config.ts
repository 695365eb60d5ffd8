import { defineConfig } from 'vitest/config';

// The check of the production bundle; it reads dist/, so it runs after "npm run build", not with the unit tests.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['buildtools/*.check.ts'],
    // Some checks bundle or load a large library first; on a machine running the whole build that alone can
    // take the runner's default 5 s.
    testTimeout: 15_000,
  },
});
