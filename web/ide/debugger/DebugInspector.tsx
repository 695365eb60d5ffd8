// The Debug tab's view: the call stack of the workspace's frames beside the variables of the selected frame,
// expandable to any depth as the engine sends the children.

import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import {
  debugScopeKind,
  debugScopeTint,
  debugValueDisplay,
  type DebugFrame,
  type DebugInspectorState,
  type DebugScope,
  type DebugValueKind,
  type DebugVariable,
} from './debugModel';

export const INSPECTOR_IDLE_TEXT = 'Start a debug run to inspect the call stack and variables.';

const paneTitle = 'sticky top-0 z-10 bg-bg-secondary px-2 py-1 text-[11px] font-semibold uppercase text-text-secondary';

export function DebugCallStack(props: {
  frames: readonly DebugFrame[];
  selectedFrameId: number | null;
  onSelectFrame(frameId: number): void;
}) {
  if (props.frames.length === 0) return <p className="px-2 py-1 text-xs text-text-tertiary">No stack frames</p>;
  return (
    <ul aria-label="Stack frames" className="m-0 list-none p-0">
      {props.frames.map((frame, index) => {
        const location = `${frame.file}:${frame.line}`;
        const selected = frame.id === props.selectedFrameId;
        return (
          <li key={`${frame.id}-${index}`}>
            <button
              type="button"
              title={`${frame.name} — ${location}`}
              aria-current={selected ? 'true' : undefined}
              data-current-frame={index === 0 ? 'true' : undefined}
              onClick={() => props.onSelectFrame(frame.id)}
              className={`block w-full min-w-0 px-2 py-0.5 text-left text-xs hover:bg-bg-hover ${
                selected ? 'bg-bg-hover text-text-primary' : 'text-text-secondary'
              } ${index === 0 ? 'border-l-2 border-warning' : 'border-l-2 border-transparent'}`}
            >
              <span className="block truncate font-medium">{frame.name}</span>
              <span className="block truncate text-text-tertiary">{location}</span>
            </button>
          </li>
        );
      })}
    </ul>
  );
}

const valueStyles: Record<DebugValueKind, { color?: string; className?: string }> = {
  none: { className: 'italic text-text-tertiary' },
  boolTrue: { color: '#5ee87a' },
  boolFalse: { color: '#f87171' },
  number: { color: '#fc6' },
  string: { color: '#7ec8ff' },
  default: { className: 'text-text-tertiary' },
};

/** One line of the variables tree: a scope's title or a variable at a depth under it. */
export type VariableTreeRow =
  | { kind: 'scope'; key: string; name: string; tint: string }
  | { kind: 'variable'; key: string; variable: DebugVariable; depth: number; tint: string; expanded: boolean };

/**
 * The tree as the lines it shows, in order: each scope's title and its variables, and under an expanded
 * variable its children once at least one arrived, to any depth. A reference already open on the path above
 * is not opened again, so a value that contains itself does not nest without end.
 */
export function variableTreeRows(
  scopes: readonly DebugScope[],
  expanded: ReadonlySet<number>,
  childrenByRef: ReadonlyMap<number, DebugVariable[]>,
): VariableTreeRow[] {
  const rows: VariableTreeRow[] = [];
  const open = new Set<number>();
  const walk = (variables: readonly DebugVariable[], depth: number, tint: string, prefix: string) => {
    variables.forEach((variable, index) => {
      const reference = variable.variablesReference;
      const isOpen = reference > 0 && expanded.has(reference);
      const key = `${prefix}/${index}`;
      rows.push({ kind: 'variable', key, variable, depth, tint, expanded: isOpen });
      const children = isOpen ? childrenByRef.get(reference) : undefined;
      if (children !== undefined && children.length > 0 && !open.has(reference)) {
        open.add(reference);
        walk(children, depth + 1, tint, key);
        open.delete(reference);
      }
    });
  };
  scopes.forEach((scope, index) => {
    const tint = debugScopeTint[debugScopeKind(scope.name)];
    const key = `s${index}`;
    rows.push({ kind: 'scope', key, name: scope.name, tint });
    walk(scope.variables, 0, tint, key);
  });
  return rows;
}

/** Height of one line of the tree; the list draws only the lines in view (and a few around them). */
export const VARIABLE_ROW_PX = 20;
const OVERSCAN_ROWS = 20;
/** Lines drawn before the pane's height is known (a layout-less page draws these). */
const UNMEASURED_ROWS = 200;

