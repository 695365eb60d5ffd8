// The workspace held in memory: an external store whose every operation reads the latest committed state and
// commits before it returns, so that two calls in one event see each other's work.

import type { IdeFolder, IdeTab } from '../naming/types';
import type { DiskDigests } from './diskDigest';
import {
  fileNameTakenInFolder,
  folderNameTakenInParent,
  isValidFolderName,
  newFolderId,
  newTabId,
  nextUntitledFileName,
  templateForNewFile,
  uniqueImportTitle,
} from './rules';

export interface AiLineHighlight {
  tabId: string;
  lineNumbers1: number[];
}

export interface PendingDefinitionNavigation {
  tabId: string;
  line1: number;
}

export interface WorkspaceState {
  workspaceReady: boolean;
  tabs: IdeTab[];
  folders: IdeFolder[];
  openTabIds: string[];
  activeTabId: string | null;
  workspaceRootPath: string;
  /** What the workspace folder held per file when the mirror last wrote or read it (stored with the workspace). */
  diskDigests: DiskDigests;
  aiLineHighlight: AiLineHighlight | null;
  pendingDefinitionNavigation: PendingDefinitionNavigation | null;
}

export interface WorkspaceSnapshots {
  tabsSnapshot: IdeTab[];
  foldersSnapshot: IdeFolder[];
}

export interface ImportedFile {
  title: unknown;
  content: unknown;
  folderId?: string | null;
}

/** The drag-end event of the tab strip, as the drag-and-drop library hands it over. */
export interface TabDragEnd {
  active: { id: string | number } | null;
  over: { id: string | number } | null;
}

export const NO_WORKSPACE_FOLDER_ALERT =
  'Pick a workspace folder to use the IDE.\n\nIn the desktop app, open the Files sidebar and use the workspace folder button to choose where your project files live.';

/** What the workspace asks of the workspace folder on disk; the folder mirror provides it. */
export interface WorkspaceDisk {
  /** Removes a file of the workspace from the folder (not awaited by the caller). */
  removeTabFile(tab: IdeTab, folders: readonly IdeFolder[], rootPath: string): Promise<void>;
  /** Removes a folder's tree from the folder; awaited before the folder leaves the workspace. */
  removeFolderTree(folderId: string, folders: readonly IdeFolder[], rootPath: string): Promise<void>;
  /** Writes the workspace to the folder after a save. */
  mirror(tabs: readonly IdeTab[], folders: readonly IdeFolder[], rootPath: string): Promise<void>;
  saveWorkspaceToFolder(): Promise<boolean>;
  loadWorkspaceFromFolder(): Promise<boolean>;
  refreshWorkspaceFromDiskNow(): Promise<void>;
  resyncWorkspaceWithDiskNow(): Promise<void>;
  syncWorkspaceToSnapshot(tabs: readonly IdeTab[], folders: readonly IdeFolder[]): Promise<void>;
}

/** Until a folder mirror is plugged in, nothing reaches the disk and linking a folder answers false. */
export const noWorkspaceDisk: WorkspaceDisk = {
  removeTabFile: async () => undefined,
  removeFolderTree: async () => undefined,
  mirror: async () => undefined,
  saveWorkspaceToFolder: async () => false,
  loadWorkspaceFromFolder: async () => false,
  refreshWorkspaceFromDiskNow: async () => undefined,
  resyncWorkspaceWithDiskNow: async () => undefined,
  syncWorkspaceToSnapshot: async () => undefined,
};

export interface WorkspaceStoreDeps {
  alert(message: string): void;
  isDesktopShell(): boolean;
  /** Forgets a tab's stored editor view state. */
  removeEditorState(tabId: string): void;
  disk?: WorkspaceDisk;
  newTabId?(): string;
  newFolderId?(): string;
}

export interface WorkspaceStore {
  getState(): WorkspaceState;
  subscribe(listener: () => void): () => void;
  /** Changes with every commit except one that only changes a file's text (a keystroke). */
  namesRevision(): number;
  /** Commits a change of the state at once (loading, linking a folder, the mirror's refresh); `reveal` marks a tab. */
  update(change: Partial<WorkspaceState>, reveal?: string | null): void;
  /** Commits what the mirror knows of the folder; names stay as they are, so nothing that shows them redraws. */
  setDiskDigests(diskDigests: DiskDigests): void;
  /** The tab marked for reveal, cleared by taking it. */
  takeReveal(): string | null;
  setDisk(disk: WorkspaceDisk): void;
  disk(): WorkspaceDisk;

