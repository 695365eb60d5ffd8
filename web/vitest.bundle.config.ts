import { defineConfig } from 'vitest/config';

// The check of the production bundle; it reads dist/, so it runs after "npm run build", not with the unit tests.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['buildtools/*.check.ts'],
  },
});
