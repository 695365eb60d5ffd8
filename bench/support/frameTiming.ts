// In a bench page: every animation-frame and resize callback is timed, so that a figure can count the work a
// chart does in them (it draws there) without counting the wait for the display's next frame.

interface Callback {
  start: number;
  end: number;
}

const callbacks: Callback[] = [];
const timed =
  <A extends unknown[]>(fn: (...args: A) => void) =>
  (...args: A) => {
    const start = performance.now();
    try {
      fn(...args);
    } finally {
      callbacks.push({ start, end: performance.now() });
    }
  };

const nativeFrame = window.requestAnimationFrame.bind(window);
window.requestAnimationFrame = (callback) => nativeFrame(timed(callback));
const NativeResizeObserver = window.ResizeObserver;
window.ResizeObserver = class extends NativeResizeObserver {
  constructor(callback: ResizeObserverCallback) {
    super(timed(callback));
  }
};

/** The display's next frame. */
export const frame = () => new Promise<void>((resolve) => nativeFrame(() => resolve()));

/**
 * Runs `write` and waits three frames: `work` is its synchronous time plus the callbacks that ran after it,
 * `painted` the time until the last of them ended.
 */
export async function measureFrames(write: () => void): Promise<{ work: number; painted: number; callbacks: number }> {
  await frame();
  callbacks.length = 0;
  const t0 = performance.now();
  write();
  const t1 = performance.now();
  await frame();
  await frame();
  await frame();
  const ran = callbacks.filter((c) => c.start >= t1);
  return {
    work: t1 - t0 + ran.reduce((sum, c) => sum + (c.end - c.start), 0),
    painted: Math.max(t1, ...ran.map((c) => c.end)) - t0,
    callbacks: ran.length,
  };
}
