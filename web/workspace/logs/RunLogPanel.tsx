import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type ReactElement } from 'react';
import { List, useListRef, type RowComponentProps } from 'react-window';
import { joinClassNames, useElementSize } from '../../frame';
import { isPlotRow, isTextRow } from './logRows';
import { logListHeight, logListWindowCap, logRowHeight, logScrollSettleMs, logStickToBottomPx } from './logSizing';
import { LogRow } from './LogRow';
import { PlotView } from './PlotView';
import { LogLimitsLink } from './LogLimits';
import { foldedSummary } from './runEventLog';

export type LogCapDisclaimerVariant = 'local' | 'cloud-bulk';

export interface RunLogPanelProps {
  /** Oldest first. */
  rows: readonly unknown[];
  autoScroll?: boolean;
  /** The view is live (visible and receiving); when false it neither follows nor tracks the scroll position. */
  updatesActive?: boolean;
  emptyMessage?: string;
  logCapDisclaimerVariant?: LogCapDisclaimerVariant;
  layout?: 'embedded' | 'fill';
  compact?: boolean;
  className?: string;
}

export const defaultRunLogEmptyMessage =
  'No log lines yet. Open this tab while a job is running to stream events from the runner.';

/** Rows drawn beyond the visible ones. */
export const runLogOverscanLive = 8;
export const runLogOverscanIdle = 2;
const defaultShellPx = 280;
const noRows: readonly unknown[] = [];

interface RunLogRowProps {
  rows: readonly unknown[];
  expandedRowId: string | null;
  onToggle(rowId: string): void;
  onRowHeightChange(rowId: string, height: number): void;
  onOverflowChange(rowId: string, overflows: boolean): void;
}

function rowId(row: unknown): string {
  return typeof row === 'object' && row !== null && 'id' in row ? String((row as { id: unknown }).id) : '';
}

/** The row renderer of the virtual list: a plot, a log line, or nothing. */
export function RunLogVirtualRow({
  index,
  style,
  ariaAttributes,
  rows,
  expandedRowId,
  onToggle,
  onRowHeightChange,
  onOverflowChange,
}: RowComponentProps<RunLogRowProps>): ReactElement | null {
  const boxRef = useRef<HTMLDivElement>(null);
  const row = rows[index];
  const id = rowId(row);
  // The same handler while the row stays: the line is not drawn again for a render of the list alone.
  const toggle = useCallback(() => onToggle(id), [onToggle, id]);
  if (row === undefined) return null;
  if (isPlotRow(row))
    return (
      <div {...ariaAttributes} style={style} className="overflow-hidden p-1">
        <PlotView plot={row.plot} />
      </div>
    );
  if (!isTextRow(row)) return null;
  const expanded = row.id === expandedRowId;
  const folded = (row as { count?: unknown }).count;
  const shown = typeof folded === 'number' && folded > 1 ? { ...row, summary: foldedSummary(row) } : row;
  return (
    <div {...ariaAttributes} ref={boxRef} style={style} className={expanded ? undefined : 'overflow-hidden'}>
      <LogRow
        row={shown}
        stripe={index % 2 === 0}
        expanded={expanded}
        shellRef={boxRef}
        onToggle={toggle}
        onRowHeightChange={onRowHeightChange}
        onOverflowChange={onOverflowChange}
      />
    </div>
  );
}

const distanceFromEnd = (element: HTMLElement) => element.scrollHeight - element.scrollTop - element.clientHeight;

/**
 * The log list every log view draws through: virtualised, following its end while the user stays there, one line
 * expanded at a time.
 */
