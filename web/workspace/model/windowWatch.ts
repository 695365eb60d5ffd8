// The window watch: when the window regains focus or the document becomes visible, the workspace folder is
// synced again 500 ms later; events within that time start the one timer again, so a burst gives one resync.

export const WINDOW_RESYNC_DELAY_MS = 500;

/** Starts watching; the returned function stops the listeners and a waiting timer. */
export function startWindowWatch(resync: () => void, target: Window = window): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const restart = () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      resync();
    }, WINDOW_RESYNC_DELAY_MS);
  };
  const onVisibility = () => {
    if (target.document.visibilityState === 'visible') restart();
  };
  target.addEventListener('focus', restart);
  target.document.addEventListener('visibilitychange', onVisibility);
  return () => {
    target.removeEventListener('focus', restart);
    target.document.removeEventListener('visibilitychange', onVisibility);
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}
