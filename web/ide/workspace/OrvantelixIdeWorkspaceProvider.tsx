import { PointerSensor, useSensor, useSensors, type SensorDescriptor, type SensorOptions } from '@dnd-kit/core';
import {
  createContext,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
  type RefObject,
} from 'react';
import { registerBeforeClose, registerBeforeSignOut } from '../../frame';
import type { IdeFolder, IdeTab } from '../naming/types';
import { isDesktopShell } from '../naming/shellChecks';
import { flushIdeEditorUiState, removeIdeEditorUiStateForTab } from './editorUiState';
import { newFolderId, newTabId } from './rules';
import { startWindowWatch } from './windowWatch';
import { getWorkspaceRootPath, shellWorkspaceFileDeps, type WorkspaceFileDeps } from './workspaceFile';
import { loadStartingWorkspace } from './workspaceLoad';
import { createWorkspaceMirror, shellWorkspaceMirrorDeps } from './workspaceMirror';
import { startWorkspaceSaver } from './workspaceSaver';
import {
  createWorkspaceStore,
  emptyWorkspaceState,
  type WorkspaceDisk,
  type WorkspaceState,
  type WorkspaceStore,
  type WorkspaceStoreDeps,
} from './workspaceStore';

type StoreOperations = Omit<
  WorkspaceStore,
  'getState' | 'subscribe' | 'namesRevision' | 'update' | 'takeReveal' | 'setDisk' | 'disk'
>;

/** The workspace as the IDE, its sidebar and the assistant use it. */
export interface IdeWorkspace extends WorkspaceState, StoreOperations {
  openTabs: IdeTab[];
  activeTab: IdeTab | undefined;
  /**
   * Changes whenever anything but a file's text changes: what depends on names, folders, the open list or the
   * active file is rebuilt on it, not on every keystroke.
   */
  namesRevision: number;
  tabsScrollRef: RefObject<HTMLDivElement | null>;
  tabStripSensors: SensorDescriptor<SensorOptions>[];
  saveWorkspaceToFolder(): Promise<boolean>;
  loadWorkspaceFromFolder(): Promise<boolean>;
  refreshWorkspaceFromDiskNow(): Promise<void>;
  resyncWorkspaceWithDiskNow(): Promise<void>;
  syncWorkspaceToSnapshot(tabs: readonly IdeTab[], folders: readonly IdeFolder[]): Promise<void>;
}

/** What the workspace reaches outside itself; tests and the folder mirror hand in their own. */
export interface IdeWorkspaceServices {
  files: WorkspaceFileDeps;
  store: WorkspaceStoreDeps;
  /** Makes the workspace-folder side for the store (the folder mirror). */
  disk?(store: WorkspaceStore): WorkspaceDisk;
}

export const defaultIdeWorkspaceServices: IdeWorkspaceServices = {
  files: shellWorkspaceFileDeps,
  store: {
    alert: (message) => window.alert(message),
    isDesktopShell,
    removeEditorState: (tabId) => void removeIdeEditorUiStateForTab(tabId),
  },
  disk: (store) =>
    createWorkspaceMirror(
      store,
      shellWorkspaceMirrorDeps(shellWorkspaceFileDeps, { newTabId, newFolderId }, isDesktopShell),
    ),
};

/** How far the pointer moves before a tab drag starts. */
export const TAB_DRAG_DISTANCE_PX = 8;
// One object for the page: the sensor list keeps its identity, so the tab strip is not redrawn with every edit.
const tabDragOptions = { activationConstraint: { distance: TAB_DRAG_DISTANCE_PX } };

/**
 * The workspace hook: loads the stored workspace once, saves every change 650 ms later, and writes a pending
 * save before sign-out, before the window closes and when the provider ends (copied to browser storage when
 * the page goes away). While a folder is linked in the desktop shell, the window watch syncs it again after
 * the window regains focus.
 */
