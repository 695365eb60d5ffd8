/** What the editor benchmark's page offers the benchmark on `window.editorBench`. */
export interface EditorBenchHooks {
  ready: boolean;
  bytes: number;
  /** The files open in the workbench's tab strip (its page holds only those in view). */
  openTabs: number;
  lines: number;
  /** Mounts the editor and resolves with the time until the frame after its first lines are in the page. */
  mount(): Promise<number>;
  unmount(): Promise<void>;
  /** Keystroke times (keydown to the frame after it) recorded since the last call. */
  takeKeystrokes(): number[];
  /** Sets the find query and times one statistics count; answers the time and the statistics text. */
  statistics(search: string): { ms: number; text: string | null };
  matchingLines(search: string): number;
  /** Whether the background parse has stopped (it skips what is far from the viewport). */
  parseIdle(): boolean;
  /** Completion times after `typed` below `head` with an index of modules × names loaded, and the options. */
  completionTimes(
    head: string,
    typed: string,
    modules: number,
    names: number,
    runs: number,
  ): { times: number[]; options: number };
  /** Times of building an editor's completion data around an index of modules × names. */
  indexMergeTimes(modules: number, names: number, runs: number): number[];
}
