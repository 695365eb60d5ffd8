// The IDE's main view: the open files, the view switch and run toolbar, the IDE menu bar, and the editor or
// the test results of the active file. The hooks beside it hold the per-tab test state, the runs and the
// menus' bridges while it is mounted; the workbench renders.

import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Button, Loader, StopCircle, Tabs } from '../../frame';
import { DebugActions } from '../debugger/DebugActions';
import { useIdeDebugRun } from '../debugger/useIdeDebugRun';
import type { IdeCodeEditorHandle } from '../editor/IdeCodeEditor';
import { NewFileModal } from '../files/dialogs';
import { workbenchStateText } from '../layout/IdeWorkbenchArea';
import { isDesktopShell } from '../../workspace';
import { useOrvantelixOutputPanel } from '../output/OutputPanelProvider';
import { RunToolbarIcon, TestResultsPane, TestToolbarIcon } from '../results';
import { useIdeWorkspaceActions, useIdeWorkspaceNames } from '../../workspace';
import { flushIdeEditorUiState } from '../../workspace';
import { ActiveFileEditor } from './ActiveFileEditor';
import { CompileButton } from './CompileButton';
import { IdeMenuBar } from './IdeMenuBar';
import { useBacktestDialog, useBacktestRuns } from './useBacktestRuns';
import { useCompileActive } from './useCompileActive';
import { useEditorPrefs } from './useEditorPrefs';
import { useFolderResync } from './useFolderResync';
import { useRunGate } from './useRunGate';
import { useScriptRun } from './useScriptRun';
import { useTestResults, type WorkbenchView } from './useTestResults';
import { useWorkbenchBridges } from './useWorkbenchBridges';
import { WorkbenchTabStrip } from './WorkbenchTabStrip';
import { activeTabOf, duplicateNameError, saveAsSuggestedName } from './workbenchRules';

const OrvantelixSaveAsModal = lazy(() => import('./OrvantelixSaveAsModal'));
const RunDisclaimerModal = lazy(() => import('../runs/RunDisclaimerModal'));
const IdeBacktestModal = lazy(() => import('../backtest/IdeBacktestModal'));

const viewItems = [
  { key: 'code', label: 'Code Editor' },
  { key: 'testResults', label: 'Test Results' },
];

const noLines: readonly number[] = [];

/**
 * The workbench follows the workspace's names, folders, open list and active file; a keystroke redraws only
 * the editor and the Compile button, which show the text. Handlers read the texts as they are at that moment.
 */
