import { AnimatePresence, motion } from 'framer-motion';
import { SearchNormal1, SidebarLeft, SidebarRight, useDebouncedValue } from '../frame';
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import { BootstrapGlyph } from './files/BootstrapGlyph';
import { DeleteFileModal, DeleteFolderModal, NewFileModal, NewFolderModal, RenameEntryModal } from './files/dialogs';
import { FileTreeView } from './files/FileTree';
import {
  collapsedFolderLabel,
  folderNamePattern,
  folderSubtreeIds,
  searchQuery,
  treeRows,
  workspaceFolderLabel,
} from './files/fileTree';
import { IdeFilesPanelHeader } from './files/IdeFilesPanelHeader';
import type { IdeFolder, IdeTab } from '../workspace';
import { useIdeWorkspaceActions, useIdeWorkspaceNames, useIdeWorkspaceSelector } from '../workspace';
import { OrvantelixWorkspaceFolderModal } from './workspace/OrvantelixWorkspaceFolderModal';
import { fileNameTakenInFolder, folderNameTakenInParent, hasScratchWork } from '../workspace';
import type { WorkspaceState } from '../workspace';

export interface FilesSidebarState {
  isExpanded: boolean;
  toggle(): void;
}

const FilesSidebarContext = createContext<FilesSidebarState | null>(null);

/** The expanded state of the IDE's files panel; it lasts while the user stays signed in and is not stored. */
export function OrvantelixFilesSidebarProvider({ children }: { children?: ReactNode }) {
  const [isExpanded, setExpanded] = useState(true);
  const value = useMemo(() => ({ isExpanded, toggle: () => setExpanded((open) => !open) }), [isExpanded]);
  return <FilesSidebarContext.Provider value={value}>{children}</FilesSidebarContext.Provider>;
}

export function useOrvantelixFilesSidebar(): FilesSidebarState {
  const state = useContext(FilesSidebarContext);
  if (state === null) throw new Error('useOrvantelixFilesSidebar must be used within OrvantelixFilesSidebarProvider');
  return state;
}

export const FILES_SEARCH_DELAY_MS = 400;
const expandedWidthPx = 250;
const collapsedWidthPx = 48;

type OpenDialog =
  | { kind: 'none' }
  | { kind: 'newFile'; folderId: string | null }
  | { kind: 'newFolder'; parentId: string | null }
  | { kind: 'deleteFile'; tab: IdeTab }
  | { kind: 'deleteFolder'; folder: IdeFolder }
  | { kind: 'rename'; subject: { kind: 'file'; tab: IdeTab } | { kind: 'folder'; folder: IdeFolder } }
  | { kind: 'workspaceFolder' };

/** The scrolling area under the search field (the tree is one of its own). */
const bodyClass = 'min-h-0 flex-1 overflow-y-auto text-sm';

const noDialog: OpenDialog = { kind: 'none' };
const selectScratchWork = (state: WorkspaceState) => hasScratchWork(state.tabs, state.folders);
const fade = { initial: { opacity: 0 }, animate: { opacity: 1 }, exit: { opacity: 0 }, transition: { duration: 0.2 } };