const VariableLine = memo(function VariableLine({
  row,
  onToggle,
}: {
  row: Extract<VariableTreeRow, { kind: 'variable' }>;
  onToggle(reference: number): void;
}) {
  const { variable, depth, expanded: isOpen } = row;
  const reference = variable.variablesReference;
  const display = debugValueDisplay(variable.value, variable.type);
  const style = valueStyles[display.kind];
  return (
    <div
      role="treeitem"
      aria-level={depth + 1}
      aria-expanded={reference > 0 ? isOpen : undefined}
      data-debug-variable={variable.name}
      className="relative flex min-w-0 items-center gap-1 pr-1 text-xs"
      style={{ height: VARIABLE_ROW_PX, paddingLeft: 4 + depth * 12, borderLeft: `2px solid ${row.tint}` }}
    >
      {Array.from({ length: depth }, (_, level) => (
        <span
          key={level}
          aria-hidden="true"
          className="absolute bottom-0 top-0 border-l border-border-subtle"
          style={{ left: 10 + level * 12 }}
        />
      ))}
      {reference > 0 ? (
        <button
          type="button"
          aria-label={`${isOpen ? 'Collapse' : 'Expand'} ${variable.name}`}
          aria-expanded={isOpen}
          onClick={() => onToggle(reference)}
          className="w-4 shrink-0 text-text-secondary"
        >
          {isOpen ? '▾' : '▸'}
        </button>
      ) : (
        <span className="w-4 shrink-0" aria-hidden="true" />
      )}
      <span className="shrink-0 text-text-primary">{variable.name}</span>
      {variable.type ? (
        <span className="shrink-0 rounded-sm bg-bg-hover px-1 text-[10px] text-text-tertiary">{variable.type}</span>
      ) : null}
      <span
        className={`min-w-0 truncate whitespace-pre ${style.className ?? ''}`}
        style={style.color ? { color: style.color } : undefined}
        title={display.title}
        data-value-kind={display.kind}
      >
        {display.text}
      </span>
    </div>
  );
});

export function DebugVariablesTree(props: {
  scopes: readonly DebugScope[];
  childrenByRef: ReadonlyMap<number, DebugVariable[]>;
  onExpandVariable(reference: number): void;
}) {
  const [expanded, setExpanded] = useState<ReadonlySet<number>>(() => new Set());
  const expandedRef = useRef(expanded);
  expandedRef.current = expanded;
  const { onExpandVariable } = props;
  const onToggle = useCallback(
    (reference: number) => {
      const opening = !expandedRef.current.has(reference);
      setExpanded((current) => {
        const next = new Set(current);
        if (next.has(reference)) next.delete(reference);
        else next.add(reference);
        return next;
      });
      // Every expansion asks again: the values may have changed since the children last came.
      if (opening) onExpandVariable(reference);
    },
    [onExpandVariable],
  );
  const rows = useMemo(
    () => variableTreeRows(props.scopes, expanded, props.childrenByRef),
    [props.scopes, expanded, props.childrenByRef],
  );
  const scroller = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 0 });
  // The scroller comes and goes with the rows: it is measured again each time it appears.
  const hasRows = rows.length > 0;
  useLayoutEffect(() => {
    const element = scroller.current;
    if (element === null) return;
    const measure = () => setView({ top: element.scrollTop, height: element.clientHeight });
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [hasRows]);
  if (props.scopes.length === 0) return <p className="px-2 py-1 text-xs text-text-tertiary">No variables</p>;
  const first = view.height > 0 ? Math.max(0, Math.floor(view.top / VARIABLE_ROW_PX) - OVERSCAN_ROWS) : 0;
  const last =
    view.height > 0
      ? Math.min(rows.length, Math.ceil((view.top + view.height) / VARIABLE_ROW_PX) + OVERSCAN_ROWS)
      : Math.min(rows.length, UNMEASURED_ROWS);
  return (
    <div
      ref={scroller}
      className="min-h-0 flex-1 overflow-auto"
      onScroll={(event) => {
        const element = event.currentTarget;
        setView({ top: element.scrollTop, height: element.clientHeight });
      }}
    >
      <div role="tree" aria-label="Variables" className="relative" style={{ height: rows.length * VARIABLE_ROW_PX }}>
        <div style={{ transform: `translateY(${first * VARIABLE_ROW_PX}px)` }}>
          {rows.slice(first, last).map((row) =>
            row.kind === 'scope' ? (
              <div
                key={row.key}
                role="presentation"
                className="px-2 text-[11px] font-semibold"
                style={{
                  height: VARIABLE_ROW_PX,
                  lineHeight: `${VARIABLE_ROW_PX}px`,
                  color: row.tint,
                  borderLeft: `2px solid ${row.tint}`,
                }}
              >
                {row.name}
              </div>
            ) : (
              <VariableLine key={row.key} row={row} onToggle={onToggle} />
            ),
          )}
        </div>
      </div>
    </div>
  );
}

export function DebugInspector(props: DebugInspectorState) {
  // The expanded rows live as long as the inspector stays active.
  const [generation, setGeneration] = useState(0);
  useEffect(() => {
    if (!props.active) setGeneration((value) => value + 1);
  }, [props.active]);
  if (!props.active) {
    return (
      <div className="flex h-full items-center justify-center p-4 text-center text-sm text-text-tertiary">
        {INSPECTOR_IDLE_TEXT}
      </div>
    );
  }
  return (
    <div role="region" aria-label="Debug inspector" className="flex h-full min-h-0">
      <div className="h-full min-w-[9rem] overflow-auto border-r border-border-subtle" style={{ width: '30%' }}>
        <h3 className={paneTitle}>Call Stack</h3>
        <DebugCallStack frames={props.frames} selectedFrameId={props.selectedFrameId} onSelectFrame={props.onSelectFrame} />
      </div>
      <div className="flex h-full min-w-0 flex-1 flex-col">
        <h3 className={paneTitle}>Variables</h3>
        <DebugVariablesTree
          key={generation}
          scopes={props.scopes}
          childrenByRef={props.childrenByRef}
          onExpandVariable={props.onExpandVariable}
        />
      </div>
    </div>
  );
}
