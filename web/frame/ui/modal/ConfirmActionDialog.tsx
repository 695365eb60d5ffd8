import { Trash } from '../icons';
import { useEffect, useState } from 'react';
import { useBusy } from '../busy';
import { ConfirmDialog } from './ConfirmDialog';

export interface ConfirmActionDialogProps {
  open: boolean;
  onClose(): void;
  title: string;
  description: string;
  confirmLabel: string;
  /** Closes the dialog when it resolves; a rejection keeps it open for another try (the caller says why). */
  onConfirm(): Promise<unknown>;
  /** When given, a rejection is said inside the dialog with this text of the error. */
  failureText?(error: unknown): string;
}

/** A destructive question whose confirmed action runs in the dialog: it stays put until the action settles. */
export function ConfirmActionDialog({
  open,
  onClose,
  title,
  description,
  confirmLabel,
  onConfirm,
  failureText,
}: ConfirmActionDialogProps) {
  const { busy, run } = useBusy();
  const [failure, setFailure] = useState('');
  useEffect(() => {
    if (open) setFailure('');
  }, [open]);
  const confirm = () =>
    void run(async () => {
      setFailure('');
      try {
        await onConfirm();
      } catch (error) {
        if (failureText) setFailure(failureText(error));
        return;
      }
      onClose();
    });
  return (
    <ConfirmDialog
      open={open}
      onClose={onClose}
      onConfirm={confirm}
      busy={busy}
      intent="destructive"
      icon={<Trash size={24} variant="Bulk" color="currentColor" />}
      title={title}
      description={description}
      confirmLabel={confirmLabel}
    >
      {failure !== '' && (
        <p role="alert" className="text-sm text-[var(--color-error)]">
          {failure}
        </p>
      )}
    </ConfirmDialog>
  );
}
