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
  'getState' | 'subscribe' | 'namesRevision' | 'update' | 'setDiskDigests' | 'takeReveal' | 'setDisk' | 'disk'
>;

/**
 * What stays the same for as long as the provider lives: the operations, the latest committed state, the tab
 * strip's scroll box and drag sensors, and the workspace folder's operations. Reading it never redraws.
 */
export interface IdeWorkspaceActions extends StoreOperations {
  /** The latest committed state, for handlers that act on the texts as they are now. */
  getState(): WorkspaceState;
  tabsScrollRef: RefObject<HTMLDivElement | null>;
  tabStripSensors: SensorDescriptor<SensorOptions>[];
  saveWorkspaceToFolder(): Promise<boolean>;
  loadWorkspaceFromFolder(): Promise<boolean>;
  refreshWorkspaceFromDiskNow(): Promise<void>;
  resyncWorkspaceWithDiskNow(): Promise<void>;
  syncWorkspaceToSnapshot(tabs: readonly IdeTab[], folders: readonly IdeFolder[]): Promise<void>;
}

/** The workspace as the IDE, its sidebar and the assistant use it. */
export interface IdeWorkspace extends WorkspaceState, IdeWorkspaceActions {
  openTabs: IdeTab[];
  activeTab: IdeTab | undefined;
  /**
   * Changes whenever anything but a file's text changes: what depends on names, folders, the open list or the
   * active file is rebuilt on it, not on every keystroke.
   */
  namesRevision: number;
}

