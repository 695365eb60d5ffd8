import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { logCollapsedRowPx } from './logSizing';

export interface LogRowOverflowOptions {
  shellRef?: RefObject<HTMLElement | null>;
  expanded: boolean;
  summary: string;
  rowId: string;
  hasDetail: boolean;
  onRowHeightChange?: (rowId: string, height: number) => void;
  onOverflowChange?: (rowId: string, overflows: boolean) => void;
}

/** The rendered summary is cut: its content is more than 1 px larger than its box. */
function isCut(element: HTMLElement): boolean {
  return element.scrollHeight - element.clientHeight > 1 || element.scrollWidth - element.clientWidth > 1;
}

/**
 * Whether a log row can be expanded (an expanded row always can be collapsed); reports changes of that, and the
 * rendered height of an expanded row, to the list that sizes its rows.
 */
export function useLogRowOverflow(
  summaryRef: RefObject<HTMLElement | null>,
  rowRef: RefObject<HTMLElement | null>,
  { shellRef, expanded, summary, rowId, hasDetail, onRowHeightChange, onOverflowChange }: LogRowOverflowOptions,
): boolean {
  const intrinsic = hasDetail || summary.includes('\n');
  const [cut, setCut] = useState(false);
  const overflows = intrinsic || cut;
  const reportOverflow = useRef(onOverflowChange);
  reportOverflow.current = onOverflowChange;
  const reportHeight = useRef(onRowHeightChange);
  reportHeight.current = onRowHeightChange;
  const reported = useRef<boolean | null>(null);

  // The collapsed summary is tested after every layout and whenever it changes size; an unchanged answer
  // renders nothing again.
  const testCut = useCallback(() => {
    const element = summaryRef.current;
    if (!expanded && element) setCut(isCut(element));
  }, [expanded, summaryRef]);
  useLayoutEffect(testCut);
  useEffect(() => {
    const element = summaryRef.current;
    if (expanded || !element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setCut(isCut(element)));
    observer.observe(element);
    return () => observer.disconnect();
  }, [expanded, summaryRef]);

  useEffect(() => {
    if (expanded) return; // an expanded row keeps what it reported while collapsed
    if (reported.current === overflows) return;
    reported.current = overflows;
    reportOverflow.current?.(rowId, overflows);
  }, [expanded, overflows, rowId]);

  useEffect(() => {
    reported.current = null;
  }, [rowId]);

  // An expanded row is measured at once, on the next two frames, and whenever it or its box changes size.
  useLayoutEffect(() => {
    if (!expanded) return;
    const row = rowRef.current;
    if (!row) return;
    const measure = () => {
      const height = Math.ceil(row.getBoundingClientRect().height);
      if (height > logCollapsedRowPx) reportHeight.current?.(rowId, height);
    };
    measure();
    const frames: number[] = [];
    const hasFrames = typeof requestAnimationFrame === 'function';
    if (hasFrames)
      frames.push(
        requestAnimationFrame(() => {
          measure();
          frames.push(requestAnimationFrame(measure));
        }),
      );
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    for (const element of [summaryRef.current, row, shellRef?.current]) if (element) observer?.observe(element);
    return () => {
      if (hasFrames) frames.forEach((frame) => cancelAnimationFrame(frame));
      observer?.disconnect();
    };
  }, [expanded, rowId, summary, hasDetail, rowRef, summaryRef, shellRef]);

  return expanded || overflows;
}
