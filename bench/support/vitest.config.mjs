// Runs a bench's measurements as one Vitest file in Node, so that the interface's TypeScript modules load as the
// unit tests load them. The bench's folder comes as `--root`; its measurements are in measure.ts there.
export default {
  test: {
    include: ['measure.ts'],
    environment: 'node',
    globals: true,
    testTimeout: 300_000,
  },
};