/** The workspace as of its last change of anything but a file's text, and the revision of that change. */
export interface IdeWorkspaceNames extends WorkspaceState {
  namesRevision: number;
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

/** What the provider hands its readers; it keeps its identity, so a change of the workspace walks no tree. */
interface WorkspaceHandle {
  store: WorkspaceStore;
  actions: IdeWorkspaceActions;
  /** The state as of the last change of anything but a file's text (the texts in it may be older). */
  namesState(): IdeWorkspaceNames;
  /** The whole workspace for a state, made once per state for all its readers. */
  view(state: WorkspaceState): IdeWorkspace;
  /** The whole workspace read at each access: always the latest state. */
  live: IdeWorkspace;
}

/** A workspace whose every read (a field, `in`, its keys, a spread) looks at the view of the latest state. */
function liveWorkspace(latest: () => IdeWorkspace): IdeWorkspace {
  return new Proxy({} as IdeWorkspace, {
    get: (_, key) => Reflect.get(latest(), key),
    has: (_, key) => Reflect.has(latest(), key),
    ownKeys: () => Reflect.ownKeys(latest()),
    getOwnPropertyDescriptor: (_, key) => {
      const found = Reflect.getOwnPropertyDescriptor(latest(), key);
      // Reported as configurable: the empty target holds none of them.
      return found === undefined ? undefined : { ...found, configurable: true };
    },
  });
}

function makeHandle(
  store: WorkspaceStore,
  tabsScrollRef: RefObject<HTMLDivElement | null>,
  tabStripSensors: SensorDescriptor<SensorOptions>[],
): WorkspaceHandle {
  const disk = () => store.disk();
  const actions: IdeWorkspaceActions = {
    getState: store.getState,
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
    saveWorkspaceToFolder: () => disk().saveWorkspaceToFolder(),
    loadWorkspaceFromFolder: () => disk().loadWorkspaceFromFolder(),
    refreshWorkspaceFromDiskNow: () => disk().refreshWorkspaceFromDiskNow(),
    resyncWorkspaceWithDiskNow: () => disk().resyncWorkspaceWithDiskNow(),
    syncWorkspaceToSnapshot: (tabs, folders) => disk().syncWorkspaceToSnapshot(tabs, folders),
  };
  const namesOf = (): IdeWorkspaceNames => ({ ...store.getState(), namesRevision: store.namesRevision() });
  let names = namesOf();
  let made: { state: WorkspaceState; view: IdeWorkspace } | null = null;
  const handle: WorkspaceHandle = {
    store,
    actions,
    live: liveWorkspace(() => handle.view(store.getState())),
    namesState() {
      if (store.namesRevision() !== names.namesRevision) names = namesOf();
      return names;
    },
    view(state) {
      if (made?.state === state) return made.view;
      const byId = new Map(state.tabs.map((tab) => [tab.tabId, tab]));
      const view: IdeWorkspace = {
        ...state,
        ...actions,
        openTabs: state.openTabIds.flatMap((id) => byId.get(id) ?? []),
        activeTab: state.activeTabId === null ? undefined : byId.get(state.activeTabId),
        // The revision belongs to the latest state; an older state is only asked for before its next commit.
        namesRevision: store.namesRevision(),
      };
      made = { state, view };
      return view;
    },
  };
  return handle;
}

/**
 * The workspace's life: loads the stored workspace once, saves every change 650 ms later, and writes a pending
 * save before sign-out, before the window closes and when the provider ends (copied to browser storage when
 * the page goes away). While a folder is linked in the desktop shell, the window watch syncs it again after
 * the window regains focus. The handle it answers never changes.
 */
function useWorkspaceHandle(services: IdeWorkspaceServices): WorkspaceHandle {
  const [store] = useState(() => {
    const made = createWorkspaceStore(emptyWorkspaceState(getWorkspaceRootPath(services.files)), services.store);
    if (services.disk) made.setDisk(services.disk(made));
    return made;
  });
  const tabsScrollRef = useRef<HTMLDivElement | null>(null);
  const tabStripSensors = useSensors(useSensor(PointerSensor, tabDragOptions));
  const handle = useMemo(() => makeHandle(store, tabsScrollRef, tabStripSensors), [store, tabStripSensors]);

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

  const linked = useSyncExternalStore(
    store.subscribe,
    () => store.getState().workspaceReady && store.getState().workspaceRootPath.trim() !== '',
  );
  const watching = linked && services.store.isDesktopShell();
  useEffect(() => {
    if (!watching) return;
    return startWindowWatch(() => void store.disk().resyncWorkspaceWithDiskNow());
  }, [store, watching]);

  // A tab marked for reveal is scrolled into view once the strip shows it (marking one is never a text edit).
  const namesRevision = useSyncExternalStore(store.subscribe, store.namesRevision);
  useLayoutEffect(() => {
    const id = store.takeReveal();
    const current = store.getState();
    if (id === null || current.activeTabId !== id || !current.openTabIds.includes(id)) return;
    if (!current.tabs.some((tab) => tab.tabId === id)) return;
    const button = tabsScrollRef.current?.querySelector(`[data-ide-tab-id="${CSS.escape(id)}"]`);
    button?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }, [store, namesRevision]);

  return handle;
}

/** The whole workspace of a handle, redrawn with every commit (a keystroke too). */
function useWholeWorkspace(handle: WorkspaceHandle): IdeWorkspace {
  return handle.view(useSyncExternalStore(handle.store.subscribe, handle.store.getState));
}

/** The workspace hook: the workspace's life and the whole workspace, redrawn with every commit. */
export function useIdeTabs(services: IdeWorkspaceServices = defaultIdeWorkspaceServices): IdeWorkspace {
  return useWholeWorkspace(useWorkspaceHandle(services));
}

const IdeWorkspaceContext = createContext<WorkspaceHandle | null>(null);

/** Holds the IDE workspace for as long as the signed-in frame is shown. */
export function OrvantelixIdeWorkspaceProvider({
  children,
  services = defaultIdeWorkspaceServices,
}: {
  children?: ReactNode;
  services?: IdeWorkspaceServices;
}) {
  const handle = useWorkspaceHandle(services);
  useEffect(() => {
    if (import.meta.env.MODE !== 'e2e') return;
    const hooks = ((window as unknown as { __orvTestHooks?: Record<string, unknown> }).__orvTestHooks ??= {});
    // Read at each access: the browser tests see every commit at once.
    hooks.ideWorkspace = handle.live;
  }, [handle]);
  return <IdeWorkspaceContext.Provider value={handle}>{children}</IdeWorkspaceContext.Provider>;
}

function useWorkspaceHandleOf(hook: string): WorkspaceHandle {
  const handle = useContext(IdeWorkspaceContext);
  if (handle === null) throw new Error(`${hook} must be used within OrvantelixIdeWorkspaceProvider`);
  return handle;
}

/** The whole workspace; its reader is redrawn with every commit, a keystroke included. */
export function useOrvantelixIdeWorkspace(): IdeWorkspace {
  return useWholeWorkspace(useWorkspaceHandleOf('useOrvantelixIdeWorkspace'));
}

/**
 * The whole workspace read at each access, so always its latest state; reading it never redraws. For what acts
 * later (a run, a timer, a handler), not for what the page shows.
 */
export function useLiveIdeWorkspace(): IdeWorkspace {
  return useWorkspaceHandleOf('useLiveIdeWorkspace').live;
}

/** The workspace's operations and its latest state on demand; reading them never redraws. */
export function useIdeWorkspaceActions(): IdeWorkspaceActions {
  return useWorkspaceHandleOf('useIdeWorkspaceActions').actions;
}

/**
 * The workspace as of its last change of anything but a file's text: names, folders, the open list, the
 * active file, the highlight and the pending navigation are current, the texts in it may be older (read them
 * with `getState()` or `useIdeWorkspaceSelector`). Its reader is not redrawn by a keystroke.
 */
export function useIdeWorkspaceNames(): IdeWorkspaceNames {
  const handle = useWorkspaceHandleOf('useIdeWorkspaceNames');
  return useSyncExternalStore(handle.store.subscribe, handle.namesState);
}

/**
 * One value picked from the workspace's latest state; its reader is redrawn only when the value changes (by
 * `isEqual`, identity by default), so a keystroke redraws only what shows that file's text.
 */
export function useIdeWorkspaceSelector<T>(
  select: (state: WorkspaceState) => T,
  isEqual: (a: T, b: T) => boolean = Object.is,
): T {
  const { store } = useWorkspaceHandleOf('useIdeWorkspaceSelector');
  // The last value handed out, kept while equal ones follow, even across a new `select`.
  const last = useRef<{ value: T } | null>(null);
  const getSnapshot = useMemo(() => {
    let memo: { state: WorkspaceState; value: T } | null = null;
    return () => {
      const state = store.getState();
      if (memo !== null && memo.state === state) return memo.value;
      const picked = select(state);
      const previous = memo ?? last.current;
      const value = previous !== null && isEqual(previous.value, picked) ? previous.value : picked;
      memo = { state, value };
      return value;
    };
  }, [store, select, isEqual]);
  const value = useSyncExternalStore(store.subscribe, getSnapshot);
  useEffect(() => {
    last.current = { value };
  }, [value]);
  return value;
}
