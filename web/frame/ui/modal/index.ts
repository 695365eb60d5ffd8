export { Modal } from './Modal';
export type { ModalProps } from './Modal';
export { ConfirmDialog } from './ConfirmDialog';
export type { ConfirmDialogProps } from './ConfirmDialog';
export { ModalStyles } from './ModalStyles';
export type { ModalIntent, ModalSize } from './ModalStyles';
export { lockBodyScroll } from './scrollLock';
export { ConfirmActionDialog } from './ConfirmActionDialog';
export type { ConfirmActionDialogProps } from './ConfirmActionDialog';
