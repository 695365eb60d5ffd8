import { Edit2, Folder, FolderOpen } from 'iconsax-react';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger, joinClassNames } from '../../frame';
import type { IdeFolder, IdeTab } from '../naming/types';
import { BootstrapGlyph } from './BootstrapGlyph';
import { FileTypeIcon } from './FileTypeIcon';
import { rowIndentPx, treeIndex } from './fileTree';

const rowClass = 'group relative flex h-7 min-w-0 items-center gap-1.5 rounded-sm pr-1 text-sm';
const rowActionClass =
  'shrink-0 rounded-sm p-1 text-text-tertiary opacity-40 transition-opacity group-hover:opacity-100 hover:bg-bg-hover hover:text-text-primary focus-visible:opacity-100 disabled:cursor-not-allowed';

export interface FileRowProps {
  tab: IdeTab;
  isActive: boolean;
  onSelect: (tabId: string) => void;
  onRename: (tab: IdeTab) => void;
  onDelete: (tab: IdeTab) => void;
  variant: 'root' | 'nested';
  paddingLeft?: number;
}

/** One file: its icon and title (which opens it), then its rename and delete buttons. */
export function FileRow({ tab, isActive, onSelect, onRename, onDelete, variant, paddingLeft }: FileRowProps) {
  return (
    <div
      data-testid="ide-file-row"
      data-variant={variant}
      aria-current={isActive ? 'true' : undefined}
      className={joinClassNames(
        rowClass,
        // Rows out of view skip layout and paint: a tree of thousands of files stays quick to show.
        '[contain-intrinsic-size:auto_28px] [content-visibility:auto]',
        isActive ? 'bg-bg-elevated text-text-primary' : 'text-text-secondary hover:bg-bg-hover',
      )}
      style={{ paddingLeft: paddingLeft ?? rowIndentPx(0) }}
    >
      {isActive && <span aria-hidden="true" className="absolute inset-y-1 left-0 w-0.5 rounded-full bg-accent-primary" />}
      <FileTypeIcon name={tab.title} />
      <button
        type="button"
        data-testid="ide-file-title"
        className="min-w-0 flex-1 truncate text-left"
        title={tab.title}
        onClick={() => onSelect(tab.tabId)}
      >
        {tab.title}
      </button>
      <button
        type="button"
        className={rowActionClass}
        title="Rename file"
        aria-label={`Rename ${tab.title}`}
        onClick={(event) => {
          event.stopPropagation();
          onRename(tab);
        }}
      >
        <Edit2 size={14} color="currentColor" aria-hidden="true" />
      </button>
      <button
        type="button"
        className={rowActionClass}
        title="Delete file"
        aria-label={`Delete ${tab.title}`}
        onClick={(event) => {
          event.stopPropagation();
          onDelete(tab);
        }}
      >
        <BootstrapGlyph name="x-lg" size={12} />
      </button>
    </div>
  );
}

export interface FolderActionsMenuProps {
  folder: IdeFolder;
  workspaceReady: boolean;
  canAddFiles: boolean;
  onNewFile: () => void;
  onNewSubfolder: () => void;
  onRename: () => void;
  onDelete: () => void;
}

/** The folder's three-dots menu; its click never toggles the folder. */
export function FolderActionsMenu({
  folder,
  workspaceReady,
  canAddFiles,
  onNewFile,
  onNewSubfolder,
  onRename,
  onDelete,
}: FolderActionsMenuProps) {
  const addEnabled = workspaceReady && canAddFiles;
  const addHint = workspaceReady && !canAddFiles ? 'Pick a workspace folder first' : undefined;
  return (
    <span onClick={(event) => event.stopPropagation()} className="shrink-0">
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <button
            type="button"
            className={rowActionClass}
            title="Folder actions"
            aria-label={`Actions for folder ${folder.name}`}
            disabled={!workspaceReady}
          >
            <BootstrapGlyph name="three-dots-vertical" size={12} />
          </button>
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end" minWidth={200}>
          <span className="block" title={addHint}>
            <DropdownMenuItem icon={<BootstrapGlyph name="plus-lg" />} disabled={!addEnabled} onSelect={onNewFile}>
              New File
            </DropdownMenuItem>
          </span>
          <span className="block" title={addHint}>
            <DropdownMenuItem icon={<BootstrapGlyph name="folder-plus" />} disabled={!addEnabled} onSelect={onNewSubfolder}>
              New Subfolder
            </DropdownMenuItem>
          </span>
          <DropdownMenuItem icon={<Edit2 size={14} color="currentColor" />} onSelect={onRename}>
            Rename Folder
          </DropdownMenuItem>
          <DropdownMenuItem icon={<BootstrapGlyph name="x-lg" />} destructive onSelect={onDelete}>
            Delete Folder
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
    </span>
  );
}

