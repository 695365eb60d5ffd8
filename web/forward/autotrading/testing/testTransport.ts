// A bulk-run transport for unit tests: a run that starts, with the texts the tests look for.

import type { BulkRunTransport } from '../bulkTransports';

export const testTransport = (overrides: Partial<BulkRunTransport> = {}): BulkRunTransport => ({
  fetchEditState: async () => ({}),
  wsRunId: (id) => `bulk:${id}`,
  startBulk: async () => undefined,
  titleNew: 'New Bulk Run',
  titleEdit: 'Edit Bulk Run',
  descriptionNew: '',
  descriptionEdit: '',
  logPrefix: 'bulk forward',
  startedNewMessage: 'started',
  startedEditMessage: 'restarted',
  warnTag: 'test',
  ...overrides,
});
