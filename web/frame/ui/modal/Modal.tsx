import { useEffect, useLayoutEffect, useRef, type MouseEvent, type ReactElement, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { Button } from '../button';
import { joinClassNames } from '../classNames';
import { CloseIcon } from '../form/CloseIcon';
import { ModalStyles, type ModalIntent, type ModalSize } from './ModalStyles';
import { lockBodyScroll } from './scrollLock';

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  size?: ModalSize;
  title?: string;
  description?: string;
  icon?: ReactElement;
  intent?: ModalIntent;
  footer?: ReactNode;
  closeOnOverlay?: boolean;
  closeOnEscape?: boolean;
  hideClose?: boolean;
  className?: string;
  bodyClassName?: string;
  children?: ReactNode;
}

/** A dialog over the whole window, rendered into the document body while `open` is true. */
export function Modal({
  open,
  onClose,
  size = 'md',
  title,
  description,
  icon,
  intent = 'default',
  footer,
  closeOnOverlay = true,
  closeOnEscape = true,
  hideClose = false,
  className,
  bodyClassName,
  children,
}: ModalProps) {
  // The latest handler and flag, so that the document listener need not be replaced on each render.
  const latest = useRef({ onClose, closeOnEscape });
  useLayoutEffect(() => {
    latest.current = { onClose, closeOnEscape };
  });
  const pressStartedOnOverlay = useRef(false);
  const panel = useRef<HTMLDivElement>(null);

  // Keys typed while the dialog opens must not reach what lies behind it (an editor would change its file):
  // whatever held the focus outside the dialog lets it go. The dialog itself takes it only where a field of
  // its own asks for it.
  useLayoutEffect(() => {
    if (!open) return;
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && focused !== document.body && !panel.current?.contains(focused)) focused.blur();
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const release = lockBodyScroll();
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && latest.current.closeOnEscape) latest.current.onClose();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('keydown', onKeyDown);
      release();
    };
  }, [open]);

  if (!open) return null;

  // A click closes only when it both started and ended on the overlay itself, so that selecting
  // text in the panel and letting go outside it does not close the dialog.
  const onOverlayMouseDown = (event: MouseEvent) => {
    pressStartedOnOverlay.current = event.target === event.currentTarget;
  };
  const onOverlayClick = (event: MouseEvent) => {
    const onOverlay = event.target === event.currentTarget && pressStartedOnOverlay.current;
    pressStartedOnOverlay.current = false;
    if (onOverlay && closeOnOverlay) onClose();
  };

  return createPortal(
    <div className={ModalStyles.overlay} onMouseDown={onOverlayMouseDown} onClick={onOverlayClick}>
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={title ? 'modal-title' : undefined}
        className={joinClassNames(ModalStyles.panel, ModalStyles.sizes[size] ?? ModalStyles.sizes.md, className)}
      >
        {!hideClose && (
          <Button
            variant="secondary"
            size="sm"
            iconOnly
            icon={<CloseIcon width={20} height={20} />}
            aria-label="Close modal"
            className={ModalStyles.close}
            onClick={onClose}
          />
        )}
        {icon && (
          <div className={joinClassNames(ModalStyles.iconBox, ModalStyles.intents[intent] ?? ModalStyles.intents.default)}>
            {icon}
          </div>
        )}
        {(title || description) && (
          <div className={icon ? ModalStyles.headerBelowIcon : ModalStyles.header}>
            {title && (
              <h2 id="modal-title" className={ModalStyles.title}>
                {title}
              </h2>
            )}
            {description && <p className={ModalStyles.description}>{description}</p>}
          </div>
        )}
        {children && <div className={joinClassNames(ModalStyles.body, bodyClassName)}>{children}</div>}
        {footer && <div className={ModalStyles.footer}>{footer}</div>}
      </div>
    </div>,
    document.body,
  );
}
