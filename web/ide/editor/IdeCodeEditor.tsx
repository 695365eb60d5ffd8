// The IDE's code editor: one CodeMirror editor for the file of one workspace tab. The workbench mounts it for
// the active tab (keyed by the tab id), passes the content in, takes every change out, and drives it through
// its handle (Edit menu, key bindings, Format Document).

import { redo, undo } from '@codemirror/commands';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import CodeMirror, { ExternalChange, type BasicSetupOptions, type ReactCodeMirrorProps } from '@uiw/react-codemirror';
import { useCallback, useEffect, useImperativeHandle, useMemo, useRef, useState, type Ref } from 'react';
import { buildWorkspaceCompletionData } from '../../workspace';
import { editorThemeExtension } from '../workbench/editorPrefs';
import { useIdeWorkspaceActions, useIdeWorkspaceNames } from '../../workspace';
import { loadIdeEditorUiByTabId, queueIdeEditorUiState } from '../../workspace';
import { copySelection, cutSelection, pasteClipboard } from './clipboard';
import { documentText, lineChanges } from './documentText';
import { useIdeEditorServices } from './editorServices';
import { FORMAT_OUTPUT_PREFIX, FORMAT_STALE_TEXT, formatDocumentText } from './formatDocument';
import { ideEditorExtensions } from './ideEditorExtensions';
import { openFindPanel, openReplacePanel } from './IdeSearchPanelUI';
import { resolveImportTarget, type NavigateToTab, type ResolveImportTarget } from './importNavigation';
import {
  aiLineHighlightExtension,
  breakpointGutterExtension,
  usableLineNumbers,
  type DebugBreakpointConfig,
} from './lineDecorations';
import {
  applyScroll,
  captureEditorUiState,
  restoreEditorUiState,
  userMoveListener,
  uiStateRecorder,
  type IdeEditorUiStateRecord,
} from './viewState';

export const DEFAULT_EDITOR_FONT_SIZE_PX = 14;
/** A change of the content from outside waits until the user has not typed for this long. */
export const TYPING_PAUSE_MS = 200;
const FONT_FAMILY = '"Fira Code Variable", "Fira Code", ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, monospace';

export interface IdeCodeEditorHandle {
  formatDocument(): Promise<void>;
  getValue(): string;
  getUiState(): IdeEditorUiStateRecord | null;
  undo(): void;
  redo(): void;
  copy(): Promise<void>;
  cut(): Promise<void>;
  paste(): Promise<void>;
  find(): void;
  replace(): void;
}

export interface IdeCodeEditorProps {
  ref?: Ref<IdeCodeEditorHandle>;
  value: string;
  onChange: (text: string) => void;
  editorThemeId?: string;
  editorFontSizePx?: number;
  tabId: string;
  shouldFocusOnRestore?: boolean;
  highlightLineNumbers1?: readonly number[];
  debugBreakpointConfig?: DebugBreakpointConfig;
  /** The text cannot be changed (a file that is never written, or one that could not be written). */
  readOnly?: boolean;
}

// Constant options: the wrapper reconfigures the editor whenever an option's identity changes.
const basicSetup: BasicSetupOptions = { tabSize: 4 };

/** The editor's look for a theme id (VS Code Dark for an unknown one). */
export function resolveEditorTheme(themeId: string | undefined): ReactCodeMirrorProps['theme'] {
  return editorThemeExtension(themeId);
}

function fontTheme(sizePx: number) {
  return EditorView.theme({
    '.cm-scroller, .cm-content': { fontSize: `${sizePx}px` },
    '.cm-scroller, .cm-content, .cm-gutters, .cm-panels': {
      fontFamily: FONT_FAMILY,
      fontVariantLigatures: 'normal',
      fontFeatureSettings: '"calt" 1, "liga" 1',
    },
  });
}

/** A list of line numbers as a text a hook can compare, and back. */
const linesKey = (lines: readonly number[]) => lines.join(',');
const linesOfKey = (key: string) => (key === '' ? [] : key.split(',').map(Number));

