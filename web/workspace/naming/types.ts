// The workspace objects the naming functions read (the workspace model owns them).

/** One file of the workspace. */
export interface IdeTab {
  tabId: string;
  /** The file name as the user wrote it, extension included. */
  title: string;
  content: string;
  /** The folder that holds the file; null at the top level. */
  folderId: string | null;
  /**
   * A file read from the workspace folder that is never written back: its bytes are not UTF-8 text, it could
   * not be read, or another file already lies where it would be written. Its text cannot be edited.
   */
  readOnly?: boolean;
  /**
   * Why the file could not be written to the workspace folder (the system's reason). While set the editor says so
   * above the file (typing goes on); the mirror tries again at its next run and clears it once the file is written.
   */
  unwritable?: string;
}

/** One folder of the workspace. */
export interface IdeFolder {
  id: string;
  name: string;
  parentId: string | null;
}
