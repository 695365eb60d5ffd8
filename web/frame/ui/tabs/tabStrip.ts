// The pieces every horizontal strip of tabs shares: the scroller's style and the wheel handler.

import type { WheelEvent } from 'react';

/** The scroll element of a horizontal tab strip: a thin 4 px scrollbar on a transparent track. */
export const TabStripStyles = {
  scroller: [
    'flex items-center gap-1 overflow-x-auto overflow-y-hidden',
    '[scrollbar-width:thin] [scrollbar-color:var(--color-border-medium)_transparent]',
    '[&::-webkit-scrollbar]:h-1 [&::-webkit-scrollbar-track]:bg-transparent',
    '[&::-webkit-scrollbar-thumb]:rounded-sm [&::-webkit-scrollbar-thumb]:bg-[var(--color-border-medium)]',
    'hover:[&::-webkit-scrollbar-thumb]:bg-[var(--color-border-strong)]',
  ].join(' '),
} as const;

/** Turns a wheel turn over a strip that overflows into horizontal scrolling; elsewhere the page scrolls. */
export function wheelToHorizontalScroll(event: WheelEvent<HTMLElement>): void {
  const strip = event.currentTarget;
  if (strip.scrollWidth <= strip.clientWidth) return;
  const step = Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : event.deltaY;
  if (step === 0) return;
  event.preventDefault();
  strip.scrollLeft += step;
}
