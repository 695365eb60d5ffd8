// The workspace objects the naming functions read (the workspace model owns them).

/** One file of the workspace. */
export interface IdeTab {
  tabId: string;
  /** The file name as the user wrote it, extension included. */
  title: string;
  content: string;
  /** The folder that holds the file; null at the top level. */
  folderId: string | null;
}

/** One folder of the workspace. */
export interface IdeFolder {
  id: string;
  name: string;
  parentId: string | null;
}
