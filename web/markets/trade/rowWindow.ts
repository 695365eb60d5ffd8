// Windowed table bodies for the trade manager: a long table mounts only the rows near its scroll container's
// viewport, with spacer rows standing in for the rest, and rows keep their component while their record's
// content stays the same, so a reload that changes one record redraws one row.

import { useLayoutEffect, useRef, useState, type RefObject } from 'react';

/** Tables of up to this many rows mount every row. */
export const ROW_WINDOW_MIN_ROWS = 100;
/** Rows mounted beyond each edge of the viewport, so a scroll shows drawn rows before the next frame. */
export const ROW_WINDOW_OVERSCAN = 12;
const ESTIMATED_ROW_PX = 34;
const FIRST_ROWS = 40;

export interface RowRange {
  start: number;
  end: number;
}

/**
 * The rows [start, end) of `count` rows of `rowHeight` that overlap a viewport of `viewportHeight`, widened by
 * `overscan` on each side; `bodyTop` is the top of the first row relative to the viewport's top.
 */
export function visibleRowRange(
  count: number,
  rowHeight: number,
  bodyTop: number,
  viewportHeight: number,
  overscan: number,
): RowRange {
  if (count <= 0 || !(rowHeight > 0)) return { start: 0, end: Math.max(0, Math.min(count, FIRST_ROWS)) };
  const first = Math.floor(-bodyTop / rowHeight);
  const last = Math.ceil((viewportHeight - bodyTop) / rowHeight);
  const end = Math.min(count, Math.max(0, last + overscan));
  const start = Math.min(end, Math.max(0, first - overscan));
  return { start, end };
}

/**
 * The ancestors that clip their content vertically. A box scrolling only sideways counts too (its vertical
 * overflow computes to auto), which is harmless: its box is as tall as its content.
 */
function clippingAncestors(element: HTMLElement): HTMLElement[] {
  const out: HTMLElement[] = [];
  for (let node = element.parentElement; node; node = node.parentElement) {
    if (getComputedStyle(node).overflowY !== 'visible') out.push(node);
  }
  return out;
}

export interface RowWindow extends RowRange {
  /** The height of a row as last measured, which the spacer rows use. */
  rowHeight: number;
}

/**
 * The rows of a table body to mount: all of them up to ROW_WINDOW_MIN_ROWS, else those near the part of the
 * window that no clipping ancestor hides, followed on any scroll and on resizes of the body and those
 * ancestors (a section opening by animating its height is one). The body's mounted rows carry
 * `data-row-index`; the first one gives the row height.
 */
export function useRowWindow(count: number, bodyRef: RefObject<HTMLTableSectionElement | null>): RowWindow {
  const windowed = count > ROW_WINDOW_MIN_ROWS;
  const [range, setRange] = useState<RowRange>({ start: 0, end: FIRST_ROWS });
  const rowHeight = useRef(ESTIMATED_ROW_PX);

  useLayoutEffect(() => {
    const body = bodyRef.current;
    if (!windowed || !body) return;
    const clips = clippingAncestors(body);
    let frame = 0;
    const update = () => {
      frame = 0;
      const row = body.querySelector<HTMLElement>('tr[data-row-index]');
      if (row && row.offsetHeight > 0) rowHeight.current = row.offsetHeight;
      let viewTop = 0;
      let viewBottom = window.innerHeight;
      for (const clip of clips) {
        const rect = clip.getBoundingClientRect();
        viewTop = Math.max(viewTop, rect.top);
        viewBottom = Math.min(viewBottom, rect.bottom);
      }
      // Hidden or clipped away entirely: keep the rows mounted so far.
      if (!(viewBottom > viewTop)) return;
      const next = visibleRowRange(
        count,
        rowHeight.current,
        body.getBoundingClientRect().top - viewTop,
        viewBottom - viewTop,
        ROW_WINDOW_OVERSCAN,
      );
      setRange((previous) => (previous.start === next.start && previous.end === next.end ? previous : next));
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(update);
    };
    update();
    // Scroll events do not bubble; a listener that captures sees those of every scrolling ancestor.
    document.addEventListener('scroll', schedule, { capture: true, passive: true });
    window.addEventListener('resize', schedule);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(schedule);
    observer?.observe(body);
    for (const clip of clips) observer?.observe(clip);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      document.removeEventListener('scroll', schedule, { capture: true });
      window.removeEventListener('resize', schedule);
      observer?.disconnect();
    };
  }, [windowed, count, bodyRef]);

  if (!windowed) return { start: 0, end: count, rowHeight: rowHeight.current };
  const end = Math.min(count, range.end);
  return { start: Math.min(range.start, end), end, rowHeight: rowHeight.current };
}

/**
 * Whether two records draw the same row: the same own fields with the same values (nested values compared by
 * their JSON form). Records come fresh from every load, so identity alone would redraw every row.
 */
export function sameRecordContent(a: Readonly<Record<string, unknown>>, b: Readonly<Record<string, unknown>>): boolean {
  if (a === b) return true;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  for (const key of keys) {
    const x = a[key];
    const y = b[key];
    if (x === y && (x !== undefined || Object.prototype.hasOwnProperty.call(b, key))) continue;
    if (typeof x !== 'object' || typeof y !== 'object' || x === null || y === null) return false;
    if (JSON.stringify(x) !== JSON.stringify(y)) return false;
  }
  return true;
}