export function IdeCodeEditor({
  ref,
  value,
  onChange,
  editorThemeId,
  editorFontSizePx = DEFAULT_EDITOR_FONT_SIZE_PX,
  tabId,
  shouldFocusOnRestore = false,
  highlightLineNumbers1,
  debugBreakpointConfig,
  readOnly = false,
}: IdeCodeEditorProps) {
  // The workspace's names and folders only: a keystroke redraws the editor through `value` alone.
  const workspace = useIdeWorkspaceActions();
  const names = useIdeWorkspaceNames();
  const { output, packageNames, completionModules } = useIdeEditorServices();
  const [view, setView] = useState<EditorView | null>(null);
  const viewRef = useRef<EditorView | null>(null);
  const restoredRef = useRef(false);
  // Whether the user moved or typed since the editor opened, before the saved view state came.
  const userMovedRef = useRef(false);
  const [restored, setRestored] = useState(false);
  const rememberedScroll = useRef<{ top: number; left: number } | null>(null);

  // Read through references, so that the extensions need not change with every edit of the workspace.
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const outputRef = useRef(output);
  outputRef.current = output;

  // The text the editor is known to hold: the content it started with or last reported. A `value` that is this
  // very string is the editor's own edit coming back, told apart without comparing megabytes of text.
  const [initialValue] = useState(value);
  const reportedRef = useRef(value);
  const lastEditAt = useRef(Number.NEGATIVE_INFINITY);
  const changeListener = useMemo(
    () =>
      EditorView.updateListener.of((update) => {
        if (!update.docChanged || update.transactions.some((tr) => tr.annotation(ExternalChange))) return;
        const text = documentText(update.state.doc);
        reportedRef.current = text;
        lastEditAt.current = performance.now();
        onChangeRef.current(text);
      }),
    [],
  );
  const onCreateEditor = useCallback((created: EditorView) => {
    viewRef.current = created;
    setView(created);
  }, []);

  const formatDocument = useCallback(async () => {
    const current = viewRef.current;
    if (current === null) return;
    outputRef.current.clearOutput();
    const sentDoc = current.state.doc;
    const sent = documentText(sentDoc);
    const result = await formatDocumentText(sent);
    if (result.error !== null) {
      outputRef.current.appendOutputLine(FORMAT_OUTPUT_PREFIX + result.error, { variant: 'error' });
      return;
    }
    if (typeof result.formatted !== 'string' || result.formatted === sent) return;
    const now = viewRef.current;
    if (now !== current) {
      // The editor went away meanwhile: the answer still belongs to the tab while its text is the one sent.
      const tab = workspace.getState().tabs.find((candidate) => candidate.tabId === tabId);
      if (tab?.content === sent) workspace.updateTabContent(tabId, result.formatted);
      else outputRef.current.appendOutputLine(FORMAT_STALE_TEXT, { variant: 'error' });
      return;
    }
    if (now.state.doc !== sentDoc && !now.state.doc.eq(sentDoc)) {
      outputRef.current.appendOutputLine(FORMAT_STALE_TEXT, { variant: 'error' });
      return;
    }
    now.dispatch({ changes: { from: 0, to: now.state.doc.length, insert: result.formatted }, userEvent: 'input.format' });
  }, [workspace, tabId]);

  const onFormatDocument = useCallback(() => void formatDocument(), [formatDocument]);

  const importNavigation = useMemo(() => {
    const resolve: ResolveImportTarget = (state, position) => {
      const { tabs, folders } = workspace.getState();
      return resolveImportTarget(state, position, { tabId, tabs, folders });
    };
    const onNavigateToTab = (target: NavigateToTab) => {
      const line = target.goToLine1;
      workspace.handleSelect(target.tabId, typeof line === 'number' && line >= 1 ? { goToLine1: line } : undefined);
    };
    return { onNavigateToTab, resolveImportTarget: resolve };
  }, [workspace, tabId]);

  const recorder = useMemo(
    () =>
      tabId === ''
        ? []
        : [
            uiStateRecorder(
              (state) => queueIdeEditorUiState(tabId, state),
              () => restoredRef.current,
            ),
            userMoveListener(
              () => {
                userMovedRef.current = true;
              },
              () => restoredRef.current,
            ),
          ],
    [tabId],
  );

  // Built from names and folders only: a keystroke changes a tab's content, never this data.
  const { tabs, folders } = names;
  const workspaceCompletionData = useMemo(() => buildWorkspaceCompletionData(tabs, folders), [tabs, folders]);
  // Line lists arrive as new arrays on every render: the extensions are rebuilt when their lines change.
  const highlightKey = linesKey(usableLineNumbers(highlightLineNumbers1));
  const highlight = useMemo(() => aiLineHighlightExtension(linesOfKey(highlightKey)), [highlightKey]);
  const hasBreakpointGutter = debugBreakpointConfig !== undefined;
  const breakpointsEnabled = debugBreakpointConfig?.enabled;
  const breakpointsKey = linesKey(debugBreakpointConfig?.breakpoints ?? []);
  const pausedLine = debugBreakpointConfig?.pausedLine;
  const onToggleBreakpoint = debugBreakpointConfig?.onToggleBreakpoint;
  const breakpoints = useMemo(
    () =>
      hasBreakpointGutter
        ? breakpointGutterExtension({
            enabled: breakpointsEnabled,
            breakpoints: linesOfKey(breakpointsKey),
            pausedLine,
            onToggleBreakpoint,
          })
        : [],
    [hasBreakpointGutter, breakpointsEnabled, breakpointsKey, pausedLine, onToggleBreakpoint],
  );

  const extensions = useMemo(
    () => [
      changeListener,
      fontTheme(editorFontSizePx),
      recorder,
      highlight,
      breakpoints,
      EditorState.readOnly.of(readOnly),
      ideEditorExtensions({
        onFormatDocument,
        installedPackageNames: packageNames,
        completionModules,
        workspaceCompletionData,
        importNavigation,
      }),
    ],
    [
      changeListener,
      editorFontSizePx,
      readOnly,
      recorder,
      highlight,
      breakpoints,
      onFormatDocument,
      packageNames,
      completionModules,
      workspaceCompletionData,
      importNavigation,
    ],
  );

  // A change from outside (the assistant, a reload from disk) replaces the document without being reported
  // back, once the user has paused typing; an edit of the user's reported meanwhile supersedes it. The user's
  // own edit coming back as `value` leaves this as it was, so that its redraw commits nothing to the page.
  const fromOutside = value === reportedRef.current ? null : value;
  useEffect(() => {
    if (view === null || fromOutside === null) return;
    const value = fromOutside;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const replace = () => {
      const quiet = performance.now() - lastEditAt.current;
      if (quiet < TYPING_PAUSE_MS) {
        timer = setTimeout(replace, TYPING_PAUSE_MS - quiet);
        return;
      }
      reportedRef.current = value;
      const shown = documentText(view.state.doc);
      if (value === shown) return;
      // Only the lines that differ change, so the cursor stays where the user left it.
      view.dispatch({ changes: lineChanges(shown, value), annotations: ExternalChange.of(true) });
    };
    replace();
    return () => clearTimeout(timer);
  }, [fromOutside, view]);

  // Restore, once per mounted editor: the saved selection and scroll; recording starts only afterwards.
  useEffect(() => {
    if (view === null) return;
    let gone = false;
    restoredRef.current = false;
    userMovedRef.current = false;
    setRestored(false);
    const finish = () => {
      if (gone) return;
      restoredRef.current = true;
      setRestored(true);
    };
    void loadIdeEditorUiByTabId().then((byTabId) => {
      if (gone) return;
      const saved = byTabId[tabId];
      if (saved === undefined || userMovedRef.current) {
        // Nothing to restore, or the user has already clicked or typed: keep where they are, since moves are
        // recorded only from here on.
        queueIdeEditorUiState(tabId, captureEditorUiState(view));
        finish();
        return;
      }
      try {
        rememberedScroll.current = restoreEditorUiState(view, saved, finish);
      } catch {
        finish();
      }
    });
    return () => {
      gone = true;
    };
  }, [view, tabId]);

  // Focus once restored, each time the code view is shown again.
  useEffect(() => {
    if (view === null || !restored || !shouldFocusOnRestore) return;
    const frames: number[] = [];
    const frame = (step: () => void) => frames.push(requestAnimationFrame(step));
    frame(() => {
      view.contentDOM.focus({ preventScroll: true });
      const cursor = view.state.selection.main.head;
      const scroll = rememberedScroll.current;
      if (scroll !== null) applyScroll(view, scroll);
      frame(() => {
        if (scroll !== null) applyScroll(view, scroll);
        frame(() => view.dispatch({ effects: EditorView.scrollIntoView(cursor, { y: 'center' }) }));
      });
    });
    return () => frames.forEach((id) => cancelAnimationFrame(id));
  }, [view, restored, shouldFocusOnRestore]);

  // A definition navigation pending for this tab, two frames after everything is in place.
  const pending = names.pendingDefinitionNavigation;
  const isActive = names.activeTabId === tabId;
  useEffect(() => {
    if (view === null || !restored || !isActive || pending === null || pending.tabId !== tabId) return;
    const frames: number[] = [];
    frames.push(
      requestAnimationFrame(() =>
        frames.push(
          requestAnimationFrame(() => {
            const doc = view.state.doc;
            if (Number.isInteger(pending.line1) && pending.line1 >= 1 && pending.line1 <= doc.lines) {
              const from = doc.line(pending.line1).from;
              view.dispatch({ selection: { anchor: from }, effects: EditorView.scrollIntoView(from, { y: 'center' }) });
              view.contentDOM.focus({ preventScroll: true });
            }
            workspace.consumePendingDefinitionNavigation();
          }),
        ),
      ),
    );
    return () => frames.forEach((id) => cancelAnimationFrame(id));
  }, [workspace, view, restored, isActive, pending, tabId]);

  useImperativeHandle(ref, (): IdeCodeEditorHandle => {
    const withView = (action: (current: EditorView) => void) => () => {
      const current = viewRef.current;
      if (current !== null) action(current);
    };
    const withViewAsync = (action: (current: EditorView) => Promise<void>) => async () => {
      const current = viewRef.current;
      if (current !== null) await action(current);
    };
    return {
      formatDocument,
      getValue: () => (viewRef.current === null ? '' : documentText(viewRef.current.state.doc)),
      getUiState: () => (viewRef.current === null ? null : captureEditorUiState(viewRef.current)),
      undo: withView((current) => {
        current.focus();
        undo(current);
      }),
      redo: withView((current) => {
        current.focus();
        redo(current);
      }),
      copy: withViewAsync((current) => {
        current.focus();
        return copySelection(current);
      }),
      cut: withViewAsync((current) => {
        current.focus();
        return cutSelection(current);
      }),
      paste: withViewAsync((current) => {
        current.focus();
        return pasteClipboard(current);
      }),
      find: withView(openFindPanel),
      replace: withView(openReplacePanel),
    };
  }, [formatDocument]);

  // The view goes with the wrapper; forget it so that the handle does nothing afterwards.
  useEffect(() => {
    viewRef.current = view;
    return () => {
      viewRef.current = null;
    };
  }, [view]);

  // The same element while its inputs stay: a redraw for a keystroke then stops here and changes no element.
  return useMemo(
    () => (
      <CodeMirror
        className="h-full min-h-0"
        value={initialValue}
        height="100%"
        theme={resolveEditorTheme(editorThemeId)}
        extensions={extensions}
        basicSetup={basicSetup}
        onCreateEditor={onCreateEditor}
      />
    ),
    [initialValue, editorThemeId, extensions, onCreateEditor],
  );
}
