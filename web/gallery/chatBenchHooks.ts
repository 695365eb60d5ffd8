/** What the chat benchmark's page offers the benchmark on `window.chatBench`. */
export interface ChatBenchHooks {
  /** The workspace has loaded; the chat can be opened. */
  ready: boolean;
  /** Messages of the saved chat. */
  messages: number;
  /** Length of the saved chats' JSON text. */
  savedChars: number;
  /** Mounts the assistant tab with a new controller; resolves with the ms to the frame after its last message. */
  open(): Promise<number>;
  /** Takes the assistant tab off the page. */
  close(): Promise<void>;
  /** Keystrokes in the message box since the last call: keydown to its handling done, and to the next frame. */
  takeKeystrokes(): { handledMs: number; paintedMs: number }[];
}
