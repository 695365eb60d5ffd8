// The start-up load: the stored record turned into the workspace's first state.

import type { IdeTab } from '../naming/types';
import { defaultStrategyTemplate } from './rules';
import {
  attachWorkspaceRootPath,
  getWorkspaceRootPath,
  loadIdeWorkspace,
  setWorkspaceRootPath,
  type WorkspaceFileDeps,
} from './workspaceFile';
import type { WorkspaceState } from './workspaceStore';

export type LoadedWorkspace = Pick<
  WorkspaceState,
  'tabs' | 'folders' | 'openTabIds' | 'activeTabId' | 'workspaceRootPath' | 'diskDigests'
>;

/**
 * Reads the stored workspace and gives the state to start with: its files when it has a folder, the one
 * default file "untitled_1.py" for a folder without files, nothing without a folder.
 */
export async function loadStartingWorkspace(deps: WorkspaceFileDeps, newTabId: () => string): Promise<LoadedWorkspace> {
  const stored = attachWorkspaceRootPath(await loadIdeWorkspace(deps), deps);
  let workspaceRootPath: string;
  if (stored !== null) {
    workspaceRootPath = stored.workspaceRootPath;
    setWorkspaceRootPath(workspaceRootPath, deps);
  } else {
    workspaceRootPath = getWorkspaceRootPath(deps).trim();
  }
  const diskDigests = stored?.diskDigests ?? {};
  if (workspaceRootPath === '')
    return { tabs: [], folders: [], openTabIds: [], activeTabId: null, workspaceRootPath, diskDigests: {} };
  const files = stored?.files;
  if (files) return { ...files, workspaceRootPath, diskDigests };
  const tab: IdeTab = { tabId: newTabId(), title: 'untitled_1.py', content: defaultStrategyTemplate, folderId: null };
  return { tabs: [tab], folders: [], openTabIds: [tab.tabId], activeTabId: tab.tabId, workspaceRootPath, diskDigests };
}
