// The bulk run editor on one cloud runner.
import { useState } from 'react';
import { BulkForwardNewRunModal, type BulkForwardNewRunModalProps } from '../autotrading/BulkForwardNewRunModal';
import { createCloudBulkTransport } from '../autotrading/bulkTransports';
import type { CloudRunner } from './cloudRunners';

/** The runner's transport is made once per mounting, so a re-render never reloads the saved run. */
export function CloudBulkRunEditorModal({
  creds,
  ...props
}: Omit<BulkForwardNewRunModalProps, 'transport'> & { creds: CloudRunner }) {
  const [transport] = useState(() => createCloudBulkTransport(creds));
  return <BulkForwardNewRunModal {...props} transport={transport} />;
}
