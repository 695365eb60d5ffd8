// The debug buttons of the workbench's toolbar: Stop while a run is pending, Continue and the steps while it is
// paused, and Debug Run always.

import type { CSSProperties, ReactNode } from 'react';
import { Button, PlayCircle, StopCircle } from '../../frame';
import type { DebugToolbarProps } from './useIdeDebugRun';

export interface DebugActionsProps extends DebugToolbarProps {
  groupClass?: string;
  groupStyle?: CSSProperties;
}

/** A glyph of text, or an icon of the set where the glyph would be an emoji (drawn as a box on some systems). */
function GlyphButton(props: {
  glyph: ReactNode;
  label: string;
  title: string;
  name?: string;
  disabled?: boolean;
  onClick(): void;
}) {
  return (
    <Button
      size="xs"
      variant="secondary"
      title={props.title}
      aria-label={props.name}
      disabled={props.disabled}
      onClick={props.onClick}
      icon={<span aria-hidden="true">{props.glyph}</span>}
    >
      {props.label}
    </Button>
  );
}

export function DebugActions(props: DebugActionsProps) {
  const { debugRunPending, debugPaused } = props;
  return (
    <div role="group" aria-label="Debug actions" className={props.groupClass} style={props.groupStyle}>
      {debugRunPending ? (
        <GlyphButton
          glyph={<StopCircle size={14} aria-hidden="true" />}
          label="Stop"
          title="Stop debug run"
          name="Stop debug run"
          onClick={props.onStop}
        />
      ) : null}
      {debugPaused ? (
        <>
          <GlyphButton glyph="▶" label="Continue" title="Continue" onClick={props.onContinue} />
          <GlyphButton glyph="↷" label="Step Over" title="Step over" onClick={props.onStepOver} />
          <GlyphButton glyph="↳" label="Step Into" title="Step into" onClick={props.onStepInto} />
          <GlyphButton glyph="↰" label="Step Out" title="Step out" onClick={props.onStepOut} />
        </>
      ) : null}
      <GlyphButton
        glyph={<PlayCircle size={14} aria-hidden="true" />}
        label="Debug Run"
        title="Debug Run"
        name="Debug Run"
        disabled={props.disabled || debugRunPending}
        onClick={props.onDebugRun}
      />
    </div>
  );
}
