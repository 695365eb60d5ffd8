import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Button, ConfirmActionDialog, Input, Modal } from '../../frame';
import { fileNameRefusal } from '../../workspace';
import { deleteFolderDescription, folderNameCharacters } from './fileTree';

type ValidateName = (name: string) => string | null | undefined | void;

/** The caller's test behind the rule every file name meets: the disk holds it as typed. */
export function fileNameValidator(validateName?: ValidateName): ValidateName {
  return (name) => fileNameRefusal(name) ?? validateName?.(name);
}

export interface NameEntryTexts {
  title: string;
  description: string;
  label: string;
  placeholder?: string;
  emptyError: string;
  confirm: string;
}

interface NameEntryModalProps {
  open: boolean;
  onClose: () => void;
  texts: NameEntryTexts;
  /** The field's text each time the dialog opens. */
  initialName?: string;
  /** Applied to every typed or pasted text (the folder-name character rule). */
  filter?: (text: string) => string;
  onSubmit: (name: string) => void;
  validateName?: ValidateName;
}

/** A dialog that asks for one name: refusals keep it open with the typed name and say why. */
export function NameEntryModal({
  open,
  onClose,
  texts,
  initialName = '',
  filter,
  onSubmit,
  validateName,
}: NameEntryModalProps) {
  const [name, setName] = useState('');
  const [error, setError] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setName(filter ? filter(initialName) : initialName);
    setError(null);
    const frame = requestAnimationFrame(() => field.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [open, initialName, filter]);

  const close = () => {
    setName('');
    setError(null);
    onClose();
  };

  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    const trimmed = name.trim();
    if (trimmed === '') {
      setError(texts.emptyError);
      return;
    }
    const refusal = validateName?.(trimmed);
    if (refusal) {
      setError(refusal);
      return;
    }
    onSubmit(trimmed);
    close();
  };

  return (
    <Modal
      open={open}
      onClose={close}
      size="sm"
      title={texts.title}
      description={texts.description}
      footer={
        <div className="flex w-full justify-end gap-3">
          <Button variant="secondary" size="sm" onClick={close}>
            Cancel
          </Button>
          <Button variant="primary" size="sm" onClick={() => submit()}>
            {texts.confirm}
          </Button>
        </div>
      }
    >
      <form onSubmit={submit} noValidate>
        <Input
          ref={field}
          label={texts.label}
          placeholder={texts.placeholder}
          value={name}
          error={error ?? undefined}
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => {
            setName(filter ? filter(event.target.value) : event.target.value);
            setError(null);
          }}
        />
      </form>
    </Modal>
  );
}

export const NEW_FILE_TEXTS: NameEntryTexts = {
  title: 'New file',
  description: 'Include the extension you want (e.g. .py, .json). Nothing is added automatically.',
  label: 'File name',
  placeholder: 'e.g. strategy.py or data.json',
  emptyError: 'Enter a file name.',
  confirm: 'Create',
};

export const NEW_FOLDER_TEXTS: NameEntryTexts = {
  title: 'New folder',
  description: 'Letters, numbers, and underscores only. Used for import paths when you run code.',
  label: 'Folder name',
  placeholder: 'e.g. library_files',
  emptyError: 'Enter a folder name.',
  confirm: 'Create',
};

export const RENAME_TEXTS: Record<'file' | 'folder', NameEntryTexts> = {
  file: {
    title: 'Rename file',
    description: 'Updates the name shown in the sidebar and editor tab.',
    label: 'File name',
    emptyError: 'Enter a file name.',
    confirm: 'Save',
  },
  folder: {
    title: 'Rename folder',
    description: 'Updates the folder label in the file list.',
    label: 'Folder name',
    emptyError: 'Enter a folder name.',
    confirm: 'Save',
  },
};

export interface NewEntryModalProps {
  open: boolean;
  onClose: () => void;
  onCreate: (name: string) => void;
  validateName?: ValidateName;
}

export function NewFileModal({ open, onClose, onCreate, validateName }: NewEntryModalProps) {
  return (
    <NameEntryModal
      open={open}
      onClose={onClose}
      texts={NEW_FILE_TEXTS}
      onSubmit={onCreate}
      validateName={fileNameValidator(validateName)}
    />
  );
}

export function NewFolderModal({ open, onClose, onCreate, validateName }: NewEntryModalProps) {
  return (
    <NameEntryModal
      open={open}
      onClose={onClose}
      texts={NEW_FOLDER_TEXTS}
      filter={folderNameCharacters}
      onSubmit={onCreate}
      validateName={validateName}
    />
  );
}

export interface RenameEntryModalProps {
  open: boolean;
  onClose: () => void;
  kind: 'file' | 'folder';
  initialName: string;
  onConfirm: (name: string) => void;
  validateName?: ValidateName;
}

export function RenameEntryModal({ open, onClose, kind, initialName, onConfirm, validateName }: RenameEntryModalProps) {
  return (
    <NameEntryModal
      open={open}
      onClose={onClose}
      texts={RENAME_TEXTS[kind]}
      initialName={initialName}
      filter={kind === 'folder' ? folderNameCharacters : undefined}
      onSubmit={onConfirm}
      validateName={kind === 'file' ? fileNameValidator(validateName) : validateName}
    />
  );
}

function ConfirmDeleteModal({
  open,
  onClose,
  title,
  description,
  onConfirm,
}: {
  open: boolean;
  onClose: () => void;
  title: string;
  description: string;
  onConfirm: () => void;
}) {
  return (
    <ConfirmActionDialog
      open={open}
      onClose={onClose}
      title={title}
      description={description}
      confirmLabel="Delete"
      onConfirm={async () => onConfirm()}
    />
  );
}

export interface DeleteFileModalProps {
  open: boolean;
  onClose: () => void;
  fileTitle: string;
  onConfirm: () => void;
}

export function DeleteFileModal({ open, onClose, fileTitle, onConfirm }: DeleteFileModalProps) {
  return (
    <ConfirmDeleteModal
      open={open}
      onClose={onClose}
      title="Delete file?"
      description={`This will close "${fileTitle}" and remove it from the workspace. This cannot be undone.`}
      onConfirm={onConfirm}
    />
  );
}

export interface DeleteFolderModalProps {
  open: boolean;
  onClose: () => void;
  folderName: string;
  fileCount: number;
  onConfirm: () => void;
}

export function DeleteFolderModal({ open, onClose, folderName, fileCount, onConfirm }: DeleteFolderModalProps) {
  return (
    <ConfirmDeleteModal
      open={open}
      onClose={onClose}
      title="Delete folder?"
      description={deleteFolderDescription(folderName, fileCount)}
      onConfirm={onConfirm}
    />
  );
}
