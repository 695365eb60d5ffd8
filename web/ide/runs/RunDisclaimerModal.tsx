// The disclaimer about running code unsandboxed: before a run ("run", with the skip checkbox) or on its own
// from the IDE menu bar ("info").

import { useEffect, useState } from 'react';
import { Button, Checkbox, Modal } from '../../frame';
import { RUN_DISCLAIMER_SKIP_KEY } from '../workbench/workbenchRules';

export interface RunDisclaimerModalProps {
  open: boolean;
  onClose(): void;
  variant?: 'info' | 'run';
  onAcknowledgeRun?(): void;
}

export const RUN_DISCLAIMER_TEXTS = {
  title: 'Disclaimer',
  execution:
    'Orvantelix runs your Python strategies on your machine, using your operating system user account. Execution is not sandboxed: scripts can read and write files you can access, use the network, and run other programs.',
  trust:
    'This is appropriate when you trust the code you write. Do not run untrusted scripts or share your workspace on a machine others can access unless you accept that risk.',
  responsibility: 'You are responsible for code you run, packages you install, and any data you send to external services.',
  skip: "Don't show this again.",
  acknowledge: 'I understand',
} as const;

export function RunDisclaimerModal({ open, onClose, variant = 'info', onAcknowledgeRun }: RunDisclaimerModalProps) {
  const [skip, setSkip] = useState(false);
  // Unticked each time the dialog opens.
  useEffect(() => {
    if (open) setSkip(false);
  }, [open]);

  const acknowledge = () => {
    if (variant === 'run') {
      if (skip) {
        try {
          window.localStorage.setItem(RUN_DISCLAIMER_SKIP_KEY, '1');
        } catch {
          // Not stored: the disclaimer shows again next time.
        }
      }
      onAcknowledgeRun?.();
    }
    onClose();
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      size="md"
      title={RUN_DISCLAIMER_TEXTS.title}
      footer={
        <Button variant="primary" fullWidth onClick={acknowledge}>
          {RUN_DISCLAIMER_TEXTS.acknowledge}
        </Button>
      }
    >
      <div className="flex flex-col gap-3 text-sm">
        <p className="text-text-primary">{RUN_DISCLAIMER_TEXTS.execution}</p>
        <p className="text-text-primary">{RUN_DISCLAIMER_TEXTS.trust}</p>
        <p className="text-text-tertiary">{RUN_DISCLAIMER_TEXTS.responsibility}</p>
        {variant === 'run' ? <Checkbox label={RUN_DISCLAIMER_TEXTS.skip} checked={skip} onChange={setSkip} /> : null}
      </div>
    </Modal>
  );
}

export default RunDisclaimerModal;
