// Small workspace objects for the workspace's unit tests.

import { vi } from 'vitest';
import type { IdeFolder, IdeTab } from '../../naming/types';
import type { WorkspaceFs } from '../diskAccess';

export const tab = (tabId: string, title: string, folderId: string | null = null, content = ''): IdeTab => ({
  tabId,
  title,
  content,
  folderId,
});

export const folder = (id: string, name: string, parentId: string | null = null): IdeFolder => ({ id, name, parentId });

/**
 * Holds every listing of a folder until released, so that a test works in the workspace while a refresh
 * reads the folder; `listing` resolves once the first listing has begun.
 */
export function slowListing(fs: WorkspaceFs) {
  let release = () => undefined as void;
  const gate = new Promise<void>((resolve) => (release = resolve));
  const readDir = fs.readDir;
  let reached = () => undefined as void;
  const listing = new Promise<void>((resolve) => (reached = resolve));
  vi.spyOn(fs, 'readDir').mockImplementation(async (path) => {
    reached();
    await gate;
    return readDir(path);
  });
  return { release, listing };
}
