// The Debug tab's view: the call stack of the workspace's frames beside the variables of the selected frame,
// expandable to any depth as the engine sends the children.

import { memo, useCallback, useEffect, useState } from 'react';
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

interface TreeContext {
  expanded: ReadonlySet<number>;
  childrenByRef: ReadonlyMap<number, DebugVariable[]>;
  onToggle(reference: number): void;
}

const VariableRow = memo(function VariableRow({ variable, context }: { variable: DebugVariable; context: TreeContext }) {
  const reference = variable.variablesReference;
  const expandable = reference > 0;
  const isOpen = expandable && context.expanded.has(reference);
  const display = debugValueDisplay(variable.value, variable.type);
  const style = valueStyles[display.kind];
  const children = isOpen ? context.childrenByRef.get(reference) : undefined;
  return (
    <li data-debug-variable={variable.name}>
      <div className="flex min-w-0 items-center gap-1 px-1 text-xs leading-5">
        {expandable ? (
          <button
            type="button"
            aria-label={`${isOpen ? 'Collapse' : 'Expand'} ${variable.name}`}
            aria-expanded={isOpen}
            onClick={() => context.onToggle(reference)}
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
      {children !== undefined && children.length > 0 ? <VariableList variables={children} context={context} nested /> : null}
    </li>
  );
});

function VariableList({
  variables,
  context,
  nested = false,
}: {
  variables: readonly DebugVariable[];
  context: TreeContext;
  nested?: boolean;
}) {
  return (
    <ul className={`m-0 list-none p-0 ${nested ? 'ml-3 border-l border-border-subtle pl-1' : ''}`}>
      {variables.map((variable, index) => (
        <VariableRow key={`${variable.name}-${index}`} variable={variable} context={context} />
      ))}
    </ul>
  );
}

export function DebugVariablesTree(props: {
  scopes: readonly DebugScope[];
  childrenByRef: ReadonlyMap<number, DebugVariable[]>;
  onExpandVariable(reference: number): void;
}) {
  const [expanded, setExpanded] = useState<ReadonlySet<number>>(() => new Set());
  const { onExpandVariable } = props;
  const onToggle = useCallback(
    (reference: number) => {
      setExpanded((current) => {
        const next = new Set(current);
        if (next.has(reference)) next.delete(reference);
        else next.add(reference);
        return next;
      });
      // Every expansion asks again: the values may have changed since the children last came.
      if (!expanded.has(reference)) onExpandVariable(reference);
    },
    [expanded, onExpandVariable],
  );
  if (props.scopes.length === 0) return <p className="px-2 py-1 text-xs text-text-tertiary">No variables</p>;
  const context: TreeContext = { expanded, childrenByRef: props.childrenByRef, onToggle };
  return (
    <div>
      {props.scopes.map((scope, index) => {
        const tint = debugScopeTint[debugScopeKind(scope.name)];
        return (
          <section
            key={`${scope.name}-${index}`}
            aria-label={scope.name}
            className="mb-1 border-l-2"
            style={{ borderColor: tint }}
          >
            <h4 className="m-0 px-2 py-0.5 text-[11px] font-semibold" style={{ color: tint }}>
              {scope.name}
            </h4>
            <VariableList variables={scope.variables} context={context} />
          </section>
        );
      })}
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
      <div className="h-full min-w-0 flex-1 overflow-auto">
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