/** The IDE's left column: the workspace as a tree, its search, and the file and folder dialogs. */
export function FilesSidebar() {
  const { isExpanded, toggle } = useOrvantelixFilesSidebar();
  // The tree shows names and folders only: a keystroke leaves the sidebar as it is.
  const workspace = useIdeWorkspaceActions();
  const { workspaceReady, tabs, folders, activeTabId, workspaceRootPath } = useIdeWorkspaceNames();
  // Whether the one default file was edited reads its text.
  const scratchWork = useIdeWorkspaceSelector(selectScratchWork);
  const [search, setSearch] = useState('');
  const delayedSearch = useDebouncedValue(search, FILES_SEARCH_DELAY_MS);
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());
  const [dialog, setDialog] = useState<OpenDialog>(noDialog);
  const [menuOpen, setMenuOpen] = useState(false);

  const rootPath = workspaceRootPath.trim();
  const canAddFiles = rootPath !== '';
  const title = workspaceFolderLabel(workspaceRootPath);
  const titleHover = canAddFiles ? rootPath : undefined;
  const query = searchQuery(delayedSearch);
  const closeDialog = useCallback(() => setDialog(noDialog), []);

  const isFolderExpanded = useCallback((folderId: string) => !collapsed.has(folderId), [collapsed]);
  const toggleFolderExpanded = useCallback((folderId: string) => {
    setCollapsed((current) => {
      const next = new Set(current);
      if (!next.delete(folderId)) next.add(folderId);
      return next;
    });
  }, []);

  const rows = useMemo(() => treeRows(folders, tabs, query, collapsed), [folders, tabs, query, collapsed]);

  const handleSelect = useCallback((tabId: string) => workspace.handleSelect(tabId), [workspace]);
  const openRenameFile = useCallback((tab: IdeTab) => setDialog({ kind: 'rename', subject: { kind: 'file', tab } }), []);
  const openDeleteModal = useCallback((tab: IdeTab) => setDialog({ kind: 'deleteFile', tab }), []);
  const openNewFileInFolder = useCallback((folderId: string) => setDialog({ kind: 'newFile', folderId }), []);
  const openNewSubfolderModal = useCallback((parentId: string) => setDialog({ kind: 'newFolder', parentId }), []);
  const openRenameFolder = useCallback(
    (folder: IdeFolder) => setDialog({ kind: 'rename', subject: { kind: 'folder', folder } }),
    [],
  );
  const openDeleteFolderModal = useCallback((folder: IdeFolder) => setDialog({ kind: 'deleteFolder', folder }), []);

  const folderNameRefusal = (name: string, parentId: string | null, exceptId?: string) => {
    if (!folderNamePattern.test(name)) return 'Use letters, numbers, and underscores only.';
    if (folderNameTakenInParent(folders, name, exceptId, parentId)) {
      return 'A folder with that name already exists in this location.';
    }
    return undefined;
  };
  const fileNameRefusal = (name: string, folderId: string | null, exceptTabId?: string) =>
    fileNameTakenInFolder(tabs, folderId, name, exceptTabId)
      ? 'A file with that name already exists in this location.'
      : undefined;

  const deleteFolder = (folder: IdeFolder) => {
    void workspace.deleteFolder(folder.id);
    setCollapsed((current) => {
      if (!current.has(folder.id)) return current;
      const next = new Set(current);
      next.delete(folder.id);
      return next;
    });
  };

  const rename = dialog.kind === 'rename' ? dialog.subject : null;
  const deletingFolder = dialog.kind === 'deleteFolder' ? dialog.folder : null;
  const deletingFolderFiles = useMemo(() => {
    if (!deletingFolder) return 0;
    const ids = folderSubtreeIds(deletingFolder.id, folders);
    return tabs.filter((tab) => tab.folderId !== null && ids.has(tab.folderId)).length;
  }, [deletingFolder, folders, tabs]);

  const body = !workspaceReady ? (
    <p className={`${bodyClass} px-2 py-3 text-text-tertiary`}>Loading workspace…</p>
  ) : !canAddFiles ? (
    <div className={`${bodyClass} flex flex-col gap-2 px-2 py-3`}>
      <p className="font-semibold text-text-primary">Pick a workspace folder to use the IDE.</p>
      <p className="text-text-tertiary">
        Use the workspace button above to save to an empty folder or load an existing project. Files appear here after you
        link a folder.
      </p>
    </div>
  ) : query !== null && rows.length === 0 ? (
    <p className={`${bodyClass} px-2 py-3 text-text-tertiary`}>No matches</p>
  ) : (
    <FileTreeView
      rows={rows}
      folders={folders}
      tabs={tabs}
      searchActive={query !== null}
      isFolderExpanded={isFolderExpanded}
      activeTabId={activeTabId}
      workspaceReady={workspaceReady}
      canAddFiles={canAddFiles}
      toggleFolderExpanded={toggleFolderExpanded}
      handleSelect={handleSelect}
      openRenameFile={openRenameFile}
      openDeleteModal={openDeleteModal}
      openNewFileInFolder={openNewFileInFolder}
      openNewSubfolderModal={openNewSubfolderModal}
      openRenameFolder={openRenameFolder}
      openDeleteFolderModal={openDeleteFolderModal}
    />
  );

  return (
    <motion.aside
      aria-label="Files"
      className="z-20 flex max-h-[95vh] shrink-0 flex-col overflow-hidden rounded-r-xl border border-l-0 border-[var(--color-border-standard)] bg-[var(--color-bg-card)] text-sm"
      initial={false}
      animate={{ width: isExpanded ? expandedWidthPx : collapsedWidthPx }}
      transition={{ duration: 0.25, ease: 'easeInOut' }}
    >
      <div className={isExpanded ? 'flex items-center gap-2 px-3 pt-3' : 'flex flex-col items-center gap-3 pt-3'}>
        {isExpanded && (
          <h2 className="min-w-0 flex-1 truncate font-semibold text-text-primary" title={titleHover}>
            {title}
          </h2>
        )}
        <button
          type="button"
          onClick={toggle}
          aria-label={isExpanded ? 'Collapse files sidebar' : 'Expand files sidebar'}
          className="shrink-0 rounded-sm p-1 text-text-secondary hover:bg-bg-hover hover:text-text-primary"
        >
          {isExpanded ? (
            <SidebarLeft size={18} color="currentColor" aria-hidden="true" />
          ) : (
            <SidebarRight size={18} color="currentColor" aria-hidden="true" />
          )}
        </button>
        {!isExpanded && (
          <span
            data-testid="files-collapsed-title"
            className="text-xs font-semibold text-text-secondary [writing-mode:vertical-rl]"
            title={titleHover}
          >
            {collapsedFolderLabel(title)}
          </span>
        )}
      </div>
      <AnimatePresence initial={false}>
        {isExpanded && (
          <motion.div key="content" className="flex min-h-0 flex-1 flex-col gap-2 px-3 pb-3 pt-2" {...fade}>
            <IdeFilesPanelHeader
              workspaceReady={workspaceReady}
              canAddFiles={canAddFiles}
              menuOpen={menuOpen}
              onMenuOpenChange={setMenuOpen}
              onNewFile={() => setDialog({ kind: 'newFile', folderId: null })}
              onNewFolder={() => setDialog({ kind: 'newFolder', parentId: null })}
              onOpenWorkspaceFolderModal={() => setDialog({ kind: 'workspaceFolder' })}
              onSyncFromDisk={() => void workspace.resyncWorkspaceWithDiskNow()}
            />
            <label className="flex h-8 items-center gap-2 rounded-sm border border-border-subtle bg-bg-secondary px-2">
              <SearchNormal1 size={14} color="currentColor" aria-hidden="true" className="shrink-0 text-text-tertiary" />
              <input
                type="text"
                value={search}
                placeholder="Search files…"
                aria-label="Search files"
                className="min-w-0 flex-1 bg-transparent text-sm text-text-primary outline-none"
                onChange={(event) => setSearch(event.target.value)}
              />
              {search !== '' && (
                <button
                  type="button"
                  aria-label="Clear search"
                  className="shrink-0 text-text-tertiary hover:text-text-primary"
                  onClick={() => setSearch('')}
                >
                  <BootstrapGlyph name="x-lg" size={12} />
                </button>
              )}
            </label>
            {body}
          </motion.div>
        )}
      </AnimatePresence>
      <NewFileModal
        open={dialog.kind === 'newFile'}
        onClose={closeDialog}
        validateName={(name) => fileNameRefusal(name, dialog.kind === 'newFile' ? dialog.folderId : null)}
        onCreate={(name) => workspace.addTab(dialog.kind === 'newFile' ? dialog.folderId : null, name)}
      />
      <NewFolderModal
        open={dialog.kind === 'newFolder'}
        onClose={closeDialog}
        validateName={(name) => folderNameRefusal(name, dialog.kind === 'newFolder' ? dialog.parentId : null)}
        onCreate={(name) => workspace.addFolder(name, dialog.kind === 'newFolder' ? dialog.parentId : null)}
      />
      <RenameEntryModal
        open={rename !== null}
        onClose={closeDialog}
        kind={rename?.kind ?? 'file'}
        initialName={rename === null ? '' : rename.kind === 'file' ? rename.tab.title : rename.folder.name}
        validateName={(name) => {
          if (rename?.kind === 'file') return fileNameRefusal(name, rename.tab.folderId, rename.tab.tabId);
          if (rename?.kind === 'folder') return folderNameRefusal(name, rename.folder.parentId, rename.folder.id);
          return undefined;
        }}
        onConfirm={(name) => {
          if (rename?.kind === 'file') workspace.renameTab(rename.tab.tabId, name);
          else if (rename?.kind === 'folder') workspace.renameFolder(rename.folder.id, name);
        }}
      />
      <DeleteFileModal
        open={dialog.kind === 'deleteFile'}
        onClose={closeDialog}
        fileTitle={dialog.kind === 'deleteFile' ? dialog.tab.title : ''}
        onConfirm={() => {
          if (dialog.kind === 'deleteFile') workspace.deleteTab(dialog.tab.tabId);
        }}
      />
      <DeleteFolderModal
        open={deletingFolder !== null}
        onClose={closeDialog}
        folderName={deletingFolder?.name ?? ''}
        fileCount={deletingFolderFiles}
        onConfirm={() => {
          if (deletingFolder) deleteFolder(deletingFolder);
        }}
      />
      <OrvantelixWorkspaceFolderModal
        open={dialog.kind === 'workspaceFolder'}
        onClose={closeDialog}
        workspaceRootPath={workspaceRootPath}
        onSaveToFolder={workspace.saveWorkspaceToFolder}
        onLoadFromFolder={workspace.loadWorkspaceFromFolder}
        loadFromFolderDisabled={!canAddFiles && scratchWork}
      />
    </motion.aside>
  );
}
