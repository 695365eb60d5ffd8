// Runs the measurements as one Vitest file in Node, so that the interface's TypeScript modules load as the
// unit tests load them.
import { fileURLToPath } from 'node:url';

export default {
  root: fileURLToPath(new URL('.', import.meta.url)),
  test: {
    include: ['measure.ts'],
    environment: 'node',
    globals: true,
    testTimeout: 300_000,
  },
};
