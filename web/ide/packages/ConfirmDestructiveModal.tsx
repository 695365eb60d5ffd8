// A small dialog of destructive intent: a failing confirmation keeps it open.

import { Trash } from 'iconsax-react';
import { useEffect, useState } from 'react';
import { Button, Modal } from '../../frame';

export interface ConfirmDestructiveModalProps {
  open: boolean;
  onClose(): void;
  title: string;
  description: string;
  confirmLabel: string;
  /** A thrown error keeps the dialog open. */
  onConfirm(): Promise<void>;
}

export function ConfirmDestructiveModal({
  open,
  onClose,
  title,
  description,
  confirmLabel,
  onConfirm,
}: ConfirmDestructiveModalProps) {
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!open) setBusy(false);
  }, [open]);

  const confirm = async () => {
    setBusy(true);
    let done = false;
    try {
      await onConfirm();
      done = true;
    } catch {
      // Stays open: the caller has said why.
    } finally {
      setBusy(false);
    }
    if (done) onClose();
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      size="sm"
      intent="destructive"
      icon={<Trash size={24} variant="Bulk" color="currentColor" />}
      title={title}
      description={description}
      footer={
        <div className="flex w-full justify-end gap-3">
          <Button variant="secondary" size="sm" disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button variant="danger" size="sm" disabled={busy} isLoading={busy} onClick={() => void confirm()}>
            {confirmLabel}
          </Button>
        </div>
      }
    />
  );
}
