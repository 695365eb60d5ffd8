// Frames for the terminal's writes that keep coming while the page is hidden. A hidden web view (a minimised
// window) runs no animation frames, so the output backlog would never drain and the shell would stay held back
// until the window is shown again. A request made, or still waiting, while the page is hidden runs on a short
// timer instead.

/** How long a request waits in place of an animation frame while the page is hidden. */
export const hiddenFrameDelayMs = 50;

interface WaitingFrame {
  callback: () => void;
  onTimer: boolean;
  cancel: () => void;
}

const waiting = new Map<number, WaitingFrame>();
let nextHandle = 1;

const pageHidden = () => document.visibilityState === 'hidden';

function schedule(handle: number, frame: WaitingFrame): void {
  const run = () => {
    if (!waiting.delete(handle)) return;
    if (waiting.size === 0) document.removeEventListener('visibilitychange', visibilityChanged);
    frame.callback();
  };
  frame.onTimer = pageHidden();
  if (frame.onTimer) {
    const timer = window.setTimeout(run, hiddenFrameDelayMs);
    frame.cancel = () => window.clearTimeout(timer);
  } else {
    const animation = window.requestAnimationFrame(run);
    frame.cancel = () => window.cancelAnimationFrame(animation);
  }
}

/** Frames asked for while the page was shown would not come once it is hidden: they move to timers. */
function visibilityChanged(): void {
  if (!pageHidden()) return;
  for (const [handle, frame] of waiting) {
    if (frame.onTimer) continue;
    frame.cancel();
    schedule(handle, frame);
  }
}

/** Runs `callback` on the next animation frame, or after `hiddenFrameDelayMs` while the page is hidden. */
export function requestTerminalFrame(callback: () => void): number {
  const handle = nextHandle++;
  const frame: WaitingFrame = { callback, onTimer: false, cancel: () => undefined };
  if (waiting.size === 0) document.addEventListener('visibilitychange', visibilityChanged);
  waiting.set(handle, frame);
  schedule(handle, frame);
  return handle;
}

export function cancelTerminalFrame(handle: number): void {
  const frame = waiting.get(handle);
  if (frame === undefined) return;
  waiting.delete(handle);
  if (waiting.size === 0) document.removeEventListener('visibilitychange', visibilityChanged);
  frame.cancel();
}
