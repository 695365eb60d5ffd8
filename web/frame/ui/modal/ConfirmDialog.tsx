import type { ReactElement, ReactNode } from 'react';
import { Button, type ButtonVariant } from '../button';
import { Modal } from './Modal';
import type { ModalIntent, ModalSize } from './ModalStyles';

export interface ConfirmDialogProps {
  open: boolean;
  /** Cancel, Escape, the overlay or the close button; never called while `busy`. */
  onClose: () => void;
  onConfirm: () => void;
  title: string;
  description?: string;
  confirmLabel: string;
  cancelLabel?: string;
  confirmVariant?: ButtonVariant;
  /**
   * The confirmed action is under way: the confirm button shows its spinner and nothing closes the dialog
   * (no close button, no Escape, no overlay, Cancel disabled), so the action's outcome is always seen.
   */
  busy?: boolean;
  intent?: ModalIntent;
  icon?: ReactElement;
  size?: ModalSize;
  /** Shown between the description and the buttons (an action's failure, for instance). */
  children?: ReactNode;
}

/** A question before an action, with Cancel and one confirm button; it stays put while the action runs. */
export function ConfirmDialog({
  open,
  onClose,
  onConfirm,
  title,
  description,
  confirmLabel,
  cancelLabel = 'Cancel',
  confirmVariant = 'danger',
  busy = false,
  intent = 'default',
  icon,
  size = 'sm',
  children,
}: ConfirmDialogProps) {
  const close = () => {
    if (!busy) onClose();
  };
  return (
    <Modal
      open={open}
      onClose={close}
      size={size}
      intent={intent}
      icon={icon}
      title={title}
      description={description}
      hideClose={busy}
      closeOnOverlay={!busy}
      closeOnEscape={!busy}
      children={children}
      footer={
        <>
          <Button variant="secondary" disabled={busy} onClick={close}>
            {cancelLabel}
          </Button>
          <Button variant={confirmVariant} isLoading={busy} onClick={onConfirm}>
            {confirmLabel}
          </Button>
        </>
      }
    />
  );
}
