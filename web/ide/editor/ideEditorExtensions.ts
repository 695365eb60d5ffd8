// The editor-specific extensions, in their fixed order: Python with the IDE's completions, line wrapping, the
// IDE's find/replace panel, Enter with a forced parse, Format Document and Replace keys, and the Ctrl-click navigation.

import { insertNewlineAndIndent } from '@codemirror/commands';
import { globalCompletion, localCompletionSource, pythonLanguage } from '@codemirror/lang-python';
import { forceParsing, LanguageSupport } from '@codemirror/language';
import { search } from '@codemirror/search';
import { Prec, type Extension } from '@codemirror/state';
import { EditorView, keymap, type Command } from '@codemirror/view';
import { createIdeCompletionSource, silenceAfterDot } from '../completion/sources';
import type { WorkspaceCompletionData } from '../../workspace';
import type { CompletionModules } from './editorServices';
import { importNavigationExtension, type ImportNavigationOptions } from './importNavigation';
import { createIdeSearchPanel, openReplacePanel } from './IdeSearchPanelUI';

/** How long Enter waits for the parser to reach the cursor's line. */
export const ENTER_PARSE_BUDGET_MS = 150;

export interface IdeEditorExtensionOptions {
  onFormatDocument?: () => void;
  /** The inputs of the IDE completions. */
  installedPackageNames?: readonly string[];
  completionModules?: CompletionModules;
  workspaceCompletionData?: WorkspaceCompletionData;
  importNavigation?: ImportNavigationOptions;
}

// One language instance for every editor: a reconfigured editor keeps its syntax tree. The package's own
// sources stay quiet after a dot, where only the IDE's source knows the members.
const pythonSupport = new LanguageSupport(pythonLanguage, [
  pythonLanguage.data.of({ autocomplete: silenceAfterDot(localCompletionSource) }),
  pythonLanguage.data.of({ autocomplete: silenceAfterDot(globalCompletion) }),
]);

/** Parses up to one character past the cursor's line, then inserts the newline with the language's indentation. */
export const insertNewlineAfterParse: Command = (view) => {
  const line = view.state.doc.lineAt(view.state.selection.main.head);
  forceParsing(view, Math.min(line.to + 1, view.state.doc.length), ENTER_PARSE_BUDGET_MS);
  return insertNewlineAndIndent(view);
};

const searchPanelTheme = EditorView.baseTheme({
  '.cm-panel.cm-search': { padding: '6px 28px 6px 8px', position: 'relative' },
  '.cm-ide-search': { display: 'flex', flexDirection: 'column', gap: '4px', fontSize: '12px' },
  '.cm-ide-search-row': { display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: '4px' },
  '.cm-ide-search-label': { minWidth: '4.5em' },
  '.cm-ide-search-field': { fontFamily: 'inherit', minWidth: '14em' },
  '.cm-ide-search-check': { display: 'inline-flex', alignItems: 'center', gap: '4px', marginRight: '8px' },
  '.cm-ide-search-close': {
    position: 'absolute',
    top: '4px',
    right: '4px',
    width: '18px',
    height: '18px',
    padding: '2px',
    border: 'none',
    background: 'transparent',
    color: 'inherit',
    cursor: 'pointer',
  },
  '.cm-ide-search-stats': { opacity: '0.75' },
});

export function ideEditorExtensions(options: IdeEditorExtensionOptions = {}): Extension[] {
  const { onFormatDocument, importNavigation, installedPackageNames, completionModules, workspaceCompletionData } = options;
  const ideCompletionSource = createIdeCompletionSource({
    installedPackageNames,
    completionModules,
    workspaceCompletionData,
  });
  const extensions: Extension[] = [
    pythonSupport,
    pythonLanguage.data.of({ autocomplete: ideCompletionSource }),
    EditorView.lineWrapping,
    EditorView.contentAttributes.of({ spellcheck: 'false' }),
    search({ top: true, createPanel: createIdeSearchPanel }),
    searchPanelTheme,
    Prec.high(
      keymap.of([
        { key: 'Enter', run: insertNewlineAfterParse },
        { key: 'Shift-Enter', run: insertNewlineAfterParse },
      ]),
    ),
    Prec.highest(
      keymap.of([
        {
          key: 'Shift-Alt-f',
          run: () => {
            onFormatDocument?.();
            return true;
          },
          preventDefault: true,
        },
        { key: 'Mod-h', run: openReplacePanel, preventDefault: true },
      ]),
    ),
  ];
  if (importNavigation !== undefined) extensions.push(importNavigationExtension(importNavigation));
  return extensions;
}
