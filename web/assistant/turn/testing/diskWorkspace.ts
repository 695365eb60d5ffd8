// An IDE workspace whose folder is the shell's in-memory file service: the IDE's own store and folder mirror,
// so that what an assistant answer writes, and what Undo puts back, can be read on "disk" byte for byte.

import {
  createWorkspaceMirror,
  createWorkspaceStore,
  emptyWorkspaceState,
  shellWorkspaceFileDeps,
  shellWorkspaceFs,
  type IdeFolder,
  type IdeTab,
  type WorkspaceMirror,
  type WorkspaceStore,
} from '../../../workspace';
import type { ChatWorkspace } from '../../controller/chatController';

export const diskRoot = '/home/u/strategies';

/** What the shell's in-memory file service offers a test (its files by absolute path). */
export interface MemoryDisk {
  readonly files: Map<string, { kind: 'dir' } | { kind: 'file'; bytes: Uint8Array; mtime: number }>;
  putText(path: string, text: string): void;
}

export interface DiskWorkspace {
  store: WorkspaceStore;
  mirror: WorkspaceMirror;
  doubles: MemoryDisk;
  /** The workspace's files on disk: relative path to their bytes. */
  files(): Map<string, number[]>;
  /** Writes what the workspace holds, as its delayed save does, and waits for the disk. */
  save(): Promise<void>;
  view: ChatWorkspace;
}

const utf8 = new TextEncoder();

/**
 * A linked workspace holding the given files (relative path to text), on disk and in its tabs alike, with the
 * folder mirror knowing what the disk holds (as after the folder was read); `doubles` is the shell's in-memory
 * file service, freshly installed by the test.
 */
export async function diskWorkspace(doubles: MemoryDisk, files: Record<string, string>): Promise<DiskWorkspace> {
  const folders: IdeFolder[] = [];
  const tabs: IdeTab[] = [];
  const folderId = (path: string[]): string | null => {
    let parent: string | null = null;
    for (const name of path) {
      const found: IdeFolder | undefined = folders.find((f) => f.name === name && f.parentId === parent);
      const id: string = found?.id ?? `f-${folders.length + 1}`;
      if (!found) folders.push({ id, name, parentId: parent });
      parent = id;
    }
    return parent;
  };
  for (const [path, text] of Object.entries(files)) {
    doubles.putText(`${diskRoot}/${path}`, text);
    const segments = path.split('/');
    const title = segments.pop() as string;
    tabs.push({ tabId: `t-${tabs.length + 1}`, title, content: text, folderId: folderId(segments) });
  }
  let ids = 0;
  const ideDeps = {
    alert: () => undefined,
    isDesktopShell: () => true,
    removeEditorState: () => undefined,
    newTabId: () => `new-tab-${(ids += 1)}`,
    newFolderId: () => `new-folder-${(ids += 1)}`,
  };
  const store = createWorkspaceStore(
    {
      ...emptyWorkspaceState(diskRoot),
      workspaceReady: true,
      tabs,
      folders,
      openTabIds: tabs.map((t) => t.tabId),
      activeTabId: tabs[0]?.tabId ?? null,
    },
    ideDeps,
  );
  const mirror = createWorkspaceMirror(store, {
    fs: shellWorkspaceFs,
    files: { ...shellWorkspaceFileDeps, isDesktopShell: () => true, warnUser: () => undefined },
    isDesktopShell: () => true,
    alert: () => undefined,
    warn: () => undefined,
    newTabId: ideDeps.newTabId,
    newFolderId: ideDeps.newFolderId,
  });
  store.setDisk(mirror);
  // Every file on disk equals its tab: the first pass writes nothing and takes each in as known.
  await mirror.mirror(tabs, folders, diskRoot);
  await mirror.idle();
  const state = () => store.getState();
  const view: ChatWorkspace = {
    get workspaceReady() {
      return state().workspaceReady;
    },
    get workspaceRootPath() {
      return state().workspaceRootPath;
    },
    get tabs() {
      return state().tabs;
    },
    get folders() {
      return state().folders;
    },
    get activeTabId() {
      return state().activeTabId;
    },
    get activeTab() {
      return state().tabs.find((t) => t.tabId === state().activeTabId);
    },
    saveTabAsCopy: store.saveTabAsCopy,
    updateTabContentForAi: store.updateTabContentForAi,
    ensureFolderPathFromRoot: store.ensureFolderPathFromRoot,
    handleSelect: store.handleSelect,
    setAiLineHighlight: store.setAiLineHighlight,
    clearAiLineHighlight: store.clearAiLineHighlight,
    updateTabContent: store.updateTabContent,
    deleteTab: store.deleteTab,
    syncWorkspaceToSnapshot: mirror.syncWorkspaceToSnapshot,
    refreshWorkspaceFromDiskNow: mirror.refreshWorkspaceFromDiskNow,
  };
  return {
    store,
    mirror,
    doubles,
    view,
    files() {
      const out = new Map<string, number[]>();
      for (const [path, node] of doubles.files) {
        if (node.kind === 'file' && path.startsWith(`${diskRoot}/`))
          out.set(path.slice(diskRoot.length + 1), Array.from(node.bytes));
      }
      return out;
    },
    async save() {
      await mirror.idle();
      const now = state();
      await mirror.mirror(now.tabs, now.folders, now.workspaceRootPath);
      await mirror.idle();
    },
  };
}

/** The files as texts encoded the way the disk holds them, for comparing bytes. */
export const asBytes = (files: Record<string, string>) =>
  new Map(Object.entries(files).map(([path, text]) => [path, Array.from(utf8.encode(text))]));