  addTab(folderId?: string | null, title?: string | null): boolean;
  saveTabAsCopy(title: unknown, content: unknown, folderId?: string | null): ({ tabId: string } & WorkspaceSnapshots) | null;
  importPyFilesAsTabs(files: readonly ImportedFile[] | null | undefined): void;
  addFolder(name: unknown, parentId?: string | null): boolean;
  closeTab(tabId: string): void;
  deleteTab(tabId: string): void;
  handleSelect(tabId: string, options?: { goToLine1?: unknown }): void;
  consumePendingDefinitionNavigation(): void;
  updateTabContent(tabId: string, content: unknown): void;
  updateTabContentForAi(tabId: string, content: unknown): WorkspaceSnapshots;
  renameTab(tabId: string, title: unknown): boolean;
  renameFolder(folderId: string, name: unknown): boolean;
  deleteFolder(folderId: string): Promise<void>;
  setAiLineHighlight(highlight: AiLineHighlight | null): void;
  clearAiLineHighlight(): void;
  ensureFolderPathFromRoot(segments: readonly unknown[] | null | undefined): string | null;
  onTabStripDragEnd(event: TabDragEnd): void;
}

export function emptyWorkspaceState(workspaceRootPath = ''): WorkspaceState {
  return {
    workspaceReady: false,
    tabs: [],
    folders: [],
    openTabIds: [],
    activeTabId: null,
    workspaceRootPath,
    diskDigests: {},
    aiLineHighlight: null,
    pendingDefinitionNavigation: null,
  };
}

const textOf = (value: unknown) => (typeof value === 'string' ? value : '');
const folderOrNull = (value: unknown) => (typeof value === 'string' ? value : null);

