// Which tabs of a long strip are in the page: those scrolled into view, a few on either side, and those that
// must stay whatever the scroll (the active tab, the one being dragged). The others are stood in for by
// spacers of their width, so that the strip scrolls and overflows as if all were there.

import { useLayoutEffect, useState, type RefObject } from 'react';

/** Tabs kept on either side of those in view, so that a short scroll shows no blank. */
export const TAB_OVERSCAN = 4;
/** Tabs shown before the strip has been measured (hidden, or not laid out yet): wider than any screen. */
export const UNMEASURED_TABS = 32;

/** The first tab and the one after the last of a run of tabs in the page. */
export interface TabRange {
  first: number;
  end: number;
}

/**
 * The tabs in view of a strip scrolled to `scrollLeft` over `width` pixels, whose tabs follow each other every
 * `pitch` pixels (a tab and the gap after it), widened by `overscan` on either side; the first UNMEASURED_TABS
 * while the strip has no size.
 */
export function tabsInView(count: number, scrollLeft: number, width: number, pitch: number, overscan: number): TabRange {
  if (!(pitch > 0) || !(width > 0)) return { first: 0, end: Math.min(count, UNMEASURED_TABS) };
  const first = Math.max(0, Math.floor(scrollLeft / pitch) - overscan);
  const end = Math.min(count, Math.ceil((scrollLeft + width) / pitch) + overscan);
  return { first: Math.min(first, end), end };
}

/** One piece of the strip: a tab at its place in the list, or a spacer standing in for `count` tabs from `from`. */
export type StripPiece = { kind: 'tab'; index: number } | { kind: 'gap'; from: number; count: number };

/** The pieces of a strip of `count` tabs showing `range` and the tabs at `kept`, wherever they are. */
export function stripPieces(count: number, range: TabRange, kept: readonly number[]): StripPiece[] {
  const shown = new Set<number>();
  // The range may still be the one of a longer list: tabs were just closed, the scroll follows in a moment.
  for (let index = range.first; index < Math.min(range.end, count); index++) shown.add(index);
  for (const index of kept) if (index >= 0 && index < count) shown.add(index);
  const pieces: StripPiece[] = [];
  let next = 0;
  for (const index of [...shown].sort((a, b) => a - b)) {
    if (index > next) pieces.push({ kind: 'gap', from: next, count: index - next });
    pieces.push({ kind: 'tab', index });
    next = index + 1;
  }
  if (count > next) pieces.push({ kind: 'gap', from: next, count: count - next });
  return pieces;
}

const sameRange = (a: TabRange, b: TabRange) => a.first === b.first && a.end === b.end;

/**
 * The range of tabs in view of the scroller, followed through its scrolling and its resizing. The pitch is
 * read from a tab in the page (marked by `tabSelector`) and the scroller's gap between its items.
 */
export function useTabsInView(scrollRef: RefObject<HTMLElement | null>, count: number, tabSelector: string): TabRange {
  const [range, setRange] = useState<TabRange>(() => tabsInView(count, 0, 0, 0, TAB_OVERSCAN));
  useLayoutEffect(() => {
    const scroller = scrollRef.current;
    if (scroller === null) return;
    const follow = () => {
      const tab = scroller.querySelector<HTMLElement>(tabSelector);
      const gap = Number.parseFloat(getComputedStyle(scroller).columnGap) || 0;
      const pitch = tab === null ? 0 : tab.getBoundingClientRect().width + gap;
      const next = tabsInView(count, scroller.scrollLeft, scroller.clientWidth, pitch, TAB_OVERSCAN);
      setRange((current) => (sameRange(current, next) ? current : next));
    };
    follow();
    scroller.addEventListener('scroll', follow, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(follow);
    observer?.observe(scroller);
    return () => {
      scroller.removeEventListener('scroll', follow);
      observer?.disconnect();
    };
  }, [scrollRef, count, tabSelector]);
  return range;
}