export function RunLogPanel({
  rows: givenRows,
  autoScroll = true,
  updatesActive = true,
  emptyMessage = defaultRunLogEmptyMessage,
  logCapDisclaimerVariant,
  layout = 'embedded',
  compact = false,
  className,
}: RunLogPanelProps) {
  const rows = Array.isArray(givenRows) ? givenRows : noRows;
  const listRef = useListRef(null);
  const [shellRef, shell] = useElementSize<HTMLDivElement>(defaultShellPx, defaultShellPx);
  const [expandedRowId, setExpandedRowId] = useState<string | null>(null);
  const [measureVersion, setMeasureVersion] = useState(0);
  const measuredHeights = useRef(new Map<string, number>());
  const overflowByRowId = useRef(new Map<string, boolean>());
  const stick = useRef(true);
  const ownScroll = useRef(false);
  const pendingScroll = useRef<ReturnType<typeof setTimeout> | null>(null);
  const rowCount = rows.length;
  const rowsRef = useRef(rows);
  rowsRef.current = rows;

  const following = autoScroll && updatesActive;
  const rowsKey = `${rowCount}:${rowCount > 0 ? rowId(rows[rowCount - 1]) : ''}`;
  const listHeight = logListHeight(shell.height, { fill: layout === 'fill', compact });

  // Measurements belong to one set of rows at one width: a new last row or another width forgets them all.
  const measureKey = `${rowsKey}|${shell.width}`;
  const lastMeasureKey = useRef(measureKey);
  if (lastMeasureKey.current !== measureKey) {
    lastMeasureKey.current = measureKey;
    measuredHeights.current = new Map();
    overflowByRowId.current = new Map();
  }

  const bump = useCallback(() => setMeasureVersion((version) => version + 1), []);
  const expandedRef = useRef(expandedRowId);
  expandedRef.current = expandedRowId;
  // A row reports a measure. Only the expanded row's height depends on one, so only a change of its makes the
  // list ask for its heights again: under a flood every new line reports, and drawing the list twice a frame
  // for that keeps the page from painting.
  const remember = useCallback(
    <T,>(map: Map<string, T>, id: string, value: T) => {
      if (map.get(id) === value) return;
      map.set(id, value);
      if (id === expandedRef.current) bump();
    },
    [bump],
  );
  const onRowHeightChange = useCallback(
    (id: string, height: number) => remember(measuredHeights.current, id, height),
    [remember],
  );
  const onOverflowChange = useCallback(
    (id: string, overflows: boolean) => remember(overflowByRowId.current, id, overflows),
    [remember],
  );
  const onToggle = useCallback(
    (id: string) => {
      measuredHeights.current.delete(id);
      setExpandedRowId((current) => (current === id ? null : id));
      bump();
    },
    [bump],
  );

  // The maps change in place: each version of them is a new function, so the list asks for the heights again.
  const rowHeight = useMemo(() => {
    const measures = {
      version: measureVersion,
      listWidth: shell.width,
      measuredHeights: measuredHeights.current,
      overflowByRowId: overflowByRowId.current,
    };
    return (index: number) => logRowHeight(rows, expandedRowId, index, measures);
  }, [rows, expandedRowId, shell.width, measureVersion]);
  const rowProps = useMemo<RunLogRowProps>(
    () => ({ rows, expandedRowId, onToggle, onRowHeightChange, onOverflowChange }),
    [rows, expandedRowId, onToggle, onRowHeightChange, onOverflowChange],
  );

  const recomputeStick = useCallback(() => {
    const element = listRef.current?.element;
    // While the list's own scroll to its end has not reported yet, its position says nothing of the user's.
    if (element && !ownScroll.current) stick.current = distanceFromEnd(element) <= logStickToBottomPx;
  }, [listRef]);
  // The scroll event of the list's own scroll to its end can come after rows were added below it: it still
  // leaves the list following.
  const onScroll = useCallback(() => {
    if (!ownScroll.current) return recomputeStick();
    ownScroll.current = false;
    stick.current = true;
  }, [recomputeStick]);

  const cancelScroll = () => {
    if (pendingScroll.current !== null) clearTimeout(pendingScroll.current);
    pendingScroll.current = null;
  };

  // A change of rows: drop any waiting scroll, and while following from the end, scroll to the last row once
  // the rows have been still for a moment, so a burst of lines moves the list once.
  useEffect(() => {
    cancelScroll();
    if (following && rowCount > 0 && stick.current)
      pendingScroll.current = setTimeout(() => {
        pendingScroll.current = null;
        const count = rowsRef.current.length;
        if (count === 0) return;
        try {
          const element = listRef.current?.element;
          const before = element?.scrollTop;
          listRef.current?.scrollToRow({ index: count - 1, align: 'end', behavior: 'instant' });
          if (element && element.scrollTop !== before) ownScroll.current = true;
        } catch {
          // a list that went away meanwhile has nothing to scroll
        }
      }, logScrollSettleMs);
  }, [rowsKey, rowCount, following, listRef]);

  // The scroll position is tracked while the view is live; attaching the listener measures it once.
  useEffect(() => {
    if (!updatesActive) return;
    const element = listRef.current?.element;
    if (!element) return;
    element.addEventListener('scroll', onScroll, { passive: true });
    recomputeStick();
    return () => element.removeEventListener('scroll', onScroll);
  }, [rowCount, listHeight, updatesActive, recomputeStick, onScroll, listRef]);

  // A row added at the end moves the bottom away by its height: while following, the list still counts as at
  // its end, so only a scroll of the user's own leaves it where it is.
  useEffect(() => {
    if (following) stick.current = true;
  }, [rowsKey, rowCount, following]);

  useEffect(() => cancelScroll, []);

  // A render that finds the list at its end marks it so. It never clears the mark: rows added below the view
  // move the bottom away without the user having scrolled, and only a scroll of the user's leaves the end.
  const onRowsRendered = useCallback(() => {
    const element = listRef.current?.element;
    if (updatesActive && element && distanceFromEnd(element) <= logStickToBottomPx) stick.current = true;
  }, [updatesActive, listRef]);

  const rootClass = joinClassNames('flex min-h-0 min-w-0 flex-col', layout === 'fill' && 'h-full flex-1', className);
  const limitsLink = logCapDisclaimerVariant ? (
    <div className="flex shrink-0 justify-end pb-1">
      <LogLimitsLink variant={logCapDisclaimerVariant} />
    </div>
  ) : null;

  if (rowCount === 0)
    return (
      <div className={rootClass} data-run-log-panel="">
        {limitsLink}
        <div className="flex flex-1 items-center justify-center rounded-sm border border-dashed border-border-standard p-4 text-center text-[12px] text-text-tertiary">
          {emptyMessage}
        </div>
      </div>
    );

  const shellStyle: CSSProperties | undefined = layout === 'fill' || compact ? undefined : { maxHeight: logListWindowCap() };
  return (
    <div className={rootClass} data-run-log-panel="">
      {limitsLink}
      <div
        ref={shellRef}
        style={shellStyle}
        className={joinClassNames(
          'min-h-0 w-full overflow-hidden',
          layout === 'fill' && !compact ? 'flex-1' : 'rounded-sm border border-border-subtle',
          compact && 'h-full flex-1',
        )}
      >
        <List
          listRef={listRef}
          rowComponent={RunLogVirtualRow}
          rowCount={rowCount}
          rowHeight={rowHeight}
          rowProps={rowProps}
          overscanCount={updatesActive ? runLogOverscanLive : runLogOverscanIdle}
          defaultHeight={listHeight}
          onRowsRendered={onRowsRendered}
          style={{ height: listHeight, width: '100%', contain: 'strict' }}
        />
      </div>
    </div>
  );
}
