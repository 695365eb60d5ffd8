import { useCallback, useEffect, useRef, useState, type RefCallback } from 'react';

/** A reference to attach and the element's content size, starting at the defaults. */
export function useElementSize<E extends Element = HTMLDivElement>(
  defaultWidth = 226,
  defaultHeight = 300,
): [RefCallback<E>, { width: number; height: number }] {
  const [size, setSize] = useState({ width: defaultWidth, height: defaultHeight });
  const observer = useRef<ResizeObserver | null>(null);
  const ref = useCallback<RefCallback<E>>((element) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!element || typeof ResizeObserver === 'undefined') return;
    observer.current = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1]?.contentRect;
      if (!box) return;
      // A dimension that reads 0 (hidden for a moment) keeps its previous value.
      setSize((old) => {
        const width = box.width > 0 ? box.width : old.width;
        const height = box.height > 0 ? box.height : old.height;
        return width === old.width && height === old.height ? old : { width, height };
      });
    });
    observer.current.observe(element);
  }, []);
  useEffect(() => () => observer.current?.disconnect(), []);
  return [ref, size];
}
