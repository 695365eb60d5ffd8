// Decorations that follow line numbers rather than text: the debugger's breakpoint gutter and paused line, and
// the assistant's highlight of the lines it just changed. They are rebuilt from the same numbers whenever the
// document changes, so inserting lines above a breakpoint does not move it.

import { RangeSet, type EditorState, type Extension, type Text } from '@codemirror/state';
import { Decoration, EditorView, gutter, GutterMarker, type DecorationSet } from '@codemirror/view';

export interface DebugBreakpointConfig {
  /** Breakpoints can be toggled only while no run or backtest is busy. */
  enabled?: boolean;
  /** 1-based line numbers. */
  breakpoints?: readonly number[];
  /** 1-based line at which the debugger is paused in this file. */
  pausedLine?: number | null;
  onToggleBreakpoint?: (line1: number) => void;
}

export const AI_HIGHLIGHT_CLASS = 'cm-orvantelix-ai-hl';

const isLineNumber = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value) && value >= 1;

/** The usable line numbers of a list (integers ≥ 1), unique and ascending; optionally only those of the document. */
export function usableLineNumbers(numbers: readonly unknown[] | null | undefined, doc?: Text): number[] {
  const kept = new Set<number>();
  for (const value of numbers ?? []) {
    if (isLineNumber(value) && (doc === undefined || value <= doc.lines)) kept.add(value);
  }
  return [...kept].sort((a, b) => a - b);
}

function lineDecorations(numbers: readonly number[], className: string): (state: EditorState) => DecorationSet {
  const line = Decoration.line({ class: className });
  return (state) => Decoration.set(usableLineNumbers(numbers, state.doc).map((n) => line.range(state.doc.line(n).from)));
}

class BreakpointMarker extends GutterMarker {
  constructor(private readonly spacer: boolean) {
    super();
  }
  eq(other: BreakpointMarker) {
    return other.spacer === this.spacer;
  }
  toDOM() {
    const dot = document.createElement('span');
    dot.className = 'cm-ide-breakpoint';
    if (this.spacer) {
      dot.style.visibility = 'hidden';
      dot.setAttribute('aria-hidden', 'true');
    } else {
      dot.setAttribute('role', 'button');
      dot.setAttribute('aria-label', 'Remove breakpoint');
    }
    return dot;
  }
}

const breakpointMarker = new BreakpointMarker(false);
const spacerMarker = new BreakpointMarker(true);

const breakpointTheme = EditorView.baseTheme({
  '.gutter': { width: '1.1rem' },
  '.gutter .cm-gutterElement': { display: 'flex', alignItems: 'center', justifyContent: 'center', padding: '0' },
  '.cm-ide-breakpoint': {
    display: 'inline-block',
    width: '0.65rem',
    height: '0.65rem',
    borderRadius: '50%',
    background: 'var(--color-error, #ef4444)',
  },
  '.gutterEnabled': { cursor: 'pointer' },
  '.gutterEnabled .cm-gutterElement:not(:has(.cm-ide-breakpoint)):hover::before': {
    content: '""',
    display: 'inline-block',
    width: '0.65rem',
    height: '0.65rem',
    borderRadius: '50%',
    background: 'var(--color-error, #ef4444)',
    opacity: '0.3',
  },
  '.pausedLine': { backgroundColor: 'color-mix(in srgb, var(--color-warning, #f59e0b) 22%, transparent)' },
});

/** The breakpoint gutter and the paused-line highlight of one configuration. */
export function breakpointGutterExtension(config: DebugBreakpointConfig): Extension {
  const enabled = config.enabled === true;
  const breakpoints = config.breakpoints ?? [];
  const pausedLine = config.pausedLine;
  const toggle = config.onToggleBreakpoint;
  return [
    gutter({
      class: enabled ? 'gutter gutterEnabled' : 'gutter',
      markers: (view) =>
        RangeSet.of(
          usableLineNumbers(breakpoints, view.state.doc).map((n) => breakpointMarker.range(view.state.doc.line(n).from)),
        ),
      initialSpacer: () => spacerMarker,
      domEventHandlers: {
        mousedown(view, line, event) {
          if (!enabled || toggle === undefined) return false;
          event.preventDefault();
          toggle(view.state.doc.lineAt(line.from).number);
          return true;
        },
      },
    }),
    isLineNumber(pausedLine) ? EditorView.decorations.compute(['doc'], lineDecorations([pausedLine], 'pausedLine')) : [],
    breakpointTheme,
  ];
}

const aiHighlightTheme = EditorView.baseTheme({
  [`.${AI_HIGHLIGHT_CLASS}`]: { backgroundColor: 'color-mix(in srgb, var(--color-lime, #2196f3) 18%, transparent)' },
});

/** The assistant's highlight of the given lines; nothing without a usable number. */
export function aiLineHighlightExtension(lineNumbers1: readonly unknown[] | null | undefined): Extension {
  const numbers = usableLineNumbers(lineNumbers1);
  if (numbers.length === 0) return [];
  return [EditorView.decorations.compute(['doc'], lineDecorations(numbers, AI_HIGHLIGHT_CLASS)), aiHighlightTheme];
}
