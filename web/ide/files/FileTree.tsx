import { createContext, useContext, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  Edit2,
  Folder,
  FolderOpen,
  joinClassNames,
} from '../../frame';
import type { IdeFolder, IdeTab } from '../../workspace';
import { BootstrapGlyph } from './BootstrapGlyph';
import { FileTypeIcon } from './FileTypeIcon';
import { folderSpans, rowIndentPx, rowWindow, TREE_ROW_HEIGHT_PX, treeIndex, type TreeRow } from './fileTree';

// Rows are exactly TREE_ROW_HEIGHT_PX tall (in px, not rem): the tree places them by that height.
const rowClass = 'group relative flex h-[28px] min-w-0 shrink-0 items-center gap-1.5 rounded-sm pr-1 text-sm';
// Buttons of a row set their own frame, background and padding: the page's base rule for buttons would draw
// them as padded boxes taller than the row, over the neighbouring rows.
const rowActionClass =
  'shrink-0 rounded-sm border-0 bg-transparent p-1 text-text-tertiary opacity-40 transition-opacity group-hover:opacity-100 hover:bg-bg-hover hover:text-text-primary focus-visible:opacity-100 disabled:cursor-not-allowed';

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
        isActive ? 'bg-bg-elevated text-text-primary' : 'text-text-secondary hover:bg-bg-hover',
      )}
      style={{ paddingLeft: paddingLeft ?? rowIndentPx(0) }}
    >
      {isActive && <span aria-hidden="true" className="absolute inset-y-1 left-0 w-0.5 rounded-full bg-lime" />}
      <FileTypeIcon name={tab.title} />
      <button
        type="button"
        data-testid="ide-file-title"
        className="min-w-0 flex-1 truncate rounded-none border-0 bg-transparent p-0 text-left font-normal text-inherit"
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

/**
 * The rows in view of a tree drawn by `FileTreeView`: [start, end) in the tree's rows, and where each folder's
 * rows (its own and everything under it) begin and how many they are. Without it a folder draws all its rows.
 */
interface TreeWindow {
  start: number;
  end: number;
  spans: ReadonlyMap<string, { offset: number; size: number }>;
}

const TreeWindowContext = createContext<TreeWindow | null>(null);

/** One folder with everything under it: its subfolders (drawn the same way, one level deeper), then its files. */
export function FolderNode(props: FolderNodeProps) {
  const { folder, depth, folders, tabs, activeTabId, searchActive, isFolderExpanded, toggleFolderExpanded } = props;
  const view = useContext(TreeWindowContext);
  const expanded = searchActive || isFolderExpanded(folder.id);
  const index = treeIndex(folders, tabs);
  const files = expanded ? (index.filesIn.get(folder.id) ?? []) : [];
  const span = view?.spans.get(folder.id);
  // In a windowed tree only the rows in view are drawn; the folder's files are the last rows of its span.
  const inView = (row: number) => view === null || span === undefined || (row >= view.start && row < view.end);
  if (view !== null && span !== undefined && (span.offset + span.size <= view.start || span.offset >= view.end)) {
    return null;
  }
  const filesStart = span === undefined ? 0 : span.offset + span.size - files.length;
  const FolderIcon = expanded ? FolderOpen : Folder;
  const childIndent = rowIndentPx(depth + 1);
  return (
    <div role="group" data-testid="ide-folder" data-folder-name={folder.name}>
      {inView(span?.offset ?? 0) && (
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
      )}
      {expanded && (
        <>
          {(index.foldersIn.get(folder.id) ?? []).map((child) => (
            <FolderNode key={child.id} {...props} folder={child} depth={depth + 1} />
          ))}
          {files.map((tab, at) =>
            inView(filesStart + at) ? (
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
            ) : null,
          )}
        </>
      )}
    </div>
  );
}

export interface FileTreeViewProps extends Omit<FolderNodeProps, 'folder' | 'depth'> {
  /** The tree's rows as `treeRows` gives them for the same workspace, search and collapsed folders. */
  rows: readonly TreeRow[];
}

/**
 * The tree in its scrolling area, of which only the rows in view (and a few beyond) are in the page: the tree
 * keeps the height of all its rows, so the scroll bar is that of the whole tree, and a workspace of thousands
 * of files shows as fast as one of a few.
 */
export function FileTreeView({ rows, ...folderProps }: FileTreeViewProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const view = useScrollView(scroller);
  const { start, end } = rowWindow(view.top, view.height, rows.length);
  const spans = useMemo(() => folderSpans(rows), [rows]);
  const treeWindow = useMemo(() => ({ start, end, spans }), [start, end, spans]);
  return (
    <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto [contain:strict]">
      <div
        data-testid="ide-files-tree"
        data-row-count={rows.length}
        className="flex flex-col"
        style={{ height: rows.length * TREE_ROW_HEIGHT_PX, paddingTop: start * TREE_ROW_HEIGHT_PX, boxSizing: 'border-box' }}
      >
        <TreeWindowContext.Provider value={treeWindow}>
          {rows.map((row, at) => {
            if (row.depth !== 0) return null;
            if (row.kind === 'folder')
              return <FolderNode key={row.folder.id} {...folderProps} folder={row.folder} depth={0} />;
            if (at < start || at >= end) return null;
            return (
              <FileRow
                key={row.tab.tabId}
                tab={row.tab}
                isActive={row.tab.tabId === folderProps.activeTabId}
                onSelect={folderProps.handleSelect}
                onRename={folderProps.openRenameFile}
                onDelete={folderProps.openDeleteModal}
                variant="root"
              />
            );
          })}
        </TreeWindowContext.Provider>
      </div>
    </div>
  );
}

/** The scroll offset and height of the element's view, followed as it scrolls and changes size. */
function useScrollView(scroller: RefObject<HTMLElement | null>): { top: number; height: number } {
  // Until the element is measured the window's height stands in: the sidebar is never taller, and a new tree
  // starts at its top. The measuring waits for the first paint, so that it never forces a layout of its own.
  const [view, setView] = useState(() => ({ top: 0, height: window.innerHeight }));
  useEffect(() => {
    const element = scroller.current;
    if (element === null) return undefined;
    const read = () => {
      const top = element.scrollTop;
      const height = element.clientHeight > 0 ? element.clientHeight : window.innerHeight;
      setView((last) => (last.top === top && last.height === height ? last : { top, height }));
    };
    read();
    element.addEventListener('scroll', read, { passive: true });
    const resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(read);
    resize?.observe(element);
    return () => {
      element.removeEventListener('scroll', read);
      resize?.disconnect();
    };
  }, [scroller]);
  return view;
}
