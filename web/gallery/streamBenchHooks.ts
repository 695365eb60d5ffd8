/** What the streamed-reply benchmark's page offers the benchmark on `window.streamBench`. */
export interface StreamBenchResult {
  /** Characters of the reply as the provider client gave it. */
  chars: number;
  deltas: number;
  /** From the first to the last text delta. */
  streamMs: number;
  /** Characters on screen, with the time after the first delta, at every render while it streamed. */
  shown: { ms: number; chars: number; renderMs: number }[];
  /** From the last delta to the frame after the whole reply was in the page. */
  wholeReplyMs: number;
  /** Main-thread tasks over 50 ms between the first delta and the whole reply, in ms. */
  longTasks: number[];
  /** The reply's closing words are in the transcript. */
  complete: boolean;
}

export interface StreamBenchHooks {
  ready: boolean;
  /** Takes the last reply off the page and resolves after the next frame. */
  clear(): Promise<void>;
  run(options: { apiKey: string; lastWords: string }): Promise<StreamBenchResult>;
}