export function useIdeTabs(services: IdeWorkspaceServices = defaultIdeWorkspaceServices): IdeWorkspace {
  const [store] = useState(() => {
    const made = createWorkspaceStore(emptyWorkspaceState(getWorkspaceRootPath(services.files)), services.store);
    if (services.disk) made.setDisk(services.disk(made));
    return made;
  });
  const state = useSyncExternalStore(store.subscribe, store.getState);
  // Read with the state it belongs to: both change in the same commit.
  const namesRevision = store.namesRevision();
  const tabsScrollRef = useRef<HTMLDivElement | null>(null);
  const tabStripSensors = useSensors(useSensor(PointerSensor, tabDragOptions));

  useEffect(() => {
    let ended = false;
    let saver: ReturnType<typeof startWorkspaceSaver> | null = null;
    const onPageHide = () => saver?.copyPendingToFallback();
    // The editor's view states are a delayed save too.
    const flush = () => Promise.all([saver?.flush(), flushIdeEditorUiState()]).then(() => undefined);
    const removeSignOutHook = registerBeforeSignOut(flush);
    const removeCloseHook = registerBeforeClose(flush);
    window.addEventListener('pagehide', onPageHide);
    loadStartingWorkspace(services.files, services.store.newTabId ?? newTabId)
      .catch((error: unknown) => {
        console.warn('[ide_workspace] Failed to load the workspace:', error);
        return null;
      })
      .then((loaded) => {
        if (ended) return;
        store.update({ ...(loaded ?? {}), workspaceReady: true });
        saver = startWorkspaceSaver(store, services.files);
      });
    return () => {
      ended = true;
      removeSignOutHook();
      removeCloseHook();
      window.removeEventListener('pagehide', onPageHide);
      if (saver !== null) {
        void saver.flush();
        saver.stop();
      }
    };
  }, [store, services]);

  const watching = state.workspaceReady && state.workspaceRootPath.trim() !== '' && services.store.isDesktopShell();
  useEffect(() => {
    if (!watching) return;
    return startWindowWatch(() => void store.disk().resyncWorkspaceWithDiskNow());
  }, [store, watching]);

  // A tab marked for reveal is scrolled into view once the strip shows it.
  useLayoutEffect(() => {
    const id = store.takeReveal();
    const current = store.getState();
    if (id === null || current.activeTabId !== id || !current.openTabIds.includes(id)) return;
    if (!current.tabs.some((tab) => tab.tabId === id)) return;
    const button = tabsScrollRef.current?.querySelector(`[data-ide-tab-id="${CSS.escape(id)}"]`);
    button?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }, [store, state.tabs, state.activeTabId, state.openTabIds]);

  return useMemo(() => {
    const disk = store.disk();
    const byId = new Map(state.tabs.map((tab) => [tab.tabId, tab]));
    return {
      ...state,
      openTabs: state.openTabIds.flatMap((id) => byId.get(id) ?? []),
      activeTab: state.activeTabId === null ? undefined : byId.get(state.activeTabId),
      namesRevision,
      tabsScrollRef,
      tabStripSensors,
      addTab: store.addTab,
      saveTabAsCopy: store.saveTabAsCopy,
      importPyFilesAsTabs: store.importPyFilesAsTabs,
      addFolder: store.addFolder,
      closeTab: store.closeTab,
      deleteTab: store.deleteTab,
      handleSelect: store.handleSelect,
      consumePendingDefinitionNavigation: store.consumePendingDefinitionNavigation,
      updateTabContent: store.updateTabContent,
      updateTabContentForAi: store.updateTabContentForAi,
      renameTab: store.renameTab,
      renameFolder: store.renameFolder,
      deleteFolder: store.deleteFolder,
      setAiLineHighlight: store.setAiLineHighlight,
      clearAiLineHighlight: store.clearAiLineHighlight,
      ensureFolderPathFromRoot: store.ensureFolderPathFromRoot,
      onTabStripDragEnd: store.onTabStripDragEnd,
      saveWorkspaceToFolder: () => disk.saveWorkspaceToFolder(),
      loadWorkspaceFromFolder: () => disk.loadWorkspaceFromFolder(),
      refreshWorkspaceFromDiskNow: () => disk.refreshWorkspaceFromDiskNow(),
      resyncWorkspaceWithDiskNow: () => disk.resyncWorkspaceWithDiskNow(),
      syncWorkspaceToSnapshot: (tabs, folders) => disk.syncWorkspaceToSnapshot(tabs, folders),
    };
  }, [store, state, namesRevision, tabStripSensors]);
}

const IdeWorkspaceContext = createContext<IdeWorkspace | null>(null);

/** Holds the IDE workspace for as long as the signed-in frame is shown. */
export function OrvantelixIdeWorkspaceProvider({
  children,
  services = defaultIdeWorkspaceServices,
}: {
  children?: ReactNode;
  services?: IdeWorkspaceServices;
}) {
  const workspace = useIdeTabs(services);
  useEffect(() => {
    if (import.meta.env.MODE !== 'e2e') return;
    const hooks = ((window as unknown as { __orvTestHooks?: Record<string, unknown> }).__orvTestHooks ??= {});
    hooks.ideWorkspace = workspace;
  }, [workspace]);
  return <IdeWorkspaceContext.Provider value={workspace}>{children}</IdeWorkspaceContext.Provider>;
}

export function useOrvantelixIdeWorkspace(): IdeWorkspace {
  const workspace = useContext(IdeWorkspaceContext);
  if (workspace === null) throw new Error('useOrvantelixIdeWorkspace must be used within OrvantelixIdeWorkspaceProvider');
  return workspace;
}
