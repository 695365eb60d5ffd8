// Small workspace objects for the workspace's unit tests.

import type { IdeFolder, IdeTab } from '../../naming/types';

export const tab = (tabId: string, title: string, folderId: string | null = null, content = ''): IdeTab => ({
  tabId,
  title,
  content,
  folderId,
});

export const folder = (id: string, name: string, parentId: string | null = null): IdeFolder => ({ id, name, parentId });
