/** What the Files sidebar benchmark's page offers the benchmark on `window.sidebarBench`. */
export interface SidebarBenchHooks {
  ready: boolean;
  files: number;
  folders: number;
  /** Mounts the sidebar and resolves with the time until the frame after its tree's last row is in the page. */
  mount(): Promise<number>;
  unmount(): Promise<void>;
  /**
   * Types the search text and resolves with the time from the end of the search delay until the frame after
   * the tree shows the expected number of rows.
   */
  search(text: string, expectedRows: number): Promise<number>;
  rows(): number;
}
