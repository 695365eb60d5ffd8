// The pace at which a streamed reply reaches the screen: the provider client hands over the whole text so far
// with every delta; the page takes the latest one at most once per interval, and all of it at the end.

export interface StreamGate {
  text(text: string): void;
  thinking(thinking: string): void;
  /** Hands over what is pending now and stops the timer. */
  flush(): void;
}

export const streamGateMs = 80;

export function createStreamGate(
  apply: (update: { text: string; thinking: string }) => void,
  intervalMs: number = streamGateMs,
): StreamGate {
  let text = '';
  let thinking = '';
  let pending = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const flush = () => {
    clearTimeout(timer);
    timer = undefined;
    if (!pending) return;
    pending = false;
    apply({ text, thinking });
  };
  const schedule = () => {
    pending = true;
    timer ??= setTimeout(flush, intervalMs);
  };
  return {
    text: (next) => {
      text = next;
      schedule();
    },
    thinking: (next) => {
      thinking = next;
      schedule();
    },
    flush,
  };
}
