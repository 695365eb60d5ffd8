// One file's cursor and scroll position: captured from the editor, kept per tab by the workspace's view-state
// store, and applied again when the tab's editor opens.

import { EditorSelection, type EditorState } from '@codemirror/state';
import { EditorView, ViewPlugin } from '@codemirror/view';

/** The stored form of one file's view state. */
export interface IdeEditorUiStateRecord {
  scrollTop: number;
  scrollLeft: number;
  anchor: number;
  head: number;
  /** Informational: restore uses anchor and head. */
  line1: number;
}

export function captureEditorUiState(view: EditorView): IdeEditorUiStateRecord {
  const { anchor, head } = view.state.selection.main;
  return {
    scrollTop: view.scrollDOM.scrollTop,
    scrollLeft: view.scrollDOM.scrollLeft,
    anchor,
    head,
    line1: view.state.doc.lineAt(anchor).number,
  };
}

const offset = (value: unknown): number | null =>
  typeof value === 'number' && Number.isInteger(value) && value >= 0 ? value : null;

/** The saved selection, or null when the state has none that fits the document (e.g. one past a shrunk end). */
export function savedSelection(state: EditorState, saved: unknown): EditorSelection | null {
  if (typeof saved !== 'object' || saved === null) return null;
  const { anchor, head } = saved as Record<string, unknown>;
  const from = offset(anchor);
  const to = offset(head);
  if (from === null || to === null || from > state.doc.length || to > state.doc.length) return null;
  return EditorSelection.single(from, to);
}

/** The saved scroll offsets; a missing or non-numeric value counts as 0. */
export function savedScroll(saved: unknown): { top: number; left: number } {
  const record = typeof saved === 'object' && saved !== null ? (saved as Record<string, unknown>) : {};
  const number = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
  return { top: number(record.scrollTop), left: number(record.scrollLeft) };
}

export function applyScroll(view: EditorView, scroll: { top: number; left: number }) {
  view.scrollDOM.scrollTop = scroll.top;
  view.scrollDOM.scrollLeft = scroll.left;
}

/**
 * Applies a saved state: the selection without scrolling, then the scroll offsets on the next frame, the frame
 * after and a microtask after that. Answers the scroll applied, or null when the state did not fit (nothing
 * changes then). `done` runs when the last scroll was set.
 */
export function restoreEditorUiState(
  view: EditorView,
  saved: unknown,
  done: () => void = () => undefined,
): { top: number; left: number } | null {
  const selection = savedSelection(view.state, saved);
  if (selection === null) {
    done();
    return null;
  }
  view.dispatch({ selection, scrollIntoView: false });
  const scroll = savedScroll(saved);
  requestAnimationFrame(() => {
    applyScroll(view, scroll);
    requestAnimationFrame(() => {
      applyScroll(view, scroll);
      queueMicrotask(() => {
        applyScroll(view, scroll);
        done();
      });
    });
  });
  return scroll;
}

/**
 * Hands the view state to `record` on every scroll, selection change and document change, and once when the
 * editor goes away; only while `active()` says so (after the restore).
 */
export function uiStateRecorder(record: (state: IdeEditorUiStateRecord) => void, active: () => boolean) {
  return ViewPlugin.define((view) => {
    const onScroll = () => {
      if (active()) record(captureEditorUiState(view));
    };
    view.scrollDOM.addEventListener('scroll', onScroll, { passive: true });
    const measure = {
      key: onScroll,
      read: () => captureEditorUiState(view),
      write: (state: IdeEditorUiStateRecord) => {
        if (active()) record(state);
      },
    };
    return {
      update(update) {
        // Read in the editor's own measure phase: reading the scroll position here, right after the edit
        // changed the page, would lay the page out once more per keystroke.
        if ((update.selectionSet || update.docChanged) && active()) view.requestMeasure(measure);
      },
      destroy() {
        view.scrollDOM.removeEventListener('scroll', onScroll);
        if (active()) record(captureEditorUiState(view));
      },
    };
  });
}

/** The kinds of change a person makes: moving the cursor, typing, deleting, undoing or moving lines. */
const userEvents = ['select', 'input', 'delete', 'move', 'undo', 'redo'] as const;

/**
 * Calls `moved` for each change the user makes in the editor until `restored` says the saved view state has
 * been applied: one that arrives after the user has already clicked or typed must not take their cursor away.
 */
export function userMoveListener(moved: () => void, restored: () => boolean) {
  return EditorView.updateListener.of((update) => {
    if (restored()) return;
    if (update.transactions.some((tr) => userEvents.some((event) => tr.isUserEvent(event)))) moved();
  });
}
