import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { type LogPlot, type OutputItem } from '../../workspace';
import type { BacktestProgress } from './backtestProgress';
import { maxOutputItems, plotOutputItem, textOutputItem, withoutErrorLines } from './outputItems';

/** What the Debug tab shows; written by the debugger. */
export interface DebugInspectorState {
  active: boolean;
  [field: string]: unknown;
}

export interface IdeOutputPanel {
  isCollapsed: boolean;
  toggle(): void;
  outputItems: OutputItem[];
  appendOutputLine(text: string, options?: { variant?: 'default' | 'error' }): void;
  appendOutputPlot(plot: LogPlot): void;
  clearOutput(): void;
  clearOutputErrors(): void;
  backtestProgress: BacktestProgress | null;
  setBacktestProgress(progress: BacktestProgress): void;
  clearBacktestProgress(): void;
  debugInspector: DebugInspectorState | null;
  setDebugInspector(state: DebugInspectorState | null): void;
}

const OutputPanelContext = createContext<IdeOutputPanel | null>(null);

/** A commit waits for the next frame; a page whose frames are held back (hidden) still commits after this. */
const commitFallbackMs = 100;

/**
 * The output as the calls so far left it, committed to React at most once per frame: a run printing faster than
 * the screen paints costs one update per frame, not one per line. Between commits appends go into a private
 * copy, bounded like the list, so a flood holds no more than the kept items.
 */
function useFrameCommittedItems() {
  const [items, setItems] = useState<OutputItem[]>([]);
  const [isCollapsed, setCollapsed] = useState(true);
  const live = useRef<OutputItem[]>(items);
  const ownCopy = useRef(false);
  const expand = useRef(false);
  const pending = useRef<{ frame: number | null; timer: ReturnType<typeof setTimeout> | null }>({
    frame: null,
    timer: null,
  });

  const cancel = useCallback(() => {
    const { frame, timer } = pending.current;
    if (frame !== null && typeof cancelAnimationFrame === 'function') cancelAnimationFrame(frame);
    if (timer !== null) clearTimeout(timer);
    pending.current = { frame: null, timer: null };
  }, []);

  const commit = useCallback(() => {
    cancel();
    ownCopy.current = false;
    setItems(live.current);
    if (expand.current) {
      expand.current = false;
      setCollapsed(false);
    }
  }, [cancel]);

  const schedule = useCallback(() => {
    if (pending.current.timer !== null) return;
    pending.current = {
      frame: typeof requestAnimationFrame === 'function' ? requestAnimationFrame(commit) : null,
      timer: setTimeout(commit, commitFallbackMs),
    };
  }, [commit]);

  useEffect(() => cancel, [cancel]);

  const writable = () => {
    if (!ownCopy.current) {
      live.current = live.current.slice();
      ownCopy.current = true;
    }
    return live.current;
  };

  const append = useCallback(
    (item: OutputItem) => {
      const list = writable();
      list.push(item);
      if (list.length > maxOutputItems) list.splice(0, list.length - maxOutputItems);
      expand.current = true;
      schedule();
    },
    [schedule],
  );

  const replace = useCallback(
    (next: OutputItem[]) => {
      live.current = next;
      ownCopy.current = true;
      schedule();
    },
    [schedule],
  );

  return {
    items,
    isCollapsed,
    toggle: useCallback(() => setCollapsed((collapsed) => !collapsed), []),
    append,
    clear: useCallback(() => replace([]), [replace]),
    clearErrors: useCallback(() => replace(withoutErrorLines(live.current)), [replace]),
  };
}

export function OrvantelixOutputPanelProvider({ children }: { children?: ReactNode }) {
  const output = useFrameCommittedItems();
  const { append, clear, clearErrors, toggle } = output;
  const [backtestProgress, setBacktestProgress] = useState<BacktestProgress | null>(null);
  const [debugInspector, setDebugInspector] = useState<DebugInspectorState | null>(null);

  const appendOutputLine = useCallback(
    (text: string, options?: { variant?: 'default' | 'error' }) =>
      append(textOutputItem(text, options?.variant === 'error' ? 'error' : 'default')),
    [append],
  );
  const appendOutputPlot = useCallback((plot: LogPlot) => append(plotOutputItem(plot)), [append]);
  const clearBacktestProgress = useCallback(() => setBacktestProgress(null), []);

  const value = useMemo<IdeOutputPanel>(
    () => ({
      isCollapsed: output.isCollapsed,
      toggle,
      outputItems: output.items,
      appendOutputLine,
      appendOutputPlot,
      clearOutput: clear,
      clearOutputErrors: clearErrors,
      backtestProgress,
      setBacktestProgress,
      clearBacktestProgress,
      debugInspector,
      setDebugInspector,
    }),
    [
      output.isCollapsed,
      output.items,
      toggle,
      appendOutputLine,
      appendOutputPlot,
      clear,
      clearErrors,
      backtestProgress,
      clearBacktestProgress,
      debugInspector,
    ],
  );
  return <OutputPanelContext.Provider value={value}>{children}</OutputPanelContext.Provider>;
}

export function useOrvantelixOutputPanel(): IdeOutputPanel {
  const value = useContext(OutputPanelContext);
  if (!value) throw new Error('useOrvantelixOutputPanel must be used within OrvantelixOutputPanelProvider');
  return value;
}
