// The "Save as copy" dialog: a new file with the current file's text under another name.

import { fileNameValidator, NameEntryModal, type NameEntryTexts } from '../files/dialogs';

export const SAVE_AS_TEXTS: NameEntryTexts = {
  title: 'Save as copy',
  description: 'Creates a new file with this name and the same contents as the current file. The original is unchanged.',
  label: 'File name',
  placeholder: 'e.g. strategy_copy.py or config_copy.json',
  emptyError: 'Enter a file name.',
  confirm: 'Save copy',
};

export interface OrvantelixSaveAsModalProps {
  open: boolean;
  onClose(): void;
  onSaveAs(name: string): void;
  suggestedName?: unknown;
  validateName?(name: string): string;
}

export function OrvantelixSaveAsModal({ open, onClose, onSaveAs, suggestedName, validateName }: OrvantelixSaveAsModalProps) {
  return (
    <NameEntryModal
      open={open}
      onClose={onClose}
      texts={SAVE_AS_TEXTS}
      initialName={typeof suggestedName === 'string' ? suggestedName : ''}
      onSubmit={onSaveAs}
      validateName={fileNameValidator(validateName)}
    />
  );
}

export default OrvantelixSaveAsModal;
