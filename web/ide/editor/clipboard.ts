// Copy, cut and paste for the Edit menu and the editor's handle, through the system clipboard (with the copy
// command as fallback for writing, as the frame's copy helper does). A refused clipboard changes nothing.

import type { EditorState, SelectionRange } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { copyToClipboard } from '../../frame';

export interface ClipboardAccess {
  write(text: string): Promise<boolean>;
  read(): Promise<string | null>;
}

export const systemClipboard: ClipboardAccess = {
  write: copyToClipboard,
  read: async () => {
    try {
      return await navigator.clipboard.readText();
    } catch {
      return null;
    }
  },
};

interface CopiedRanges {
  text: string;
  /** The ranges a cut removes: the selections, or the cursors' whole lines with their line breaks. */
  ranges: { from: number; to: number }[];
}

/** The text of the non-empty selections, or of the cursors' whole lines when every range is empty. */
export function copiedRanges(state: EditorState): CopiedRanges {
  const separator = state.lineBreak;
  const selected = state.selection.ranges.filter((range) => !range.empty);
  if (selected.length > 0) {
    return {
      text: selected.map((range) => state.sliceDoc(range.from, range.to)).join(separator),
      ranges: selected.map((range) => ({ from: range.from, to: range.to })),
    };
  }
  const lineNumbers = [
    ...new Set(state.selection.ranges.map((range: SelectionRange) => state.doc.lineAt(range.head).number)),
  ];
  lineNumbers.sort((a, b) => a - b);
  const lines = lineNumbers.map((n) => state.doc.line(n));
  return {
    text: lines.map((line) => line.text).join(separator),
    ranges: lines.map((line) => ({ from: line.from, to: Math.min(line.to + 1, state.doc.length) })),
  };
}

function outputFiltered(state: EditorState, text: string): string {
  return state.facet(EditorView.clipboardOutputFilter).reduce((current, filter) => filter(current, state), text);
}

function inputFiltered(state: EditorState, text: string): string {
  return state.facet(EditorView.clipboardInputFilter).reduce((current, filter) => filter(current, state), text);
}

export async function copySelection(view: EditorView, clipboard: ClipboardAccess = systemClipboard): Promise<void> {
  const { text } = copiedRanges(view.state);
  await clipboard.write(outputFiltered(view.state, text));
  view.focus();
}

export async function cutSelection(view: EditorView, clipboard: ClipboardAccess = systemClipboard): Promise<void> {
  if (view.state.readOnly) return;
  const { text, ranges } = copiedRanges(view.state);
  const written = await clipboard.write(outputFiltered(view.state, text));
  view.focus();
  if (!written) return;
  view.dispatch({ changes: ranges, scrollIntoView: true, userEvent: 'delete.cut' });
}

export async function pasteClipboard(view: EditorView, clipboard: ClipboardAccess = systemClipboard): Promise<void> {
  if (view.state.readOnly) return;
  const text = await clipboard.read();
  view.focus();
  if (text === null || view.state.readOnly) return;
  view.dispatch(view.state.replaceSelection(inputFiltered(view.state, text)), {
    scrollIntoView: true,
    userEvent: 'input.paste',
  });
}
