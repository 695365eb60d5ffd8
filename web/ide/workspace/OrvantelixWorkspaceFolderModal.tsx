import { useState } from 'react';
import { Button, Modal } from '../../frame';
import { describeError, isDesktopShell } from '../../workspace';
import { shellWorkspaceFs, type WorkspaceFs } from '../../workspace';

export interface OrvantelixWorkspaceFolderModalProps {
  open: boolean;
  onClose: () => void;
  workspaceRootPath: string;
  /** "Save to New Folder…": true when done (the dialog closes), false when refused or cancelled. */
  onSaveToFolder: () => Promise<boolean>;
  /** "Pick a Workspace Folder…": as above. */
  onLoadFromFolder: () => Promise<boolean>;
  loadFromFolderDisabled?: boolean;
  /** Where the reveal goes and what decides the desktop shell (tests hand in their own). */
  services?: { fs: Pick<WorkspaceFs, 'revealItemInDir'>; isDesktopShell(): boolean; alert(message: string): void };
}

export const WORKSPACE_FOLDER_MODAL_TEXTS = {
  title: 'Local Workspace Folder',
  description:
    'Save your editor files to a folder (the folder you pick must be empty), load a folder into the editor (replaces the current workspace), or open the mirror path in your file manager.',
  noFolder:
    'No mirror folder yet. Use Save to folder to write your files somewhere, or Load from folder if you start from an empty scratch workspace.',
  show: 'Show in File Manager',
  opening: 'Opening…',
  chooseFirst: 'Choose a folder first',
  desktopOnly: 'Available in the desktop app',
  revealFailed: 'Could not open folder.',
  save: 'Save to New Folder…',
  load: 'Pick a Workspace Folder…',
  loadDisabled: 'Save your workspace to a folder first (use "Save to folder…"), then you can load from another folder.',
} as const;

const shellServices = {
  get fs() {
    return shellWorkspaceFs;
  },
  isDesktopShell: () => isDesktopShell(),
  alert: (message: string) => window.alert(message),
};

/** The dialog through which the user links the workspace to a folder on disk. */
export function OrvantelixWorkspaceFolderModal({
  open,
  onClose,
  workspaceRootPath,
  onSaveToFolder,
  onLoadFromFolder,
  loadFromFolderDisabled = false,
  services = shellServices,
}: OrvantelixWorkspaceFolderModalProps) {
  const [opening, setOpening] = useState(false);
  const texts = WORKSPACE_FOLDER_MODAL_TEXTS;
  const folder = workspaceRootPath.trim();
  const desktop = services.isDesktopShell();
  const revealTitle = folder === '' ? texts.chooseFirst : !desktop ? texts.desktopOnly : undefined;

  const reveal = async () => {
    setOpening(true);
    try {
      await services.fs.revealItemInDir(folder);
    } catch (error) {
      console.warn('[OrvantelixWorkspaceFolderModal] revealItemInDir:', error);
      services.alert(`${texts.revealFailed}\n\n${describeError(error)}`);
    } finally {
      setOpening(false);
    }
  };
  const run = async (action: () => Promise<boolean>) => {
    if (await action()) onClose();
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      size="lg"
      title={texts.title}
      description={texts.description}
      footer={
        <>
          <Button
            variant="tertiary"
            size="sm"
            disabled={folder === '' || !desktop || opening}
            title={revealTitle}
            onClick={() => void reveal()}
          >
            {opening ? texts.opening : texts.show}
          </Button>
          <Button variant="secondary" size="sm" onClick={() => void run(onSaveToFolder)}>
            {texts.save}
          </Button>
          <Button
            variant="primary"
            size="sm"
            disabled={loadFromFolderDisabled}
            title={loadFromFolderDisabled ? texts.loadDisabled : undefined}
            onClick={() => void run(onLoadFromFolder)}
          >
            {texts.load}
          </Button>
        </>
      }
    >
      {folder === '' ? (
        <p className="text-sm text-[var(--color-text-secondary)]">{texts.noFolder}</p>
      ) : (
        <p className="font-mono text-xs break-all text-[var(--color-text-primary)]">{folder}</p>
      )}
    </Modal>
  );
}
