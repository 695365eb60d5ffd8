import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger, Refresh, Tooltip } from '../../frame';
import { BootstrapGlyph } from './BootstrapGlyph';

export const SYNC_FROM_DISK_TOOLTIP = 'Reload file list from disk (e.g. after adding files in the file manager)';

export interface IdeFilesPanelHeaderProps {
  workspaceReady: boolean;
  canAddFiles?: boolean;
  menuOpen: boolean;
  onMenuOpenChange: (open: boolean) => void;
  onNewFile: () => void;
  onNewFolder: () => void;
  onOpenWorkspaceFolderModal: () => void;
  onSyncFromDisk: () => void;
}

const headerButtonClass =
  'rounded-sm border-0 bg-transparent p-1.5 text-text-secondary hover:bg-bg-hover hover:text-text-primary disabled:cursor-not-allowed disabled:opacity-40';

/** The row of workspace actions over the tree: the folder dialog, the resync, and the New File/Folder menu. */
export function IdeFilesPanelHeader({
  workspaceReady,
  canAddFiles = false,
  menuOpen,
  onMenuOpenChange,
  onNewFile,
  onNewFolder,
  onOpenWorkspaceFolderModal,
  onSyncFromDisk,
}: IdeFilesPanelHeaderProps) {
  const enabled = workspaceReady && canAddFiles;
  const disabledTip = !workspaceReady
    ? 'Workspace loading…'
    : 'Pick a workspace folder first (workspace button on the left)';
  const closeMenuThen = (action: () => void) => () => {
    onMenuOpenChange(false);
    action();
  };
  return (
    <div className="flex items-center justify-end gap-1">
      <Tooltip content="Workspace Folder" position="bottom">
        <button
          type="button"
          className={headerButtonClass}
          aria-label="Workspace Folder"
          onClick={closeMenuThen(onOpenWorkspaceFolderModal)}
        >
          <BootstrapGlyph name="hdd-rack-fill" />
        </button>
      </Tooltip>
      <Tooltip content={enabled ? SYNC_FROM_DISK_TOOLTIP : disabledTip} position="bottom">
        <button
          type="button"
          className={headerButtonClass}
          aria-label="Sync from disk"
          disabled={!enabled}
          onClick={closeMenuThen(onSyncFromDisk)}
        >
          <Refresh size={14} color="currentColor" aria-hidden="true" />
        </button>
      </Tooltip>
      <Tooltip content={enabled ? 'Workspace file actions' : disabledTip} position="bottom">
        <DropdownMenu open={menuOpen} onOpenChange={onMenuOpenChange}>
          <DropdownMenuTrigger asChild>
            <button type="button" className={headerButtonClass} aria-label="Workspace file actions" disabled={!enabled}>
              <BootstrapGlyph name="three-dots-vertical" />
            </button>
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end" minWidth={150}>
            <DropdownMenuItem icon={<BootstrapGlyph name="plus-lg" />} onSelect={closeMenuThen(onNewFile)}>
              New File
            </DropdownMenuItem>
            <DropdownMenuItem icon={<BootstrapGlyph name="folder-plus" />} onSelect={closeMenuThen(onNewFolder)}>
              New Folder
            </DropdownMenuItem>
            <DropdownMenuItem icon={<Refresh size={14} color="currentColor" />} onSelect={closeMenuThen(onSyncFromDisk)}>
              Sync from disk
            </DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      </Tooltip>
    </div>
  );
}
