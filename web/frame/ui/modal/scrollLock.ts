/**
 * The page stops scrolling while at least one dialog is open. Each open dialog holds one lock;
 * the page scrolls again (overflow back to its default) only when the last lock is released.
 */
let holders = 0;

export function lockBodyScroll(): () => void {
  holders += 1;
  if (holders === 1) document.body.style.overflow = 'hidden';
  let released = false;
  return () => {
    if (released) return;
    released = true;
    holders -= 1;
    if (holders === 0) document.body.style.overflow = '';
  };
}