export interface FolderNodeProps {
  folder: IdeFolder;
  depth: number;
  folders: readonly IdeFolder[];
  tabs: readonly IdeTab[];
  activeTabId: string | null;
  workspaceReady: boolean;
  canAddFiles: boolean;
  searchActive: boolean;
  isFolderExpanded: (folderId: string) => boolean;
  toggleFolderExpanded: (folderId: string) => void;
  handleSelect: (tabId: string) => void;
  openRenameFile: (tab: IdeTab) => void;
  openDeleteModal: (tab: IdeTab) => void;
  openNewFileInFolder: (folderId: string) => void;
  openNewSubfolderModal: (folderId: string) => void;
  openRenameFolder: (folder: IdeFolder) => void;
  openDeleteFolderModal: (folder: IdeFolder) => void;
}

/** One folder with everything under it: its subfolders (drawn the same way, one level deeper), then its files. */
export function FolderNode(props: FolderNodeProps) {
  const { folder, depth, folders, tabs, activeTabId, searchActive, isFolderExpanded, toggleFolderExpanded } = props;
  const expanded = searchActive || isFolderExpanded(folder.id);
  const FolderIcon = expanded ? FolderOpen : Folder;
  const childIndent = rowIndentPx(depth + 1);
  const index = treeIndex(folders, tabs);
  return (
    <div role="group" data-testid="ide-folder" data-folder-name={folder.name}>
      <div
        role="button"
        tabIndex={0}
        aria-expanded={expanded}
        aria-label={`${expanded ? 'Collapse' : 'Expand'} folder ${folder.name}`}
        className={joinClassNames(rowClass, 'cursor-pointer text-text-secondary hover:bg-bg-hover')}
        style={{ paddingLeft: rowIndentPx(depth) }}
        onClick={() => toggleFolderExpanded(folder.id)}
        onKeyDown={(event) => {
          if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
          event.preventDefault();
          toggleFolderExpanded(folder.id);
        }}
      >
        <FolderIcon size={16} color="currentColor" aria-hidden="true" className="shrink-0" />
        <span data-testid="ide-folder-name" className="min-w-0 flex-1 truncate" title={folder.name}>
          {folder.name}
        </span>
        <FolderActionsMenu
          folder={folder}
          workspaceReady={props.workspaceReady}
          canAddFiles={props.canAddFiles}
          onNewFile={() => props.openNewFileInFolder(folder.id)}
          onNewSubfolder={() => props.openNewSubfolderModal(folder.id)}
          onRename={() => props.openRenameFolder(folder)}
          onDelete={() => props.openDeleteFolderModal(folder)}
        />
      </div>
      {expanded && (
        <>
          {(index.foldersIn.get(folder.id) ?? []).map((child) => (
            <FolderNode key={child.id} {...props} folder={child} depth={depth + 1} />
          ))}
          {(index.filesIn.get(folder.id) ?? []).map((tab) => (
            <FileRow
              key={tab.tabId}
              tab={tab}
              isActive={tab.tabId === activeTabId}
              onSelect={props.handleSelect}
              onRename={props.openRenameFile}
              onDelete={props.openDeleteModal}
              variant="nested"
              paddingLeft={childIndent}
            />
          ))}
        </>
      )}
    </div>
  );
}
