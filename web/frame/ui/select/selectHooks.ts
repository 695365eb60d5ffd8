import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from 'react';
import { useDebouncedValue } from '../hooks';
import type { SelectItem } from './SelectItemContent';

/** Milliseconds between the last key stroke in a search field and the filter taking effect. */
export const searchDelayMs = 250;

/** Items whose label or supporting text contains the query, ignoring case; all items for an empty query. */
export function filterSelectItems(items: readonly SelectItem[], query: string): SelectItem[] {
  const needle = query.toLowerCase();
  if (!needle) return [...items];
  return items.filter(
    (item) =>
      (item.label ?? '').toLowerCase().includes(needle) || (item.supportingText ?? '').toLowerCase().includes(needle),
  );
}

/**
 * While `open`, a mouse press outside every given element, or Escape anywhere, calls `close`.
 */
export function useDismiss(open: boolean, close: () => void, inside: RefObject<HTMLElement | null>[]): void {
  const latest = useRef({ close, inside });
  useLayoutEffect(() => {
    latest.current = { close, inside };
  });
  useEffect(() => {
    if (!open) return;
    const onMouseDown = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (target && latest.current.inside.some((ref) => ref.current?.contains(target))) return;
      latest.current.close();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') latest.current.close();
    };
    document.addEventListener('mousedown', onMouseDown);
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('mousedown', onMouseDown);
      document.removeEventListener('keydown', onKeyDown);
    };
  }, [open]);
}

export const listGap = 6;
export const listMaxHeight = 280;

/**
 * The place of a list shown in the page body, fixed to the window under its trigger; measured when
 * it opens and again on every scroll anywhere in the page and every resize of the window.
 */
export function usePortalPlacement(
  active: boolean,
  triggerRef: RefObject<HTMLElement | null>,
): { style: CSSProperties; maxHeight: number } | undefined {
  const [placement, setPlacement] = useState<{ style: CSSProperties; maxHeight: number }>();
  useLayoutEffect(() => {
    if (!active) {
      setPlacement(undefined);
      return;
    }
    const measure = () => {
      const trigger = triggerRef.current;
      if (!trigger) return;
      const rect = trigger.getBoundingClientRect();
      const maxHeight = Math.min(listMaxHeight, Math.max(120, window.innerHeight - rect.bottom - 16));
      setPlacement({
        maxHeight,
        // Above the modal layer (1000), so that a select inside a dialog shows its list over it.
        style: {
          position: 'fixed',
          top: rect.bottom + listGap,
          left: rect.left,
          width: rect.width,
          maxHeight,
          zIndex: 1100,
        },
      });
    };
    measure();
    window.addEventListener('scroll', measure, true);
    window.addEventListener('resize', measure);
    return () => {
      window.removeEventListener('scroll', measure, true);
      window.removeEventListener('resize', measure);
    };
  }, [active, triggerRef]);
  return placement;
}

/** Arrow keys move the focus between the enabled options of a list box. */
export function moveOptionFocus(listbox: HTMLElement, from: Element | null, step: 1 | -1): boolean {
  const options = [...listbox.querySelectorAll<HTMLButtonElement>('[role="option"]:not(:disabled)')];
  if (options.length === 0) return false;
  const at = from ? options.indexOf(from as HTMLButtonElement) : -1;
  const next = at === -1 ? (step === 1 ? 0 : options.length - 1) : Math.min(options.length - 1, Math.max(0, at + step));
  options[next]?.focus();
  return true;
}

/**
 * The open state of a select's list with its search text: opening focuses the search field, closing
 * clears the search, and a press outside or Escape closes (giving the focus back to the trigger
 * when it was inside the list).
 */
export function useSelectList<Trigger extends HTMLElement>() {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  // An emptied search (a close clears it) shows every item at once; typing settles after the delay.
  const settled = useDebouncedValue(query, searchDelayMs);
  const settledQuery = query === '' ? '' : settled;
  const rootRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<Trigger>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (open) searchRef.current?.focus();
  }, [open]);

  const close = (refocus = false) => {
    setOpen(false);
    setQuery('');
    if (refocus) triggerRef.current?.focus();
  };
  useDismiss(open, () => close(panelRef.current?.contains(document.activeElement) ?? false), [rootRef, panelRef]);

  return {
    open,
    openList: () => setOpen(true),
    toggle: () => (open ? close() : setOpen(true)),
    close,
    query,
    setQuery,
    settledQuery,
    rootRef,
    triggerRef,
    panelRef,
    searchRef,
    focusFirstOption: () => {
      const listbox = panelRef.current?.querySelector<HTMLElement>('[role="listbox"]') ?? panelRef.current;
      if (listbox) moveOptionFocus(listbox, null, 1);
    },
  };
}
