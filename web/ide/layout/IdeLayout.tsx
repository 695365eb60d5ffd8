import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ComponentType,
  type KeyboardEvent,
  type PointerEvent,
} from 'react';
import { IdeBottomPanel } from '../output/IdeBottomPanel';
import { useOrvantelixOutputPanel } from '../output/OutputPanelProvider';
import { clampRightSidebarWidth, useOrvantelixRightSidebar } from '../../workspace';
import { IdeWorkbench } from '../workbench/IdeWorkbench';
import { clampOutputFraction, readOutputFraction, writeOutputFraction } from './outputFraction';

const fractionKeyStep = 0.02;
const widthKeyStepPx = 8;
const resizeSettleMs = 100;

/**
 * Follows the pointer until it is released: the page keeps the resize cursor and selects no text meanwhile.
 * Returns the release, which the caller runs when it unmounts mid-drag.
 */
function followPointer(cursor: string, onMove: (event: globalThis.PointerEvent) => void): () => void {
  const body = document.body.style;
  body.cursor = cursor;
  body.userSelect = 'none';
  const release = () => {
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', release);
    window.removeEventListener('pointercancel', release);
    body.cursor = '';
    body.userSelect = '';
  };
  window.addEventListener('pointermove', onMove);
  window.addEventListener('pointerup', release);
  window.addEventListener('pointercancel', release);
  return release;
}

const dividerClass = 'shrink-0 bg-border-subtle outline-none transition-colors hover:bg-lime focus-visible:bg-lime';

/** What the composition root fills in the IDE's page: parts of features the IDE may not import. */
export interface IdePageParts {
  /** The Tools & Resources panel of the right sidebar; without it the sidebar shows nothing. */
  ToolsResources?: ComponentType;
}

/** The IDE's area: workbench and Tools & Resources side by side, the bottom panel under them, two dividers. */
export function IdeLayout({ parts = {} }: { parts?: IdePageParts }) {
  const { ToolsResources } = parts;
  const { isCollapsed } = useOrvantelixOutputPanel();
  const { isExpanded: sidebarExpanded, setSidebarWidthPx } = useOrvantelixRightSidebar();
  const [fraction, setFraction] = useState(readOutputFraction);
  const areaRef = useRef<HTMLDivElement>(null);
  const rowRef = useRef<HTMLDivElement>(null);
  const releaseDrag = useRef<(() => void) | null>(null);

  useEffect(() => writeOutputFraction(fraction), [fraction]);
  useEffect(() => () => releaseDrag.current?.(), []);

  const clampToArea = useCallback((next: number) => {
    const height = areaRef.current?.getBoundingClientRect().height ?? 0;
    return clampOutputFraction(next, height);
  }, []);

  // Once expanded, and after the window settles from a resize, the fraction fits the present height.
  useEffect(() => {
    if (isCollapsed) return;
    const frame = requestAnimationFrame(() => setFraction((current) => clampToArea(current)));
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onResize = () => {
      clearTimeout(timer);
      timer = setTimeout(() => setFraction((current) => clampToArea(current)), resizeSettleMs);
    };
    window.addEventListener('resize', onResize);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      window.removeEventListener('resize', onResize);
    };
  }, [isCollapsed, clampToArea]);

  const clampWidthToRow = useCallback((width: number) => {
    const rowWidth = rowRef.current?.getBoundingClientRect().width ?? 0;
    return clampRightSidebarWidth(width, rowWidth);
  }, []);

  // The stored width follows the editor row while the sidebar is open.
  useLayoutEffect(() => {
    const row = rowRef.current;
    if (!sidebarExpanded || !row) return;
    setSidebarWidthPx((width) => clampWidthToRow(width));
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setSidebarWidthPx((width) => clampWidthToRow(width)));
    observer.observe(row);
    return () => observer.disconnect();
  }, [sidebarExpanded, setSidebarWidthPx, clampWidthToRow]);

  const fractionAt = (clientY: number) => {
    const area = areaRef.current?.getBoundingClientRect();
    if (!area || area.height <= 0) return null;
    return clampToArea(1 - (clientY - area.top) / area.height);
  };

  const startOutputDrag = (event: PointerEvent<HTMLDivElement>) => {
    event.preventDefault();
    releaseDrag.current?.();
    const apply = (clientY: number) => {
      const next = fractionAt(clientY);
      if (next !== null) setFraction(next);
    };
    apply(event.clientY);
    releaseDrag.current = followPointer('row-resize', (move) => apply(move.clientY));
  };

  const startSidebarDrag = (event: PointerEvent<HTMLDivElement>) => {
    event.preventDefault();
    releaseDrag.current?.();
    const apply = (clientX: number) => {
      const row = rowRef.current?.getBoundingClientRect();
      if (row) setSidebarWidthPx(clampWidthToRow(row.right - clientX));
    };
    apply(event.clientX);
    releaseDrag.current = followPointer('col-resize', (move) => apply(move.clientX));
  };

  const onOutputKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.key === 'ArrowUp' ? fractionKeyStep : event.key === 'ArrowDown' ? -fractionKeyStep : 0;
    if (step === 0) return;
    event.preventDefault();
    setFraction((current) => clampToArea(current + step));
  };

  const onSidebarKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.key === 'ArrowLeft' ? widthKeyStepPx : event.key === 'ArrowRight' ? -widthKeyStepPx : 0;
    if (step === 0) return;
    event.preventDefault();
    setSidebarWidthPx((width) => clampWidthToRow(width + step));
  };

  const rowStyle = isCollapsed ? { flex: '1 1 0' } : { flex: `${1 - fraction} 1 0` };
  const panelStyle = isCollapsed ? { flex: '0 0 auto' } : { flex: `${fraction} 1 0` };

  return (
    <div ref={areaRef} data-testid="ide-layout" className="flex h-full min-h-0 min-w-0 flex-1 flex-col">
      <div ref={rowRef} className="flex min-h-0 min-w-0 overflow-hidden" style={rowStyle}>
        <IdeWorkbench />
        {sidebarExpanded && (
          <div
            role="separator"
            aria-orientation="vertical"
            aria-label="Resize debug sidebar"
            tabIndex={0}
            className={`${dividerClass} w-1 cursor-col-resize`}
            onPointerDown={startSidebarDrag}
            onKeyDown={onSidebarKey}
          />
        )}
        {ToolsResources && <ToolsResources />}
      </div>
      {!isCollapsed && (
        <div
          role="separator"
          aria-orientation="horizontal"
          aria-label="Resize editor and output"
          tabIndex={0}
          className={`${dividerClass} h-1 cursor-row-resize`}
          onPointerDown={startOutputDrag}
          onKeyDown={onOutputKey}
        />
      )}
      <div className="min-h-0" style={panelStyle} data-testid="ide-bottom-area">
        <IdeBottomPanel />
      </div>
    </div>
  );
}
