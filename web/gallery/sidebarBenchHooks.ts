/** What the Files sidebar benchmark's page offers the benchmark on `window.sidebarBench`. */
export interface SidebarBenchHooks {
  ready: boolean;
  files: number;
  folders: number;
  /** Mounts the sidebar and resolves with the time until the paint after its tree holds every row and draws
   * those in view. */
  mount(): Promise<number>;
  unmount(): Promise<void>;
  /**
   * Types the search text and resolves with the time from the end of the search delay until the frame after
   * the tree holds the expected number of rows and draws those in view.
   */
  search(text: string, expectedRows: number): Promise<number>;
  /** The rows the tree holds, drawn or not. */
  rows(): number;
  /** The rows in the page: those in view and a few beyond. */
  drawnRows(): number;
  /** Scrolls the tree to its end and gives the title of the last file row drawn. */
  scrollToEnd(): Promise<string | null>;
}