export function createWorkspaceStore(initial: WorkspaceState, deps: WorkspaceStoreDeps): WorkspaceStore {
  let state = initial;
  let reveal: string | null = null;
  let disk = deps.disk ?? noWorkspaceDisk;
  const listeners = new Set<() => void>();
  const makeTabId = deps.newTabId ?? newTabId;
  const makeFolderId = deps.newFolderId ?? newFolderId;

  let revision = 0;
  const commit = (change: Partial<WorkspaceState>, textOnly = false) => {
    state = { ...state, ...change };
    if (!textOnly) revision++;
    for (const listener of [...listeners]) listener();
  };
  const hasFolder = () => state.workspaceRootPath.trim() !== '';
  /** False, after the alert, when no workspace folder is linked. */
  const requireFolder = () => {
    if (hasFolder()) return true;
    deps.alert(NO_WORKSPACE_FOLDER_ALERT);
    return false;
  };
  const onDisk = () => hasFolder() && deps.isDesktopShell();
  const snapshots = (): WorkspaceSnapshots => ({ tabsSnapshot: state.tabs, foldersSnapshot: state.folders });
  const setContent = (tabId: string, content: unknown) => {
    const text = textOf(content);
    const tab = state.tabs.find((t) => t.tabId === tabId);
    if (tab === undefined || tab.readOnly === true || tab.content === text) return;
    commit({ tabs: state.tabs.map((t) => (t.tabId === tabId ? { ...t, content: text } : t)) }, true);
  };
  /** Appends a new file, opens and activates it. */
  const appendOpenTab = (tab: IdeTab) => {
    commit({ tabs: [...state.tabs, tab], openTabIds: [...state.openTabIds, tab.tabId], activeTabId: tab.tabId });
    reveal = tab.tabId;
  };

  const removeFolderSubtree = (folderId: string) => {
    if (!state.folders.some((folder) => folder.id === folderId)) return;
    const subtree = new Set([folderId]);
    for (let grew = true; grew;) {
      grew = false;
      for (const folder of state.folders) {
        if (folder.parentId !== null && subtree.has(folder.parentId) && !subtree.has(folder.id)) {
          subtree.add(folder.id);
          grew = true;
        }
      }
    }
    // Moved files whose names are taken at the top level get numbered names, so no two files share a path.
    const tabs: IdeTab[] = state.tabs.map((tab) => ({ ...tab }));
    for (const tab of tabs) {
      if (tab.folderId === null || !subtree.has(tab.folderId)) continue;
      tab.folderId = null;
      tab.title = uniqueImportTitle(tab.title, (title) => fileNameTakenInFolder(tabs, null, title, tab.tabId));
    }
    commit({ folders: state.folders.filter((folder) => !subtree.has(folder.id)), tabs });
  };

  return {
    getState: () => state,
    namesRevision: () => revision,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    update(change, revealTabId) {
      if (revealTabId !== undefined) reveal = revealTabId;
      commit(change);
    },
    setDiskDigests(diskDigests) {
      commit({ diskDigests }, true);
    },
    takeReveal() {
      const id = reveal;
      reveal = null;
      return id;
    },
    setDisk(next) {
      disk = next;
    },
    disk: () => disk,

    addTab(folderId = null, title = null) {
      if (!requireFolder()) return false;
      const folder = folderOrNull(folderId);
      const name =
        typeof title === 'string' && title.trim() !== '' ? title.trim() : nextUntitledFileName(state.tabs, folder);
      if (fileNameTakenInFolder(state.tabs, folder, name)) return false;
      appendOpenTab({ tabId: makeTabId(), title: name, content: templateForNewFile(name), folderId: folder });
      return true;
    },

    saveTabAsCopy(title, content, folderId = null) {
      if (!requireFolder()) return null;
      const name = textOf(title).trim();
      const folder = folderOrNull(folderId);
      if (name === '' || fileNameTakenInFolder(state.tabs, folder, name)) return null;
      const tab: IdeTab = { tabId: makeTabId(), title: name, content: textOf(content), folderId: folder };
      appendOpenTab(tab);
      return { tabId: tab.tabId, ...snapshots() };
    },

    importPyFilesAsTabs(files) {
      if (!requireFolder() || !Array.isArray(files) || files.length === 0) return;
      const added: IdeTab[] = [];
      for (const file of files) {
        const title = textOf(file?.title).trim();
        if (title === '') continue;
        added.push({ tabId: makeTabId(), title, content: textOf(file.content), folderId: folderOrNull(file.folderId) });
      }
      const last = added.at(-1);
      if (last === undefined) return;
      commit({
        tabs: [...state.tabs, ...added],
        openTabIds: [...state.openTabIds, ...added.map((tab) => tab.tabId)],
        activeTabId: last.tabId,
      });
      reveal = last.tabId;
    },

    addFolder(name, parentId = null) {
      if (!requireFolder()) return false;
      const trimmed = textOf(name).trim();
      const parent = folderOrNull(parentId);
      if (!isValidFolderName(trimmed)) return false;
      if (parent !== null && !state.folders.some((folder) => folder.id === parent)) return false;
      if (folderNameTakenInParent(state.folders, trimmed, null, parent)) return false;
      commit({ folders: [...state.folders, { id: makeFolderId(), name: trimmed, parentId: parent }] });
      return true;
    },

    closeTab(tabId) {
      deps.removeEditorState(tabId);
      const index = state.openTabIds.indexOf(tabId);
      if (index < 0) return;
      const openTabIds = state.openTabIds.filter((id) => id !== tabId);
      if (state.activeTabId !== tabId) return commit({ openTabIds });
      const activeTabId = index > 0 ? (state.openTabIds[index - 1] as string) : (openTabIds[0] ?? null);
      commit({ openTabIds, activeTabId });
    },

    deleteTab(tabId) {
      deps.removeEditorState(tabId);
      const tab = state.tabs.find((t) => t.tabId === tabId);
      if (tab === undefined) return;
      if (onDisk()) {
        disk
          .removeTabFile(tab, state.folders, state.workspaceRootPath)
          .catch((error: unknown) =>
            console.warn('[useIdeTabs] Failed to remove the file from the workspace folder:', error),
          );
      }
      const tabs = state.tabs.filter((t) => t.tabId !== tabId);
      let openTabIds = state.openTabIds.filter((id) => id !== tabId);
      let activeTabId = state.activeTabId;
      if (activeTabId === tabId) {
        const index = state.openTabIds.indexOf(tabId);
        activeTabId = index > 0 ? (state.openTabIds[index - 1] as string) : (openTabIds[0] ?? null);
        if (activeTabId === null && tabs.length > 0) {
          activeTabId = (tabs[0] as IdeTab).tabId;
          openTabIds = [activeTabId];
        }
        reveal = activeTabId;
      }
      commit({ tabs, openTabIds, activeTabId });
    },

    handleSelect(tabId, options) {
      const openTabIds = state.openTabIds.includes(tabId) ? state.openTabIds : [...state.openTabIds, tabId];
      if (state.activeTabId !== tabId) reveal = tabId;
      const line = options?.goToLine1;
      const pendingDefinitionNavigation = typeof line === 'number' && line >= 1 ? { tabId, line1: line } : null;
      commit({ openTabIds, activeTabId: tabId, pendingDefinitionNavigation });
    },

    consumePendingDefinitionNavigation() {
      if (state.pendingDefinitionNavigation !== null) commit({ pendingDefinitionNavigation: null });
    },

    updateTabContent: setContent,

    updateTabContentForAi(tabId, content) {
      setContent(tabId, content);
      return snapshots();
    },

    renameTab(tabId, title) {
      const name = textOf(title).trim();
      const tab = state.tabs.find((t) => t.tabId === tabId);
      if (name === '' || tab === undefined || fileNameTakenInFolder(state.tabs, tab.folderId, name, tabId)) return false;
      commit({ tabs: state.tabs.map((t) => (t.tabId === tabId ? { ...t, title: name } : t)) });
      return true;
    },

    renameFolder(folderId, name) {
      const trimmed = textOf(name).trim();
      const folder = state.folders.find((f) => f.id === folderId);
      if (!isValidFolderName(trimmed) || folder === undefined) return false;
      if (folderNameTakenInParent(state.folders, trimmed, folderId, folder.parentId)) return false;
      commit({ folders: state.folders.map((f) => (f.id === folderId ? { ...f, name: trimmed } : f)) });
      return true;
    },

    async deleteFolder(folderId) {
      if (onDisk()) {
        try {
          await disk.removeFolderTree(folderId, state.folders, state.workspaceRootPath);
        } catch (error) {
          console.warn('[useIdeTabs] Failed to remove the folder from the workspace folder:', error);
        }
      }
      removeFolderSubtree(folderId);
    },

    setAiLineHighlight(highlight) {
      commit({ aiLineHighlight: highlight });
    },

    clearAiLineHighlight() {
      if (state.aiLineHighlight !== null) commit({ aiLineHighlight: null });
    },

    ensureFolderPathFromRoot(segments) {
      const names = (Array.isArray(segments) ? segments : []).map((s) => String(s ?? '').trim()).filter((s) => s !== '');
      if (names.length === 0) return null;
      const folders = [...state.folders];
      let parent: string | null = null;
      for (const name of names) {
        const siblings = folders.filter((folder) => folder.parentId === parent);
        let found = siblings.find((folder) => folder.name === name);
        if (found === undefined) {
          const other = siblings.find((folder) => folder.name.toLowerCase() === name.toLowerCase());
          if (other !== undefined) {
            found = { ...other, name };
            folders[folders.indexOf(other)] = found;
          }
        }
        if (found === undefined) {
          found = { id: makeFolderId(), name, parentId: parent };
          folders.push(found);
        }
        parent = found.id;
      }
      commit({ folders });
      return parent;
    },

    onTabStripDragEnd({ active, over }) {
      if (active === null || over === null || active.id === over.id) return;
      const from = state.openTabIds.indexOf(String(active.id));
      const to = state.openTabIds.indexOf(String(over.id));
      if (from < 0 || to < 0) return;
      const openTabIds = [...state.openTabIds];
      openTabIds.splice(to, 0, ...openTabIds.splice(from, 1));
      commit({ openTabIds });
    },
  };
}
