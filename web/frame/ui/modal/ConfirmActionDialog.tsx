import { Trash } from 'iconsax-react';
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
}

/** A destructive question whose confirmed action runs in the dialog: it stays put until the action settles. */
export function ConfirmActionDialog({
  open,
  onClose,
  title,
  description,
  confirmLabel,
  onConfirm,
}: ConfirmActionDialogProps) {
  const { busy, run } = useBusy();
  const confirm = () =>
    void run(async () => {
      try {
        await onConfirm();
      } catch {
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
    />
  );
}