export function IdeWorkbench() {
  const actions = useIdeWorkspaceActions();
  const names = useIdeWorkspaceNames();
  const { workspaceReady, workspaceRootPath, activeTabId, tabs, folders } = names;
  // Its name, folder and id; its text may be older than the editor's.
  const activeTab = useMemo(() => activeTabOf({ tabs, activeTabId }), [tabs, activeTabId]);
  const output = useOrvantelixOutputPanel();
  const outputRef = useRef(output);
  outputRef.current = output;
  const editorRef = useRef<IdeCodeEditorHandle>(null);
  const [newFileOpen, setNewFileOpen] = useState(false);
  const prefs = useEditorPrefs();
  const { view, setView, results, setEntry, readResults } = useTestResults(tabs, activeTabId);

  /** The workspace as it is now, with its active file. */
  const latest = useCallback(() => {
    const state = actions.getState();
    return { ...state, activeTab: activeTabOf(state) };
  }, [actions]);

  /** The editor's text of the active tab, else its stored content. */
  const liveText = useCallback((): string => {
    const fromEditor = editorRef.current?.getValue();
    if (typeof fromEditor === 'string' && editorRef.current !== null) return fromEditor;
    return latest().activeTab?.content ?? '';
  }, [latest]);

  const showTestResults = useCallback(() => setView('testResults'), [setView]);
  const backtest = useBacktestRuns({
    actions,
    latest,
    liveText,
    outputRef,
    results,
    readResults,
    setEntry,
    showTestResults,
  });
  const { backtestPending, runningTabId } = backtest;
  const backtestDialog = useBacktestDialog(latest, liveText);
  const { runPending, startScriptRun, stopScriptRun } = useScriptRun(actions, liveText, outputRef);
  const gate = useRunGate({ startScriptRun, submitBacktest: backtest.submitBacktest });
  const { compilePending, compileActive } = useCompileActive(latest, liveText);
  const bridges = useWorkbenchBridges({ actions, latest, liveText, available: workspaceReady && activeTab !== undefined });

  const debug = useIdeDebugRun({
    editorRef,
    activeTabId,
    activeTab,
    tabs,
    folders,
    readWorkspace: latest,
    onSelectTab: actions.handleSelect,
    runPending,
    backtestPending,
    onRequestDisclaimer: gate.requestDebugRun,
  });

  useFolderResync(workspaceReady, workspaceRootPath, actions.resyncWorkspaceWithDiskNow, isDesktopShell);
  useEffect(() => () => void flushIdeEditorUiState(), []);

  const openNewFile = useCallback(() => setNewFileOpen(true), []);

  const onEditorChange = useCallback(
    (text: string) => {
      if (activeTabId !== null) actions.updateTabContent(activeTabId, text);
    },
    [actions, activeTabId],
  );

  const highlight = names.aiLineHighlight;
  const highlightLines = highlight !== null && highlight.tabId === activeTabId ? highlight.lineNumbers1 : noLines;
  const busy = runPending || backtestPending || compilePending || debug.debugRunPending;
  const activeFolderId = activeTab?.folderId ?? null;

  const newFileModal = (
    <NewFileModal
      open={newFileOpen}
      onClose={() => setNewFileOpen(false)}
      validateName={(name) => duplicateNameError(actions.getState().tabs, null, name)}
      onCreate={(name) => actions.addTab(null, name)}
    />
  );
  // Loaded once the workbench shows and then kept mounted, closed, so that it opens at once.
  const backtestModal = (
    <Suspense fallback={null}>
      <IdeBacktestModal
        open={backtestDialog.open}
        onClose={backtestDialog.close}
        onSubmitValidated={gate.requestBacktest}
        editorCode={backtestDialog.editorCode}
      />
    </Suspense>
  );

  // Kept in both views: a start it holds may find the file gone once it is acknowledged.
  const disclaimerModal =
    gate.disclaimer !== null ? (
      <Suspense fallback={null}>
        <RunDisclaimerModal open variant={gate.disclaimer} onClose={gate.close} onAcknowledgeRun={gate.acknowledge} />
      </Suspense>
    ) : null;

  if (!workspaceReady || activeTab === undefined) {
    const [heading, ...rest] = workbenchStateText(workspaceReady, workspaceRootPath, isDesktopShell());
    return (
      <section aria-label="Workbench" className="flex min-h-0 min-w-0 flex-1 flex-col">
        {workspaceReady ? <WorkbenchTabStrip onNewFile={openNewFile} /> : null}
        <div className="flex min-h-0 flex-1 flex-col items-center justify-center gap-2 p-6 text-center text-sm text-text-secondary">
          <p className={rest.length > 0 ? 'font-semibold text-text-primary' : undefined}>{heading}</p>
          {rest.map((line) => (
            <p key={line}>{line}</p>
          ))}
        </div>
        {newFileModal}
        {backtestModal}
        {disclaimerModal}
      </section>
    );
  }

  // While a backtest is in flight the Test Results view shows the running tab.
  const shownTab = (runningTabId !== null && tabs.find((tab) => tab.tabId === runningTabId)) || activeTab;
  const resultEntry = results[shownTab.tabId];
  return (
    <section aria-label="Workbench" className="flex min-h-0 min-w-0 flex-1 flex-col">
      <WorkbenchTabStrip onNewFile={openNewFile} />
      {/* In a narrow workbench the run actions wrap under the view switch rather than run under the sidebar. */}
      <div
        role="group"
        aria-label="IDE view"
        className="flex shrink-0 flex-wrap items-center justify-between gap-2 px-2 py-1"
      >
        <Tabs
          items={viewItems}
          variant="border"
          size="xs"
          activeKey={view}
          onChange={(key) => setView(key as WorkbenchView)}
        />
        <div role="toolbar" aria-label="Run actions" className="flex flex-wrap items-center justify-end gap-1">
          {backtestPending ? <Loader size="sm" inline label="Waiting for test results" /> : null}
          {/* Run, Test and Debug Run start the flows of the script runs, the backtest and the debugger. */}
          <DebugActions {...debug.toolbarProps} groupClass="flex flex-wrap items-center gap-1" />
          {backtestPending ? (
            <Button
              size="xs"
              variant="secondary"
              label="Stop backtest"
              aria-label="Stop backtest"
              title="Stop backtest"
              icon={<StopCircle size={14} aria-hidden="true" />}
              onClick={backtest.stopBacktest}
            >
              Stop
            </Button>
          ) : null}
          {runPending ? (
            <Button
              size="xs"
              variant="danger"
              aria-label="Stop run"
              title="Stop run"
              icon={<StopCircle size={14} aria-hidden="true" />}
              onClick={stopScriptRun}
            >
              Stop
            </Button>
          ) : null}
          <Button
            size="xs"
            variant="secondary"
            label="Run"
            title="Run"
            icon={<RunToolbarIcon />}
            disabled={busy}
            onClick={gate.requestRun}
          >
            Run
          </Button>
          <Button
            size="xs"
            variant="secondary"
            label="Test"
            title="Test"
            icon={<TestToolbarIcon />}
            disabled={busy}
            onClick={backtestDialog.openDialog}
          >
            Test
          </Button>
          <CompileButton busy={busy} onCompile={compileActive} />
        </div>
      </div>
      {view === 'code' ? (
        <IdeMenuBar
          editorThemeId={prefs.themeId}
          editorFontSizePx={prefs.fontSizePx}
          onFormatDocument={() => void editorRef.current?.formatDocument()}
          onEditUndo={() => editorRef.current?.undo()}
          onEditRedo={() => editorRef.current?.redo()}
          onEditCut={() => void editorRef.current?.cut()}
          onEditCopy={() => void editorRef.current?.copy()}
          onEditPaste={() => void editorRef.current?.paste()}
          onEditFind={() => editorRef.current?.find()}
          onEditReplace={() => editorRef.current?.replace()}
          onEditorThemeChange={prefs.setThemeId}
          onEditorFontSizeChange={prefs.setFontSizePx}
          onSaveAs={bridges.openSaveAs}
          onDisclaimerClick={gate.showDisclaimer}
        />
      ) : null}
      <div className="relative min-h-0 flex-1">
        {/* Sized by its box alone, so that what a keystroke changes in the editor lays out nothing around it. */}
        <div className="absolute inset-0 [contain:size_layout_style]" hidden={view !== 'code'} aria-hidden={view !== 'code'}>
          <ActiveFileEditor
            key={activeTab.tabId}
            ref={editorRef}
            tabId={activeTab.tabId}
            onChange={onEditorChange}
            shouldFocusOnRestore={view === 'code'}
            editorThemeId={prefs.themeId}
            editorFontSizePx={prefs.fontSizePx}
            highlightLineNumbers1={highlightLines}
            debugBreakpointConfig={debug.editorBreakpointConfig}
          />
        </div>
        <div
          className="absolute inset-0 overflow-auto p-3 text-sm text-text-secondary"
          hidden={view !== 'testResults'}
          aria-hidden={view !== 'testResults'}
        >
          <TestResultsPane fileTitle={shownTab.title} entry={resultEntry} resultsPaneVisible={view === 'testResults'} />
        </div>
      </div>
      {newFileModal}
      {backtestModal}
      {disclaimerModal}
      {bridges.saveAsOpen ? (
        <Suspense fallback={null}>
          <OrvantelixSaveAsModal
            open={bridges.saveAsOpen}
            onClose={bridges.closeSaveAs}
            suggestedName={saveAsSuggestedName(activeTab.title)}
            validateName={(name) => duplicateNameError(actions.getState().tabs, activeFolderId, name)}
            onSaveAs={(name) => actions.saveTabAsCopy(name, liveText(), activeFolderId)}
          />
        </Suspense>
      ) : null}
    </section>
  );
}
